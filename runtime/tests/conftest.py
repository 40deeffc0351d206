"""Fixtures: a temporary installation folder with the worker copied into
its Runtime/ folder, a way to talk to it through command files, and a
stand-in decoder for the tests that do not need the real one.

Time is pinned: the worker's clock (in the test process, and in every
worker started here through SKYVANE_CLOCK) starts at PINNED_START, a moment
when no satellite of the bundled elements is over the default station for
more than an hour. SKYVANE_TEST_CLOCK moves that start, for instance into
a real pass, to show that the tests hold whatever the sky does."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

RUNTIME = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(RUNTIME))

from skyvane_worker import clock  # noqa: E402

QUIET_MOMENT = 1_797_745_500.0    # 2026-12-20 05:45 UTC: the next pass over Paris is 77 minutes away
PINNED_START = float(os.environ.get("SKYVANE_TEST_CLOCK", QUIET_MOMENT))
WORKER_RATE = 4.0                 # the worker processes' clock runs this much faster than real time
NOTICE_RATE = 16.0                # ... and this much for tests that send a command only once its notice is seen

# Nothing in the tests may reach the network: element refreshes go to a
# port where nothing listens.
UNREACHABLE_GP = "https://127.0.0.1:9/gp.txt"

STAND_IN_DROVIX = textwrap.dedent("""\
    #!{python}
    # Stand-in for drovix: records its arguments and writes a small pass.
    # The input's content (after a WAV header) steers it: "NODATA" and "CRASH" at the start, a
    # "NEEDS:80k" (or 72k) anywhere for the only profile that decodes it,
    # "BASE:<pass base>" for the pass's file base, "NOCHANNEL" for a pass
    # file without images (frames without channel data). A run without frames
    # (an empty input) blends the passes of the folder into a composite,
    # unless --compmaxage is 0. After the pass, "KILL" kills the run and
    # "NOTLE" ends it with -1 (the satellite missing from the elements);
    # "ZERO", or a file "disk-full" beside this program, leaves 0-byte
    # images (a full disk). "SLEEP" never ends ("SLEEPONCE": the first run
    # only); those runs add their process id to drovix-pids.txt.
    import json, os, re, signal, sys, time
    from pathlib import Path
    args = sys.argv[1:]
    here = Path(__file__).resolve().parent
    with open(here / "drovix-calls.jsonl", "a") as calls:
        calls.write(json.dumps(args) + "\\n")
    if "-h" in args:
        print("Drovix Version 2.6.5")
        sys.exit(0)
    opts = dict(zip(args[::2], args[1::2]))
    source, out = Path(opts["--input"]), Path(opts["--output"])
    content = source.read_bytes()
    content = content[44:] if content.startswith(b"RIFF") else content   # what a WAV holds steers it
    found = source.stat()
    with open(here / "drovix-inputs.jsonl", "a") as inputs:
        inputs.write(json.dumps({{"input": str(source), "file": [found.st_dev, found.st_ino]}}) + "\\n")
    if content.startswith(b"SLEEP") and not (content.startswith(b"SLEEPONCE") and (here / "slept").exists()):
        (here / "slept").touch()
        with open(here / "drovix-pids.txt", "a") as pids:
            pids.write(f"{{os.getpid()}}\\n")
        time.sleep(600)
    if source.suffix == ".wav":
        source.with_suffix(".s").write_bytes(b"softbits")
    if source.suffix in (".wav", ".s"):
        source.with_suffix(".cadu").write_bytes(b"frames")
    from PIL import Image

    def composites():
        if opts.get("--compmaxage") == "0" or len(list(out.glob("*.dat"))) < 2:
            return
        stamp = time.strftime("%Y-%m-%d-%H-%M-%S")
        Image.new("RGB", (900, 500), (40, 90, 140)).save(out / f"equidistant_{{stamp}}_221_composite.jpg")

    profile = "80k" if opts.get("--int") == "1" else "72k"
    needs = re.search(rb"NEEDS:(\\w+)", content)
    if not content or content.startswith(b"NODATA") or (needs and needs.group(1).decode() != profile):
        print("No data received, try to make composite images")
        composites()
        sys.exit(0)
    if content.startswith(b"CRASH"):
        sys.exit(3)
    named = re.search(rb"BASE:([0-9-]+)", content)
    base = named.group(1).decode() if named else "2026-12-20-9-3-12"
    (out / (base + ".dat")).write_text(opts["--satellite"] + "\\n63930358992000000\\n600000000\\n")
    if content.startswith(b"NOCHANNEL"):
        print("No usable channel data found!")
        sys.exit(0)
    full = content.startswith(b"ZERO") or (here / "disk-full").exists()
    for size, colour, name in (((64, 40), (120, 60, 30), base + "_64.bmp"),
                               ((64, 40), (30, 60, 120), base + "_221.bmp"),
                               ((3000, 1000), (20, 160, 90), "mercator_221_" + base + ".jpg"),
                               ((300, 200), (90, 160, 20), "equidistant_68_" + base + ".jpg"),
                               ((120, 40), (160, 20, 90), "spread_221_" + base + ".jpg")):
        if full:
            (out / name).write_bytes(b"")
        else:
            Image.new("RGB", size, colour).save(out / name)
    print("Number of readed cadu: 1")
    if content.startswith(b"KILL"):
        os.kill(os.getpid(), signal.SIGKILL)
    if content.startswith(b"NOTLE"):
        sys.exit(255)
    composites()
