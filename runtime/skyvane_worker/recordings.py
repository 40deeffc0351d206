"""IQ recordings as the station names them, and what a file to decode says
about the capture it holds: when it started and how long it runs."""

from __future__ import annotations

import calendar
import re
import time
from pathlib import Path

from .radio import wavfile

NAME_TIME_FORMAT = "%Y-%m-%d_%H-%M-%S"
OWN_RECORDING = re.compile(r"(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})_.+\.wav")
SOFTBITS_PER_SYMBOL = 2


def recording_name(started: float, label: str) -> str:
    """"2026-12-20_09-03-12_METEOR-M2_3.wav": the UTC start, then a label."""
    return time.strftime(NAME_TIME_FORMAT, time.gmtime(started)) + "_" + label.replace(" ", "_") + ".wav"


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
        return time.time()
