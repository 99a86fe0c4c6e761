#!/usr/bin/env python3
"""Checks a PNG rendered from a comparison chart: it decodes, has the expected
size, is not blank, and shows each given colour on enough pixels.

Usage: png_check.py FILE.png WIDTH HEIGHT [RRGGBB...]
Only the standard library: the PNG is decoded here (8-bit RGB or RGBA,
non-interlaced, as rsvg-convert writes it)."""
import struct
import sys
import zlib


def decode(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unexpected PNG format: depth %d colour type %d interlace %d" % (depth, colour, interlace))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, pos = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    colours = [bytes.fromhex(c) for c in sys.argv[4:]]
    got_width, got_height, channels, rows = decode(path)
    failures = []
    if (got_width, got_height) != (width, height):
        failures.append("size %dx%d, expected %dx%d" % (got_width, got_height, width, height))
    counts = {}
    for row in rows:
        for i in range(0, len(row), channels):
            pixel = row[i:i + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    total = got_width * got_height
    white = counts.get(b"\xff\xff\xff", 0)
    inked = 1 - white / total
    print("%s: %dx%d, %d colours, %.1f %% not white" % (path, got_width, got_height, len(counts), 100 * inked))
    if len(counts) < 8:
        failures.append("only %d colours: blank" % len(counts))
    if not 0.02 <= inked <= 0.9:
        failures.append("%.1f %% of the pixels are not white" % (100 * inked))
    for colour in colours:
        n = counts.get(colour, 0)
        print("  #%s: %d pixels" % (colour.hex(), n))
        if n < 100:
            failures.append("colour #%s on only %d pixels" % (colour.hex(), n))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
