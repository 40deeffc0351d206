"""Runs `drovix` on one recording and collects what it made.

The program is always started with an argument vector (never through a
shell), its standard streams go to a log file in the run folder, and the
run folder is new for every run."""

from __future__ import annotations

import datetime as _dt
import logging
import os
import re
import subprocess
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from . import catalog, paths
from .catalog import Satellite

log = logging.getLogger("skyvane.decoding")

IMAGE_SUFFIXES = (".bmp", ".jpg", ".jpeg", ".png")
RUN_TIME_LIMIT = 3 * 3600.0
VERSION_PATTERN = re.compile(r"Drovix Version\s+(\S+)")
# Characters that a shell would interpret: a name holding one is refused, so
# no typed path can be mistaken for anything but a file name.
SHELL_METACHARACTERS = frozenset(";&|$`<>*?(){}[]!\"'\\")
UNIX_EPOCH_MICROSECONDS = 62_135_596_800_000_000  # 1970-01-01 counted from 0001-01-01


class PathRefused(ValueError):
    """A path that is not decoded; `kind` says why ("empty", "unsafe",
    "missing", "not_file")."""

    def __init__(self, kind: str, path: str = ""):
        super().__init__(kind)
        self.kind = kind
        self.path = path


def check_input(layout: paths.Layout, text: str) -> Path:
    """The file an operator asked to decode, or PathRefused."""
    if not isinstance(text, str) or not text.strip():
        raise PathRefused("empty")
    text = text.strip()
    # A leading "-" would reach drovix as an option; control characters and
    # shell metacharacters have no business in a recording's name.
    if text.startswith("-") or any(c in SHELL_METACHARACTERS or ord(c) < 32 for c in text):
        raise PathRefused("unsafe", text)
    path = layout.resolve(text)
    if not path.exists():
        raise PathRefused("missing", text)
    if not path.is_file():
        raise PathRefused("not_file", text)
    return path.resolve()


@dataclass
class Job:
    source: Path
    satellite: Satellite
    profile: str
    date: Optional[_dt.date]        # the pass date given to drovix; None: the file's date
    start: float                    # UTC seconds shown in the history until the pass time is known
    origin: str = "operator"        # "operator", "capture" or "scheduler"
    id: str = ""                    # the run folder's name


@dataclass
class Outcome:
    job: Job
    status: str                     # "decoded", "no_data", "failed", "interrupted"
    folder: Path
    images: list[Path] = field(default_factory=list)
    pass_start: float = 0.0         # from the pass information file, UTC seconds
    exit_code: Optional[int] = None
    bytes: int = 0


class Drovix:
    """The decoder program of the installation."""

    def __init__(self, program: Path, tle_file: Path):
        self.program = program
        self.tle_file = tle_file
        self._process: Optional[subprocess.Popen] = None
        self._lock = threading.Lock()
        self._cancelled = False

    def available(self) -> bool:
        return self.program.is_file() and os.access(self.program, os.X_OK)

    def version(self) -> str:
        """The version in the first line of `drovix -h`, or "" when it
        cannot be run."""
        if not self.available():
            return ""
        try:
            done = subprocess.run([str(self.program), "-h"], stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=20, cwd=self.program.parent)
        except (OSError, subprocess.SubprocessError):
            return ""
        match = VERSION_PATTERN.search(done.stdout.decode("utf-8", errors="replace"))
        return match.group(1) if match else ""

    def arguments(self, job: Job, folder: Path) -> list[str]:
        argv = [str(self.program),
                "--input", str(job.source),
                "--output", str(folder) + "/",
                "--satellite", job.satellite.decoder_section,
                "--tle", str(self.tle_file),
                "--format", "jpg"]
        argv += catalog.PROFILE_OPTIONS[job.profile].options()
        date = job.date or _file_date(job.source)
        argv += ["--date", date.strftime("%d-%m-%Y")]
        return argv

    def run(self, job: Job, folder: Path) -> Outcome:
        folder.mkdir(parents=True, exist_ok=True)
        argv = self.arguments(job, folder)
        size = _size(job.source)
        log.info("decoding (%s): %s", job.origin, argv)
        exit_code: Optional[int] = None
        with open(folder / "drovix.log", "wb") as output:
            try:
                with self._lock:
                    if self._cancelled:
                        return Outcome(job, "interrupted", folder, bytes=size)
                    self._process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=output,
                                                     stderr=subprocess.STDOUT, cwd=folder)
                exit_code = self._process.wait(timeout=RUN_TIME_LIMIT)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
            except OSError as error:
                output.write(f"cannot start drovix: {error}\n".encode())
            finally:
                with self._lock:
                    self._process = None
        images = find_images(folder)
        if self._cancelled:
            status = "interrupted"
        elif images:
            status = "decoded"
        elif exit_code == 0:
            status = "no_data"
        else:
            status = "failed"
        log.info("decoding of %s: %s, exit %s, %d images", job.source, status, exit_code, len(images))
        return Outcome(job, status, folder, images, pass_start(folder), exit_code, size)

    def cancel(self) -> None:
        """Stops a running decoder (shutdown) and refuses new runs."""
        with self._lock:
            self._cancelled = True
            process = self._process
        if process is not None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def find_images(folder: Path) -> list[Path]:
    return sorted(p for p in folder.iterdir() if p.is_file() and p.suffix.lower() in IMAGE_SUFFIXES)


def pass_start(folder: Path) -> float:
    """Pass start of the run's pass information file (UTC seconds), 0 when
    there is none."""
    for dat in sorted(folder.glob("*.dat")):
        try:
            lines = dat.read_text(encoding="utf-8", errors="replace").split()
            return (int(lines[1]) - UNIX_EPOCH_MICROSECONDS) / 1e6
        except (OSError, IndexError, ValueError):
            continue
    return 0.0


def _file_date(path: Path) -> _dt.date:
    try:
        return _dt.datetime.fromtimestamp(path.stat().st_mtime, _dt.timezone.utc).date()
    except OSError:
        return _dt.datetime.now(_dt.timezone.utc).date()


def _size(path: Path) -> int:
    try:
        return path.stat().st_size
    except OSError:
        return 0


def run_folder_name(source: Path, when: float) -> str:
    stamp = time.strftime("%Y-%m-%d_%H-%M-%S", time.gmtime(when))
    stem = re.sub(r"[^A-Za-z0-9._-]+", "_", source.stem)[:60] or "run"
    return f"{stamp}_{stem}"


def unique_folder(parent: Path, name: str) -> Path:
    folder, n = parent / name, 1
    while folder.exists():
        n += 1
        folder = parent / f"{name}-{n}"
    return folder
