#!/usr/bin/env python3
"""Builds the catalogue data file from the row list and the KJV text.

The verse texts come from the SWORD module of Debian's sword-text-kjv package,
read with diatheke (package diatheke). Both are needed only here, at
generation time; the program carries the generated rows built in.

  make-catalogue.py                 write the rows to standard output
  make-catalogue.py -o FILE         write them to FILE
  make-catalogue.py --check FILE    exit 1 (with a diff) when FILE differs

Each passage is the verses its row names, in order, joined by one blank into
one paragraph: no verse numbers, no paragraph marks, no line breaks, printable
ASCII only. The few rows that depart from the KJV wording are in DEPARTURES.
"""

import argparse
import difflib
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_ROWS = os.path.join(HERE, "catalogue-rows.txt")

# Debian's sword-text-kjv installs the module under this name; its
# abbreviation "KJV" is not accepted by diatheke's -b.
DEFAULT_MODULE = "engKJV2006eb"

BOOK = "Proverbs"
NBSP = "\u00a0"

# The one row whose citation has an ordinary space as its separator.
SPACE_SEPARATED_ROW = 567

# Rows whose passage departs from the KJV wording: (row, KJV text, shown text).
# Each KJV text must occur exactly once in its row, so a change in the module
# text shows up as an error instead of a silently missing edit.
DEPARTURES = [
    # A blank before the first verse.
    (43, "Say unto wisdom,", " Say unto wisdom,"),
    # The gloss naming the speaker.
    (47, "I lead in the way of righteousness,", "I {Wisdom} lead in the way of righteousness,"),
    (48, "When he prepared the heavens, I was there:",
         "When he prepared the heavens, I {Wisdom} was there:"),
    (49, "Now therefore hearken unto me, O ye children:",
         "Now therefore hearken unto me {Wisdom}, O ye children:"),
    # A remark after the verse, without a full stop.
    (108, "the wicked are cruel.",
          "the wicked are cruel. (It is Godly to treat all animals kindly)"),
    # Two blanks between the verses.
    (480, "secret love. Faithful", "secret love.  Faithful"),
]

REFERENCE = re.compile(r"^(\d+):(\d+(?:-\d+)?(?:,\d+(?:-\d+)?)*)$")


class CatalogueError(Exception):
    pass


def parse_reference(ref):
    """Gives (chapter, [verses]) of a reference like 2:10,11,16-19."""
    m = REFERENCE.match(ref)
    if not m:
        raise CatalogueError(f"bad reference {ref!r}")
    chapter = int(m.group(1))
    verses = []
    for item in m.group(2).split(","):
        if "-" in item:
            first, last = (int(x) for x in item.split("-"))
            if last <= first:
                raise CatalogueError(f"bad range in {ref!r}")
            verses.extend(range(first, last + 1))
        else:
            verses.append(int(item))
    if verses != sorted(set(verses)):
        raise CatalogueError(f"verses of {ref!r} do not ascend")
    return chapter, verses


