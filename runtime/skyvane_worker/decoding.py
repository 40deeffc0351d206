"""Runs `drovix` on one recording and collects what it made.

The program is always started with an argument vector (never through a
shell) and its standard streams go to the run's log file."""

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

from . import catalog, paths, products
from .catalog import Satellite

log = logging.getLogger("skyvane.decoding")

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
    profile: str                    # the configured radio profile, tried first
    date: Optional[_dt.date]        # the pass date given to drovix; None: the file's date
    start: float                    # UTC seconds: when the capture began
    duration: float = 0.0           # seconds of signal in the recording; 0 when unknown
    origin: str = "operator"        # "operator", "capture" or "scheduler"
    id: str = ""                    # the run's name (history entry and log file)


@dataclass
class Outcome:
    job: Job
    status: str                     # "decoded", "no_data", "failed", "interrupted"
    folder: Path                    # the images folder of the satellite
    log: Optional[Path] = None
    profile: str = ""               # the profile that decoded the recording ("" for frames, or none did)
    profiles_tried: list[str] = field(default_factory=list)
    base: str = ""                  # the pass's file base, "" when nothing was decoded
    images: list[products.Product] = field(default_factory=list)
    composites: list[products.Product] = field(default_factory=list)
    pass_start: float = 0.0         # from the pass information file, UTC seconds
    pass_length: float = 0.0        # seconds
    exit_code: Optional[int] = None
    bytes: int = 0


def profiles_to_try(job: Job) -> list[str]:
    """The configured profile, then the other one: the satellites switch
    between the two modes. Frames are past demodulation: one run."""
    if job.source.suffix == ".cadu":
        return [job.profile]
    return [job.profile, catalog.other_profile(job.profile)]


