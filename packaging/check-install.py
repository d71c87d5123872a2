#!/usr/bin/env python3
"""Checks what installing gives: the files are where the desktop entry and the
AppStream metadata say they are, and they are the project's own files.

  check-install.py icons PNG SVG
      the scalable icon draws the same cross as the 32 x 32 PNG, and the
      other sizes beside it scale that cross
  check-install.py cmake-install --build DIR --source DIR --app-id ID --docdir REL --window-program REL
      `cmake --install` into a scratch root, at the configured prefix and at
      another; make uninstall's script then removes it all, the folders the
      install made included, and leaves the folders that were there
  check-install.py deb --build DIR --source DIR --app-id ID --docdir REL --window-program REL
      `cpack -G DEB`, its Depends, and its files unpacked with `dpkg -x`
REL paths are relative to the prefix; the window's program is what the
program users run starts for every command line but a bare --print.

Standard library only; the tools it runs come with cmake, dpkg and appstream.
"""
import argparse
import configparser
import gzip
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

# Run from the source tree: leave no __pycache__ beside the scripts.
sys.dont_write_bytecode = True
from checklib import check, finish, run  # noqa: E402

# The hicolor sizes, all drawn by tools/make-icon.py.
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# ---- icons ------------------------------------------------------------------

def png_rgba(path):
    """Decodes an 8-bit RGBA, non-interlaced PNG (what tools/make-icon.py writes)."""
    data = read_bytes(path)
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(path + ": not a PNG")
    pos, idat, head = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = head
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(path + ": expected 8-bit RGBA, not interlaced")
    raw, stride, rows, prev = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        prev = line
    return width, height, rows


def svg_rects(path):
    """The SVG's filled rectangles on its view box; any other shape is refused."""
    root = ET.parse(path).getroot()
    ns = "{http://www.w3.org/2000/svg}"
    box = [float(v) for v in root.get("viewBox").split()]
    rects = []
    for el in root.iter():
        tag = el.tag.replace(ns, "")
        if tag in ("svg",):
            continue
        if tag != "rect":
            raise ValueError(f"{path}: <{tag}> — only rectangles can be compared with the PNG")
        fill = el.get("fill", "").lstrip("#")
        rgb = tuple(int(fill[i:i + 2], 16) for i in (0, 2, 4))
        rects.append((float(el.get("x")), float(el.get("y")), float(el.get("width")),
                      float(el.get("height")), rgb))
    return box, rects


def check_icons(png_path, svg_path):
    width, height, pixels = png_rgba(png_path)
    box, rects = svg_rects(svg_path)
    check(box == [0, 0, width, height], f"the SVG's view box is the PNG's {width}x{height} grid")
    diff = 0
    for y in range(height):
        for x in range(width):
            want = (0, 0, 0, 0)
            for rx, ry, rw, rh, rgb in rects:  # pixel centre inside the rectangle
                if rx <= x + 0.5 < rx + rw and ry <= y + 0.5 < ry + rh:
                    want = rgb + (255,)
            got = pixels[y][x]
            if (got[3] == 0 and want[3] == 0) or got == want:
                continue
            diff += 1
    check(diff == 0, f"the SVG covers exactly the PNG's cross ({diff} pixels differ)")

    # The other sizes scale the same drawing: a pixel wholly inside a rectangle
    # is opaque in its colour, one wholly outside all of them clear; only the
    # edges may be partly covered.
    for size in ICON_SIZES:
        path = os.path.join(os.path.dirname(png_path), f"sapienta-{size}.png")
        if not check(os.path.isfile(path), f"sapienta-{size}.png is there"):
            continue
        w, h, pixels = png_rgba(path)
        scale = size / width
        wrong = 0
        for y in range(h):
            for x in range(w):
                x0, y0, x1, y1 = x / scale, y / scale, (x + 1) / scale, (y + 1) / scale
                inside = [rgb for rx, ry, rw, rh, rgb in rects
                          if rx <= x0 and x1 <= rx + rw and ry <= y0 and y1 <= ry + rh]
                touches = any(x0 < rx + rw and rx < x1 and y0 < ry + rh and ry < y1
                              for rx, ry, rw, rh, _ in rects)
                got = pixels[y][x]
                if inside and got != inside[0] + (255,):
                    wrong += 1
                elif not touches and got[3] != 0:
                    wrong += 1
        check((w, h) == (size, size) and wrong == 0,
              f"sapienta-{size}.png is the SVG's cross at {size}x{size} ({wrong} pixels wrong)")


