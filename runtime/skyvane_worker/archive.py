"""History of receptions and the gallery of decoded images, kept in
"Data/history.json" and "Data/gallery.json" across restarts.

A history entry is a recording waiting to be decoded ("recorded") or a
decoder run ("decoding", then "decoded", "no_data", "failed" or
"interrupted"); the first run of a recording takes its entry over. Entries
read back at start are checked member by member: what cannot be used is
left out and logged, so one bad value never stops the worker."""

from __future__ import annotations

import logging
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from . import catalog, clock, jsonfiles, texts, values
from .decoding import Job, Outcome
from .paths import Layout, under
from .products import Product

log = logging.getLogger("skyvane.archive")

# The viewer fills a 2560 x 1440 screen from the preview; the dashboard's
# rows show 120 x 88 units, twice that on a high-density screen.
PREVIEW_LONG_SIDE = 2048
THUMBNAIL_SIZE = (240, 176)
PUBLISHED_LIMIT = 500   # newest entries listed in the state document
STATUS_TEXTS = {
    "recorded": texts.STATUS_RECORDED,
    "decoded": texts.STATUS_DECODED,
    "no_data": texts.STATUS_NO_DATA,
    "failed": texts.STATUS_FAILED,
    "interrupted": texts.STATUS_INTERRUPTED,
    "decoding": texts.STATUS_DECODING,
}
NO_SIGNAL = "no signal"   # the profile of a recording that neither profile decoded
UNFINISHED = ("decoding", "interrupted")
REASON_TEXTS = {
    "timeout": texts.REASON_TIMEOUT,
    "not_started": texts.REASON_NOT_STARTED,
    "no_image": texts.REASON_NO_IMAGE,
    "disk_full": texts.REASON_DISK_FULL,
    "write_failed": texts.REASON_WRITE_FAILED,
    "input": texts.REASON_INPUT,
    "interrupted_twice": texts.REASON_INTERRUPTED_TWICE,
    "recording_missing": texts.REASON_RECORDING_MISSING,
    "found_at_start": texts.REASON_FOUND_AT_START,
}

HISTORY_FIELDS = {
    "id": values.is_text, "satellite": values.is_text, "status_code": values.one_of(*STATUS_TEXTS),
    "start": values.is_instant, "duration": values.is_length, "bytes": values.is_count,
    "images": values.is_texts, "composites": values.is_texts, "source": values.is_text,
    "pass_start": values.is_instant, "pass_length": values.is_length, "profile": values.is_text,
    "profiles_tried": values.is_texts, "base": values.is_text, "folder": values.is_text, "log": values.is_text,
    "exit_code": values.optional(values.is_integer), "finished": values.is_instant, "norad": values.is_count,
    "date": values.is_text, "origin": values.is_text, "failure": values.is_text, "retried": values.is_flag,
}
GALLERY_FIELDS = {
    "path": values.is_text, "preview": values.is_text, "thumbnail": values.is_text, "satellite": values.is_text,
    "time": values.is_instant, "width": values.is_count, "height": values.is_count, "run": values.is_text,
    "base": values.is_text, "kind": values.is_text,
}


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
            preview = under(folder, "previews", image.stem + ".jpg")
            thumbnail = under(folder, "thumbnails", image.stem + ".jpg")
            _scaled_copy(picture, (PREVIEW_LONG_SIDE, PREVIEW_LONG_SIDE), preview)
            _scaled_copy(picture, THUMBNAIL_SIZE, thumbnail)
        return ImageView(product, shown, preview, thumbnail, width, height)
    except (OSError, ValueError, Image.DecompressionBombError) as error:
        # An image too large to load safely (or cut short on a full disk) is
        # left out of the gallery rather than ending the run.
        log.warning("no preview for %s: %s", image, error)
        return None


