#!/usr/bin/env python3
"""Soak of the worker against kills: it records captures of a replayed pass
and decodes them with the real drovix, and is killed (SIGKILL) at a random
moment, again and again. Then a last worker settles what was left, and the
installation is checked:

- every recording on the disk is a valid WAV and has its history entry
  (nothing recorded is lost), and every run has ended;
- every file the worker keeps parses, none had to be set aside;
- the settings hold the last value sent, saved whole after every kill;
- no drovix outlived a killed worker.

    scripts/worker-soak [--kills 50] [--seed 1] [--keep DIR]

It needs the build (build/stage/drovix, build/tools/lrpt-synth; or
SKYVANE_STAGE_DIR, SKYVANE_SYNTH) and takes a few minutes. The exit status
is 0 when every check holds."""

from __future__ import annotations

import argparse
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from collections import Counter
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
STAGE = Path(os.environ.get("SKYVANE_STAGE_DIR", ROOT / "build" / "stage"))
SYNTH = Path(os.environ.get("SKYVANE_SYNTH", ROOT / "build" / "tools" / "lrpt-synth"))
sys.path.insert(0, str(ROOT / "runtime"))
from skyvane_worker.radio import wavfile  # noqa: E402

CLOCK_START = 1_797_745_500        # 2026-12-20 05:45 UTC: no pass over the station for an hour
CLOCK_RATE = 4                     # the replayed pass lasts a quarter of its length
KILL_WINDOW = (0.3, 9.0)           # seconds after the worker's first state: start, capture, decode
DOCUMENTS = ("settings.json", "history.json", "gallery.json", "scheduler.json", "session.json",
             "ipc/state.json", "tle/source.json")
WRITTEN_WHEN_NEEDED = ("scheduler.json",)   # the queue: written once a pass is queued
FINAL_STATUSES = ("decoded", "no_data", "failed", "recorded")     # history.json's status codes


