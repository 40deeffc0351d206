"""Fixtures: a temporary installation folder with the worker copied into
its Runtime/ folder, a way to talk to it through command files, and a
stand-in decoder for the tests that do not need the real one."""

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

# Nothing in the tests may reach the network: element refreshes go to a
# port where nothing listens.
UNREACHABLE_GP = "https://127.0.0.1:9/gp.txt"

STAND_IN_DROVIX = textwrap.dedent("""\
    #!{python}
    # Stand-in for drovix: records its arguments and writes a small pass.
    # The input's content steers it: "NODATA" and "CRASH" at the start, a
    # "NEEDS:80k" (or 72k) anywhere for the only profile that decodes it,
    # "BASE:<pass base>" for the pass's file base. A run without frames
    # (an empty input) blends the passes of the folder into a composite,
    # unless --compmaxage is 0.
    import json, re, sys, time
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
    if source.suffix == ".wav":
        source.with_suffix(".s").write_bytes(b"softbits")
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
    Image.new("RGB", (64, 40), (120, 60, 30)).save(out / (base + "_64.bmp"))
    Image.new("RGB", (64, 40), (30, 60, 120)).save(out / (base + "_221.bmp"))
    Image.new("RGB", (3000, 1000), (20, 160, 90)).save(out / ("mercator_221_" + base + ".jpg"))
    Image.new("RGB", (300, 200), (90, 160, 20)).save(out / ("equidistant_68_" + base + ".jpg"))
    Image.new("RGB", (120, 40), (160, 20, 90)).save(out / ("spread_221_" + base + ".jpg"))
    print("Number of readed cadu: 1")
    composites()
""")


class Installation:
    """A temporary installation folder and the worker process serving it."""

    def __init__(self, root: Path):
        self.root = root
        self.process: subprocess.Popen | None = None
        self._counter = 0

    # files ---------------------------------------------------------------
    @property
    def commands(self) -> Path:
        return self.root / "Data" / "ipc" / "commands"

    def state(self) -> dict:
        return json.loads((self.root / "Data" / "ipc" / "state.json").read_text(encoding="utf-8"))

    def settings(self) -> dict:
        return json.loads((self.root / "Data" / "settings.json").read_text(encoding="utf-8"))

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
        environment = dict(os.environ, SKYVANE_TLE_URL=UNREACHABLE_GP, **env)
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
        deadline = time.time() + timeout
        last = None
        while time.time() < deadline:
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

    def wait_commands_taken(self, timeout: float = 20.0) -> dict:
        """Waits for the command files to go, then for a state document
        written after that (so it shows what the commands did)."""
        deadline = time.time() + timeout
        while any(self.commands.glob("*.json")):
            if time.time() >= deadline:
                raise AssertionError("command files were not picked up")
            time.sleep(0.05)
        taken = time.time()
        state_file = self.root / "Data" / "ipc" / "state.json"
        while time.time() < deadline:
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


def forget_predicted_passes(worker, norad: int, timeout: float = 60.0) -> None:
    """Lets a started worker finish its first pass prediction, then forgets
    the predicted passes of `norad`. A test that makes up a pass starting
    now must not have it taken for (and moved onto) a real pass of the same
    satellite that the bundled elements put over the station right now."""
    deadline = time.time() + timeout
    while worker._prediction_due or worker._predicting:
        assert time.time() < deadline, "the pass prediction did not finish"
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
