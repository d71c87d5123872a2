#!/usr/bin/env python3
"""Writes the window icon: a purple Latin cross on transparency, 32 x 32.

The upright bar fills columns 13..18 over the full height, the crossbar rows
7..12 from column 4 to column 27. Written by hand (zlib + struct) so the PNG is
reproducible byte for byte and needs nothing beyond the standard library.
"""
import struct
import sys
import zlib

SIZE = 32
PURPLE = (128, 0, 128, 255)
CLEAR = (0, 0, 0, 0)


def inside(x, y):
    return 13 <= x <= 18 or (7 <= y <= 12 and 4 <= x <= 27)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png():
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)  # filter: none
        for x in range(SIZE):
            rows.extend(PURPLE if inside(x, y) else CLEAR)
    ihdr = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    with open(sys.argv[1], "wb") as f:
        f.write(png())
