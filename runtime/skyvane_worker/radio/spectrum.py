"""The spectrum frame: 2120 bytes overwritten in place while a stream runs.

Layout (little-endian): magic "SKVFFT01"; sequence (int64, > 0); stream
identifier (int64); time (UTC seconds), centre frequency (Hz), sample rate
(Hz), power, noise (dBFS), clipping (fraction) as float64; then 512 float32
bins in dBFS, lowest frequency first."""

from __future__ import annotations

import os
import struct
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import numpy as np

from .. import clock

MAGIC = b"SKVFFT01"
BINS = 512
FRAME_BYTES = 2120
HEAD = struct.Struct("<8sqqdddddd")
FRAMES_PER_SECOND = 25
SEGMENTS_PER_FRAME = 16          # 512-sample windows averaged into one frame
CLIP_LEVEL = 127.0 / 128.0       # an 8-bit component at 0 or 255
FLOOR_DB = -160.0


@dataclass(frozen=True)
class Frame:
    sequence: int
    stream: int
    time: float
    centre: float
    rate: float
    power: float
    noise: float
    clipping: float
    bins: np.ndarray

    def pack(self) -> bytes:
        return HEAD.pack(MAGIC, self.sequence, self.stream, self.time, self.centre, self.rate,
                         self.power, self.noise, self.clipping) + self.bins.astype("<f4").tobytes()

    @classmethod
    def unpack(cls, raw: bytes) -> "Frame":
        if len(raw) != FRAME_BYTES:
            raise ValueError(f"{len(raw)} bytes")
        magic, *values = HEAD.unpack_from(raw)
        if magic != MAGIC:
            raise ValueError("bad magic")
        return cls(*values, bins=np.frombuffer(raw, "<f4", BINS, HEAD.size).copy())


def _db(power: np.ndarray | float) -> np.ndarray | float:
    return 10.0 * np.log10(np.maximum(power, 10.0 ** (FLOOR_DB / 10.0)))


class SpectrumAnalyser:
    """Turns a stream of samples into frames: every 1/25 s of samples, the
    power spectra of up to SEGMENTS_PER_FRAME Hann-windowed 512-sample
    segments (spread over the interval) are averaged. A full-scale complex
    tone reads 0 dBFS in its bin; the noise figure is the median bin."""

    def __init__(self, rate: int):
        self.rate = rate
        self.per_frame = max(BINS, rate // FRAMES_PER_SECOND)
        self.window = np.hanning(BINS).astype(np.float32)
        self._scale = 1.0 / float(self.window.sum()) ** 2
        self._buffer: list[np.ndarray] = []
        self._buffered = 0

    def feed(self, samples: np.ndarray) -> list[tuple[np.ndarray, float, float, float]]:
        """Returns (bins, power, noise, clipping) for every completed frame."""
        self._buffer.append(samples)
        self._buffered += samples.size
        done = []
        while self._buffered >= self.per_frame:
            joined = np.concatenate(self._buffer) if len(self._buffer) > 1 else self._buffer[0]
            done.append(self._analyse(joined[: self.per_frame]))
            rest = joined[self.per_frame:]
            self._buffer, self._buffered = ([rest], rest.size) if rest.size else ([], 0)
        return done

    def _analyse(self, block: np.ndarray):
        count = min(SEGMENTS_PER_FRAME, block.size // BINS)
        starts = np.linspace(0, block.size - BINS, count).astype(np.int64)
        segments = block[starts[:, None] + np.arange(BINS)] * self.window
        spectra = np.fft.fft(segments, axis=1)
        power = (spectra.real ** 2 + spectra.imag ** 2).mean(axis=0) * self._scale
        bins = _db(np.fft.fftshift(power)).astype(np.float32)
        pairs = block.view(np.float32)
        mean_power = float(np.mean(pairs * pairs)) * 2.0
        clipping = float(np.count_nonzero(np.abs(pairs) >= CLIP_LEVEL)) / pairs.size
        return bins, float(_db(mean_power)), float(np.median(bins)), clipping


class SpectrumFile:
    """The frame file, opened once and rewritten in place."""

    def __init__(self, path: Path):
        self.path = Path(path)
        self._fd: Optional[int] = None
        self.sequence = 0

    def write(self, stream: int, centre: float, rate: float, figures, when: Optional[float] = None) -> None:
        bins, power, noise, clipping = figures
        self.sequence += 1
        frame = Frame(self.sequence, stream, clock.now() if when is None else when, centre, rate,
                      power, noise, clipping, bins)
        if self._fd is None:
            self.path.parent.mkdir(parents=True, exist_ok=True)
            self._fd = os.open(self.path, os.O_RDWR | os.O_CREAT, 0o644)
            os.ftruncate(self._fd, FRAME_BYTES)   # a longer file left by anything else is cut
        # one write of the whole frame: readers open and read the file at any time
        os.pwrite(self._fd, frame.pack(), 0)

    def close(self) -> None:
        if self._fd is not None:
            os.close(self._fd)
            self._fd = None
