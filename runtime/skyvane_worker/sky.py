"""Where the satellites are now: sub-satellite point, height, speed, the
view from the station, the visibility circle and the ground track."""

from __future__ import annotations

import numpy as np

from . import catalog, orbit
from .elements import ElementSet

TRACK_HALF_SPAN = 50 * 60.0   # s before and after now: about one orbit in all
TRACK_STEP = 60.0


def track(element_set: ElementSet, now: float) -> list[list[float]]:
    """[longitude, latitude] pairs in time order."""
    times = np.arange(now - TRACK_HALF_SPAN, now + TRACK_HALF_SPAN + 1, TRACK_STEP)
    r, _, error = orbit.propagate(element_set.satrec, times)
    lat, lon, _ = orbit.geodetic(orbit.teme_to_earth_fixed(r, times))
    return [[round(float(x), 3), round(float(y), 3)] for x, y, e in zip(lon, lat, error) if e == 0]


class Sky:
    """The "positions" of the state document; tracks are kept between
    updates and redrawn only when asked."""

    def __init__(self):
        self.tracks: dict[int, list[list[float]]] = {}

    def forget_tracks(self) -> None:
        self.tracks = {}

    def positions(self, sets: dict[int, ElementSet], observer: orbit.Observer, now: float,
                  with_tracks: bool) -> list[dict]:
        result = []
        t = np.array([now])
        for sat in catalog.CATALOG:
            element_set = sets.get(sat.norad)
            if element_set is None:
                continue
            r, v, error = orbit.propagate(element_set.satrec, t)
            if error[0] != 0:
                continue
            ecef = orbit.teme_to_earth_fixed(r, t)
            lat, lon, height = orbit.geodetic(ecef)
            az, el, dist = observer.look(ecef)
            if with_tracks or sat.norad not in self.tracks:
                self.tracks[sat.norad] = track(element_set, now)
            result.append({
                "norad": sat.norad, "name": sat.name,
                "latitude": round(float(lat[0]), 4), "longitude": round(float(lon[0]), 4),
                "azimuth": round(float(az[0]), 2), "elevation": round(float(el[0]), 2),
                "distance": round(float(dist[0]), 1), "altitude": round(float(height[0]), 1),
                "speed": round(float(np.linalg.norm(v[0])), 3),
                "footprint_degrees": round(orbit.footprint_degrees(float(height[0])), 3),
                "track": self.tracks[sat.norad],
                "compatible": sat.lrpt,
            })
        return result
