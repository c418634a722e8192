#!/usr/bin/env python3
"""Tells which picture a DOSBox screenshot of the program's screen shows.

Reads a PNG (8-bit, paletted or RGB, as DOSBox captures a text mode) and
looks at the four cells where the pictures' first rows begin, at column
10 to 13 of row 7: a full block there or not tells the logo, WAIT, OK and
NG apart. Prints logo, wait, ok, ng or unknown.

Usage: png_picture.py FILE
"""
import struct
import sys
import zlib

SIGNATURES = {
    (False, True, True, True): "logo",
    (True, False, False, False): "wait",
    (False, False, False, True): "ok",
    (True, True, True, False): "ng",
}


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace != 0 or colour not in (2, 3):
        raise ValueError("only 8-bit paletted or RGB PNGs without interlace")
    step = 3 if colour == 2 else 1
    raw = zlib.decompress(idat)
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - step] if i >= step else 0
            up = previous[i]
            corner = previous[i - step] if i >= step else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                best = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + best) & 0xFF
        rows.append(line)
        previous = line
    def pixel(x, y):
        if colour == 3:
            return palette[rows[y][x]]
        return tuple(rows[y][x * 3:x * 3 + 3])
    return width, height, pixel


def picture(path):
    width, height, pixel = read_png(path)
    cell_w, cell_h = width // 80, height // 25
    def full(column, row):
        r, g, b = pixel((column - 1) * cell_w + cell_w // 2, (row - 1) * cell_h + cell_h // 2)
        return r + g + b > 3 * 128
    return SIGNATURES.get(tuple(full(c, 7) for c in range(10, 14)), "unknown")


if __name__ == "__main__":
    print(picture(sys.argv[1]))