""")


class Installation:
    """A temporary installation folder and the worker process serving it.
    Its clock starts at PINNED_START and keeps running across restarts of
    the worker, `rate` times as fast as real time."""

    def __init__(self, root: Path, rate: float = WORKER_RATE):
        self.root = root
        self.process: subprocess.Popen | None = None
        self._counter = 0
        self.clock = clock.ScaledClock(PINNED_START, rate)

    def now(self) -> float:
        """The worker's time."""
        return self.clock.now()

    def run_at(self, rate: float) -> None:
        """Runs the worker's clock at `rate` from now on (before a start)."""
        self.clock = clock.ScaledClock(self.now(), rate)

    # files ---------------------------------------------------------------
    @property
    def commands(self) -> Path:
        return self.root / "Data" / "ipc" / "commands"

    def state(self) -> dict:
        return json.loads((self.root / "Data" / "ipc" / "state.json").read_text(encoding="utf-8"))

    def settings(self) -> dict:
        return json.loads((self.root / "Data" / "settings.json").read_text(encoding="utf-8"))

    def drovix_inputs(self) -> list[dict]:
        """What each decoding run of the stand-in read: the path it was
        given and the (device, inode) of the file behind it."""
        path = self.root / "drovix-inputs.jsonl"
        return [json.loads(line) for line in path.read_text().splitlines()] if path.exists() else []

    def drovix_pids(self) -> list[int]:
        path = self.root / "drovix-pids.txt"
        return [int(line) for line in path.read_text().split()] if path.exists() else []

    def drovix_calls(self) -> list[list[str]]:
        calls = self.root / "drovix-calls.jsonl"
        if not calls.exists():
            return []
        return [json.loads(line) for line in calls.read_text().splitlines()
                if line and "-h" not in json.loads(line)]

    def write_command(self, document, raw: str | None = None) -> Path:
        """Saves a command as the station does: ".tmp" first, then renamed."""
        self._counter += 1
        self.commands.mkdir(parents=True, exist_ok=True)
        base = self.commands / f"{int(time.time()):012d}-{self._counter:06d}"
        tmp = base.with_suffix(".tmp")
        tmp.write_text(raw if raw is not None else json.dumps(document, separators=(",", ":")),
                       encoding="utf-8")
        final = base.with_suffix(".json")
        os.rename(tmp, final)
        return final

    def send(self, action: str, **params) -> Path:
        return self.write_command({"action": action, **params})

    # the worker process --------------------------------------------------
    def start(self, **env) -> None:
        # The document a previous worker left must not pass for the first
        # one of this worker.
        (self.root / "Data" / "ipc" / "state.json").unlink(missing_ok=True)
        environment = {**os.environ, "SKYVANE_TLE_URL": UNREACHABLE_GP,
                       "SKYVANE_CLOCK": f"{self.now():.3f},{self.clock.rate}", **env}
        self.process = subprocess.Popen([sys.executable, str(self.root / "Runtime" / "service.py")],
                                        cwd=self.root, env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wait_for(lambda s: True, what="a first state document")

    def stop(self, timeout: float = 20.0) -> int:
        """Asks the worker to shut down and returns its exit status."""
        if self.process is None:
            return 0
        if self.process.poll() is None:
            self.send("shutdown")
        try:
            return self.process.wait(timeout=timeout)
        finally:
            self.process = None

    def wait_for(self, predicate, timeout: float = 20.0, what: str = "the state"):
        """Polls the state document until `predicate(state)` holds."""
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                last = self.state()
                if predicate(last):
                    return last
            except (OSError, ValueError):
                pass
            if self.process is not None and self.process.poll() is not None:
                raise AssertionError(f"worker exited with {self.process.returncode} waiting for {what}")
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; last notice: {last and last.get('notice')!r}")

    def wait_notice(self, fragment: str, timeout: float = 20.0) -> dict:
        return self.wait_for(lambda s: fragment in s.get("notice", ""), timeout, f"notice {fragment!r}")

    def wait_runs(self, count: int, timeout: float = 20.0) -> dict:
        """Waits for `count` finished decoder runs (and none running)."""
        return self.wait_for(lambda s: sum("finished" in e for e in s["history"]) >= count and not s["decoding"]
                             and "finished" in s["history"][0], timeout, f"{count} finished runs")

    def wait_commands_taken(self, timeout: float = 20.0) -> dict:
        """Waits for the command files to go, then for a state document
        written after that (so it shows what the commands did)."""
        deadline = time.monotonic() + timeout
        while any(self.commands.glob("*.json")):
            if time.monotonic() >= deadline:
                raise AssertionError("command files were not picked up")
            time.sleep(0.05)
        taken = time.time()   # compared with the file's modification time
        state_file = self.root / "Data" / "ipc" / "state.json"
        while time.monotonic() < deadline:
            try:
                if state_file.stat().st_mtime >= taken:
                    return self.state()
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        raise AssertionError("no state written after the commands were taken")

    def log(self) -> str:
        path = self.root / "Data" / "logs" / "service.log"
        return path.read_text(encoding="utf-8") if path.exists() else ""


def make_installation(root: Path) -> Installation:
    runtime = root / "Runtime"
    runtime.mkdir(parents=True)
    shutil.copy2(RUNTIME / "service.py", runtime / "service.py")
    shutil.copytree(RUNTIME / "skyvane_worker", runtime / "skyvane_worker",
                    ignore=shutil.ignore_patterns("__pycache__"))
    return Installation(root)


@pytest.fixture(autouse=True)
def pinned_clock():
    """The worker's clock in the test process: PINNED_START, real rate."""
    pinned = clock.ScaledClock(PINNED_START)
    previous = clock.use(pinned)
    yield pinned
    clock.use(previous)


class ManualClock:
    """A clock that moves only when told to."""

    rate = 1.0

    def __init__(self, start: float):
        self.instant = start

    def now(self) -> float:
        return self.instant

    def advance(self, seconds: float) -> None:
        self.instant += seconds


@pytest.fixture
def manual_clock(pinned_clock):
    """The worker's clock in the test process stopped at PINNED_START."""
    manual = ManualClock(PINNED_START)
    clock.use(manual)
    return manual


@pytest.fixture
def fast_clock(pinned_clock):
    """The worker's clock in the test process running WORKER_RATE times as
    fast as real time: passes made up to start in seconds come sooner."""
    fast = clock.ScaledClock(pinned_clock.now(), WORKER_RATE)
    clock.use(fast)
    return fast


def record_notices(worker) -> list[str]:
    """Every notice an in-process worker posts from now on, in order (the
    state document shows them one after the other)."""
    said = []
    post = worker.notices.post

    def recording(message, now):
        said.append(message)
        return post(message, now)

    worker.notices.post = recording
    return said


def forget_predicted_passes(worker, norad: int, timeout: float = 60.0) -> None:
    """Lets a started worker finish its first pass prediction, then forgets
    the predicted passes of `norad`. A test that makes up a pass starting
    now must not have it taken for (and moved onto) a real pass of the same
    satellite that the bundled elements put over the station right now."""
    deadline = time.monotonic() + timeout
    while worker._prediction_due or worker._predicting:
        assert time.monotonic() < deadline, "the pass prediction did not finish"
        worker.step()
        time.sleep(0.05)
    worker.passes = [p for p in worker.passes if p.norad != norad]


def add_stand_in_drovix(root: Path) -> Path:
    program = root / "drovix"
    program.write_text(STAND_IN_DROVIX.format(python=sys.executable))
    program.chmod(0o755)
    return program


@pytest.fixture
def install(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    yield inst
    if inst.process is not None and inst.process.poll() is None:
        inst.process.kill()
        inst.process.wait()


@pytest.fixture
def worker_with_decoder(install):
    add_stand_in_drovix(install.root)
    install.start()
    install.wait_for(lambda s: s["decoder"]["available"], what="the decoder")
    return install


@pytest.fixture
def running(install):
    install.start()
    return install