# ---- an installed tree --------------------------------------------------------

def desktop_entry(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(path, encoding="utf-8")
    return parser["Desktop Entry"]


def check_tree(root, prefix, app_id, source, docdir, window_program, installed_at=None):
    """root + prefix is where the files went; prefix is what the system sees
    (installed_at where the install was told to put them without DESTDIR)."""
    base = os.path.join(root, prefix.lstrip("/"))
    print(f"-- the tree at {base}")
    desktop = os.path.join(base, "share/applications", app_id + ".desktop")
    if not check(os.path.isfile(desktop), f"desktop entry share/applications/{app_id}.desktop"):
        return
    entry = desktop_entry(desktop)
    check(entry.get("Name") == "Sapienta", "the entry's Name is Sapienta")
    check(bool(entry.get("Comment")), "the entry has a Comment")
    check(entry.get("StartupNotify") == "true", "the entry asks for startup notification, which Qt completes")

    exec_name = shlex.split(entry.get("Exec", ""))[0]
    # A bare name is found on PATH, where the prefix's bin directory is.
    binary = os.path.join(base, "bin", exec_name) if "/" not in exec_name \
        else os.path.join(root, exec_name.lstrip("/"))
    check(os.path.isfile(binary) and os.access(binary, os.X_OK),
          f"Exec={exec_name} is an executable at {os.path.relpath(binary, root)}")
    check(os.path.isfile(binary) and read_bytes(binary)[:4] == b"\x7fELF", "the binary is an ELF file")
    window = os.path.join(base, window_program)
    check(os.path.isfile(window) and os.access(window, os.X_OK) and read_bytes(window)[:4] == b"\x7fELF",
          f"the window's program is an executable at {window_program}")
    if os.path.isfile(binary) and os.path.isfile(window):
        needed = lambda path: re.findall(r"\(NEEDED\).*\[(.*)\]", run(["readelf", "-dW", path]).stdout)
        check(not any(lib.startswith("libQt") for lib in needed(binary)),
              f"Exec={exec_name} links no Qt library ({', '.join(needed(binary))})")
        check("libQt6Widgets.so.6" in needed(window), "the window's program links Qt Widgets")

    icon = entry.get("Icon", "")
    hicolor = os.path.join(base, "share/icons/hicolor")
    for size in ICON_SIZES:
        png = os.path.join(hicolor, f"{size}x{size}/apps", icon + ".png")
        check(os.path.isfile(png) and read_bytes(png) == read_bytes(
            os.path.join(source, f"packaging/icons/sapienta-{size}.png")),
            f"Icon={icon} resolves in hicolor {size}x{size} to the project's PNG")
    svg = os.path.join(hicolor, "scalable/apps", icon + ".svg")
    check(os.path.isfile(svg) and read_bytes(svg) == read_bytes(
        os.path.join(source, "packaging/icons/sapienta.svg")),
        f"Icon={icon} resolves in hicolor scalable to the SVG")

    metainfo = os.path.join(base, "share/metainfo", app_id + ".metainfo.xml")
    if check(os.path.isfile(metainfo), f"metainfo share/metainfo/{app_id}.metainfo.xml"):
        comp = ET.parse(metainfo).getroot()
        check(comp.findtext("id") == app_id, "the metainfo's id is the app id")
        check(comp.findtext("launchable") == os.path.basename(desktop),
              "the metainfo launches the installed desktop entry")
        check(comp.findtext("provides/binary") == exec_name, "the metainfo provides the Exec binary")
        check(comp.findtext("icon") == icon, "the metainfo names the entry's icon")
        check(comp.find("content_rating") is not None, "the metainfo has a content rating")
        check(comp.find("screenshots/screenshot/image") is not None, "the metainfo has a screenshot")

    docs = os.path.join(base, docdir)
    for name in ("README.md", "docs/screenshot.png"):
        path = os.path.join(docs, name)
        check(os.path.isfile(path) and read_bytes(path) == read_bytes(os.path.join(source, name)),
              f"{docdir}/{name} is the project's own")
    check_debian_docs(base, docs, source, installed_at or prefix, docdir, window_program)

    # AppStream's own view of the tree: the metadata finds its desktop entry.
    # It reads only <root>/usr, so it applies to a tree for /usr.
    if prefix == "/usr":
        result = subprocess.run([shutil.which("appstreamcli"), "validate-tree", "--no-net", root],
                                text=True, capture_output=True)
        out = result.stdout + result.stderr
        check(result.returncode == 0 and "dir-no-metadata-found" not in out,
              "appstreamcli validate-tree finds the metadata and passes" +
              ("" if result.returncode == 0 else ":\n" + out))
    return binary


def manual_page(source, prefix, docdir):
    """The manual page as installed at prefix: its paths are the install's."""
    with open(os.path.join(source, "packaging/sapienta.1"), "rb") as f:
        page = f.read()
    page = page.replace(b"@SAPIENTA_DOCDIR@", os.path.join(prefix, docdir).encode())
    page = page.replace(b"@SAPIENTA_DATADIR@", os.path.join(prefix, "share").encode())
    page = page.replace(b"@SAPIENTA_LIBEXECDIR@", os.path.join(prefix, "libexec").encode())
    return page


def check_debian_docs(base, docs, source, prefix, docdir, window_program):
    """The copyright carries LICENSE's terms; changelog and manual page are gzipped."""
    copyright_path = os.path.join(docs, "copyright")
    if check(os.path.isfile(copyright_path), f"{docdir}/copyright is installed"):
        text = open(copyright_path, encoding="utf-8").read()
        check(text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
              "the copyright file is machine-readable (DEP-5)")
        licence = open(os.path.join(source, "LICENSE"), encoding="utf-8").read()
        mit = licence[licence.index("Permission is hereby granted"):licence.index("SOFTWARE.\n") + 9]
        # A DEP-5 licence text: one space ahead of each line, " ." for an empty one.
        body = "\n".join(line[1:] if line != " ." else "" for line in
                         text.split("License: Expat\n", 2)[-1].splitlines()
                         if line.startswith(" "))
        check(mit in body, "the copyright's Expat text is LICENSE's")
    changelog = os.path.join(docs, "changelog.gz")
    if check(os.path.isfile(changelog), f"{docdir}/changelog.gz is installed"):
        text = gzip.decompress(read_bytes(changelog))
        check(text == read_bytes(os.path.join(source, "packaging/changelog")),
              "changelog.gz is packaging/changelog")
        version = re.match(rb"sapienta \(([^)]+)\)", text)
        project = re.search(r"project\(Sapienta VERSION (\S+)",
                            open(os.path.join(source, "CMakeLists.txt"), encoding="utf-8").read())
        check(bool(version and project) and version.group(1).decode() == project.group(1),
              "the changelog's latest version is the project's")
    page = os.path.join(base, "share/man/man1/sapienta.1.gz")
    text = gzip.decompress(read_bytes(page)) if os.path.isfile(page) else b""
    check(text == manual_page(source, prefix, docdir),
          f"share/man/man1/sapienta.1.gz is packaging/sapienta.1 for {prefix}")
    check(b"@" not in text.replace(b"developers@sapienta.invalid", b""), "the manual page has every path filled in")
    for name in ("README.md", "copyright"):
        path = os.path.join(prefix, docdir, name)
        check(os.path.isfile(os.path.join(docs, name)) and path.encode() in text,
              f"the manual page names {path}, and it is installed")
    path = os.path.join(prefix, window_program)
    check(os.path.isfile(os.path.join(base, window_program)) and path.encode() in text,
          f"the manual page names the window's program {path}, and it is installed")


def about_names_readme(binary, root, prefix, docdir):
    """The About box and --help name the README installed beside the program,
    found at run time from where the program is."""
    readme = os.path.join(root, prefix.lstrip("/"), docdir, "README.md")
    help_text = run([binary, "--help"]).stdout
    named = re.search(r"^Documentation: (.*)$", help_text, re.M)
    check(bool(named) and os.path.realpath(named.group(1)) == os.path.realpath(readme),
          f"--help and the About box name the installed README ({named.group(1) if named else 'nothing'})")
    check(os.path.isfile(readme), f"{readme} is installed")


def tree(root):
    """Every folder and file under root, relative to it: what uninstalling
    must leave as it was before the install."""
    found = set()
    for d, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(d, name), root))
    return found


