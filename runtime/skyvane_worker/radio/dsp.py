"""Small signal-processing blocks of the receiver: sample conversion, a
decimating low-pass filter that keeps its history across blocks, and the
choice of the recording's decimation."""

from __future__ import annotations

import numpy as np

# Unsigned 8-bit samples are centred on 127.5; dividing by 128 maps them into
# (-1, 1) and back exactly (see `to_unsigned8`).
U8_CENTRE = 127.5
U8_SCALE = 128.0
I16_SCALE = 32768.0

LOWEST_RECORDING_RATE = 256_000   # >= 3.2 samples per symbol at 80 000 symbols/s


def from_unsigned8(raw: bytes | np.ndarray) -> np.ndarray:
    """Interleaved unsigned I/Q bytes -> complex64 samples in (-1, 1)."""
    values = np.frombuffer(raw, dtype=np.uint8) if isinstance(raw, (bytes, bytearray, memoryview)) else raw
    values = values[: values.size & ~1].astype(np.float32)
    values -= U8_CENTRE
    values *= 1.0 / U8_SCALE
    return values.view(np.complex64)


def to_unsigned8(samples: np.ndarray) -> bytes:
    """complex samples in (-1, 1) -> interleaved unsigned I/Q bytes (rounded,
    clamped); the exact inverse of `from_unsigned8` on its own output."""
    pairs = np.asarray(samples, dtype=np.complex64).view(np.float32)
    return np.clip(np.rint(pairs * U8_SCALE + U8_CENTRE), 0, 255).astype(np.uint8).tobytes()


def to_signed16(samples: np.ndarray) -> bytes:
    """complex samples in (-1, 1) -> interleaved little-endian signed 16-bit
    I/Q (rounded, clamped): the decimated samples keep the filter's gain
    in resolution that 8 bits would round away."""
    pairs = np.asarray(samples, dtype=np.complex64).view(np.float32)
    return np.clip(np.rint(pairs * I16_SCALE), -32768, 32767).astype("<i2").tobytes()


def from_signed16(raw: bytes) -> np.ndarray:
    """Interleaved little-endian signed 16-bit I/Q -> complex64 in [-1, 1)."""
    pairs = np.frombuffer(raw, dtype="<i2").astype(np.float32) * (1.0 / I16_SCALE)
    return pairs[: pairs.size & ~1].view(np.complex64)


def recording_decimation(rate: int) -> int:
    """The largest whole factor that divides `rate` and leaves at least
    LOWEST_RECORDING_RATE samples per second (1 when none does)."""
    best = 1
    for factor in range(2, rate // LOWEST_RECORDING_RATE + 1):
        if rate % factor == 0:
            best = factor
    return best


def lowpass_taps(cutoff: float, count: int) -> np.ndarray:
    """A Blackman-windowed sinc low-pass with unit gain at 0 Hz; `cutoff` is
    a fraction of the input rate (0 .. 0.5)."""
    n = np.arange(count) - (count - 1) / 2.0
    taps = np.sinc(2.0 * cutoff * n) * np.blackman(count)
    return (taps / taps.sum()).astype(np.float32)


class Decimator:
    """Low-pass filter and keep every `factor`-th sample; the filter's history
    and the decimation phase carry over from block to block, so a stream cut
    into any blocks gives the same output."""

    def __init__(self, factor: int, taps_per_phase: int = 16, cutoff: float | None = None):
        self.factor = factor
        count = factor * taps_per_phase
        # Half the output rate at -6 dB; with 16 taps per phase the band up to
        # 0.39 of the output rate is flat (0.2 dB) and from 0.7 of it on, what
        # would fold back onto the kept +-0.3, is 75 dB down.
        self.taps = lowpass_taps(cutoff if cutoff is not None else 0.5 / factor, count)[::-1].copy()
        self._history = np.zeros(count - 1, dtype=np.complex64)
        self._skip = 0  # input samples before the next output

    def process(self, samples: np.ndarray) -> np.ndarray:
        joined = np.concatenate((self._history, samples))
        count = self.taps.size
        windows = np.lib.stride_tricks.sliding_window_view(joined, count)[self._skip::self.factor]
        out = (windows @ self.taps).astype(np.complex64)
        consumed = self._skip + out.size * self.factor      # index (in windows) of the next output
        self._skip = consumed - (joined.size - count + 1)
        self._history = joined[joined.size - (count - 1):].copy()
        return out
