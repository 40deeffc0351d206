#!/usr/bin/env python3
"""Writes the colour tables of drovix: decoder/resources/rain.bmp and
decoder/resources/thermal_ref.bmp, each a 256 x 1 24-bit BMP whose pixel v
is the colour for input value v.

rain.bmp: black (no rain, left transparent by the overlay) up to the value
where infrared cloud tops become cold enough to rain, then a precipitation
ramp from light blue through green, yellow and red to magenta.
thermal_ref.bmp: a temperature ramp from black-blue (index 0, no data)
through blue, cyan, green, yellow and red to white.

Run with Debian's interpreter: /usr/bin/python3 tools/make_colour_tables.py
"""
import pathlib

import numpy as np
from PIL import Image

ROOT = pathlib.Path(__file__).resolve().parent.parent
RESOURCES = ROOT / "decoder" / "resources"


def ramp(stops, first, last):
    """RGB values for indices first..last interpolated through (position, colour) stops."""
    positions = np.array([p for p, _ in stops], dtype=float)
    colours = np.array([c for _, c in stops], dtype=float)
    x = np.linspace(0.0, 1.0, last - first + 1)
    return np.stack([np.interp(x, positions, colours[:, k]) for k in range(3)], axis=1)


def rain_table():
    table = np.zeros((256, 3))
    rain_start = 176
    table[rain_start:] = ramp(
        [(0.0, (120, 190, 255)), (0.25, (0, 200, 60)), (0.5, (255, 240, 0)), (0.75, (255, 40, 0)),
         (1.0, (230, 0, 230))], rain_start, 255)
    return table


def thermal_table():
    table = ramp(
        [(0.0, (0, 0, 40)), (0.2, (0, 40, 255)), (0.4, (0, 230, 255)), (0.55, (40, 220, 40)),
         (0.7, (255, 240, 0)), (0.85, (255, 40, 0)), (1.0, (255, 255, 255))], 0, 255)
    table[0] = (0, 0, 0)
    return table


def write(name, table):
    pixels = np.clip(np.rint(table), 0, 255).astype(np.uint8).reshape(1, 256, 3)
    Image.fromarray(pixels, "RGB").save(RESOURCES / name, format="BMP")


if __name__ == "__main__":
    write("rain.bmp", rain_table())
    write("thermal_ref.bmp", thermal_table())
