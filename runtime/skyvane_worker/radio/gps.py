"""Position from an NMEA GPS on a serial port (4800 baud): the first GGA
sentence with a possible fix gives latitude, longitude and altitude. A fix
that cannot be (minutes of 60 or more, an altitude that is not a number or
outside what a station can have) is told apart and never used."""

from __future__ import annotations

import math
import time
from dataclasses import dataclass
from typing import Callable, Iterable, Optional

from ..config import ALTITUDE_RANGE

BAUD = 4800
READ_SECONDS = 8.0          # a receiver sends GGA once a second


@dataclass(frozen=True)
class Fix:
    latitude: float         # degrees north
    longitude: float        # degrees east
    altitude: float         # metres above mean sea level + geoid separation = above the ellipsoid
    impossible: str = ""    # what makes the fix impossible, "" for a usable one


def checked_fields(line: str) -> Optional[list[str]]:
    """The comma-separated fields of a sentence "$....*HH" whose checksum
    matches, or None."""
    line = line.strip()
    if not line.startswith("$") or "*" not in line:
        return None
    body, _, given = line[1:].rpartition("*")
    checksum = 0
    for c in body.encode("ascii", "replace"):
        checksum ^= c
    try:
        if len(given) < 2 or int(given[:2], 16) != checksum:
            return None
    except ValueError:
        return None
    return body.split(",")


def _angle(value: str, hemisphere: str, degree_digits: int, negative: str) -> tuple[float, bool]:
    """Degrees of a (d)ddmm.mmm field, and whether its minutes are possible."""
    whole, minutes = float(value[:degree_digits]), float(value[degree_digits:])
    degrees = whole + minutes / 60.0
    return -degrees if hemisphere == negative else degrees, 0 <= minutes < 60


def _impossibility(latitude: float, longitude: float, altitude: float, minutes_ok: bool) -> str:
    low, high = ALTITUDE_RANGE
    if not minutes_ok:
        return "minutes ≥ 60"
    if not (math.isfinite(latitude) and -90 <= latitude <= 90 and math.isfinite(longitude)
            and -180 <= longitude <= 180):
        return f"{latitude}, {longitude}"
    if not (math.isfinite(altitude) and low <= altitude <= high):
        return f"{altitude} m"
    return ""


def parse_gga(line: str) -> tuple[bool, Optional[Fix]]:
    """(is a valid GGA sentence, its fix or None when it has none); the
    fix says when it is impossible."""
    fields = checked_fields(line)
    if fields is None or len(fields) < 12 or not fields[0].endswith("GGA"):
        return False, None
    try:
        if int(fields[6] or "0") == 0:
            return True, None
        latitude, latitude_ok = _angle(fields[2], fields[3], 2, "S")
        longitude, longitude_ok = _angle(fields[4], fields[5], 3, "W")
        altitude = float(fields[9] or 0.0) + float(fields[11] or 0.0)
    except ValueError:
        return True, None
    return True, Fix(latitude, longitude, altitude,
                     _impossibility(latitude, longitude, altitude, latitude_ok and longitude_ok))


@dataclass(frozen=True)
class Reading:
    outcome: str            # "fix", "impossible", "no_data", "no_fix"
    fix: Optional[Fix] = None


def first_fix(lines: Iterable[bytes]) -> Reading:
    """Goes through received lines until a possible GGA fix; "impossible"
    (with the last such fix) when only impossible ones came, "no_data" when
    no line was a valid NMEA sentence."""
    heard, impossible = False, None
    for raw in lines:
        text = raw.decode("ascii", "replace")
        if checked_fields(text) is not None:
            heard = True
        valid, fix = parse_gga(text)
        if fix is not None and not fix.impossible:
            return Reading("fix", fix)
        impossible = fix or impossible
    if impossible is not None:
        return Reading("impossible", impossible)
    return Reading("no_fix" if heard else "no_data")


def read_port(port: str, seconds: float = READ_SECONDS,
              open_serial: Optional[Callable[..., object]] = None) -> Reading:
    """Reads the port for up to `seconds`; OSError (pyserial's errors are
    OSErrors) when it cannot be opened or read."""
    if open_serial is None:
        import serial   # python3-serial; imported here so the rest works without it
        open_serial = serial.Serial
    connection = open_serial(port, BAUD, timeout=0.5)
    deadline = time.monotonic() + seconds

    def lines():
        while time.monotonic() < deadline:
            line = connection.readline()
            if line:
                yield line

    try:
        return first_fix(lines())
    finally:
        connection.close()
