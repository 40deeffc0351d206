"""Where samples come from: an RTL-SDR dongle or a replayed IQ WAV file.

A source runs on its own thread and hands blocks of complex64 samples (full
scale = 1) to a sink, about 50 blocks a second, until it is stopped."""

from __future__ import annotations

import logging
import threading
import time
from pathlib import Path
from typing import Callable, Optional

import numpy as np

from . import dsp, rtlsdr, wavfile
from .. import clock

log = logging.getLogger("skyvane.sources")

BLOCKS_PER_SECOND = 50
Sink = Callable[[np.ndarray], None]


class Source:
    rate: int = 0
    error: str = ""            # set when the source stopped on a fault
    ended: bool = False        # set when it stopped on its own at the end of its samples

    def __init__(self):
        self._stop = threading.Event()
        self._thread: Optional[threading.Thread] = None

    def start(self, sink: Sink) -> None:
        def body():
            try:
                self.run(sink)
            except (rtlsdr.RadioError, OSError, wavfile.NotIqWav) as error:
                log.error("source stopped: %s", error)
                self.error = str(error)
            except Exception as error:
                log.exception("source failed")
                self.error = str(error)

        self._thread = threading.Thread(target=body, name=type(self).__name__, daemon=True)
        self._thread.start()

    def running(self) -> bool:
        return self._thread is not None and self._thread.is_alive()

    def stop(self) -> None:
        self._stop.set()
        if self._thread is None or self._thread is threading.current_thread():
            return
        # a dongle that had not begun streaming yet misses the first interruption
        for _ in range(50):
            self.interrupt()
            self._thread.join(timeout=0.1)
            if not self._thread.is_alive():
                return
        log.error("%s did not stop", type(self).__name__)

    # for the subclasses
    def run(self, sink: Sink) -> None:
        raise NotImplementedError

    def interrupt(self) -> None:
        """Wakes `run` up when it is blocked."""

    def retune(self, config: dict) -> None:
        """Applies frequency, gain, AGC and correction to a running source."""

    def close(self) -> None:
        """Releases the device (after `stop`)."""


class ReplaySource(Source):
    """An IQ WAV file (8 or 16 bits) played at its own sample rate, in the
    worker's time (real time but in tests). With `loop` it starts again when
    it ends (a monitor); without, it ends with the file (a capture holds the
    file once)."""

    def __init__(self, path: Path, loop: bool = True):
        super().__init__()
        self.path = Path(path)
        self.loop = loop
        self.info = wavfile.read_info(self.path)
        if self.info.samples == 0:
            raise wavfile.NotIqWav("no samples")
        self.rate = self.info.sample_rate

    def run(self, sink: Sink) -> None:
        per_block = max(1, self.rate // BLOCKS_PER_SECOND)
        frame = self.info.frame_bytes
        end = wavfile.HEADER_BYTES + self.info.samples * frame
        delivered = 0
        began, speed = time.monotonic(), clock.rate()
        with wavfile.open_regular(self.path) as f:
            f.seek(wavfile.HEADER_BYTES)
            while not self._stop.is_set():
                at_start = f.tell() == wavfile.HEADER_BYTES
                raw = f.read(min(per_block * frame, end - f.tell()))
                raw = raw[: len(raw) - len(raw) % frame]
                if not raw:
                    if at_start:   # the header promises samples the file does not hold
                        raise wavfile.NotIqWav("no samples after the header")
                    if not self.loop:
                        self.ended = True
                        return
                    f.seek(wavfile.HEADER_BYTES)
                    continue
                samples = self._convert(raw)
                # keep to the file's pace: sleep until these samples are due
                delay = began + delivered / self.rate / speed - time.monotonic()
                if delay > 0 and self._stop.wait(delay):
                    return
                sink(samples)
                delivered += samples.size

    def _convert(self, raw: bytes) -> np.ndarray:
        return dsp.from_unsigned8(raw) if self.info.bits == 8 else dsp.from_signed16(raw)


class DongleSource(Source):
    """An RTL-SDR receiver opened through librtlsdr."""

    def __init__(self, lib, index: int, config: dict):
        super().__init__()
        self.dongle = rtlsdr.Dongle(lib, index)
        try:
            self.rate = int(config["sample_rate"])
            self.dongle.configure(frequency=config["frequency"], sample_rate=self.rate,
                                  gain=config["gain"], agc=config["agc"], ppm=config["ppm"])
        except Exception:
            self.dongle.close()
            raise

    def run(self, sink: Sink) -> None:
        # buffers of about 1/BLOCKS_PER_SECOND s, a multiple of the 512-byte USB packet
        length = max(512, (2 * self.rate // BLOCKS_PER_SECOND + 511) // 512 * 512)
        self.dongle.stream(lambda raw: sink(dsp.from_unsigned8(raw)), length)

    def interrupt(self) -> None:
        self.dongle.cancel()

    def retune(self, config: dict) -> None:
        self.dongle.tune(frequency=config["frequency"], gain=config["gain"], agc=config["agc"], ppm=config["ppm"])

    def close(self) -> None:
        self.dongle.close()