def read_rows(path):
    """Gives [(number, reference, points, held)] from the row list."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) not in (3, 4):
                raise CatalogueError(f"{path}:{lineno}: expected 3 or 4 fields")
            number, ref, points = int(fields[0]), fields[1], int(fields[2])
            held = fields[3] if len(fields) == 4 else ref
            if number != len(rows) + 1:
                raise CatalogueError(f"{path}:{lineno}: row {number} out of sequence")
            if points not in (24, 36):
                raise CatalogueError(f"{path}:{lineno}: font size {points}")
            parse_reference(ref)
            if parse_reference(held)[0] != parse_reference(ref)[0]:
                raise CatalogueError(f"{path}:{lineno}: held verses in another chapter")
            rows.append((number, ref, points, held))
    return rows


VERSE_LINE = re.compile(r"^" + BOOK + r" (\d+):(\d+): ?(.*)$")


def clean_verse(text):
    """Plain-ASCII verse text: no paragraph marks, no markup, single blanks."""
    text = text.replace("\u00b6", " ")                  # pilcrow: paragraph mark
    text = re.sub(r"<[^>]*>", "", text)                 # any markup left over
    text = text.replace("\u2019", "'").replace("\u2018", "'")
    text = text.replace("\u201c", '"').replace("\u201d", '"')
    text = text.replace("[", "").replace("]", "")       # italics markers, if any
    text = " ".join(text.split())
    bad = sorted({c for c in text if not " " <= c <= "~"})
    if bad:
        raise CatalogueError(f"unexpected characters {bad!r} in {text!r}")
    return text


def read_book(module):
    """Gives {(chapter, verse): text} for the whole book, read with diatheke."""
    try:
        out = subprocess.run(
            ["diatheke", "-b", module, "-f", "plain", "-e", "UTF8", "-k", BOOK],
            check=True, capture_output=True, text=True, encoding="utf-8").stdout
    except FileNotFoundError:
        raise CatalogueError("diatheke not found (Debian package diatheke)")
    except subprocess.CalledProcessError as e:
        raise CatalogueError(f"diatheke failed: {e.stderr.strip()}")
    verses = {}
    for line in out.splitlines():
        m = VERSE_LINE.match(line)
        if m:
            verses[(int(m.group(1)), int(m.group(2)))] = clean_verse(m.group(3))
    if not verses:
        raise CatalogueError(
            f"no verses of {BOOK} from module {module!r} (Debian package sword-text-kjv)")
    return verses


def build_passage(book, held):
    chapter, numbers = parse_reference(held)
    try:
        return " ".join(book[(chapter, v)] for v in numbers)
    except KeyError as e:
        raise CatalogueError(f"{held}: verse {e} not in the module")


def apply_departures(passages):
    for row, old, new in DEPARTURES:
        text = passages[row]
        if text.count(old) != 1:
            raise CatalogueError(f"row {row}: {old!r} does not occur exactly once")
        passages[row] = text.replace(old, new)


def cpp_string(text):
    """A u"" literal: ASCII kept, the rest as \\u escapes."""
    out = []
    for c in text:
        if c in '"\\':
            out.append("\\" + c)
        elif " " <= c <= "~":
            out.append(c)
        else:
            out.append(f"\\u{ord(c):04X}")
    return 'u"' + "".join(out) + '"'


def generate(rows_path, module):
    rows = read_rows(rows_path)
    book = read_book(module)
    passages = {number: build_passage(book, held) for number, _, _, held in rows}
    apply_departures(passages)
    lines = [
        "// Generated by tools/make-catalogue.py from tools/catalogue-rows.txt and the",
        "// KJV text of Debian's sword-text-kjv, read with diatheke. Do not edit: change",
        "// the row list or the generator and run it again.",
        "// ROW(number, font size in points, citation, passage)",
    ]
    for number, ref, points, _ in rows:
        sep = " " if number == SPACE_SEPARATED_ROW else NBSP
        citation = BOOK + sep + ref
        lines.append(f"ROW({number}, {points}, {cpp_string(citation)}, {cpp_string(passages[number])})")
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--rows", default=DEFAULT_ROWS, help="row list (default: %(default)s)")
    ap.add_argument("--module", default=DEFAULT_MODULE, help="SWORD module (default: %(default)s)")
    group = ap.add_mutually_exclusive_group()
    group.add_argument("-o", "--output", help="write the data file here")
    group.add_argument("--check", metavar="FILE", help="compare with FILE instead of writing")
    args = ap.parse_args()
    try:
        text = generate(args.rows, args.module)
    except CatalogueError as e:
        print(f"make-catalogue: {e}", file=sys.stderr)
        return 2
    if args.check:
        with open(args.check, encoding="utf-8", newline="") as f:
            committed = f.read()
        if committed == text:
            print(f"make-catalogue: {args.check} matches the generated rows")
            return 0
        diff = difflib.unified_diff(committed.splitlines(True), text.splitlines(True),
                                    args.check, "generated")
        sys.stdout.writelines(diff)
        print(f"make-catalogue: {args.check} differs from the generated rows", file=sys.stderr)
        return 1
    if args.output:
        with open(args.output, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
