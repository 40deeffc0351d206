"""The worker against protocol/ipc.json, the one description of the files it
shares with the window: the state document it publishes, its command table
and the value tables of its configuration, each compared both ways."""

from __future__ import annotations

import datetime as dt
import itertools
import json
import sys
import time
import wave
from pathlib import Path

import pytest

from conftest import add_stand_in_drovix, make_installation
from skyvane_worker import catalog, commands, config
from skyvane_worker import receiver as receivers
from skyvane_worker.worker import Worker

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "protocol"))
import description as protocol  # noqa: E402

DESCRIPTION = protocol.load()
# A day after the epoch of the bundled elements: passes and positions exist.
PINNED_UTC = dt.datetime(2026, 12, 20, 12, 0, tzinfo=dt.timezone.utc).timestamp()


@pytest.fixture
def pinned_clock(monkeypatch):
    """time.time() from a fixed instant, a millisecond further at each call."""
    ticks = itertools.count()
    monkeypatch.setattr(time, "time", lambda: PINNED_UTC + next(ticks) * 0.001)


def step_until(worker, condition, what, turns=4000):
    for _ in range(turns):
        worker.step()
        if condition():
            return
        time.sleep(0.005)
    raise AssertionError(f"the worker never reached {what}")


def write_iq_wav(path: Path, rate: int = 1_024_000) -> None:
    with wave.open(str(path), "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(4 * 2048))


@pytest.fixture
def busy_worker(tmp_path, pinned_clock):
    """A worker with something in every part of its state: a replay device,
    a queued pass, a decoded run with its images, a finished recording."""
    inst = make_installation(tmp_path / "Skyvane")
    add_stand_in_drovix(inst.root)
    write_iq_wav(inst.root / "replay.wav")
    settings = inst.root / "Data" / "settings.json"
    settings.parent.mkdir(parents=True)
    settings.write_text(json.dumps({"replay_file": "replay.wav", "language": "en"}))
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    step_until(worker, lambda: worker.passes and worker.positions, "predicted passes")
    worker.do_scan()
    step_until(worker, lambda: worker.state()["devices"] and worker.state()["capabilities"], "the replay device")
    worker.do_queue(next(p.id for p in worker.passes if catalog.receivable(p.norad) and p.los > time.time()))
    assert worker.scheduler.queue, worker.notice
    (inst.root / "pass.cadu").write_bytes(b"BASE:2026-12-20-9-3-12")
    worker.do_decode("pass.cadu")
    step_until(worker, lambda: worker.archive.gallery and worker.decoding is None, "a decoded run")
    recording = receivers.Recording(path=inst.root / "Data" / "recordings" / "pass.raw",
                                    started=PINNED_UTC, bytes=4096, ended=PINNED_UTC + 600)
    worker.post(lambda: worker._recording_finished(recording))
    step_until(worker, lambda: worker.session is not None, "a finished recording")
    yield worker
    worker.shutdown()


def test_published_state_has_every_described_key_and_no_other(busy_worker):
    busy_worker.publish()
    document = json.loads((busy_worker.layout.state).read_text(encoding="utf-8"))
    checker = protocol.check_state(document, DESCRIPTION, complete=True)
    assert checker.problems == [], "\n".join(checker.problems)
    # every described object was published at least once, so none of them
    # lists keys the worker no longer writes
    assert checker.seen == set(DESCRIPTION["objects"])


def test_command_table_matches_the_described_commands():
    described = DESCRIPTION["commands"]
    assert set(commands.ACTIONS) == set(described)
    samples = {"text": "x", "number": 1.5, "integer": 60, "flag": True, "{any}": {"gain": 1}}
    wrong = {"text": 1, "number": "1", "integer": "60", "flag": 1, "{any}": []}
    for action, fields in commands.ACTIONS.items():
        assert [key for key, _ in fields] == list(described[action]), action
        document = {"action": action, **{key: samples[kind] for key, kind in described[action].items()}}
        assert protocol.check_command(document, DESCRIPTION) == []
        assert commands.parse(document).params == {k: v for k, v in document.items() if k != "action"}
        for key, kind in described[action].items():
            with pytest.raises(commands.CommandRefused):
                commands.parse({**document, key: wrong[kind]})


def test_configuration_choices_are_the_described_values():
    values = DESCRIPTION["values"]
    assert config.PROFILES == tuple(values["profiles"])
    assert config.SAMPLE_RATES == tuple(values["sample_rates"])
    assert config.PASS_WINDOWS == tuple(values["pass_windows"])
    assert config.DECODER_SATELLITES == tuple(values["decoder_satellites"])
    language = config.default_fields()["language"].check
    assert [language(code) for code in values["languages"]] == values["languages"]
    with pytest.raises(config.Refused):
        language("de")
