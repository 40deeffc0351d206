"""The reception scheduler: the operator's queue, automatic reception of
eligible passes, and the plan that gives the one receiver to one pass at a
time (earliest AOS first, then the higher pass)."""

from __future__ import annotations

import logging
from dataclasses import asdict, dataclass
from typing import Iterable, Optional

from . import catalog, jsonfiles, values
from .passes import Pass

log = logging.getLogger("skyvane.scheduler")

SAME_PASS_SECONDS = 600.0   # a re-predicted pass moves by seconds, never by this much
RECEPTION_FIELDS = {"id": values.is_text, "norad": values.is_count, "name": values.is_text,
                    "aos": values.is_instant, "los": values.is_instant,
                    "maximum": lambda v: values.is_number(v) and -90 <= v <= 90}


@dataclass
class Reception:
    """A pass the scheduler means to record."""

    id: str
    norad: int
    name: str
    aos: float
    los: float
    maximum: float

    @classmethod
    def of(cls, p: Pass) -> "Reception":
        return cls(p.id, p.norad, p.name, p.aos, p.los, p.maximum)

    def same_pass(self, p: Pass) -> bool:
        return self.norad == p.norad and abs(self.aos - p.aos) < SAME_PASS_SECONDS

    def window(self, lead: float, tail: float) -> tuple[float, float]:
        return self.aos - lead, self.los + tail


def eligible(p: Pass, config: dict) -> bool:
    """A pass that automatic reception takes: a receivable satellite, high
    enough, and within the confirmation of the radio profile."""
    return (catalog.receivable(p.norad) and p.maximum >= config["minimum_elevation"]
            and p.aos <= config["verified_until"])


class Scheduler:
    def __init__(self, path):
        self.path = path
        self.queue: list[Reception] = []
        self.unsaved = False        # the last save failed; `save` is tried again

    def load(self) -> jsonfiles.Loaded:
        """Reads the queue; entries that are not complete receptions are
        left out (and logged). Returns what was read."""
        loaded = jsonfiles.load(self.path, dict, {})
        items = loaded.value.get("queue", [])
        self.queue = []
        for item in items if isinstance(items, list) else []:
            entry, _ = values.cleaned(item, RECEPTION_FIELDS, tuple(RECEPTION_FIELDS))
            if entry is None:
                log.warning("%s: queued pass left out: %s", self.path.name, str(item)[:200])
                continue
            self.queue.append(Reception(entry["id"], int(entry["norad"]), entry["name"], float(entry["aos"]),
                                        float(entry["los"]), float(entry["maximum"])))
        return loaded

    def save(self) -> bool:
        """Writes the queue; on failure (a full disk) it stays in memory,
        `unsaved` is set, and False returned."""
        try:
            jsonfiles.write_atomic(self.path, {"queue": [asdict(r) for r in self.queue]})
        except OSError as error:
            log.error("cannot write %s: %s", self.path, error)
            self.unsaved = True
            return False
        self.unsaved = False
        return True

    def queued(self, p: Pass) -> bool:
        return any(r.same_pass(p) for r in self.queue)

    def add(self, p: Pass) -> bool:
        if self.queued(p):
            return False
        self.queue.append(Reception.of(p))
        self.queue.sort(key=lambda r: r.aos)
        self.save()
        return True

    def clear(self) -> None:
        self.queue = []
        self.save()

    def remove(self, pass_id: str) -> None:
        kept = [r for r in self.queue if r.id != pass_id]
        if len(kept) != len(self.queue):
            self.queue = kept
            self.save()

    def follow(self, passes: Iterable[Pass]) -> None:
        """Moves queued receptions onto the new prediction of their pass
        (new elements shift AOS and LOS by seconds)."""
        passes = list(passes)
        changed = False
        for i, r in enumerate(self.queue):
            match = next((p for p in passes if r.same_pass(p)), None)
            if match is not None and Reception.of(match) != r:
                self.queue[i] = Reception.of(match)
                changed = True
        if changed:
            self.save()

    def expire(self, now: float, tail: float, keep: str = "") -> None:
        """Drops receptions whose window has ended (except `keep`, the one
        being recorded)."""
        kept = [r for r in self.queue if r.los + tail > now or r.id == keep]
        if len(kept) != len(self.queue):
            self.queue = kept
            self.save()

    def plan(self, passes: Iterable[Pass], config: dict, now: float) -> list[Reception]:
        """The receptions that get the receiver, in time order: queued passes,
        plus every eligible pass while automatic reception is armed; when
        windows overlap the earlier AOS wins, then the higher pass."""
        lead, tail = config["lead_seconds"], config["tail_seconds"]
        candidates = {r.id: r for r in self.queue}
        if config["auto"]:
            for p in passes:
                if eligible(p, config) and not self.queued(p):
                    candidates.setdefault(p.id, Reception.of(p))
        chosen: list[Reception] = []
        busy_until = float("-inf")
        for r in sorted(candidates.values(), key=lambda r: (r.aos, -r.maximum)):
            start, end = r.window(lead, tail)
            if end <= now or start < busy_until:
                continue
            chosen.append(r)
            busy_until = end
        return chosen

    def next_reception(self, passes, config, now) -> Optional[Reception]:
        plan = self.plan(passes, config, now)
        return plan[0] if plan else None
