"""Station time: the IANA zones of the system and UTC offsets of instants."""

from __future__ import annotations

import datetime as _dt
import functools
import os
import time
import zoneinfo
from pathlib import Path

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


def now() -> float:
    return time.time()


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
