"""One running stream: samples from a source go to the spectrum frames,
to the IQ recording when there is one, and to the audio monitor."""

from __future__ import annotations

import errno
import threading
import time
from dataclasses import dataclass
from typing import Optional

import numpy as np

from . import audio as audiolib, dsp
from .sources import Source
from .spectrum import SpectrumAnalyser, SpectrumFile
from .wavfile import IqWavWriter
from .. import clock
from ..receiver import Recording

_last_stream_id = 0
KEEP_FREE = 32 * 1024 * 1024     # bytes a recording leaves on the disk for the worker's own files


def new_stream_id() -> int:
    """Milliseconds since 1970, strictly increasing within the process, so
    that a restarted worker does not repeat an identifier either (the real
    time: an identifier, not an instant of the worker's clock)."""
    global _last_stream_id
    _last_stream_id = max(_last_stream_id + 1, int(time.time() * 1000))
    return _last_stream_id


class Recorder:
    """The IQ WAV file of a recording, decimated to the recording rate, in
    the recording's sample size."""

    def __init__(self, recording: Recording, source_rate: int):
        self.recording = recording
        self.factor = dsp.recording_decimation(source_rate)
        self.decimator = dsp.Decimator(self.factor) if self.factor > 1 else None
        self.writer = IqWavWriter(recording.path, source_rate // self.factor, recording.bits, keep_free=KEEP_FREE)
        self._encode = dsp.to_signed16 if recording.bits == 16 else dsp.to_unsigned8

    def feed(self, samples: np.ndarray) -> None:
        kept = self.decimator.process(samples) if self.decimator else samples
        self.writer.write(self._encode(kept))

    def close(self) -> Recording:
        self.writer.close()
        self.recording.bytes = self.writer.data_bytes
        self.recording.ended = clock.now()
        error = self.writer.error
        if error is not None:
            self.recording.cut = "disk_full" if error.errno in (errno.ENOSPC, errno.EDQUOT) else "write_failed"
        return self.recording


@dataclass
class AudioSettings:
    volume: int
    muted: bool

    @property
    def audible(self) -> bool:
        return not self.muted and self.volume > 0


class Stream:
    def __init__(self, source: Source, label: str, centre: float, spectrum: SpectrumFile,
                 output: audiolib.AudioOutput, sound: AudioSettings):
        self.source = source
        self.label = label
        self.id = new_stream_id()
        self.started = clock.now()
        self.centre = centre
        self.spectrum = spectrum
        self.analyser = SpectrumAnalyser(source.rate)
        self.output = output
        self.sound = sound
        self.demodulator = audiolib.FmDemodulator(source.rate)
        self.recorder: Optional[Recorder] = None
        self.last_bins: Optional[np.ndarray] = None
        self._lock = threading.Lock()
        self._started = False

    def start(self) -> None:
        """Starts the samples flowing (once; later calls do nothing)."""
        if self._started:
            return
        self._started = True
        if self.sound.audible:
            self.output.start()
        self.source.start(self.process)

    def process(self, samples: np.ndarray) -> None:
        """On the source's thread."""
        for figures in self.analyser.feed(samples):
            self.spectrum.write(self.id, self.centre, self.source.rate, figures)
            self.last_bins = figures[0]
        with self._lock:
            if self.recorder is not None:
                self.recorder.feed(samples)
        if self.output.playing() and self.sound.audible:
            self.output.play(self.demodulator.process(samples), self.sound.volume)

    def record(self, recording: Recording) -> None:
        recorder = Recorder(recording, self.source.rate)
        with self._lock:
            self.recorder = recorder

    def end_recording(self) -> Optional[Recording]:
        with self._lock:
            recorder, self.recorder = self.recorder, None
        return recorder.close() if recorder is not None else None

    def recorded_bytes(self) -> int:
        recorder = self.recorder
        return recorder.writer.bytes if recorder is not None else 0

    def recording_full(self) -> bool:
        recorder = self.recorder
        return recorder is not None and recorder.writer.full

    def set_sound(self, sound: AudioSettings) -> None:
        self.sound = sound
        if sound.audible and not self.output.playing():
            self.output.start()
        elif not sound.audible:
            self.output.stop()

    def stop(self) -> Optional[Recording]:
        self.source.stop()
        self.source.close()
        self.output.stop()
        return self.end_recording()
