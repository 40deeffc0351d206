"""IQ recordings as canonical WAV files: a 44-byte header (RIFF, one "fmt "
chunk of 16 bytes, then "data" at offset 36), two channels (I then Q).

`IqWavWriter` keeps the file a complete WAV while it grows: samples are
buffered and, every `flush_seconds`, appended together with a rewrite of
the two size fields, so a process killed at any moment leaves a file whose
header describes the samples before it. When the disk refuses an append,
the file is cut back to its whole samples and its header made to say so.

Files are opened only when they are regular files, checked without waiting
(a pipe named as a replay file would otherwise block its reader)."""

from __future__ import annotations

import errno
import os
import stat
import struct
import time
from dataclasses import dataclass
from pathlib import Path
from typing import BinaryIO, Optional

HEADER_BYTES = 44
MAX_DATA_BYTES = 0xFFFFFFFF - (HEADER_BYTES - 8)   # the RIFF size must fit in 32 bits


class NotIqWav(ValueError):
    """Not a canonical two-channel PCM WAV file."""


@dataclass(frozen=True)
class WavInfo:
    channels: int
    sample_rate: int
    bits: int
    data_bytes: int          # as the header says

    @property
    def frame_bytes(self) -> int:
        return self.channels * self.bits // 8

    @property
    def samples(self) -> int:
        return self.data_bytes // self.frame_bytes


def header(sample_rate: int, bits: int, data_bytes: int, channels: int = 2) -> bytes:
    block = channels * bits // 8
    return (b"RIFF" + struct.pack("<I", HEADER_BYTES - 8 + data_bytes) + b"WAVE"
            + b"fmt " + struct.pack("<IHHIIHH", 16, 1, channels, sample_rate, sample_rate * block, block, bits)
            + b"data" + struct.pack("<I", data_bytes))


def parse_header(raw: bytes) -> WavInfo:
    if len(raw) < HEADER_BYTES or raw[0:4] != b"RIFF" or raw[8:12] != b"WAVE" or raw[36:40] != b"data":
        raise NotIqWav("not a canonical WAV header")
    channels, rate = struct.unpack_from("<HI", raw, 22)
    bits, = struct.unpack_from("<H", raw, 34)
    data_bytes, = struct.unpack_from("<I", raw, 40)
    if channels != 2 or bits not in (8, 16) or rate <= 0:
        raise NotIqWav(f"{channels} channels of {bits} bits at {rate} Hz")
    return WavInfo(channels, rate, bits, data_bytes)


def open_regular(path: Path, mode: str = "rb") -> BinaryIO:
    """`path` opened for reading ("rb") or updating ("r+b"); NotIqWav when
    it is not a regular file (a pipe, a device, a folder)."""
    flags = os.O_RDONLY if mode == "rb" else os.O_RDWR
    fd = os.open(path, flags | os.O_NONBLOCK | os.O_CLOEXEC)
    try:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise NotIqWav("not a regular file")
        os.set_blocking(fd, True)
        return os.fdopen(fd, mode)
    except BaseException:
        os.close(fd)
        raise


def read_info(path: Path) -> WavInfo:
    with open_regular(path) as f:
        return parse_header(f.read(HEADER_BYTES))


def repair(path: Path) -> bool:
    """Rewrites the size fields of a recording whose header disagrees with
    its length (a writer stopped between appending and updating); returns
    True when it changed the file."""
    with open_regular(path, "r+b") as f:
        info = parse_header(f.read(HEADER_BYTES))
        length = os.fstat(f.fileno()).st_size - HEADER_BYTES
        whole = min(length - length % info.frame_bytes, MAX_DATA_BYTES - MAX_DATA_BYTES % info.frame_bytes)
        if whole == info.data_bytes:
            return False
        f.seek(0)
        f.write(header(info.sample_rate, info.bits, whole))
        return True


_pwrite = os.pwrite   # the one call that puts samples on the disk


class IqWavWriter:
    """A two-channel recording (8-bit unsigned or 16-bit signed samples)
    that is always a valid file. An append that would leave less than
    `keep_free` bytes free on the disk fails like one that finds the disk
    full (so the worker can still write its own files); after a failed
    append it takes no more samples, and `error` says why."""

    def __init__(self, path: Path, sample_rate: int, bits: int = 16, flush_seconds: float = 1.0,
                 keep_free: int = 0):
        if bits not in (8, 16):
            raise ValueError(f"{bits}-bit samples")
        self.path = Path(path)
        self.sample_rate = sample_rate
        self.bits = bits
        self.frame_bytes = 2 * bits // 8
        self.flush_seconds = flush_seconds
        self.keep_free = keep_free
        self.data_bytes = 0                     # on disk and in the header
        self.error: Optional[OSError] = None
        self._pending: list[bytes] = []
        self._pending_bytes = 0
        self._last_flush = time.monotonic()
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self._fd: Optional[int] = os.open(self.path, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_CLOEXEC, 0o666)
        try:
            self._write_header()
        except OSError:
            self._close_fd()
            raise

    @property
    def bytes(self) -> int:
        """Sample bytes taken so far, written or still buffered."""
        return self.data_bytes + self._pending_bytes

    @property
    def full(self) -> bool:
        return self.bytes > MAX_DATA_BYTES - self.frame_bytes

    def write(self, iq: bytes) -> None:
        """Appends whole samples (I then Q) in the file's sample format."""
        room = MAX_DATA_BYTES - MAX_DATA_BYTES % self.frame_bytes - self.bytes
        if room <= 0 or self._fd is None or self.error is not None:
            return
        self._pending.append(iq[:room])
        self._pending_bytes += min(len(iq), room)
        if time.monotonic() - self._last_flush >= self.flush_seconds:
            self.flush()

    def flush(self) -> None:
        """Appends the buffered samples and rewrites the header; on a failed
        append the file keeps what reached the disk (OSError is raised)."""
        if self._fd is None or self.error is not None:
            return
        if self._pending:
            data = b"".join(self._pending)
            self._pending, self._pending_bytes = [], 0
            written = 0
            try:
                self._check_room(len(data))
                while written < len(data):
                    written += _pwrite(self._fd, memoryview(data)[written:], HEADER_BYTES + self.data_bytes + written)
            except OSError as error:
                self.error = error
                self._keep_whole_samples(written)
                raise
            self.data_bytes += written
        self._write_header()
        self._last_flush = time.monotonic()

    def _check_room(self, size: int) -> None:
        if self.keep_free <= 0:
            return
        disk = os.fstatvfs(self._fd)
        if disk.f_bavail * disk.f_frsize < size + self.keep_free:
            raise OSError(errno.ENOSPC, f"less than {self.keep_free} bytes would be left on the disk")

    def _keep_whole_samples(self, written: int) -> None:
        """After a failed append: the file cut back to its last whole sample
        (cutting needs no space) and a header that describes it."""
        self.data_bytes += written - written % self.frame_bytes
        try:
            os.ftruncate(self._fd, HEADER_BYTES + self.data_bytes)
            self._write_header()
        except OSError:
            pass    # the size fields are put right when the file is next repaired

    def _write_header(self) -> None:
        os.pwrite(self._fd, header(self.sample_rate, self.bits, self.data_bytes), 0)

    def close(self) -> None:
        """Writes what is buffered and closes; a failed append does not stop
        the close (`error` tells)."""
        if self._fd is None:
            return
        try:
            self.flush()
            os.fsync(self._fd)
        except OSError as error:
            self.error = self.error or error
        finally:
            self._close_fd()

    def _close_fd(self) -> None:
        fd, self._fd = self._fd, None
        os.close(fd)
