"""The receiver module of the worker: an RTL-SDR dongle through librtlsdr,
or a replayed IQ WAV file, feeding the spectrum frames, IQ recordings and
the FM audio monitor; and the GPS position reading."""

from __future__ import annotations

from ..config import Field, Refused
from ..values import is_text


def _replay_file(value) -> str:
    """A file name or path (relative ones are in the installation folder);
    whether it is a regular IQ WAV file is seen when it is used."""
    if not is_text(value) or len(value) > 400 or any(ord(c) < 32 for c in value):
        raise Refused
    return value.strip()


def _recording_bits(value) -> int:
    """16 keeps the resolution the decimation gains; 8 halves the files."""
    if value not in (8, 16) or isinstance(value, bool):
        raise Refused
    return int(value)


FIELDS = {"replay_file": Field("", _replay_file), "recording_bits": Field(16, _recording_bits)}


def create(context):
    from .station import RadioReceiver
    return RadioReceiver(context)
