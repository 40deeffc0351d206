"""Position from an NMEA GPS on a serial port (4800 baud): the first GGA
sentence with a fix gives latitude, longitude and altitude."""

from __future__ import annotations

import time
from dataclasses import dataclass
from typing import Callable, Iterable, Optional

BAUD = 4800
READ_SECONDS = 8.0          # a receiver sends GGA once a second


@dataclass(frozen=True)
class Fix:
    latitude: float         # degrees north
    longitude: float        # degrees east
    altitude: float         # metres above mean sea level + geoid separation = above the ellipsoid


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


def _angle(value: str, hemisphere: str, degree_digits: int, negative: str) -> float:
    degrees = float(value[:degree_digits]) + float(value[degree_digits:]) / 60.0
    return -degrees if hemisphere == negative else degrees


def parse_gga(line: str) -> tuple[bool, Optional[Fix]]:
    """(is a valid GGA sentence, its fix or None when it has none)."""
    fields = checked_fields(line)
    if fields is None or len(fields) < 12 or not fields[0].endswith("GGA"):
        return False, None
    try:
        if int(fields[6] or "0") == 0:
            return True, None
        latitude = _angle(fields[2], fields[3], 2, "S")
        longitude = _angle(fields[4], fields[5], 3, "W")
        altitude = float(fields[9] or 0.0) + float(fields[11] or 0.0)
    except ValueError:
        return True, None
    if not (-90 <= latitude <= 90 and -180 <= longitude <= 180):
        return True, None
    return True, Fix(latitude, longitude, altitude)


@dataclass(frozen=True)
class Reading:
    outcome: str            # "fix", "no_data", "no_fix"
    fix: Optional[Fix] = None


def first_fix(lines: Iterable[bytes]) -> Reading:
    """Goes through received lines until a GGA fix; "no_data" when none was
    a valid NMEA sentence."""
    heard = False
    for raw in lines:
        text = raw.decode("ascii", "replace")
        if checked_fields(text) is not None:
            heard = True
        valid, fix = parse_gga(text)
        if fix is not None:
            return Reading("fix", fix)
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
