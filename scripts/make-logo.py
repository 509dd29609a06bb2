#!/usr/bin/env python3
"""Draws the organisation's emblem used by the connect and login screens: a 250 x 235 PNG with alpha.

Our own drawing (a blue disc with a white ring and a swept wing); kept in the repository, re-run to change it.
"""
import math
import struct
import sys
import zlib

W, H = 250, 235


def pixel(x, y):
    cx, cy = W / 2, H / 2
    r = math.hypot(x - cx, y - cy)
    outer = 112.0
    if r > outer + 1:
        return (0, 0, 0, 0)
    alpha = int(255 * max(0.0, min(1.0, outer + 1 - r)))
    colour = (40, 70, 130)
    if 92 <= r <= 100:
        colour = (235, 240, 250)
    # a swept wing: a triangle pointing up and right
    u, v = (x - cx) / 80.0, (cy - y) / 80.0
    if -0.9 <= u <= 0.9 and -0.15 <= v - 0.55 * u <= 0.12 + 0.25 * (0.9 - abs(u)) * 0.5:
        colour = (255, 255, 255)
    if -0.12 <= u <= 0.12 and -0.8 <= v <= 0.75:
        colour = (255, 255, 255)
    return colour + (alpha,)


def main(path):
    rows = []
    for y in range(H):
        row = bytearray([0])
        for x in range(W):
            row.extend(pixel(x + 0.5, y + 0.5))
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)) \
        + chunk(b"IDAT", raw) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/yarvik/qml/images/zarn_logo.png")
