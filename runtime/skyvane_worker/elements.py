"""Orbital elements: the station's TLE file in "Data/tle/", seeded from the
bundled copy and refreshed from a GP source over HTTPS.

The bundled file holds approximate elements (mean orbits of the satellites
written as element sets dated to the release); the first successful refresh
replaces them with current ones. A refresh that fails or brings nothing
usable keeps the last good file."""

from __future__ import annotations

import datetime as _dt
import os
import shutil
import ssl
import time
import urllib.error
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from sgp4.api import Satrec

from . import jsonfiles
from .paths import BUNDLED_TLE, Layout

GP_URL = "https://celestrak.org/NORAD/elements/gp.php?GROUP=weather&FORMAT=tle"
STALE_DAYS = 7.0
FETCH_LIMIT = 4 * 1024 * 1024


def line_checksum(line: str) -> int:
    return sum(int(c) if c.isdigit() else 1 if c == "-" else 0 for c in line[:68]) % 10


def _valid_line(line: str, number: str) -> bool:
    return (len(line) >= 69 and line[0] == number and line[1] == " "
            and line[68].isdigit() and int(line[68]) == line_checksum(line))


@dataclass
class ElementSet:
    name: str
    line1: str
    line2: str
    satrec: Satrec = field(init=False, repr=False, compare=False)

    def __post_init__(self):
        self.satrec = Satrec.twoline2rv(self.line1, self.line2)

    @property
    def norad(self) -> int:
        return int(self.line1[2:7])

    @property
    def epoch(self) -> float:
        """UTC seconds of the element epoch."""
        jd = self.satrec.jdsatepoch + self.satrec.jdsatepochF
        return (jd - 2440587.5) * 86400.0

    @property
    def inclination(self) -> float:
        return float(self.line2[8:16])

    @property
    def period_minutes(self) -> float:
        return 1440.0 / float(self.line2[52:63])

    def age_days(self, now: float) -> float:
        return (now - self.epoch) / 86400.0

    def text(self) -> str:
        return f"{self.name}\n{self.line1}\n{self.line2}\n"


def _tle_shaped(line: str) -> bool:
    return len(line) >= 69 and line[:2] in ("1 ", "2 ")


def parse(text: str) -> dict[int, ElementSet]:
    """Element sets of a TLE text (with or without name lines); lines with a
    wrong length or checksum and pairs that do not belong together are
    skipped. A later set of the same satellite replaces an earlier one."""
    lines = [ln.rstrip() for ln in text.replace("\r", "").split("\n")]
    result: dict[int, ElementSet] = {}
    name = ""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not _tle_shaped(line):
            name = line.strip()
            name = name[2:] if name.startswith("0 ") else name
            i += 1
            continue
        second = lines[i + 1] if i + 1 < len(lines) else ""
        if _valid_line(line, "1") and _valid_line(second, "2") and line[2:7] == second[2:7]:
            try:
                entry = ElementSet(name or f"NORAD {line[2:7].strip()}", line, second)
                if entry.satrec.error == 0:
                    result[entry.norad] = entry
            except (ValueError, IndexError):
                pass
            i += 2
        else:
            i += 1
        name = ""
    return result


def https_fetch(url: str, timeout: float = 15.0) -> bytes:
    if not url.startswith("https://"):
        raise urllib.error.URLError("only https:// sources are used")
    request = urllib.request.Request(url, headers={"User-Agent": "Skyvane-worker"})
    with urllib.request.urlopen(request, timeout=timeout, context=ssl.create_default_context()) as answer:
        data = answer.read(FETCH_LIMIT + 1)
    if len(data) > FETCH_LIMIT:
        raise urllib.error.URLError("answer too large")
    return data


class Offline(Exception):
    """The source could not be reached; the reason is the message."""


class BadSource(Exception):
    """The source answered with nothing usable."""


@dataclass
class RefreshResult:
    sets: dict[int, ElementSet]
    updated: int


class ElementStore:
    """The station TLE file and what is known about where it came from."""

    def __init__(self, layout: Layout, url: str | None = None,
                 fetch: Callable[[str], bytes] = https_fetch):
        self.layout = layout
        self.url = url or os.environ.get("SKYVANE_TLE_URL") or GP_URL
        self.fetch = fetch

    def load(self) -> dict[int, ElementSet]:
        """The station's element sets; the bundled file seeds (or replaces an
        unusable) station file."""
        path = self.layout.station_tle
        sets = self._read(path)
        if not sets:
            path.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(BUNDLED_TLE, path)
            jsonfiles.write_atomic(self.layout.tle_info, {"source": "bundled", "retrieved": 0})
            sets = self._read(path)
        return sets

    def info(self) -> dict:
        info = jsonfiles.read(self.layout.tle_info, {})
        return info if isinstance(info, dict) else {}

    @staticmethod
    def _read(path: Path) -> dict[int, ElementSet]:
        try:
            return parse(path.read_text(encoding="utf-8", errors="replace"))
        except OSError:
            return {}

    def refresh(self, wanted: set[int]) -> RefreshResult:
        """Fetches the source and merges it into the station file. Raises
        Offline or BadSource; the file is then left as it was."""
        try:
            data = self.fetch(self.url)
        except (OSError, urllib.error.URLError, ssl.SSLError, ValueError) as error:
            raise Offline(_reason(error)) from error
        fresh = {n: s for n, s in parse(data.decode("utf-8", errors="replace")).items()}
        useful = {n: s for n, s in fresh.items() if n in wanted}
        if not useful:
            raise BadSource("no element set of the catalogue in the answer")
        merged = self._read(self.layout.station_tle)
        merged.update(useful)
        self._write(merged)
        jsonfiles.write_atomic(self.layout.tle_info, {"source": self.url, "retrieved": time.time()})
        return RefreshResult(merged, len(useful))

    def _write(self, sets: dict[int, ElementSet]) -> None:
        jsonfiles.write_text_atomic(self.layout.station_tle, "".join(s.text() for s in sets.values()))


def _reason(error: BaseException) -> str:
    reason = getattr(error, "reason", None) or error
    return str(reason) or type(error).__name__


def epoch_text(epoch: float) -> str:
    return _dt.datetime.fromtimestamp(epoch, _dt.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")
