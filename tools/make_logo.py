#!/usr/bin/env python3
"""Draws assets/logo.png: a weather satellite on its orbit over a dark globe.

Usage: make_logo.py [OUTPUT]   (default: assets/logo.png beside this folder)
Needs Pillow (Debian: python3-pil). Drawn at 4x and reduced for smooth edges.
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 256
SCALE = 4


def draw(size=SIZE):
    s = size * SCALE
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2

    # Globe: dark blue disc with a lighter rim and two meridians.
    r = s * 0.34
    d.ellipse([c - r, c - r, c + r, c + r], fill=(16, 38, 58, 255), outline=(77, 181, 234, 255), width=s // 64)
    for k in (0.45, 0.8):
        d.ellipse([c - r * k, c - r, c + r * k, c + r], outline=(52, 110, 150, 255), width=s // 128)
    d.line([c - r, c, c + r, c], fill=(52, 110, 150, 255), width=s // 128)

    # Orbit: a tilted ellipse in the accent orange.
    orbit = []
    a, b, tilt = s * 0.46, s * 0.16, math.radians(-28)
    for i in range(361):
        t = math.radians(i)
        x, y = a * math.cos(t), b * math.sin(t)
        orbit.append((c + x * math.cos(tilt) - y * math.sin(tilt), c + x * math.sin(tilt) + y * math.cos(tilt)))
    d.line(orbit, fill=(255, 148, 31, 255), width=s // 40, joint="curve")

    # Satellite on the orbit: a body and two solar panels.
    t = math.radians(-40)
    x, y = a * math.cos(t), b * math.sin(t)
    sx, sy = c + x * math.cos(tilt) - y * math.sin(tilt), c + x * math.sin(tilt) + y * math.cos(tilt)
    body = s * 0.05
    panel_w, panel_h = s * 0.09, s * 0.04
    d.rectangle([sx - body, sy - body, sx + body, sy + body], fill=(241, 245, 248, 255))
    for side in (-1, 1):
        px = sx + side * (body + panel_w / 2 + s * 0.01)
        d.rectangle([px - panel_w / 2, sy - panel_h, px + panel_w / 2, sy + panel_h], fill=(77, 181, 234, 255),
                    outline=(241, 245, 248, 255), width=s // 160)
    return img.resize((size, size), Image.LANCZOS)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "assets", "logo.png")
    draw().save(out, optimize=True)
    print(out)


if __name__ == "__main__":
    main()
