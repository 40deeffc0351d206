"""Satellite geometry with SGP4: positions over the Earth and as seen from
the station. Times are UTC seconds since 1970 (numpy arrays for speed)."""

from __future__ import annotations

import math
from dataclasses import dataclass

import numpy as np
from sgp4.api import Satrec

WGS84_A = 6378.137            # km
WGS84_F = 1.0 / 298.257223563
WGS84_E2 = WGS84_F * (2.0 - WGS84_F)
MEAN_EARTH_RADIUS = 6371.0    # km, for the visibility circle
UNIX_EPOCH_JD = 2440587.5


def _julian(times: np.ndarray) -> tuple[np.ndarray, np.ndarray]:
    days = times / 86400.0
    whole = np.floor(days)
    return whole + UNIX_EPOCH_JD, days - whole


def gmst(times: np.ndarray) -> np.ndarray:
    """Greenwich mean sidereal angle (IAU 1982), radians: the rotation
    between SGP4's TEME frame and the Earth-fixed frame."""
    jd, fraction = _julian(times)
    tut1 = ((jd - 2451545.0) + fraction) / 36525.0
    seconds = (-6.2e-6 * tut1 ** 3 + 0.093104 * tut1 ** 2
               + (876600.0 * 3600 + 8640184.812866) * tut1 + 67310.54841)
    return np.mod(np.radians(seconds / 240.0), 2.0 * math.pi)


def propagate(satrec: Satrec, times: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """TEME position (km) and velocity (km/s) at each time, and the SGP4
    error code (0 = fine)."""
    # One call per instant: the module's array form is slower than this loop
    # when sgp4 runs without its compiled core.
    jd, fraction = _julian(np.asarray(times, dtype=float))
    results = [satrec.sgp4(j, f) for j, f in zip(jd.tolist(), fraction.tolist())]
    if not results:
        return np.zeros((0, 3)), np.zeros((0, 3)), np.zeros(0, dtype=int)
    error = np.array([e for e, _, _ in results], dtype=int)
    r = np.array([p for _, p, _ in results], dtype=float)
    v = np.array([q for _, _, q in results], dtype=float)
    return r, v, error


def teme_to_earth_fixed(r: np.ndarray, times: np.ndarray) -> np.ndarray:
    theta = gmst(np.asarray(times, dtype=float))
    c, s = np.cos(theta), np.sin(theta)
    x = c * r[:, 0] + s * r[:, 1]
    y = -s * r[:, 0] + c * r[:, 1]
    return np.column_stack((x, y, r[:, 2]))


def geodetic(ecef: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
    """Latitude and longitude (degrees) and height above WGS84 (km)."""
    x, y, z = ecef[:, 0], ecef[:, 1], ecef[:, 2]
    lon = np.arctan2(y, x)
    p = np.hypot(x, y)
    lat = np.arctan2(z, p * (1.0 - WGS84_E2))
    for _ in range(5):
        n = WGS84_A / np.sqrt(1.0 - WGS84_E2 * np.sin(lat) ** 2)
        height = p / np.cos(lat) - n
        lat = np.arctan2(z, p * (1.0 - WGS84_E2 * n / (n + height)))
    n = WGS84_A / np.sqrt(1.0 - WGS84_E2 * np.sin(lat) ** 2)
    height = p / np.cos(lat) - n
    return np.degrees(lat), np.degrees(lon), height


def footprint_degrees(altitude_km: float) -> float:
    """Angular radius of the circle from which the satellite is above the
    horizon, in degrees of arc on the Earth's surface."""
    if altitude_km <= 0:
        return 0.0
    return math.degrees(math.acos(MEAN_EARTH_RADIUS / (MEAN_EARTH_RADIUS + altitude_km)))


@dataclass(frozen=True)
class Observer:
    latitude: float   # degrees north
    longitude: float  # degrees east
    altitude: float   # metres above WGS84

    def ecef(self) -> np.ndarray:
        lat, lon = math.radians(self.latitude), math.radians(self.longitude)
        n = WGS84_A / math.sqrt(1.0 - WGS84_E2 * math.sin(lat) ** 2)
        h = self.altitude / 1000.0
        return np.array([(n + h) * math.cos(lat) * math.cos(lon),
                         (n + h) * math.cos(lat) * math.sin(lon),
                         (n * (1.0 - WGS84_E2) + h) * math.sin(lat)])

    def look(self, sat_ecef: np.ndarray) -> tuple[np.ndarray, np.ndarray, np.ndarray]:
        """Azimuth (degrees from north, eastwards), elevation (degrees) and
        range (km) of Earth-fixed positions."""
        lat, lon = math.radians(self.latitude), math.radians(self.longitude)
        d = sat_ecef - self.ecef()
        sl, cl, so, co = math.sin(lat), math.cos(lat), math.sin(lon), math.cos(lon)
        east = -so * d[:, 0] + co * d[:, 1]
        north = -sl * co * d[:, 0] - sl * so * d[:, 1] + cl * d[:, 2]
        up = cl * co * d[:, 0] + cl * so * d[:, 1] + sl * d[:, 2]
        distance = np.sqrt(east ** 2 + north ** 2 + up ** 2)
        azimuth = np.mod(np.degrees(np.arctan2(east, north)), 360.0)
        elevation = np.degrees(np.arcsin(np.clip(up / distance, -1.0, 1.0)))
        return azimuth, elevation, distance


def elevation(satrec: Satrec, observer: Observer, times: np.ndarray) -> np.ndarray:
    """Elevation at each time; -90 where SGP4 fails (a decayed orbit)."""
    times = np.asarray(times, dtype=float)
    r, _, error = propagate(satrec, times)
    el = observer.look(teme_to_earth_fixed(r, times))[1]
    return np.where(error == 0, el, -90.0)


def look_at(satrec: Satrec, observer: Observer, t: float) -> tuple[float, float, float]:
    times = np.array([t], dtype=float)
    r, _, _ = propagate(satrec, times)
    az, el, dist = observer.look(teme_to_earth_fixed(r, times))
    return float(az[0]), float(el[0]), float(dist[0])
