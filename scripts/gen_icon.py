#!/usr/bin/env python3
"""Draws the game's icon: a needle over a red target circle on a patient's skin.

Writes dist/linux/icons/<size>.png (RGBA, antialiased from signed distances) for the
sizes desktops ask for, and scalable.svg with the same shapes. With --web, the browser
build's set instead: icon-192.png and icon-512.png, maskable-192.png and maskable-512.png
(square and opaque, the drawing inside the central circle a launcher may crop to), and
favicon.ico (16 and 32 pixels).
Python standard library only; the output is the same on every run.

Usage: scripts/gen_icon.py [output folder]        (default: dist/linux/icons)
       scripts/gen_icon.py --web <output folder>
"""
import math
import os
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256, 512)

# Shapes in a unit square, y down, painted in order.
BACKGROUND = (38, 110, 120)
SKIN = (240, 200, 170)
RED = (214, 38, 42)
STEEL = (222, 226, 232)
GOLD = (232, 172, 62)
CORNER = 0.22
SPOT = (0.44, 0.58)
SKIN_RADIUS = 0.34
RING_RADIUS = 0.13
RING_WIDTH = 0.045
NEEDLE = ((0.44, 0.58), (0.80, 0.22), 0.03)
HANDLE = ((0.72, 0.30), (0.86, 0.16), 0.08)


def rounded_square(x, y):
    qx = abs(x - 0.5) - (0.5 - CORNER)
    qy = abs(y - 0.5) - (0.5 - CORNER)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - CORNER


def circle(x, y, c, r):
    return math.hypot(x - c[0], y - c[1]) - r


def segment(x, y, a, b, width):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0


LAYERS = (
    (BACKGROUND, rounded_square),
    (SKIN, lambda x, y: circle(x, y, SPOT, SKIN_RADIUS)),
    (RED, lambda x, y: abs(circle(x, y, SPOT, RING_RADIUS)) - RING_WIDTH / 2.0),
    (STEEL, lambda x, y: segment(x, y, *NEEDLE)),
    (GOLD, lambda x, y: segment(x, y, *HANDLE)),
)


# A maskable icon's launcher may cut it to a circle of 0.4 of its size around the centre:
# the drawing shrinks into that circle and the background fills the whole square.
MASKABLE_SCALE = 0.72


def render(size, maskable=False):
    """RGBA rows; each layer's coverage is its distance over one pixel, clamped."""
    rows = []
    px = 1.0 / size
    scale = MASKABLE_SCALE if maskable else 1.0
    for j in range(size):
        row = bytearray()
        y = (j + 0.5) * px
        for i in range(size):
            x = (i + 0.5) * px
            r = g = b = a = 0.0
            for n, (colour, sdf) in enumerate(LAYERS):
                if maskable and n == 0:
                    cover = 1.0
                else:
                    d = sdf((x - 0.5) / scale + 0.5, (y - 0.5) / scale + 0.5) * scale
                    cover = max(0.0, min(1.0, 0.5 - d / px))
                if cover <= 0.0:
                    continue
                # "over" compositing in premultiplied form
                r = colour[0] * cover + r * (1.0 - cover)
                g = colour[1] * cover + g * (1.0 - cover)
                b = colour[2] * cover + b * (1.0 - cover)
                a = cover + a * (1.0 - cover)
            if a > 0.0:
                row += bytes((round(r / a), round(g / a), round(b / a), round(a * 255)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png_bytes(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    return png


def write_png(path, size, rows):
    with open(path, "wb") as f:
        f.write(png_bytes(size, rows))


def write_ico(path, sizes):
    """An icon file whose images are PNG streams (every browser reads those)."""
    images = [(s, png_bytes(s, render(s))) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in images:
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, data in images))


def hex_colour(c):
    return "#%02x%02x%02x" % c


def write_svg(path):
    s = 512
    (nax, nay), (nbx, nby), nw = NEEDLE
    (hax, hay), (hbx, hby), hw = HANDLE
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{s}" height="{s}" viewBox="0 0 1 1">
  <rect x="0" y="0" width="1" height="1" rx="{CORNER}" ry="{CORNER}" fill="{hex_colour(BACKGROUND)}"/>
  <circle cx="{SPOT[0]}" cy="{SPOT[1]}" r="{SKIN_RADIUS}" fill="{hex_colour(SKIN)}"/>
  <circle cx="{SPOT[0]}" cy="{SPOT[1]}" r="{RING_RADIUS}" fill="none" stroke="{hex_colour(RED)}" stroke-width="{RING_WIDTH}"/>
  <line x1="{nax}" y1="{nay}" x2="{nbx}" y2="{nby}" stroke="{hex_colour(STEEL)}" stroke-width="{nw}" stroke-linecap="round"/>
  <line x1="{hax}" y1="{hay}" x2="{hbx}" y2="{hby}" stroke="{hex_colour(GOLD)}" stroke-width="{hw}" stroke-linecap="round"/>
</svg>
"""
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg)


def write_web(out):
    os.makedirs(out, exist_ok=True)
    for size in (192, 512):
        write_png(os.path.join(out, f"icon-{size}.png"), size, render(size))
        write_png(os.path.join(out, f"maskable-{size}.png"), size, render(size, maskable=True))
    write_ico(os.path.join(out, "favicon.ico"), (16, 32))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--web":
        write_web(sys.argv[2])
        return
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "dist", "linux", "icons")
    os.makedirs(out, exist_ok=True)
    for size in SIZES:
        write_png(os.path.join(out, f"{size}.png"), size, render(size))
    write_svg(os.path.join(out, "scalable.svg"))


if __name__ == "__main__":
    main()
