"""IQ recordings as the station names them, and what a file to decode says
about the capture it holds: when it started and how long it runs."""

from __future__ import annotations

import calendar
import logging
import re
import time
from pathlib import Path
from typing import Iterable, Optional

from . import catalog, clock
from .paths import safe_name
from .radio import wavfile

log = logging.getLogger("skyvane.recordings")

NAME_TIME_FORMAT = "%Y-%m-%d_%H-%M-%S"
OWN_RECORDING = re.compile(r"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})_.+\.wav")
SOFTBITS_PER_SYMBOL = 2


def recording_name(started: float, label: str) -> str:
    """"2026-12-20_09-03-12_METEOR-M2_3.wav": the UTC start, then a label
    (a satellite's name, which may come from downloaded elements: only the
    characters of `safe_name` are kept)."""
    return time.strftime(NAME_TIME_FORMAT, time.gmtime(started)) + "_" + safe_name(label, "pass") + ".wav"


def satellite_of(path: Path) -> Optional[catalog.Satellite]:
    """The receivable satellite a recording of the station is named after."""
    own = OWN_RECORDING.fullmatch(path.name)
    label = own and path.stem[len(own.group(1)) + 1:]
    return next((s for s in catalog.CATALOG if s.lrpt and label == safe_name(s.name)), None)


def length_of(path: Path, symbol_rate: float) -> float:
    """Seconds of signal in an IQ WAV recording or a softbit file (at
    `symbol_rate`); 0 when the file does not tell (frames, unreadable)."""
    try:
        if path.suffix == ".wav":
            info = wavfile.read_info(path)
            return info.samples / info.sample_rate
        if path.suffix != ".cadu":
            return path.stat().st_size / SOFTBITS_PER_SYMBOL / symbol_rate
    except (OSError, wavfile.NotIqWav):
        pass
    return 0.0


def start_of(path: Path, length: float) -> float:
    """UTC start of the capture: from the name of the station's own
    recordings, otherwise the file's last change less its length."""
    own = OWN_RECORDING.fullmatch(path.name)
    if own:
        return float(calendar.timegm(time.strptime(own.group(1), NAME_TIME_FORMAT)))
    try:
        return path.stat().st_mtime - length
    except OSError:
        return clock.now()


def repaired_unlisted(folder: Path, listed: Iterable[Path]) -> list[Path]:
    """The station's own recordings in `folder` that nothing lists (a
    worker killed while recording never got to), each with its header put
    right for the samples it holds; oldest first."""
    known = {p.resolve() for p in listed}
    found = []
    try:
        candidates = sorted(folder.glob("*.wav")) if folder.is_dir() else []
    except OSError:
        return []
    for path in candidates:
        if not OWN_RECORDING.fullmatch(path.name) or path.is_symlink() or path.resolve() in known:
            continue
        try:
            if wavfile.repair(path):
                log.warning("repaired the header of %s", path)
        except (OSError, wavfile.NotIqWav) as problem:
            log.warning("recording %s left as it is: %s", path, problem)
            continue
        found.append(path)
    return found
