#!/usr/bin/env python3
"""Paints the test service's picture (assets/service/board.img): a chequered board in the
palette's colour cube under a blue band, in the client's picture format (expanded size,
stored size, width, height, bits, then the pixels as one stored LZRW3-A block)."""
import struct
import sys

W, H = 96, 48


def cube(r, g, b):
    return 16 + 36 * r + 6 * g + b


def pixel(x, y):
    if y < 8:
        return cube(0, 1, 5)  # the band
    if x < 4 or x >= W - 4 or y >= H - 4:
        return cube(2, 1, 0)  # the frame
    square = ((x - 4) // 11 + (y - 8) // 9) % 2
    return cube(5, 5, 4) if square else cube(1, 3, 1)


pixels = bytes(pixel(x, y) for y in range(H) for x in range(W))
block = struct.pack("<HHH", W, H, 8) + bytes([1, 0, 0, 0]) + pixels
out = struct.pack("<II", W * H + 6, len(block)) + block
with open(sys.argv[1] if len(sys.argv) > 1 else "assets/service/board.img", "wb") as f:
    f.write(out)
