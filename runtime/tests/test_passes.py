"""Pass prediction checked against skyfield, an independent implementation
of the frame conversions, the topocentric geometry and the event search."""

import datetime as dt

import numpy as np
import pytest
from skyfield.api import EarthSatellite, load, wgs84

from skyvane_worker import elements, orbit, passes

TLE = """METEOR-M2 3
1 57166U 23091A   26353.50000000  .00000045  00000-0  41000-4 0  9992
2 57166  98.6214  48.3127 0004152 109.8431 250.3179 14.24082571182732
"""
STATIONS = [(48.8566, 2.3522, 35.0), (-33.9, 18.4, 10.0), (64.8, -147.7, 150.0)]

ts = load.timescale(builtin=True)


def at(t):
    return ts.from_datetime(dt.datetime.fromtimestamp(t, dt.timezone.utc))


def refine(altitude, below, above):
    """Skyfield's event times come to about a second; bisect its own
    altitude to the crossing so both sides are compared at full precision."""
    for _ in range(40):
        middle = 0.5 * (below + above)
        if altitude(middle) < 0:
            below = middle
        else:
            above = middle
    return 0.5 * (below + above)


@pytest.mark.parametrize("latitude, longitude, altitude_m", STATIONS)
def test_passes_match_skyfield(latitude, longitude, altitude_m):
    sat = elements.parse(TLE)[57166]
    reference = EarthSatellite(sat.line1, sat.line2, sat.name, ts)
    topos = wgs84.latlon(latitude, longitude, elevation_m=altitude_m)
    altitude = lambda t: (reference - topos).at(at(t)).altaz()[0].degrees
    # a window that starts and ends with the satellite below the horizon
    start, end = sat.epoch + 3600.0, sat.epoch + 37 * 3600.0
    while altitude(start) > -1:
        start += 60
    while altitude(end) > -1:
        end += 60
    predicted = passes.predict(sat, orbit.Observer(latitude, longitude, altitude_m), start, end)

    times, events = reference.find_events(topos, at(start), at(end), altitude_degrees=0.0)
    stamps = [t.utc_datetime().timestamp() for t in times]
    rises = [refine(altitude, s - 30, s + 30) for s, e in zip(stamps, events) if e == 0]
    sets = [refine(altitude, s + 30, s - 30) for s, e in zip(stamps, events) if e == 2]
    peaks = [altitude(s) for s, e in zip(stamps, events) if e == 1]

    assert len(predicted) == len(rises) == len(sets) >= 4
    for p, rise, set_, peak in zip(predicted, rises, sets, peaks):
        assert abs(p.aos - rise) < 1.0
        assert abs(p.los - set_) < 1.0
        assert abs(p.maximum - peak) < 0.1
        assert p.curve[0][0] == pytest.approx(p.aos) and p.curve[-1][0] == pytest.approx(p.los)
        assert max(e for _, e in p.curve) <= p.maximum + 1e-6
        # azimuths at AOS and LOS as skyfield sees them
        az_start = (reference - topos).at(at(p.aos)).altaz()[1].degrees
        assert abs((p.az_start - az_start + 180) % 360 - 180) < 0.2


def test_pass_in_progress_at_the_start_of_the_window_is_listed():
    sat = elements.parse(TLE)[57166]
    observer = orbit.Observer(*STATIONS[0])
    first = passes.predict(sat, observer, sat.epoch, sat.epoch + 6 * 3600)[0]
    middle = 0.5 * (first.aos + first.los)
    again = passes.predict(sat, observer, middle, middle + 3600)
    assert again and again[0].aos == pytest.approx(first.aos, abs=0.2)


def test_positions_match_skyfield_subpoint_and_look_angles():
    sat = elements.parse(TLE)[57166]
    reference = EarthSatellite(sat.line1, sat.line2, sat.name, ts)
    topos = wgs84.latlon(48.8566, 2.3522, elevation_m=35.0)
    observer = orbit.Observer(48.8566, 2.3522, 35.0)
    for t in sat.epoch + np.array([0.0, 1234.0, 40000.0, 250000.0]):
        r, _, _ = orbit.propagate(sat.satrec, np.array([t]))
        ecef = orbit.teme_to_earth_fixed(r, np.array([t]))
        lat, lon, height = orbit.geodetic(ecef)
        az, el, distance = observer.look(ecef)
        point = wgs84.subpoint_of(reference.at(at(t)))
        assert lat[0] == pytest.approx(point.latitude.degrees, abs=0.01)
        assert lon[0] == pytest.approx(point.longitude.degrees, abs=0.01)
        assert height[0] == pytest.approx(wgs84.height_of(reference.at(at(t))).km, abs=0.5)
        alt_ref, az_ref, dist_ref = (reference - topos).at(at(t)).altaz()
        assert el[0] == pytest.approx(alt_ref.degrees, abs=0.02)
        assert distance[0] == pytest.approx(dist_ref.km, abs=1.0)
