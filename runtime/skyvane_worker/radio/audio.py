"""The FM audio monitor: the signal at the centre frequency, FM-demodulated,
resampled to 48 kHz and played by a child process (PulseAudio/PipeWire's
`pacat` or ALSA's `aplay`) that reads 16-bit samples from a pipe."""

from __future__ import annotations

import logging
import os
import shutil
import subprocess
import tempfile
import threading
from typing import Optional, Sequence

import numpy as np

from . import dsp, messages
from ..texts import Text

log = logging.getLogger("skyvane.audio")

AUDIO_RATE = 48_000
CHANNEL_RATE = 192_000       # the FM channel is filtered down to about this rate
AUDIO_BANDWIDTH = 15_000.0   # Hz kept after demodulation
FULL_DEVIATION = 12_500.0    # Hz of deviation that plays at full scale
DC_TRACKING = 0.3            # per block: the offset is followed within a tenth of a second
START_CHECK_SECONDS = 0.3    # a player that cannot open the output exits at once

PLAYERS: tuple[tuple[str, ...], ...] = (
    ("pacat", "--raw", "--format=s16le", f"--rate={AUDIO_RATE}", "--channels=1", "--latency-msec=250"),
    ("aplay", "-q", "-t", "raw", "-f", "S16_LE", f"-r{AUDIO_RATE}", "-c1"),
)


class FmDemodulator:
    """Complex samples at `rate` -> float audio at 48 kHz in -1 .. 1 (at
    FULL_DEVIATION); state carries across blocks."""

    def __init__(self, rate: int):
        self.factor = max(1, rate // CHANNEL_RATE)
        self.channel_rate = rate / self.factor
        self.channel = dsp.Decimator(self.factor) if self.factor > 1 else None
        self.audio_filter = dsp.Decimator(1, taps_per_phase=31, cutoff=AUDIO_BANDWIDTH / self.channel_rate)
        self._previous = np.complex64(0)
        self._step = self.channel_rate / AUDIO_RATE   # input samples per output sample
        self._position = 0.0                          # of the next output, from the last kept sample
        self._last = np.float32(0)
        self._gain = self.channel_rate / (2 * np.pi * FULL_DEVIATION)
        self._dc = 0.0   # a carrier off the centre frequency demodulates to a constant

    def process(self, samples: np.ndarray) -> np.ndarray:
        channel = self.channel.process(samples) if self.channel else samples
        if channel.size == 0:
            return np.zeros(0, np.float32)
        shifted = np.concatenate(([self._previous], channel[:-1]))
        self._previous = channel[-1]
        phase = np.angle(channel * np.conj(shifted)).astype(np.float32) * self._gain
        audio = self.audio_filter.process(phase.astype(np.complex64)).real
        self._dc += DC_TRACKING * (float(np.mean(audio)) - self._dc)
        audio = audio - np.float32(self._dc)
        # linear interpolation onto the 48 kHz grid, continued across blocks
        joined = np.concatenate(([self._last], audio))
        positions = np.arange(self._position, joined.size - 1, self._step)
        out = np.interp(positions, np.arange(joined.size), joined).astype(np.float32)
        self._position = (positions[-1] + self._step if positions.size else self._position) - (joined.size - 1)
        self._last = joined[-1]
        return out


def find_player(candidates: Sequence[Sequence[str]] = PLAYERS) -> list[tuple[str, ...]]:
    """The candidate commands whose program is installed, with its full path."""
    found = []
    for command in candidates:
        program = shutil.which(command[0])
        if program:
            found.append((program, *command[1:]))
    return found


class AudioOutput:
    """The player child process and what went wrong with it."""

    def __init__(self, candidates: Sequence[Sequence[str]] = PLAYERS):
        self.candidates = candidates
        self.error: Optional[Text] = None if find_player(candidates) else messages.AUDIO_NO_PLAYER
        self._process: Optional[subprocess.Popen] = None
        self._errors = None
        self._carry = b""
        self._lock = threading.Lock()

    def playing(self) -> bool:
        return self._process is not None

    def start(self) -> bool:
        """Starts the first player that stays up; False (and `error`) when none does."""
        self.stop()
        players = find_player(self.candidates)
        if not players:
            self.error = messages.AUDIO_NO_PLAYER
            return False
        for command in players:
            errors = tempfile.TemporaryFile()
            try:
                process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=errors, start_new_session=True)
            except OSError as error:
                errors.close()
                self.error = messages.AUDIO_FAILED.format(player=os.path.basename(command[0]), reason=str(error))
                continue
            try:
                process.wait(timeout=START_CHECK_SECONDS)
            except subprocess.TimeoutExpired:
                os.set_blocking(process.stdin.fileno(), False)
                with self._lock:
                    self._process, self._errors, self._carry = process, errors, b""
                self.error = None
                log.info("audio monitor through %s", command[0])
                return True
            self.error = self._failure(command[0], process, errors)
            log.warning("audio player %s failed", command[0])
        return False

    @staticmethod
    def _failure(program: str, process: subprocess.Popen, errors) -> Text:
        errors.seek(0)
        lines = [line.strip() for line in errors.read(4096).decode("utf-8", "replace").splitlines() if line.strip()]
        errors.close()
        reason = lines[-1][:160] if lines else f"exit status {process.returncode}"
        return messages.AUDIO_FAILED.format(player=os.path.basename(program), reason=reason)

    def play(self, audio: np.ndarray, volume: int) -> None:
        """Hands samples to the player; drops them when its pipe is full."""
        with self._lock:
            process = self._process
            if process is None:
                return
            pcm = self._carry + np.clip(audio * (volume / 100.0) * 32767.0, -32768, 32767).astype("<i2").tobytes()
            try:
                written = os.write(process.stdin.fileno(), pcm)
            except BlockingIOError:
                written = len(pcm) & ~1       # the player is behind: these samples are dropped
            except OSError:                   # the player has gone (broken pipe)
                self._process = None
                process.wait()
                self.error = self._failure(process.args[0], process, self._errors)
                self._errors = None
                return
            # a pipe may take half a sample: its other byte goes first next time
            self._carry = pcm[written:written + 1] if written % 2 else b""

    def stop(self) -> None:
        with self._lock:
            process, self._process = self._process, None
            errors, self._errors = self._errors, None
        if process is None:
            return
        try:
            process.stdin.close()
        except OSError:
            pass
        try:
            process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if errors is not None:
            errors.close()