class Drovix:
    """The decoder program of the installation.

    Every pass of a satellite is decoded into one images folder, so that the
    composite step finds the earlier passes. Decoding attempts make no
    composites (`--compmaxage 0`): only once a recording has decoded does a
    run without frames build them, so a recording tried with both profiles,
    or one without signal, makes no duplicates of earlier composites."""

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

    def _common(self, job: Job, source: Path, folder: Path) -> list[str]:
        return [str(self.program),
                "--input", str(source),
                "--output", str(folder) + "/",
                "--satellite", job.satellite.decoder_section,
                "--tle", str(self.tle_file),
                "--format", "jpg"]

    def arguments(self, job: Job, folder: Path, profile: Optional[str] = None) -> list[str]:
        """One decoding attempt of the recording with `profile` (the job's own by default)."""
        argv = self._common(job, job.source, folder)
        argv += catalog.PROFILE_OPTIONS[profile or job.profile].options()
        date = job.date or _file_date(job.source)
        argv += ["--date", date.strftime("%d-%m-%Y"), "--compmaxage", "0"]
        return argv

    def composite_arguments(self, job: Job, folder: Path, no_frames: Path) -> list[str]:
        """A run on a file without frames: drovix then only blends the passes
        of the folder into composites."""
        return self._common(job, no_frames, folder)

    def run(self, job: Job, folder: Path, log_path: Path) -> Outcome:
        folder.mkdir(parents=True, exist_ok=True)
        log_path.parent.mkdir(parents=True, exist_ok=True)
        outcome = Outcome(job, "failed", folder, log_path, bytes=_size(job.source))
        clean_runs = 0
        for profile in profiles_to_try(job):
            outcome.profiles_tried.append(profile)
            before = _snapshot(folder)
            outcome.exit_code = self._execute(self.arguments(job, folder, profile), folder, log_path)
            if self._cancelled:
                outcome.status = "interrupted"
                return outcome
            if self._take_pass(outcome, folder, before):
                outcome.status = "decoded"
                outcome.profile = profile if job.source.suffix != ".cadu" else ""
                break
            clean_runs += outcome.exit_code == 0
        if outcome.status == "decoded":
            outcome.composites = self._make_composites(job, folder, log_path)
        elif clean_runs:
            outcome.status = "no_data"
        log.info("decoding of %s: %s with %s, exit %s, %d images, %d composites", job.source, outcome.status,
                 outcome.profile or "-", outcome.exit_code, len(outcome.images), len(outcome.composites))
        return outcome

    def _take_pass(self, outcome: Outcome, folder: Path, before: dict) -> bool:
        """Fills in the pass that the last attempt decoded; False when it
        decoded none (it wrote no pass information file)."""
        written = [p for p in _changed(folder, before) if p.suffix == ".dat"]
        if not written:
            return False
        dat = max(written, key=lambda p: p.stat().st_mtime_ns)
        outcome.base = dat.stem
        outcome.pass_start, outcome.pass_length = pass_times(dat)
        found = (products.of_pass(p, dat.stem) for p in _files(folder) if products.is_decoder_image(p))
        outcome.images = products.ranked([p for p in found if p is not None])
        return True

    def _make_composites(self, job: Job, folder: Path, log_path: Path) -> list[products.Product]:
        no_frames = log_path.with_suffix(".empty.cadu")
        before = _snapshot(folder)
        try:
            no_frames.write_bytes(b"")
            self._execute(self.composite_arguments(job, folder, no_frames), folder, log_path)
        except OSError as error:
            log.error("cannot build composites: %s", error)
            return []
        finally:
            no_frames.unlink(missing_ok=True)
        found = (products.composite(p) for p in _changed(folder, before) if products.is_decoder_image(p))
        return products.ranked([p for p in found if p is not None])

    def _execute(self, argv: list[str], folder: Path, log_path: Path) -> Optional[int]:
        """Runs drovix once, its output appended to `log_path`; its exit status,
        None when it could not run or was stopped for taking too long."""
        log.info("drovix: %s", argv)
        with open(log_path, "ab") as output:
            output.write(("$ " + " ".join(argv) + "\n").encode("utf-8", errors="replace"))
            output.flush()
            try:
                with self._lock:
                    if self._cancelled:
                        return None
                    self._process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=output,
                                                     stderr=subprocess.STDOUT, cwd=folder)
                return self._process.wait(timeout=RUN_TIME_LIMIT)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
                return None
            except OSError as error:
                output.write(f"cannot start drovix: {error}\n".encode())
                return None
            finally:
                with self._lock:
                    self._process = None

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


def _files(folder: Path) -> list[Path]:
    try:
        return [p for p in folder.iterdir() if p.is_file()]
    except OSError:
        return []


def _snapshot(folder: Path) -> dict[str, tuple[int, int]]:
    """Name -> (modification time, size) of the folder's files."""
    shot = {}
    for path in _files(folder):
        try:
            status = path.stat()
        except OSError:
            continue
        shot[path.name] = (status.st_mtime_ns, status.st_size)
    return shot


def _changed(folder: Path, before: dict[str, tuple[int, int]]) -> list[Path]:
    after = _snapshot(folder)
    return [folder / name for name, stamp in after.items() if before.get(name) != stamp]


def pass_times(dat: Path) -> tuple[float, float]:
    """Pass start (UTC seconds) and length (seconds) of a pass information
    file; zeros when it cannot be read."""
    try:
        words = dat.read_text(encoding="utf-8", errors="replace").split()
        return (int(words[1]) - UNIX_EPOCH_MICROSECONDS) / 1e6, int(words[2]) / 1e6
    except (OSError, IndexError, ValueError):
        return 0.0, 0.0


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


def run_name(source: Path, when: float) -> str:
    stamp = time.strftime("%Y-%m-%d_%H-%M-%S", time.gmtime(when))
    stem = re.sub(r"[^A-Za-z0-9._-]+", "_", source.stem)[:60] or "run"
    return f"{stamp}_{stem}"


def unique_log(folder: Path, name: str) -> Path:
    """folder/name.log, or name-2.log, … when a run of that name exists."""
    path, n = folder / f"{name}.log", 1
    while path.exists():
        n += 1
        path = folder / f"{name}-{n}.log"
    return path
