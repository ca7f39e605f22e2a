#!/usr/bin/env python3
"""Draws the programs' icon and writes it as a Windows .ico (16, 24, 32, 48 and
256 pixels): two sheets, the exports, and an arrow to a third, the summary, on a
blue tile. Drawn here from rectangles and a triangle, so the icon carries no
third-party artwork. The .ico it writes is committed; run this again after
changing the drawing:

    scripts/make-icon.py src/bin/css_egecko/vanto_converter_css_egecko.ico
"""
import struct
import sys
import zlib

BLUE = (31, 90, 150)
WHITE = (255, 255, 255)
PAPER = (214, 228, 242)
YELLOW = (255, 200, 60)
LINE = (31, 90, 150)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def triangle(ax, ay, bx, by, cx, cy):
    def side(px, py, qx, qy, x, y):
        return (qx - px) * (y - py) - (qy - py) * (x - px)

    def inside(x, y):
        d1, d2, d3 = side(ax, ay, bx, by, x, y), side(bx, by, cx, cy, x, y), side(cx, cy, ax, ay, x, y)
        return (d1 >= 0 and d2 >= 0 and d3 >= 0) or (d1 <= 0 and d2 <= 0 and d3 <= 0)
    return inside


def sheet(x0, y0, fill):
    # A sheet 0.26 wide and 0.34 high with three text lines.
    shapes = [(rect(x0, y0, x0 + 0.26, y0 + 0.34), fill)]
    for i in range(3):
        y = y0 + 0.08 + i * 0.08
        shapes.append((rect(x0 + 0.05, y, x0 + 0.21, y + 0.03), LINE))
    return shapes


# Later shapes cover earlier ones; coordinates run from 0 to 1, y downwards.
SHAPES = (
    [(rounded_rect(0.02, 0.02, 0.98, 0.98, 0.16), BLUE)]
    + sheet(0.08, 0.14, PAPER)
    + sheet(0.15, 0.50, PAPER)
    + [(rect(0.44, 0.45, 0.54, 0.55), WHITE), (triangle(0.54, 0.36, 0.54, 0.64, 0.64, 0.50), WHITE)]
    + sheet(0.67, 0.33, YELLOW)
)


def render(size):
    """Rows of (r, g, b, a), top row first, 4x4 samples a pixel."""
    n = 4
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    x, y = (px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size
                    colour = None
                    for inside, fill in SHAPES:
                        if inside(x, y):
                            colour = fill
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            if a:
                row.append((r // a, g // a, b // a, a * 255 // (n * n)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def bmp_entry(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b"".join(
        bytes(
            sum((0x80 >> bit) for bit in range(8) if byte * 8 + bit < size and row[byte * 8 + bit][3] == 0)
            for byte in range(mask_row)
        )
        for row in reversed(rows)
    )
    return header + pixels + mask


def png_entry(size, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    raw = b"".join(b"\0" + b"".join(bytes(pixel) for pixel in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(path):
    sizes = [16, 24, 32, 48, 256]
    images = [png_entry(s, render(s)) if s == 256 else bmp_entry(s, render(s)) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
