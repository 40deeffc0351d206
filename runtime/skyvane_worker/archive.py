"""History of receptions and the gallery of decoded images, kept in
"Data/history.json" and "Data/gallery.json" across restarts."""

from __future__ import annotations

import logging
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from . import jsonfiles, texts
from .decoding import Job, Outcome
from .paths import Layout
from .products import Product

log = logging.getLogger("skyvane.archive")

# The viewer fills a 2560 x 1440 screen from the preview; the dashboard's
# rows show 120 x 88 units, twice that on a high-density screen.
PREVIEW_LONG_SIDE = 2048
THUMBNAIL_SIZE = (240, 176)
PUBLISHED_LIMIT = 500   # newest entries listed in the state document
STATUS_TEXTS = {
    "decoded": texts.STATUS_DECODED,
    "no_data": texts.STATUS_NO_DATA,
    "failed": texts.STATUS_FAILED,
    "interrupted": texts.STATUS_INTERRUPTED,
    "decoding": texts.STATUS_DECODING,
}
NO_SIGNAL = "no signal"   # the profile of a recording that neither profile decoded


@dataclass
class ImageView:
    product: Product
    path: Path       # what the station shows (a BMP gets a PNG copy: the station reads PNG and JPEG)
    preview: Path
    thumbnail: Path
    width: int
    height: int


def _scaled_copy(picture, size: tuple[int, int], target: Path) -> None:
    copy = picture.convert("RGB")
    copy.thumbnail(size)
    target.parent.mkdir(exist_ok=True)
    copy.save(target, "JPEG", quality=88)


def make_view(product: Product, folder: Path) -> ImageView | None:
    """The displayable file, the preview and the thumbnail of one decoded
    image; previews and thumbnails go to their own folders under `folder`."""
    from PIL import Image  # imported here: only decoding needs it

    image = product.path
    try:
        with Image.open(image) as picture:
            picture.load()
            width, height = picture.size
            shown = image
            if image.suffix.lower() == ".bmp":
                shown = image.with_suffix(".png")
                picture.save(shown, "PNG", compress_level=1)
            preview = folder / "previews" / (image.stem + ".jpg")
            thumbnail = folder / "thumbnails" / (image.stem + ".jpg")
            _scaled_copy(picture, (PREVIEW_LONG_SIDE, PREVIEW_LONG_SIDE), preview)
            _scaled_copy(picture, THUMBNAIL_SIZE, thumbnail)
        return ImageView(product, shown, preview, thumbnail, width, height)
    except (OSError, ValueError, Image.DecompressionBombError) as error:
        # An image too large to load safely is left out of the gallery rather
        # than ending the run.
        log.warning("no preview for %s: %s", image, error)
        return None


class Archive:
    def __init__(self, layout: Layout):
        self.layout = layout
        self.history: list[dict] = []
        self.gallery: list[dict] = []

    def load(self) -> None:
        self.history = _list_of_objects(jsonfiles.read(self.layout.history, []))
        self.gallery = _list_of_objects(jsonfiles.read(self.layout.gallery, []))

    def save(self) -> None:
        jsonfiles.write_atomic(self.layout.history, self.history)
        jsonfiles.write_atomic(self.layout.gallery, self.gallery)

    def begin(self, job: Job, size: int) -> None:
        """A run enters the history as "decoding" until it ends."""
        self.history.insert(0, {
            "id": job.id, "satellite": job.satellite.name, "status_code": "decoding",
            "start": int(job.start), "duration": round(job.duration, 1), "bytes": size,
            "images": [], "source": self.layout.relative(job.source),
        })
        self.save()

    def finish(self, outcome: Outcome, views: list[ImageView]) -> None:
        job = outcome.job
        entry = next((e for e in self.history if e.get("id") == job.id), None)
        if entry is None:
            entry = {"id": job.id, "satellite": job.satellite.name}
            self.history.insert(0, entry)
        own = [v for v in views if not v.product.composite]
        composites = [v for v in views if v.product.composite]
        entry.update({
            "status_code": outcome.status,
            "start": int(job.start),
            "duration": round(job.duration, 1),
            "pass_start": int(round(outcome.pass_start)),
            "pass_length": round(outcome.pass_length, 1),
            "profile": _profile_of(outcome),
            "profiles_tried": outcome.profiles_tried,
            "base": outcome.base,
            "bytes": outcome.bytes,
            "images": [self.layout.relative(v.path) for v in own],
            "composites": [self.layout.relative(v.path) for v in composites],
            "folder": self.layout.relative(outcome.folder),
            "log": self.layout.relative(outcome.log) if outcome.log else "",
            "exit_code": outcome.exit_code,
            "finished": int(time.time()),
        })
        shown = int(round(outcome.pass_start if outcome.pass_start > 0 else job.start))
        added = [{
            "path": self.layout.relative(view.path),
            "preview": self.layout.relative(view.preview),
            "thumbnail": self.layout.relative(view.thumbnail),
            "satellite": job.satellite.name,
            "time": shown,
            "width": view.width,
            "height": view.height,
            "run": job.id,
            "base": outcome.base,
            "kind": "composite" if view.product.composite else "pass",
        } for view in own + composites]
        # A pass decoded again writes the same files: its older entries go.
        paths = {item["path"] for item in added}
        self.gallery = added + [item for item in self.gallery if item.get("path") not in paths]
        self.save()

    def interrupted_runs(self) -> None:
        """Runs still marked "decoding" at start-up were cut short by a stop."""
        changed = False
        for entry in self.history:
            if entry.get("status_code") == "decoding":
                entry["status_code"] = "interrupted"
                changed = True
        if changed:
            self.save()

    def published_history(self, language: str) -> list[dict]:
        result = []
        for entry in self.history[:PUBLISHED_LIMIT]:
            shown = {k: v for k, v in entry.items() if k != "status_code"}
            shown["status"] = status_text(entry).pick(language)
            result.append(shown)
        return result

    def published_gallery(self) -> list[dict]:
        return self.gallery[:PUBLISHED_LIMIT]


def _profile_of(outcome: Outcome) -> str:
    if outcome.profile:
        return outcome.profile
    # a recording tried with both profiles that gave no frame with either
    return NO_SIGNAL if outcome.status == "no_data" and len(outcome.profiles_tried) > 1 else ""


def status_text(entry: dict) -> texts.Text:
    """"Decoded · meteor_lrpt_80k", "No signal", "Failed", …"""
    code, profile = entry.get("status_code", ""), entry.get("profile", "")
    if code == "decoded" and profile:
        return texts.STATUS_DECODED_WITH.format(profile=profile)
    if code == "no_data" and profile == NO_SIGNAL:
        return texts.STATUS_NO_SIGNAL
    return STATUS_TEXTS.get(code, texts.STATUS_FAILED)


def _list_of_objects(value: Any) -> list[dict]:
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []
