"""Runs `drovix` on one recording and collects what it made.

The program is always started with an argument vector (never through a
shell), in its own process group, with the parent-death signal set so that
it ends with the worker however the worker ends; its standard streams go to
the run's log file. drovix writes its softbit and frame files beside its
input: a file that is not one of the station's own recordings is therefore
linked into a folder of the run, and drovix reads it there.

A run counts as decoded only when drovix ended normally (status 0, or the
-1 of a satellite missing from the elements, which comes after the channel
images) and wrote a pass with images; the worker then also wants one image
that reads back as a picture."""

from __future__ import annotations

import datetime as _dt
import logging
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from . import catalog, clock, paths, products
from .catalog import Satellite

log = logging.getLogger("skyvane.decoding")

RUN_TIME_LIMIT = 3 * 3600.0
VERSION_PATTERN = re.compile(r"Drovix Version\s+(\S+)")
# Characters that a shell would interpret: a name holding one is refused, so
# no typed path can be mistaken for anything but a file name.
SHELL_METACHARACTERS = frozenset(";&|$`<>*?(){}[]!\"'\\")
UNIX_EPOCH_MICROSECONDS = 62_135_596_800_000_000  # 1970-01-01 counted from 0001-01-01
SATELLITE_MISSING = 255    # drovix's exit status -1: the satellite is not in the elements file
LAUNCHER = Path(__file__).resolve().parent / "launcher.py"
STOP_SECONDS = 5.0         # from SIGTERM to SIGKILL when a run is stopped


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


def owned(source: Path, recordings: Path) -> bool:
    """True for one of the station's own recordings: a file right in its
    recordings folder (symlinks resolved), beside which drovix may write."""
    try:
        return source.resolve().parent == recordings.resolve()
    except OSError:
        return False


def linked_input(source: Path, folder: Path) -> Path:
    """`source` made available inside `folder` (created) under a safe name
    with its extension: a hard link, or a symbolic one across file systems.
    drovix then writes its softbit and frame files in `folder`."""
    folder.mkdir(parents=True, exist_ok=True)
    target = source.resolve(strict=True)
    link = paths.under(folder, paths.safe_name(source.name, "input" + source.suffix))
    try:
        os.link(target, link)
    except OSError:
        os.symlink(target, link)
    return link


@dataclass
class Job:
    source: Path
    satellite: Satellite
    profile: str                    # the configured radio profile, tried first
    date: Optional[_dt.date]        # the pass date given to drovix; None: the file's date
    start: float                    # UTC seconds: when the capture began
    duration: float = 0.0           # seconds of signal in the recording; 0 when unknown
    origin: str = "operator"        # "operator", "capture" or "scheduler"
    id: str = ""                    # the history entry of the run ("": a new one, named like its log)
    input: Optional[Path] = None    # what drovix reads: `source`, or a link to it in the run's folder
    retried: bool = False           # already run again after a stop or a full disk

    @property
    def drovix_input(self) -> Path:
        return self.input or self.source


@dataclass
class Outcome:
    job: Job
    status: str                     # "decoded", "no_data", "failed", "interrupted"
    folder: Path                    # the images folder of the satellite
    log: Optional[Path] = None
    failure: str = ""               # why a run failed: "signal", "exit", "timeout", "not_started", "no_image", …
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
    if job.drovix_input.suffix == ".cadu":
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
        argv = self._common(job, job.drovix_input, folder)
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
            outcome.exit_code, failure = self._execute(self.arguments(job, folder, profile), folder, log_path)
            if self._cancelled:
                outcome.status = "interrupted"
                return outcome
            normal = outcome.exit_code == 0 or outcome.exit_code == SATELLITE_MISSING
            if normal and self._take_pass(outcome, folder, before):
                outcome.status, outcome.failure = "decoded", ""
                outcome.profile = profile if job.drovix_input.suffix != ".cadu" else ""
                break
            if outcome.exit_code == 0:
                clean_runs += 1
            else:
                outcome.failure = failure or "exit"
        if outcome.status != "decoded" and clean_runs:
            outcome.status, outcome.failure = "no_data", ""
        log.info("decoding of %s: %s with %s, exit %s, %d images", job.source, outcome.status,
                 outcome.profile or "-", outcome.exit_code, len(outcome.images))
        return outcome

    def _take_pass(self, outcome: Outcome, folder: Path, before: dict) -> bool:
        """Fills in the pass that the last attempt decoded; False when it
        decoded none: no pass information file, or one without an image
        (frames without channel data, as at the very start of a pass)."""
        written = [p for p in _changed(folder, before) if p.suffix == ".dat"]
        if not written:
            return False
        dat = max(written, key=lambda p: p.stat().st_mtime_ns)
        found = (products.of_pass(p, dat.stem) for p in _files(folder) if products.is_decoder_image(p))
        images = products.ranked([p for p in found if p is not None])
        if not images:
            return False
        outcome.base, outcome.images = dat.stem, images
        outcome.pass_start, outcome.pass_length = pass_times(dat)
        return True

    def composites(self, job: Job, folder: Path, log_path: Path) -> list[products.Product]:
        """Blends the passes of the folder, once a recording has decoded."""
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

    def _execute(self, argv: list[str], folder: Path, log_path: Path) -> tuple[Optional[int], str]:
        """Runs drovix once, its output appended to `log_path`: its exit
        status (negative: the signal that ended it) and "" — or None and
        "not_started" / "timeout"."""
        log.info("drovix: %s", argv)
        with open(log_path, "ab") as output:
            output.write(("$ " + " ".join(argv) + "\n").encode("utf-8", errors="replace"))
            output.flush()
            try:
                with self._lock:
                    if self._cancelled:
                        return None, "not_started"
                    # The parent-death signal follows the thread that starts
                    # the run, and this thread waits for the run to end.
                    self._process = subprocess.Popen(
                        [sys.executable, "-I", "-S", str(LAUNCHER), str(os.getpid()), *argv],
                        stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT, cwd=folder,
                        start_new_session=True)
                process = self._process
                try:
                    return process.wait(timeout=RUN_TIME_LIMIT), ""
                except subprocess.TimeoutExpired:
                    _stop_group(process)
                    return None, "timeout"
            except OSError as error:
                output.write(f"cannot start drovix: {error}\n".encode())
                return None, "not_started"
            finally:
                with self._lock:
                    self._process = None

    def cancel(self) -> None:
        """Stops a running decoder (shutdown) and refuses new runs."""
        with self._lock:
            self._cancelled = True
            process = self._process
        if process is not None:
            _stop_group(process)


def _stop_group(process: subprocess.Popen) -> None:
    """Ends drovix and anything it started: SIGTERM to its process group,
    SIGKILL when it is still there after STOP_SECONDS."""
    for sig, wait in ((signal.SIGTERM, STOP_SECONDS), (signal.SIGKILL, None)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=wait)
            return
        except subprocess.TimeoutExpired:
            continue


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
        return _dt.datetime.fromtimestamp(clock.now(), _dt.timezone.utc).date()


def _size(path: Path) -> int:
    try:
        return path.stat().st_size
    except OSError:
        return 0


def run_name(source: Path, when: float) -> str:
    stamp = time.strftime("%Y-%m-%d_%H-%M-%S", time.gmtime(when))
    return f"{stamp}_{paths.safe_name(source.stem, 'run')[:60]}"


def unique_log(folder: Path, name: str) -> Path:
    """folder/name.log, or name-2.log, … when a run of that name exists."""
    path, n = paths.under(folder, f"{name}.log"), 1
    while path.exists():
        n += 1
        path = paths.under(folder, f"{name}-{n}.log")
    return path


def remove_run_folder(folder: Path) -> None:
    """The folder a linked input was decoded in, with the link and what
    drovix wrote beside it (never what the link points to)."""
    shutil.rmtree(folder, ignore_errors=True)