class Installation:
    def __init__(self, root: Path, replay: Path):
        self.root = root
        (root / "Runtime").mkdir(parents=True)
        shutil.copy2(ROOT / "runtime" / "service.py", root / "Runtime" / "service.py")
        shutil.copytree(ROOT / "runtime" / "skyvane_worker", root / "Runtime" / "skyvane_worker",
                        ignore=shutil.ignore_patterns("__pycache__"))
        (root / "drovix").symlink_to(STAGE / "drovix")
        if (STAGE / "resources").is_dir():
            (root / "resources").symlink_to(STAGE / "resources")
        self.replay = replay
        self.process: subprocess.Popen | None = None
        self.began = time.monotonic()
        self.counter = 0

    def clock(self) -> str:
        return f"{CLOCK_START + (time.monotonic() - self.began) * CLOCK_RATE:.3f},{CLOCK_RATE}"

    def start(self, timeout: float = 30.0) -> dict:
        state = self.root / "Data" / "ipc" / "state.json"
        state.unlink(missing_ok=True)
        env = dict(os.environ, SKYVANE_CLOCK=self.clock(), SKYVANE_TLE_URL="https://127.0.0.1:9/gp.txt",
                   PYTHONDONTWRITEBYTECODE="1")
        self.process = subprocess.Popen([sys.executable, str(self.root / "Runtime" / "service.py")], cwd=self.root,
                                        env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        return self.wait(lambda s: True, timeout)

    def state(self) -> dict | None:
        try:
            return json.loads((self.root / "Data" / "ipc" / "state.json").read_text(encoding="utf-8"))
        except (OSError, ValueError):
            return None

    def wait(self, predicate, timeout: float) -> dict:
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            state = self.state()
            if state is not None and predicate(state):
                return state
            if self.process.poll() is not None:
                raise RuntimeError(f"the worker exited with {self.process.returncode}")
            time.sleep(0.05)
        raise RuntimeError("timed out")

    def send(self, action: str, **params) -> None:
        self.counter += 1
        folder = self.root / "Data" / "ipc" / "commands"
        folder.mkdir(parents=True, exist_ok=True)
        base = folder / f"{int(time.time()):012d}-{self.counter:06d}"
        base.with_suffix(".tmp").write_text(json.dumps({"action": action, **params}))
        os.rename(base.with_suffix(".tmp"), base.with_suffix(".json"))

    def kill(self) -> None:
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def decoders(self) -> list[int]:
        """drovix processes of this installation still running."""
        found = []
        program = str(self.root / "drovix")
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                words = (entry / "cmdline").read_bytes().split(b"\0")
                state = (entry / "stat").read_text().rsplit(")", 1)[1].split()[0]
            except (OSError, IndexError):
                continue
            if words and words[0].decode(errors="replace") == program and state not in "ZX":
                found.append(int(entry.name))
        return found


def make_replay(folder: Path) -> Path:
    """A short pass of today's 72k mode that drovix decodes, recorded at 256 000 samples/s."""
    subprocess.run([str(SYNTH), "--output", str(folder / "pass"), "--write", "wav", "--samplerate", "256000",
                    "--bits", "8", "--seed", "3", "--mode", "oqpsk", "--diff", "--lines", "8", "--pacing", "dense",
                    "--carrier-offset", "300", "--esn0", "14", "--lead-in", "2.5", "--preamble", "2", "--tail", "2"],
                   check=True, capture_output=True, timeout=300)
    return folder / "pass.wav"


def one_life(inst: Installation, number: int, rng: random.Random, figures: Counter) -> None:
    """Starts a worker, asks for a setting, a capture and the decoding of the
    last capture, and kills the worker at a random moment."""
    try:
        inst.start()
    except RuntimeError as problem:
        figures["starts without a state document"] += 1
        print(f"soak: life {number}: {problem}")
        if inst.process.poll() is None:
            inst.kill()
        return
    kill_at = time.monotonic() + rng.uniform(*KILL_WINDOW)
    inst.send("settings", values={"station_name": f"soak {number}"})
    inst.send("capture")
    capturing = asked_decode = False
    while time.monotonic() < kill_at:
        state = inst.state() or {}
        if capturing and not state.get("capturing") and not asked_decode:
            inst.send("decode_last")    # the capture ended with the replayed file
            asked_decode = True
        capturing = capturing or state.get("capturing", False)
        time.sleep(0.02)
    inst.kill()
    time.sleep(0.5)      # what the parent-death signal kills has ended by now
    left = inst.decoders()
    figures["drovix left running after a kill"] += len(left)
    for pid in left:
        os.kill(pid, signal.SIGKILL)


def settle(inst: Installation) -> dict:
    """A last worker takes up what the kills left, until every run has ended."""
    inst.start()
    deadline = time.monotonic() + 600
    history = inst.root / "Data" / "history.json"
    while True:
        state = inst.state() or {}
        if not state.get("decoding") and not state.get("worker", {}).get("decode_queue"):
            try:
                entries = json.loads(history.read_text(encoding="utf-8"))
            except (OSError, ValueError):
                entries = []
            if all(e.get("status_code") in FINAL_STATUSES for e in entries):
                break
        if time.monotonic() > deadline:
            raise RuntimeError("the last worker did not settle")
        time.sleep(0.2)
    inst.send("shutdown")
    inst.process.wait(timeout=60)
    return inst.state()


def check_settings(root: Path, number: int, last: int, figures: Counter) -> int:
    """After the kill of life `number`: the station name is the one of a
    life since the last one seen (`last`), saved whole. A command that a
    kill left in the folder is taken by the next life; returns the life
    whose name the settings hold."""
    saved = json.loads((root / "Data" / "settings.json").read_text(encoding="utf-8")).get("station_name", "")
    life = 0 if saved == "Skyvane" else int(saved[len("soak "):]) if saved.startswith("soak ") else -1
    if last <= life <= number:
        figures["settings whole after a kill"] += 1
        if last < life < number:
            figures["settings taken from a command a kill left"] += 1
        return life
    return last


def check(inst: Installation, last_name: str, figures: Counter) -> list[str]:
    problems = []
    data = inst.root / "Data"
    for name in DOCUMENTS:
        if name in WRITTEN_WHEN_NEEDED and not (data / name).exists():
            continue
        try:
            json.loads((data / name).read_text(encoding="utf-8"))
            figures["documents that parse"] += 1
        except (OSError, ValueError) as error:
            problems.append(f"{name} does not parse: {error}")
    aside = sorted(p.name for p in data.rglob("*.corrupt-*"))
    figures["files set aside"] = len(aside)
    problems += [f"set aside: {name}" for name in aside]
    history = json.loads((data / "history.json").read_text())
    sources = Counter(e.get("source") for e in history if e.get("source"))
    recordings = sorted((data / "recordings").glob("*.wav"))
    figures["recordings on the disk"] = len(recordings)
    for recording in recordings:
        shown = "Data/recordings/" + recording.name
        info = wavfile.read_info(recording)
        if info.data_bytes != recording.stat().st_size - wavfile.HEADER_BYTES:
            problems.append(f"{recording.name}: the header does not match the file")
        if sources[shown] == 0:
            problems.append(f"{recording.name}: recorded, but in no history entry")
        else:
            figures["recordings in the history"] += 1
    for entry in history:
        why = f" ({entry['failure']})" if entry.get("failure") else ""
        figures["history entries: " + entry.get("status_code", "?") + why] += 1
        figures["history entries"] += 1
        # the IQ is kept: every recording a run or an entry names is still there
        source = entry.get("source", "")
        if source.startswith("Data/recordings/") and not (inst.root / source).is_file():
            problems.append(f"{entry['id']}: its recording {source} is gone")
    unfinished = [e["id"] for e in history if e.get("status_code") in ("decoding", "interrupted")]
    problems += [f"run {name} never ended" for name in unfinished]
    settings = json.loads((data / "settings.json").read_text())
    if settings.get("station_name") != last_name:
        problems.append(f"settings: station name {settings.get('station_name')!r}, sent last {last_name!r}")
    if figures["settings whole after a kill"] != figures["kills"]:
        problems.append("a kill left the settings neither as they were nor as asked")
    if figures["drovix left running after a kill"]:
        problems.append(f"{figures['drovix left running after a kill']} drovix runs outlived their worker")
    if figures["starts without a state document"]:
        problems.append(f"{figures['starts without a state document']} starts gave no state document")
    return problems


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kills", type=int, default=50)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--keep", type=Path, help="keep the installation in this (new) folder")
    args = parser.parse_args(argv)
    for needed in (STAGE / "drovix", SYNTH):
        if not needed.exists():
            print(f"soak: {needed} is missing: build first (scripts/build)")
            return 2
    rng = random.Random(args.seed)
    workspace = Path(tempfile.mkdtemp(prefix="skyvane-soak-"))
    root = args.keep or workspace / "Skyvane"
    began = time.monotonic()
    inst = None
    # stopped from outside: the worker of the moment goes too, with the folder
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(3))
    try:
        replay = make_replay(workspace)
        inst = Installation(root, replay)
        inst.start()
        inst.send("settings", values={"replay_file": str(replay), "keep_iq": True, "language": "fr"})
        inst.wait(lambda s: s["config"].get("replay_file") == str(replay), 20)
        inst.send("shutdown")
        inst.process.wait(timeout=30)
        figures: Counter = Counter()
        last = 0
        for number in range(1, args.kills + 1):
            one_life(inst, number, rng, figures)
            figures["kills"] += 1
            last = check_settings(root, number, last, figures)
        final = settle(inst)
        problems = check(inst, f"soak {args.kills}", figures)
        print(f"soak: {args.kills} kills in {time.monotonic() - began:.0f} s (seed {args.seed}), "
              f"last state at {final['time']:.0f}")
        for name in sorted(figures):
            print(f"soak:   {name}: {figures[name]}")
        for problem in problems:
            print(f"soak: PROBLEM {problem}")
        print("soak: " + ("every check holds" if not problems else f"{len(problems)} problems"))
        return 0 if not problems else 1
    finally:
        if inst is not None and inst.process is not None and inst.process.poll() is None:
            inst.kill()
        if args.keep is None:
            shutil.rmtree(workspace, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
