"""Pass prediction: when each satellite rises above and sets below the
station's horizon, how high it climbs, and its elevation curve."""

from __future__ import annotations

import math
from dataclasses import dataclass, field

import numpy as np

from . import orbit
from .elements import ElementSet

COARSE_STEP = 60.0        # s; every pass above the horizon lasts longer than this
CANDIDATE_PEAK = -8.0     # degrees; coarse maxima below this cannot reach 0 between samples
TIME_TOLERANCE = 0.05     # s, of AOS and LOS
CURVE_POINTS = 40


@dataclass
class Pass:
    norad: int
    name: str
    aos: float
    los: float
    peak: float
    maximum: float
    az_start: float
    az_end: float
    curve: list[tuple[float, float]] = field(default_factory=list)

    @property
    def id(self) -> str:
        return f"{self.norad}-{int(round(self.aos))}"

    @property
    def duration(self) -> float:
        return self.los - self.aos


def _elevation_at(sat: ElementSet, observer: orbit.Observer, t: float) -> float:
    return float(orbit.elevation(sat.satrec, observer, np.array([t]))[0])


def _crossing(f, below: float, above: float) -> float:
    """The instant between `below` (f < 0) and `above` (f ≥ 0) where f
    crosses 0, by bisection."""
    while abs(above - below) > TIME_TOLERANCE:
        middle = 0.5 * (below + above)
        if f(middle) < 0:
            below = middle
        else:
            above = middle
    return 0.5 * (below + above)


def _peak(f, low: float, high: float) -> float:
    """The maximum of a unimodal f on [low, high], by golden-section search."""
    ratio = (math.sqrt(5.0) - 1.0) / 2.0
    a, b = low, high
    c, d = b - ratio * (b - a), a + ratio * (b - a)
    fc, fd = f(c), f(d)
    while b - a > 0.5:
        if fc > fd:
            b, d, fd = d, c, fc
            c = b - ratio * (b - a)
            fc = f(c)
        else:
            a, c, fc = c, d, fd
            d = a + ratio * (b - a)
            fd = f(d)
    return 0.5 * (a + b)


def _edge(f, peak: float, direction: float) -> float:
    """AOS (direction −1) or LOS (+1) of the pass that culminates at `peak`."""
    inside = peak
    for _ in range(120):
        probe = inside + direction * COARSE_STEP
        if f(probe) < 0:
            return _crossing(f, probe, inside)
        inside = probe
    return inside


def predict(sat: ElementSet, observer: orbit.Observer, start: float, end: float) -> list[Pass]:
    """Every pass of `sat` that is above the horizon at some time between
    `start` and `end` (a pass in progress at `start` included), by AOS."""
    f = lambda t: _elevation_at(sat, observer, t)
    times = np.arange(start - 2 * COARSE_STEP, end + 2 * COARSE_STEP, COARSE_STEP)
    if len(times) < 3:
        return []
    el = orbit.elevation(sat.satrec, observer, times)
    rising = np.r_[False, el[1:-1] >= el[:-2], False]
    falling = np.r_[False, el[1:-1] > el[2:], False]
    candidates = np.nonzero(rising & falling & (el > CANDIDATE_PEAK))[0]

    found: list[Pass] = []
    for i in candidates:
        peak = _peak(f, times[i - 1], times[i + 1])
        maximum = f(peak)
        if maximum <= 0:
            continue
        aos, los = _edge(f, peak, -1.0), _edge(f, peak, +1.0)
        if los < start or aos > end or (found and abs(found[-1].aos - aos) < 1.0):
            continue
        found.append(_describe(sat, observer, aos, los, peak, maximum))
    return found


def _describe(sat, observer, aos, los, peak, maximum) -> Pass:
    curve_times = np.linspace(aos, los, CURVE_POINTS)
    r, _, _ = orbit.propagate(sat.satrec, curve_times)
    az, el, _ = observer.look(orbit.teme_to_earth_fixed(r, curve_times))
    curve = [(float(t), float(e)) for t, e in zip(curve_times, np.maximum(el, 0.0))]
    return Pass(sat.norad, sat.name, float(aos), float(los), float(peak), float(maximum),
                float(az[0]), float(az[-1]), curve)