class Archive:
    def __init__(self, layout: Layout):
        self.layout = layout
        self.history: list[dict] = []
        self.gallery: list[dict] = []
        self.unsaved = False        # the last save failed; `save` is tried again

    def load(self) -> list[tuple[str, jsonfiles.Loaded]]:
        """Reads both files; returns (file name, what was read) of each."""
        history = jsonfiles.load(self.layout.history, list, [])
        gallery = jsonfiles.load(self.layout.gallery, list, [])
        self.history = _usable(history.value, HISTORY_FIELDS, ("id",), self.layout.history.name)
        self.gallery = _usable(gallery.value, GALLERY_FIELDS, ("path",), self.layout.gallery.name)
        return [(self.layout.history.name, history), (self.layout.gallery.name, gallery)]

    def save(self) -> bool:
        """Writes both files; on failure (a full disk) the entries stay in
        memory, `unsaved` is set, and False returned."""
        try:
            jsonfiles.write_atomic(self.layout.history, self.history)
            jsonfiles.write_atomic(self.layout.gallery, self.gallery)
        except OSError as error:
            log.error("cannot write the history: %s", error)
            self.unsaved = True
            return False
        self.unsaved = False
        return True

    def entry(self, entry_id: str) -> Optional[dict]:
        return next((e for e in self.history if e.get("id") == entry_id), None)

    def waiting_entry(self, source: Path) -> Optional[dict]:
        """The "recorded" entry of `source`, which its first run takes over."""
        shown = self.layout.relative(source)
        return next((e for e in self.history if e.get("status_code") == "recorded" and e.get("source") == shown),
                    None)

    def sources(self) -> list[Path]:
        return [self.layout.resolve(e["source"]) for e in self.history if e.get("source")]

    def record(self, path: Path, started: float, duration: float, size: int,
               satellite: Optional[catalog.Satellite], origin: str, failure: str = "") -> dict:
        """A recording enters the history when its file closes (or is found
        at start), so that it can be decoded whatever happens next."""
        entry = {
            "id": "rec_" + path.stem, "satellite": satellite.name if satellite else "",
            "norad": satellite.norad if satellite else 0, "status_code": "recorded",
            "start": int(started), "duration": round(duration, 1), "bytes": size, "images": [],
            "source": self.layout.relative(path), "origin": origin, "failure": failure,
        }
        self.history.insert(0, entry)
        self.save()
        return entry

    def begin(self, job: Job, size: int) -> None:
        """A run enters the history as "decoding" until it ends; a run of a
        waiting recording, or one run again, takes its entry over."""
        entry = self.entry(job.id)
        if entry is None:
            entry = {"id": job.id}
            self.history.insert(0, entry)
        entry.update({
            "satellite": job.satellite.name, "norad": job.satellite.norad, "status_code": "decoding",
            "start": int(job.start), "duration": round(job.duration, 1), "bytes": size,
            "images": entry.get("images", []), "source": self.layout.relative(job.source),
            "origin": job.origin, "date": job.date.isoformat() if job.date else "", "failure": "",
        })
        entry.pop("finished", None)
        if job.retried:
            entry["retried"] = True
        self.save()

    def finish(self, outcome: Outcome, views: list[ImageView]) -> None:
        job = outcome.job
        entry = self.entry(job.id)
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
            "failure": outcome.failure,
            "finished": int(clock.now()),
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

    def fail(self, entry: dict, failure: str) -> None:
        entry.update({"status_code": "failed", "failure": failure, "finished": int(clock.now())})
        self.save()

    def unfinished(self) -> list[dict]:
        """Runs cut short by a stop or a kill of the worker, oldest first."""
        return [e for e in reversed(self.history) if e.get("status_code") in UNFINISHED]

    def published_history(self, language: str) -> list[dict]:
        result = []
        for entry in self.history[:PUBLISHED_LIMIT]:
            shown = {k: v for k, v in entry.items() if k not in ("status_code", "failure")}
            shown["status"] = status_text(entry).pick(language)
            reason = reason_text(entry)
            if reason is not None:
                shown["reason"] = reason.pick(language)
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


def reason_text(entry: dict) -> Optional[texts.Text]:
    """Why a run failed or a recording ended early, when it is known."""
    failure, code = entry.get("failure", ""), entry.get("exit_code")
    if failure == "signal" and isinstance(code, int):
        return texts.REASON_SIGNAL.format(signal=-code)
    if failure == "exit" and isinstance(code, int):
        return texts.REASON_EXIT.format(code=code)
    return REASON_TEXTS.get(failure)


def _usable(items: list, fields: dict, required: tuple[str, ...], name: str) -> list[dict]:
    kept = []
    for index, item in enumerate(items):
        entry, dropped = values.cleaned(item, fields, required)
        if entry is None:
            log.warning("%s: entry %d left out: %s", name, index, str(item)[:200])
            continue
        if dropped:
            log.warning("%s: entry %s: left out %s", name, entry[required[0]], ", ".join(dropped))
        kept.append(entry)
    return kept
