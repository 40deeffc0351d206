#!/usr/bin/env python3
"""Writes the satellite map's two assets from public-domain sources.

  assets/countries.geojson  country outlines (Natural Earth 1:110m, as
                            TopoJSON in the npm package world-atlas 2.0.2)
  assets/earth-night.jpg    equirectangular night lights (NASA Visible Earth,
                            night.jpg of the Debian package xplanet-images)

and the day picture over which the demo pass is rendered:

  tools/lrpt-view/earth-day.jpg  equirectangular Blue Marble (NASA Visible
                            Earth, earth.jpg of the same package)

Usage: make_map_assets.py [--keep DIR]
Fetches both packages into a temporary folder with their ordinary clients
(`npm pack world-atlas@2.0.2`, `apt-get download xplanet-images`), or reuses
DIR when it already holds them. Needs Pillow (Debian: python3-pil).
"""
import argparse
import glob
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image

ATLAS = "world-atlas@2.0.2"
ATLAS_FILE = "package/countries-110m.json"
IMAGES_DIR = "usr/share/xplanet/images"
IMAGE_SIZE = (2048, 1024)
DECIMALS = 3


def fetch(folder):
    atlas = os.path.join(folder, ATLAS_FILE)
    if not os.path.exists(atlas):
        subprocess.run(["npm", "pack", ATLAS, "--silent"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        tarball = glob.glob(os.path.join(folder, "world-atlas-*.tgz"))[0]
        subprocess.run(["tar", "xzf", tarball], cwd=folder, check=True)
    images = os.path.join(folder, IMAGES_DIR)
    if not os.path.exists(os.path.join(images, "night.jpg")):
        subprocess.run(["apt-get", "download", "xplanet-images"], cwd=folder, check=True, stdout=subprocess.DEVNULL)
        deb = glob.glob(os.path.join(folder, "xplanet-images_*.deb"))[0]
        subprocess.run(["dpkg", "-x", deb, os.path.join(folder, ".")], check=True)
    return atlas, images


def save_equirectangular(source, target):
    image = Image.open(source).convert("RGB")
    if image.size != IMAGE_SIZE:
        image = image.resize(IMAGE_SIZE, Image.LANCZOS)
    image.save(target, quality=88, optimize=True)


def decode_arcs(topology):
    """Absolute positions of every arc (quantised, delta-encoded input)."""
    transform = topology.get("transform")
    arcs = []
    for arc in topology["arcs"]:
        x = y = 0
        points = []
        for position in arc:
            if transform:
                x += position[0]
                y += position[1]
                sx, sy = transform["scale"]
                tx, ty = transform["translate"]
                points.append([x * sx + tx, y * sy + ty])
            else:
                points.append(list(position[:2]))
        arcs.append(points)
    return arcs


def ring(arcs, indexes):
    """A ring from arc indexes; a negative index ~i walks arc i backwards.
    Consecutive arcs share their joining point, kept once."""
    points = []
    for index in indexes:
        arc = arcs[index] if index >= 0 else list(reversed(arcs[~index]))
        points.extend(arc if not points else arc[1:])
    return [[round(p[0], DECIMALS), round(p[1], DECIMALS)] for p in points]


def unwrapped_copies(points):
    """A ring that crosses the antimeridian and comes back (Russia, Fiji) is
    made continuous and returned together with its copy one world width
    over, so that each fills its own side of the map instead of a band
    across it. A ring around a pole (Antarctica) crosses once and stays."""
    jumps = sum(1 for a, b in zip(points, points[1:]) if abs(b[0] - a[0]) > 180)
    if jumps == 0 or jumps % 2:
        return [points]
    unwrapped, offset = [points[0]], 0.0
    for a, b in zip(points, points[1:]):
        if b[0] - a[0] > 180:
            offset -= 360
        elif b[0] - a[0] < -180:
            offset += 360
        unwrapped.append([round(b[0] + offset, DECIMALS), b[1]])
    shift = -360 if max(p[0] for p in unwrapped) > 180 else 360
    return [unwrapped, [[round(p[0] + shift, DECIMALS), p[1]] for p in unwrapped]]


def to_geojson(topology):
    arcs = decode_arcs(topology)
    features = []
    for geometry in topology["objects"]["countries"]["geometries"]:
        kind = geometry.get("type")
        if kind == "Polygon":
            polygons = [geometry["arcs"]]
        elif kind == "MultiPolygon":
            polygons = geometry["arcs"]
        else:
            continue
        # Outer rings only (the map ignores holes); each may become two.
        coordinates = [[copy] for polygon in polygons for copy in unwrapped_copies(ring(arcs, polygon[0]))]
        kind = "MultiPolygon"
        features.append({
            "type": "Feature",
            "properties": {"name": geometry.get("properties", {}).get("name", "")},
            "geometry": {"type": kind, "coordinates": coordinates},
        })
    return {"type": "FeatureCollection", "features": features}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--keep", help="folder for the downloaded packages (default: a temporary one)")
    parser.add_argument("--output", default=os.path.join(here, "..", "assets"))
    parser.add_argument("--demo-output", default=os.path.join(here, "lrpt-view"))
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as temporary:
        folder = args.keep or temporary
        os.makedirs(folder, exist_ok=True)
        atlas, images = fetch(folder)
        with open(atlas, encoding="utf-8") as f:
            geojson = to_geojson(json.load(f))
        with open(os.path.join(args.output, "countries.geojson"), "w", encoding="utf-8") as f:
            json.dump(geojson, f, separators=(",", ":"))
        save_equirectangular(os.path.join(images, "night.jpg"), os.path.join(args.output, "earth-night.jpg"))
        save_equirectangular(os.path.join(images, "earth.jpg"), os.path.join(args.demo_output, "earth-day.jpg"))
    print("wrote countries.geojson (%d features), earth-night.jpg and earth-day.jpg" % len(geojson["features"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
