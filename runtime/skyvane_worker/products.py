"""The image files drovix writes into an images folder, told apart by name.

A pass decoded at BASE (its start, "2023-5-7-7-55-0") leaves BASE.dat, the
channel images and colour products BASE_<product>.bmp and the map images
<projection>_<product>_BASE.<format>; a composite is
<projection>_<local time>_<product>_composite.<format>."""

from __future__ import annotations

import re
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

DECODER_IMAGE_SUFFIXES = (".bmp", ".jpg", ".jpeg", ".png")
PROJECTIONS = ("mercator", "equidistant", "spread")
COLOUR_PRODUCTS = ("221", "321", "125", "224", "654")
COMPOSITE = re.compile(r"(mercator|equidistant)_\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}_(.+)_composite")


@dataclass(frozen=True)
class Product:
    path: Path
    projection: str          # "mercator", "equidistant", "spread" or "" for the decoded image itself
    product: str             # "221", "68", "rain_125", "thermal", "64", …
    composite: bool = False

    @property
    def colour(self) -> bool:
        return self.product in COLOUR_PRODUCTS

    def rank(self) -> tuple:
        """Sort key of the gallery: the colour map projections first (Mercator,
        then azimuthal), then the other map images, the colour products as
        decoded, the spread images and the channel images."""
        mapped = self.projection in ("mercator", "equidistant")
        if mapped and self.colour:
            group = PROJECTIONS.index(self.projection)
        elif mapped:
            group = 2 + PROJECTIONS.index(self.projection)
        elif self.projection == "" and self.colour:
            group = 4
        elif self.projection == "spread":
            group = 5
        else:
            group = 6
        order = COLOUR_PRODUCTS.index(self.product) if self.colour else len(COLOUR_PRODUCTS)
        return group, order, self.product, self.path.name


def is_decoder_image(path: Path) -> bool:
    """An image drovix wrote; the PNG copy the worker makes of a BMP is not one."""
    suffix = path.suffix.lower()
    if suffix not in DECODER_IMAGE_SUFFIXES:
        return False
    return not (suffix == ".png" and path.with_suffix(".bmp").exists())


def of_pass(path: Path, base: str) -> Optional[Product]:
    """The product `path` is of the pass at `base`, or None."""
    stem = path.stem
    if stem.startswith(base + "_"):
        return Product(path, "", stem[len(base) + 1:])
    for projection in PROJECTIONS:
        if stem.startswith(projection + "_") and stem.endswith("_" + base):
            middle = stem[len(projection) + 1:len(stem) - len(base) - 1]
            if middle:
                return Product(path, projection, middle)
    return None


def composite(path: Path) -> Optional[Product]:
    match = COMPOSITE.fullmatch(path.stem)
    return Product(path, match.group(1), match.group(2), composite=True) if match else None


def ranked(products: list[Product]) -> list[Product]:
    return sorted(products, key=Product.rank)
