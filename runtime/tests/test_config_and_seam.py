"""The configuration file on start-up, and the seam to the receiver module."""

import json
import sys
import time
import types

import pytest

from conftest import PINNED_START, make_installation
from skyvane_worker.config import Config, Field, Refused
from skyvane_worker import clock, notices, receiver as receivers
from skyvane_worker.texts import Text
from skyvane_worker.worker import Worker


def test_damaged_settings_file_keeps_what_is_valid(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    settings = inst.root / "Data" / "settings.json"
    settings.parent.mkdir(parents=True)
    settings.write_text(json.dumps({"language": "en", "latitude": 400, "gain": "loud",
                                    "station_name": "Lyon", "hours": 168, "old_key": 1}))
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    config = worker.state()["config"]
    assert (config["language"], config["station_name"], config["hours"]) == ("en", "Lyon", 168)
    assert (config["latitude"], config["gain"]) == (48.8566, 40.0)
    assert json.loads(settings.read_text())["latitude"] == 48.8566, "the repaired file is saved"


def test_every_notice_reaches_the_state_document_one_after_the_other(tmp_path, manual_clock):
    inst = make_installation(tmp_path / "Skyvane")
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()

    def published():
        worker.step()
        return json.loads((inst.root / "Data" / "ipc" / "state.json").read_text())["notice"]

    manual_clock.advance(10)
    worker.say(Text("Enregistrement du passage", "Recording pass"))
    worker.say(Text("Décodage", "Decoding"))
    worker.say(Text("Décodage", "Decoding"))
    seen = []
    for _ in range(12):
        seen.append(published())
        manual_clock.advance(notices.HOLD / 2)
    # each one held for HOLD (two turns here), the same text again after a blank as long
    assert seen == ["Enregistrement du passage"] * 2 + ["Décodage"] * 2 + [""] * 2 + ["Décodage"] * 6
    worker.shutdown()


def test_the_worker_process_runs_on_the_clock_it_is_given(install):
    install.start()
    state = install.state()
    assert abs(state["time"] - install.now()) < 5 * install.clock.rate
    assert time.strftime("%Y-%m-%d", time.gmtime(state["time"])) == time.strftime("%Y-%m-%d",
                                                                                  time.gmtime(PINNED_START))
    assert install.stop() == 0
    # a clock it cannot read leaves it on the system's, and the log says so
    install.start(SKYVANE_CLOCK="tomorrow at noon")
    assert abs(install.state()["time"] - time.time()) < 10
    assert "SKYVANE_CLOCK ignored" in install.log()
    assert install.stop() == 0


@pytest.mark.parametrize("text, start, rate", [("1797745500", 1797745500, 1.0), ("1797745500.5,8", 1797745500.5, 8.0)])
def test_clock_from_the_environment(text, start, rate):
    chosen = clock.from_environment({"SKYVANE_CLOCK": text})
    assert (chosen.start, chosen.rate) == (start, rate) and abs(chosen.now() - start) < 1
    assert clock.from_environment({}) is None
    for bad in ("soon", "1797745500,0", "1797745500,-2", "nan"):
        with pytest.raises(ValueError):
            clock.from_environment({"SKYVANE_CLOCK": bad})


def test_unreadable_settings_file_starts_from_defaults(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    settings = inst.root / "Data" / "settings.json"
    settings.parent.mkdir(parents=True)
    settings.write_text('{"language": "en", ')
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    assert worker.state()["config"]["language"] == "fr"


def context(tmp_path):
    notices = []
    ctx = receivers.Context(layout=None, config=lambda: {"language": "en"}, save_settings=lambda v: None,
                            notify=notices.append, recording_finished=lambda r: None,
                            recordings_dir=lambda: tmp_path)
    return ctx, notices


def test_receiver_module_is_loaded_with_its_settings(tmp_path, monkeypatch):
    made = []
    module = types.ModuleType("fake_radio")
    module.create = lambda ctx: made.append(ctx) or receivers.Receiver()
    module.FIELDS = {"replay_file": Field("", lambda v: v if isinstance(v, str) else _refuse())}
    monkeypatch.setitem(sys.modules, "fake_radio", module)
    ctx, _ = context(tmp_path)
    assert type(receivers.load(ctx, "fake_radio")) is receivers.Receiver and made == [ctx]

    config = Config(tmp_path / "settings.json", receivers.settings_fields("fake_radio"))
    assert config.apply({"replay_file": "pass.wav"}) == ["replay_file"]
    with pytest.raises(Refused):
        config.apply({"replay_file": 3})
    assert json.loads((tmp_path / "settings.json").read_text())["replay_file"] == "pass.wav"
    assert receivers.settings_fields("no_such_radio_module") == {}


def _refuse():
    raise Refused


def test_missing_or_broken_receiver_module_stands_in_with_notices(tmp_path, monkeypatch):
    broken = types.ModuleType("broken_radio")
    broken.create = lambda ctx: 1 / 0
    monkeypatch.setitem(sys.modules, "broken_radio", broken)
    for name in ("no_such_radio_module", "broken_radio"):
        ctx, notices = context(tmp_path)
        rx = receivers.load(ctx, name)
        assert isinstance(rx, receivers.Unavailable)
        rx.scan()
        rx.capture()
        assert [n.en for n in notices] == ["Receiver module not installed"] * 2
        assert rx.start_recording(tmp_path / "x.wav", "id", 57166)  # a reason, not a recording
        assert rx.state()["radio_error"] == "Receiver module not installed"
        assert rx.owner() is None
