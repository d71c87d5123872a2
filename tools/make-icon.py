#!/usr/bin/env python3
"""Writes the program's icons from one drawing: a purple Latin cross on
transparency, on a 32 x 32 grid.

The upright bar fills columns 13..18 over the full height, the crossbar rows
7..12 from column 4 to column 27. The 32 x 32 PNG is the window icon pixel for
pixel; the other sizes of the hicolor theme scale the same two rectangles, each
pixel as opaque as the share of it the cross covers (sizes that are multiples
of 32 stay sharp). The SVG draws the rectangles themselves.

  make-icon.py DIR           writes sapienta-<size>.png and sapienta.svg into DIR
  make-icon.py --check DIR   fails if a file in DIR differs from what it would write

Written by hand (zlib + struct) so each PNG is reproducible byte for byte and
needs nothing beyond the standard library.
"""
import os
import struct
import sys
import zlib

GRID = 32
SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
PURPLE = (128, 0, 128)
# (x, y, width, height) on the grid
RECTS = ((13, 0, 6, 32), (4, 7, 24, 6))


def overlap(a0, a1, b0, b1):
    return max(0.0, min(a1, b1) - max(a0, b0))


def coverage(x, y, scale):
    """The share of pixel (x, y) at `scale` pixels per grid unit that the cross covers."""
    px0, py0, px1, py1 = x / scale, y / scale, (x + 1) / scale, (y + 1) / scale
    parts = [(rx, ry, rx + rw, ry + rh) for rx, ry, rw, rh in RECTS]
    area = 0.0
    for x0, y0, x1, y1 in parts:
        area += overlap(px0, px1, x0, x1) * overlap(py0, py1, y0, y1)
    # the two bars share their crossing: count it once
    (ax0, ay0, ax1, ay1), (bx0, by0, bx1, by1) = parts
    ix0, iy0, ix1, iy1 = max(ax0, bx0), max(ay0, by0), min(ax1, bx1), min(ay1, by1)
    area -= overlap(px0, px1, ix0, ix1) * overlap(py0, py1, iy0, iy1)
    return area * scale * scale


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(size):
    scale = size / GRID
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        for x in range(size):
            alpha = round(255 * coverage(x, y, scale))
            rows.extend(PURPLE + (alpha,) if alpha else (0, 0, 0, 0))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def svg():
    fill = "#%02x%02x%02x" % PURPLE
    rects = "".join(f'  <rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{fill}"/>\n'
                    for x, y, w, h in RECTS)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            "<!-- The window icon drawn as shapes: the same purple Latin cross as\n"
            "     sapienta-32.png, on the same 32 x 32 grid, so it scales to any size. -->\n"
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{GRID}" height="{GRID}" '
            f'viewBox="0 0 {GRID} {GRID}">\n' + rects + "</svg>\n").encode()


def files():
    out = {f"sapienta-{size}.png": png(size) for size in SIZES}
    out["sapienta.svg"] = svg()
    return out


def main(argv):
    check = argv[1:2] == ["--check"]
    args = argv[2:] if check else argv[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    folder = args[0]
    stale = []
    for name, data in files().items():
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        print("make-icon: differs from what tools/make-icon.py writes: " + ", ".join(stale)
              + " (run tools/make-icon.py packaging/icons)", file=sys.stderr)
        return 1
    if check:
        print(f"make-icon: all {len(SIZES) + 1} icons are as tools/make-icon.py writes them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
