"""The station configuration: "Data/settings.json", published as "config".

Each key has a kind and a check. A "settings" command is applied only when
every known key in it passes; unknown keys are ignored (the settings form
also carries fields such as "tune_mhz" that are not configuration)."""

from __future__ import annotations

import datetime as _dt
import re
from dataclasses import dataclass
from pathlib import PurePosixPath
from typing import Any, Callable, Iterable

from . import clock, jsonfiles
from .values import is_number, is_text

PROFILES = ("meteor_lrpt_72k", "meteor_lrpt_80k")
SAMPLE_RATES = (256_000, 1_024_000, 1_536_000, 2_048_000, 2_400_000)
PASS_WINDOWS = (24, 48, 168)
DECODER_SATELLITES = (57166, 59051)
ALTITUDE_RANGE = (-500.0, 9000.0)    # metres: the Dead Sea shore to above the highest summit


class Refused(ValueError):
    """A value that does not fit its key; the message names the key."""


def _number(low: float, high: float) -> Callable[[Any], float]:
    def check(value: Any) -> float:
        if not is_number(value) or not low <= value <= high:
            raise Refused
        return float(value)
    return check


def _integer(low: int, high: int) -> Callable[[Any], int]:
    def check(value: Any) -> int:
        if not is_number(value) or value != int(value) or not low <= value <= high:
            raise Refused
        return int(value)
    return check


def _one_of(choices: Iterable) -> Callable[[Any], Any]:
    choices = tuple(choices)

    def check(value: Any) -> Any:
        if isinstance(value, str):
            if value in choices:
                return value
            raise Refused
        if is_number(value) and value == int(value) and int(value) in choices:
            return int(value)
        raise Refused
    return check


def _flag(value: Any) -> bool:
    if not isinstance(value, bool):
        raise Refused
    return value


def _text(limit: int) -> Callable[[Any], str]:
    def check(value: Any) -> str:
        if not is_text(value) or len(value) > limit or any(ord(c) < 32 for c in value):
            raise Refused
        return value
    return check


def _timezone(value: Any) -> str:
    if not isinstance(value, str) or value not in clock.zone_names():
        raise Refused
    return value


def _archive_date(value: Any) -> str:
    if not isinstance(value, str):
        raise Refused
    value = value.strip()
    if value == "":
        return value
    if not re.fullmatch(r"\d{4}-\d{2}-\d{2}", value):
        raise Refused
    try:
        _dt.date.fromisoformat(value)
    except ValueError:
        raise Refused from None
    return value


_SAFE_PART = re.compile(r"[A-Za-z0-9._ -]+")


def _storage(value: Any) -> str:
    """A folder inside the installation: relative, no "..", plain names only."""
    if not isinstance(value, str):
        raise Refused
    text = value.strip().replace("\\", "/").rstrip("/")
    parts = PurePosixPath(text).parts if text and not text.startswith("/") else ()
    if not parts or len(text) > 200 or any(p in (".", "..") or not _SAFE_PART.fullmatch(p) for p in parts):
        raise Refused
    return "/".join(parts)


def _serial_port(value: Any) -> str:
    if not isinstance(value, str):
        raise Refused
    value = value.strip()
    if value and not re.fullmatch(r"[A-Za-z0-9_./:-]{1,128}", value):
        raise Refused
    return value


@dataclass(frozen=True)
class Field:
    default: Any
    check: Callable[[Any], Any]
    settable: bool = True  # False: changed only by its own command


def default_fields() -> dict[str, Field]:
    return {
        "language": Field("fr", _one_of(("fr", "en"))),
        "timezone": Field(clock.system_zone(), _timezone),
        "use_utc": Field(False, _flag),
        "station_name": Field("Skyvane", _text(80)),
        "latitude": Field(48.8566, _number(-90, 90)),
        "longitude": Field(2.3522, _number(-180, 180)),
        "altitude": Field(35.0, _number(*ALTITUDE_RANGE)),
        "device": Field(0, _integer(0, 63)),
        "frequency": Field(137_900_000.0, _number(24_000_000, 1_766_000_000)),
        "sample_rate": Field(1_024_000, _one_of(SAMPLE_RATES)),
        "gain": Field(40.0, _number(0, 60)),
        "ppm": Field(0.0, _number(-200, 200)),
        "agc": Field(False, _flag),
        "minimum_elevation": Field(15.0, _number(0, 90)),
        "hours": Field(24, _one_of(PASS_WINDOWS)),
        "lead_seconds": Field(60, _integer(0, 1800)),
        "tail_seconds": Field(30, _integer(0, 1800)),
        "pipeline": Field(PROFILES[0], _one_of(PROFILES)),
        "gps_port": Field("", _serial_port),
        "storage": Field("Data", _storage),
        "decoder_date": Field("", _archive_date),
        "decoder_satellite": Field(DECODER_SATELLITES[0], _one_of(DECODER_SATELLITES)),
        "keep_iq": Field(False, _flag),
        "auto": Field(False, _flag, settable=False),
        "verified_until": Field(0, _integer(0, 2**53), settable=False),
        "audio_volume": Field(60, _integer(0, 100)),
        "audio_muted": Field(False, _flag),
    }


class Config:
    """The configuration values, their defaults and checks, and the file."""

    def __init__(self, path, extra_fields: dict[str, Field] | None = None):
        self.path = path
        self.fields = default_fields()
        self.fields.update(extra_fields or {})
        self.values: dict[str, Any] = {k: f.default for k, f in self.fields.items()}

    def __getitem__(self, key: str) -> Any:
        return self.values[key]

    def load(self) -> tuple[list[str], "jsonfiles.Loaded"]:
        """Reads the file; every member that fails its check keeps the
        default. Returns the keys that were dropped, and what was read (an
        unusable file is set aside)."""
        loaded = jsonfiles.load(self.path, dict, {})
        dropped = []
        for key, value in loaded.value.items():
            field = self.fields.get(key)
            if field is None:
                continue
            try:
                self.values[key] = field.check(value)
            except Refused:
                dropped.append(key)
        return dropped, loaded

    def save(self) -> None:
        jsonfiles.write_atomic(self.path, self.values)

    def validate(self, changes: dict[str, Any], *, internal: bool = False) -> dict[str, Any]:
        """The checked values of the known keys among `changes`, or Refused
        naming the first key that does not pass. Keys that only their own
        command may change count as unknown unless `internal`."""
        accepted = {}
        for key, value in changes.items():
            field = self.fields.get(key)
            if field is None or (not field.settable and not internal):
                continue
            try:
                accepted[key] = field.check(value)
            except Refused:
                raise Refused(key) from None
        return accepted

    def apply(self, changes: dict[str, Any], *, internal: bool = False) -> list[str]:
        """Validates, applies and saves; returns the keys whose value changed.
        Nothing changes when a key is refused, nor when the file cannot be
        written, whatever the reason."""
        accepted = self.validate(changes, internal=internal)
        changed = [k for k, v in accepted.items() if self.values[k] != v]
        if changed:
            previous = dict(self.values)
            self.values.update({k: accepted[k] for k in changed})
            try:
                self.save()
            except BaseException:
                self.values = previous
                raise
        return changed

    def published(self) -> dict[str, Any]:
        return dict(self.values)
