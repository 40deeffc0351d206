"""The pass list and the catalogue as the state document shows them."""

from __future__ import annotations

import math

from . import catalog as sats, elements, orbit, texts
from .elements import ElementSet
from .passes import Pass
from .scheduler import Scheduler, eligible

EARTH_GM = 398600.4418  # km³/s²


def stale(sets: dict[int, ElementSet], norad: int, now: float) -> bool:
    element_set = sets.get(norad)
    return element_set is None or element_set.age_days(now) > elements.STALE_DAYS


def passes(predicted: list[Pass], scheduler: Scheduler, sets: dict[int, ElementSet], config: dict,
           now: float) -> list[dict]:
    """Passes not yet over within the configured window. Instants are whole
    seconds so that each has its entry in "time_offsets"."""
    end = now + config["hours"] * 3600.0
    result = []
    for p in predicted:
        if p.los <= now or p.aos > end:
            continue
        compatible = sats.receivable(p.norad)
        queued = scheduler.queued(p)
        aos, los = int(round(p.aos)), int(round(p.los))
        result.append({
            "id": p.id, "norad": p.norad, "name": p.name,
            "aos": aos, "los": los, "duration": los - aos,
            "maximum": round(p.maximum, 2), "az_start": round(p.az_start, 1), "az_end": round(p.az_end, 1),
            "compatible": compatible,
            "eligible": eligible(p, config),
            "queued": queued,
            "stale": stale(sets, p.norad, now),
            "can_receive": compatible and not queued,
            "elevation_curve": [[int(round(t)), round(e, 2)] for t, e in p.curve],
        })
    return result


def orbit_text(s: ElementSet, language: str) -> str:
    mean_motion = 2 * math.pi / (s.period_minutes * 60.0)
    a = (EARTH_GM / mean_motion ** 2) ** (1.0 / 3.0)
    e = s.satrec.ecco
    perigee, apogee = a * (1 - e) - orbit.WGS84_A, a * (1 + e) - orbit.WGS84_A
    kind = texts.SUN_SYNCHRONOUS_ORBIT if 96.0 < s.inclination < 102.0 else texts.LOW_ORBIT
    return f"{kind.pick(language)} · {perigee:.0f} × {apogee:.0f} km"


def catalog(sets: dict[int, ElementSet], source_info: dict, now: float, language: str) -> list[dict]:
    """The catalogue with its texts in the station's language."""
    retrieved = source_info.get("retrieved", 0)
    if source_info.get("source", "bundled") == "bundled" or not isinstance(retrieved, (int, float)) \
            or retrieved <= 0:
        source, checked = texts.BUNDLED_ELEMENTS.pick(language), "—"
    else:
        source, checked = "CelesTrak GP · " + str(source_info.get("source")), elements.epoch_text(retrieved)
    result = []
    for sat in sats.CATALOG:
        s = sets.get(sat.norad)
        entry = {
            "norad": sat.norad, "name": sat.name, "transmission": sat.transmission.pick(language),
            "operator": sat.operator, "modulation": sat.modulation.pick(language),
            "antenna": sat.antenna.pick(language),
            "frequencies": list(sat.frequencies), "checked": checked, "source": source,
            "compatible": sat.lrpt, "stale": stale(sets, sat.norad, now),
        }
        if s is not None:
            entry.update({"orbit": orbit_text(s, language), "epoch": elements.epoch_text(s.epoch),
                          "age_days": round(s.age_days(now), 2), "inclination": round(s.inclination, 4),
                          "period": round(s.period_minutes, 2)})
        else:
            entry.update({"orbit": "—", "epoch": "—", "age_days": 0, "inclination": 0, "period": 0})
        result.append(entry)
    return result