def uninstall(build, root, before):
    """make uninstall's script removes every file the install put in place and
    every folder it made, and leaves what was there before, empty or not."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../cmake/SapientaUninstall.cmake")
    run(["cmake", "-DMANIFEST=" + os.path.join(build, "install_manifest.txt"), "-P", script],
        env=dict(os.environ, DESTDIR=root))
    after = tree(root)
    left = sorted(after - before)
    gone = sorted(before - after)
    check(not left, "uninstalling leaves nothing the install made" + ("" if not left else ": " + ", ".join(left)))
    check(not gone, "uninstalling keeps what was there before" + ("" if not gone else ": " + ", ".join(gone)))


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(rf"{name}:[A-Z]+=(.*)$", line.rstrip("\n"))
            if m:
                return m.group(1)
    return None


def cmake_install(args):
    prefix = cache_value(args.build, "CMAKE_INSTALL_PREFIX")
    with tempfile.TemporaryDirectory() as tmp:
        # At the configured prefix, staged under DESTDIR: the About box's path holds.
        # Installed twice, as a second make install would: the folders the
        # first made are still the install's.
        root = os.path.join(tmp, "staged")
        for _ in range(2):
            run(["cmake", "--install", args.build], env=dict(os.environ, DESTDIR=root))
        binary = check_tree(root, prefix, args.app_id, args.source, args.docdir, args.window_program)
        if binary:
            about_names_readme(binary, root, prefix, args.docdir)
        uninstall(args.build, root, set())
        # Into a tree that has some of the folders already, as a system has
        # share/man: an empty one and one with another program's file stay.
        root = os.path.join(tmp, "system")
        base = os.path.join(root, prefix.lstrip("/"))
        os.makedirs(os.path.join(base, "share/man/man1"))
        os.makedirs(os.path.join(base, "share/applications"))
        with open(os.path.join(base, "share/applications/other.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\n")
        before = tree(root)
        run(["cmake", "--install", args.build], env=dict(os.environ, DESTDIR=root))
        check_tree(root, prefix, args.app_id, args.source, args.docdir, args.window_program)
        uninstall(args.build, root, before)
        # At another prefix chosen at install time.
        other = os.path.join(tmp, "other")
        run(["cmake", "--install", args.build, "--prefix", os.path.join(other, "opt/sapienta")])
        binary = check_tree(other, "/opt/sapienta", args.app_id, args.source, args.docdir, args.window_program,
                            installed_at=os.path.join(other, "opt/sapienta"))
        if binary:
            about_names_readme(binary, other, "/opt/sapienta", args.docdir)


def depends_names(field):
    names = set()
    for part in field.split(","):
        for alt in part.split("|"):
            alt = alt.strip()
            if alt:
                names.add(re.split(r"[\s(:]", alt, maxsplit=1)[0])
    return names


def deb(args):
    with tempfile.TemporaryDirectory() as tmp:
        run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"),
             "-B", os.path.join(tmp, "out")])
        debs = [os.path.join(tmp, "out", f) for f in os.listdir(os.path.join(tmp, "out"))
                if f.endswith(".deb")]
        if not check(len(debs) == 1, "cpack made one .deb"):
            return
        package = debs[0]
        field = lambda name: run(["dpkg-deb", "-f", package, name]).stdout.strip()
        check(field("Package") == "sapienta", "the package is named sapienta")
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        check(field("Architecture") == arch, f"the package is for {arch}")
        depends = field("Depends")
        print("   Depends: " + depends)
        names = depends_names(depends)
        for lib in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libcanberra0", "fonts-liberation2"):
            check(lib in names, f"Depends lists {lib}")
        recommends = field("Recommends")
        print("   Recommends: " + recommends)
        for name in ("qt6-wayland", "sound-theme-freedesktop", "libcanberra-pulse"):
            check(name in depends_names(recommends), f"Recommends lists {name}")

        root = os.path.join(tmp, "root")
        run(["dpkg", "-x", package, root])
        listing = run(["dpkg-deb", "-c", package]).stdout.splitlines()
        outside = [line for line in listing
                   if not re.search(r"\s\./(usr/.*)?$", line)]
        check(not outside, "every file of the package lies under /usr" +
              ("" if not outside else ": " + "; ".join(outside)))
        binary = check_tree(root, "/usr", args.app_id, args.source, args.docdir, args.window_program)
        if binary:
            about_names_readme(binary, root, "/usr", args.docdir)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="mode", required=True)
    icons = sub.add_parser("icons")
    icons.add_argument("png")
    icons.add_argument("svg")
    for mode in ("cmake-install", "deb"):
        p = sub.add_parser(mode)
        p.add_argument("--build", required=True)
        p.add_argument("--source", required=True)
        p.add_argument("--app-id", required=True)
        p.add_argument("--docdir", required=True)
        p.add_argument("--window-program", required=True)
    args = parser.parse_args()

    def action():
        if args.mode == "icons":
            check_icons(args.png, args.svg)
        elif args.mode == "cmake-install":
            cmake_install(args)
        else:
            deb(args)

    return finish(action)


if __name__ == "__main__":
    sys.exit(main())
