"""The worker's time: one clock for everything it does, the IANA zones of
the system and the UTC offsets of instants.

Every reading of the current time goes through `now()`. The clock in use is
the system's unless another was installed with `use()` (tests), or named by
the environment variable SKYVANE_CLOCK as "START" or "START,RATE": UTC
seconds to start from, and how many times faster than real time it runs."""

from __future__ import annotations

import datetime as _dt
import functools
import math
import os
import time
import zoneinfo
from pathlib import Path
from typing import Optional

UTC = _dt.timezone.utc


@functools.lru_cache(maxsize=1)
def zone_names() -> tuple[str, ...]:
    """Every IANA zone the system knows, sorted; "UTC" is always present."""
    names = set(zoneinfo.available_timezones())
    names.add("UTC")
    return tuple(sorted(names))


def system_zone() -> str:
    """The machine's zone: $TZ, /etc/timezone, then the /etc/localtime link."""
    candidates = [os.environ.get("TZ", "").lstrip(":")]
    try:
        candidates.append(Path("/etc/timezone").read_text(encoding="utf-8").strip())
    except OSError:
        pass
    try:
        target = os.readlink("/etc/localtime")
        if "zoneinfo/" in target:
            candidates.append(target.split("zoneinfo/", 1)[1])
    except OSError:
        pass
    for name in candidates:
        if name and name in zone_names():
            return name
    return "UTC"


CLOCK_VARIABLE = "SKYVANE_CLOCK"
LATEST_INSTANT = 253_402_214_400.0   # 9999-12-31 00:00 UTC: every zone can still show it


class SystemClock:
    rate = 1.0

    def now(self) -> float:
        return time.time()


class ScaledClock:
    """Starts at `start` (UTC seconds) and runs `rate` times as fast as real time."""

    def __init__(self, start: float, rate: float = 1.0):
        if not (math.isfinite(start) and math.isfinite(rate) and rate > 0):
            raise ValueError(f"clock from {start} at rate {rate}")
        self.start, self.rate = float(start), float(rate)
        self._origin = time.monotonic()

    def now(self) -> float:
        return self.start + (time.monotonic() - self._origin) * self.rate


_clock = SystemClock()


def now() -> float:
    """UTC seconds, as the worker counts them."""
    return _clock.now()


def rate() -> float:
    """Clock seconds per real second (1 but in tests)."""
    return _clock.rate


def real_seconds(seconds: float) -> float:
    """How long `seconds` of the worker's time last in real time."""
    return seconds / _clock.rate


def use(clock) -> object:
    """Installs `clock` (an object with `now()` and `rate`); returns the previous one."""
    global _clock
    previous, _clock = _clock, clock
    return previous


def from_environment(environ) -> Optional[ScaledClock]:
    """The clock named by SKYVANE_CLOCK, None when the variable is unset;
    ValueError when it says nothing usable."""
    text = environ.get(CLOCK_VARIABLE, "").strip()
    if not text:
        return None
    start, _, speed = text.partition(",")
    return ScaledClock(float(start), float(speed) if speed else 1.0)


def showable(instant) -> bool:
    """An instant that every zone can write as a date."""
    return isinstance(instant, (int, float)) and not isinstance(instant, bool) \
        and math.isfinite(instant) and 0 <= instant <= LATEST_INSTANT


def _zone(name: str) -> _dt.tzinfo:
    try:
        return zoneinfo.ZoneInfo(name)
    except (zoneinfo.ZoneInfoNotFoundError, ValueError):
        return UTC


def offset_at(zone: str, instant: float) -> int:
    """Offset of `zone` from UTC at the UTC instant, in whole seconds."""
    moment = _dt.datetime.fromtimestamp(instant, UTC).astimezone(_zone(zone))
    return int(moment.utcoffset().total_seconds())


def offsets(zone: str, instants) -> dict[str, int]:
    """The "time_offsets" object: one member per whole UTC second."""
    tz = _zone(zone)
    result = {}
    for t in instants:
        if not showable(t):
            continue
        key = int(round(t))
        if key > 0 and str(key) not in result:
            moment = _dt.datetime.fromtimestamp(key, UTC).astimezone(tz)
            result[str(key)] = int(moment.utcoffset().total_seconds())
    return result


def local_text(zone: str, instant: float, use_utc: bool, with_date: bool = False) -> str:
    """How the station writes an instant, for the worker's own status lines."""
    if use_utc:
        moment, suffix = _dt.datetime.fromtimestamp(instant, UTC), "UTC"
    else:
        moment, suffix = _dt.datetime.fromtimestamp(instant, UTC).astimezone(_zone(zone)), zone
    mask = "%d/%m %H:%M:%S" if with_date else "%H:%M:%S"
    return moment.strftime(mask) + " " + suffix


def local_date(zone: str, instant: float) -> _dt.date:
    return _dt.datetime.fromtimestamp(instant, UTC).astimezone(_zone(zone)).date()
