#!/usr/bin/env python3
"""Checks that src/ keeps its layers: a file includes only its own folder and
the folders below it, names them in the include ("core/random.h"), and nothing
below src/qt/ includes Qt at all."""
import pathlib
import re
import sys

# Top to bottom; passages and savefile stand side by side above core.
BELOW = {
    "qt": {"app", "passages", "savefile", "core"},
    "app": {"passages", "savefile", "core"},
    "passages": {"core"},
    "savefile": set(),
    "core": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def main(src: pathlib.Path) -> int:
    faults = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in {".h", ".cpp", ".inc"}:
            continue
        layer = path.relative_to(src).parts[0]
        for kind, name in INCLUDE.findall(path.read_text(encoding="utf-8")):
            where = f"{path.relative_to(src.parent)}: {kind}{name}"
            if kind == "<":
                if layer != "qt" and re.match(r"Q|qt", name):
                    faults.append(f"{where}: Qt below src/qt/")
                continue
            folder = name.split("/")[0] if "/" in name else None
            if folder is None:
                faults.append(f"{where}: include without its folder")
            elif folder not in BELOW:
                faults.append(f"{where}: no such layer")
            elif folder != layer and folder not in BELOW[layer]:
                faults.append(f"{where}: includes a layer above its own")
    for fault in faults:
        print(fault)
    print(f"check-layers: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src")))
