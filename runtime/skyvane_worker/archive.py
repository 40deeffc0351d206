"""History of receptions and the gallery of decoded images, kept in
"Data/history.json" and "Data/gallery.json" across restarts."""

from __future__ import annotations

import logging
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any

from . import jsonfiles, texts
from .decoding import Outcome
from .paths import Layout

log = logging.getLogger("skyvane.archive")

PREVIEW_SIZE = (320, 320)
PUBLISHED_LIMIT = 500   # newest entries listed in the state document
STATUS_TEXTS = {
    "decoded": texts.STATUS_DECODED,
    "no_data": texts.STATUS_NO_DATA,
    "failed": texts.STATUS_FAILED,
    "interrupted": texts.STATUS_INTERRUPTED,
    "decoding": texts.STATUS_DECODING,
}


@dataclass
class ImageView:
    path: Path       # what the station shows (a BMP gets a PNG copy: the station reads PNG and JPEG)
    preview: Path
    width: int
    height: int


def make_view(image: Path, previews: Path) -> ImageView | None:
    """The displayable file and the preview of one decoded image."""
    from PIL import Image  # imported here: only decoding needs it

    try:
        with Image.open(image) as picture:
            picture.load()
            width, height = picture.size
            shown = image
            if image.suffix.lower() == ".bmp":
                shown = image.with_suffix(".png")
                picture.save(shown, "PNG", compress_level=1)
            thumb = picture.convert("RGB")
            thumb.thumbnail(PREVIEW_SIZE)
            previews.mkdir(exist_ok=True)
            preview = previews / (image.stem + ".jpg")
            thumb.save(preview, "JPEG", quality=85)
        return ImageView(shown, preview, width, height)
    except (OSError, ValueError, Image.DecompressionBombError) as error:
        # An image too large to load safely (a recording holding the pass
        # twice gives one) is left out of the gallery rather than ending the run.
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

    def begin(self, run_id: str, satellite: str, source: Path, start: float, size: int) -> None:
        """A run enters the history as "decoding" until it ends."""
        self.history.insert(0, {
            "id": run_id, "satellite": satellite, "status_code": "decoding",
            "start": int(round(start)), "bytes": size, "images": [],
            "source": self.layout.relative(source),
        })
        self.save()

    def finish(self, run_id: str, outcome: Outcome, views: list[ImageView]) -> None:
        entry = next((e for e in self.history if e.get("id") == run_id), None)
        if entry is None:
            entry = {"id": run_id, "satellite": outcome.job.satellite.name, "start": int(outcome.job.start)}
            self.history.insert(0, entry)
        shown_start = outcome.pass_start if outcome.pass_start > 0 else outcome.job.start
        entry.update({
            "status_code": outcome.status,
            "start": int(round(shown_start)),
            "bytes": outcome.bytes,
            "images": [self.layout.relative(v.path) for v in views],
            "folder": self.layout.relative(outcome.folder),
            "exit_code": outcome.exit_code,
            "finished": int(time.time()),
        })
        for view in reversed(views):
            self.gallery.insert(0, {
                "path": self.layout.relative(view.path),
                "preview": self.layout.relative(view.preview),
                "satellite": outcome.job.satellite.name,
                "time": int(round(shown_start)),
                "width": view.width,
                "height": view.height,
                "run": run_id,
            })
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
            status = STATUS_TEXTS.get(entry.get("status_code", ""), texts.STATUS_FAILED)
            shown = {k: v for k, v in entry.items() if k != "status_code"}
            shown["status"] = status.pick(language)
            result.append(shown)
        return result

    def published_gallery(self) -> list[dict]:
        return self.gallery[:PUBLISHED_LIMIT]


def _list_of_objects(value: Any) -> list[dict]:
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []
