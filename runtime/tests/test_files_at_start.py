"""What the worker kept, read back at start: a file it cannot use is set
aside (never overwritten) with a notice, one bad value is left out, and no
content of any file stops the start or the state document."""

import json
import time
from pathlib import Path

import pytest

from conftest import PINNED_START, make_installation, record_notices
from skyvane_worker.worker import Worker

GOOD_RUN = {"id": "2026-12-20_09-03-12_pass", "satellite": "METEOR-M2 3", "status_code": "decoded",
            "start": 1797757392, "duration": 600.0, "bytes": 1024, "images": ["Data/images/M2-3/a.jpg"]}
GOOD_IMAGE = {"path": "Data/images/M2-3/a.jpg", "preview": "Data/images/M2-3/previews/a.jpg",
              "satellite": "METEOR-M2 3", "time": 1797757392, "width": 64, "height": 40}
GOOD_RECEPTION = {"id": "57166-1797762230", "norad": 57166, "name": "METEOR-M2 3", "aos": 1797762230,
                  "los": 1797763120, "maximum": 44.3}
DEEP = "[" * 100_000 + "]" * 100_000

# What an unusable file can look like: nothing, half of itself, noise, the
# wrong shape, nesting no parser follows.
DAMAGE = {
    "empty": lambda good: b"",
    "half": lambda good: good[: len(good) // 2].encode(),
    "noise": lambda good: b"\x8f\x02\xff\xfe garbage \x00\x13",
    "shape": lambda good: json.dumps("a text where an object or a list belongs").encode(),
    "deep": lambda good: DEEP.encode(),
}
FILES = {
    "settings.json": json.dumps({"language": "en", "station_name": "Brest"}),
    "history.json": json.dumps([GOOD_RUN]),
    "gallery.json": json.dumps([GOOD_IMAGE]),
    "scheduler.json": json.dumps({"queue": [GOOD_RECEPTION]}),
}


def started(root: Path) -> tuple[Worker, list[str]]:
    worker = Worker(root, auto_refresh=False)
    said = record_notices(worker)
    worker.start()
    return worker, said


def state_file(root: Path) -> dict:
    return json.loads((root / "Data" / "ipc" / "state.json").read_text(encoding="utf-8"))


@pytest.mark.parametrize("damage", DAMAGE)
@pytest.mark.parametrize("name", FILES)
def test_an_unusable_file_is_set_aside_and_never_overwritten(tmp_path, manual_clock, name, damage):
    inst = make_installation(tmp_path / "Skyvane")
    data = inst.root / "Data"
    data.mkdir()
    broken = DAMAGE[damage](FILES[name])
    (data / name).write_bytes(broken)

    worker, said = started(inst.root)
    [aside] = data.glob(name + ".corrupt-*")
    assert aside.name == name + ".corrupt-" + time.strftime("%Y%m%d-%H%M%S", time.gmtime(PINNED_START))
    assert aside.read_bytes() == broken
    assert said[0] == f"{name} illisible, mis de côté ({aside.name}) : valeurs par défaut"
    state = state_file(inst.root)
    assert (state["history"], state["gallery"], state["queue"]) == ([], [], [])
    assert state["config"]["station_name"] == "Skyvane"

    # the next change writes a new file; what was set aside stays as it was
    worker.do_settings({"station_name": "Quimper"})
    worker.archive.save()
    worker.scheduler.save()
    assert isinstance(json.loads((data / name).read_text()), (dict, list))
    assert aside.read_bytes() == broken
    worker.shutdown()
    # another unusable file in the same second does not take the first one's place
    (data / name).write_bytes(broken)
    started(inst.root)[0].shutdown()
    assert sorted(p.name for p in data.glob(name + ".corrupt-*")) == [aside.name, aside.name + "-2"]


def test_unusable_elements_are_set_aside_before_the_bundled_copy_replaces_them(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    station = inst.root / "Data" / "tle" / "weather.txt"
    station.parent.mkdir(parents=True)
    station.write_text("1 57166U half a line\n")
    worker, said = started(inst.root)
    [aside] = station.parent.glob("weather.txt.corrupt-*")
    assert aside.read_text() == "1 57166U half a line\n"
    assert said == [f"Éléments orbitaux illisibles, mis de côté ({aside.name}) : copie fournie reprise"]
    assert {57166, 59051} <= set(worker.sets)


NAN = float("nan")


@pytest.mark.parametrize("name, content, left", [
    # an instant no clock can show
    ("history.json", [dict(GOOD_RUN, id="far", start=1e300), GOOD_RUN], {"far": "start"}),
    ("gallery.json", [dict(GOOD_IMAGE, path="far.jpg", time=1e300), GOOD_IMAGE], {"far.jpg": "time"}),
    # NaN, which a JSON document cannot hold
    ("history.json", [dict(GOOD_RUN, id="nan", duration=NAN, bytes=NAN), GOOD_RUN], {"nan": "bytes, duration"}),
    # an object where a text that names a status belongs
    ("history.json", [dict(GOOD_RUN, id="odd", status_code={}), GOOD_RUN], {"odd": "status_code"}),
    # an entry without its identity is no entry
    ("history.json", [{"satellite": "METEOR-M2 3"}, 7, GOOD_RUN], {}),
    # a number written as a text
    ("scheduler.json", {"queue": [dict(GOOD_RECEPTION, id="57166-1", aos="nan"), GOOD_RECEPTION]}, {}),
])
def test_one_bad_value_is_left_out_and_the_rest_is_kept(tmp_path, name, content, left):
    inst = make_installation(tmp_path / "Skyvane")
    (inst.root / "Data").mkdir()
    (inst.root / "Data" / name).write_text(json.dumps(content))   # NaN written as NaN, as Python does
    worker, said = started(inst.root)
    state = state_file(inst.root)
    assert said == [], "the file was usable: nothing set aside"
    published = {"history.json": state["history"], "gallery.json": state["gallery"],
                 "scheduler.json": state["queue"]}[name]
    key = "path" if name == "gallery.json" else "id"
    good = {"history.json": GOOD_RUN, "gallery.json": GOOD_IMAGE, "scheduler.json": GOOD_RECEPTION}[name]
    # the good entry is there whole; a repaired one lacks only what was unusable
    assert good[key] in [e[key] for e in published]
    for entry in published:
        for bad in left.get(entry[key], "").split(", "):
            assert bad not in entry
    assert len(published) == 1 + len(left)
    worker.shutdown()


def test_a_session_holding_nan_is_left_out(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    (inst.root / "Data").mkdir()
    (inst.root / "Data" / "session.json").write_text(
        '{"path": "Data/recordings/x.wav", "bytes": NaN, "started": 1797757392, "owner": "operator"}')
    worker, _ = started(inst.root)
    assert state_file(inst.root)["session"] == {"path": "Data/recordings/x.wav", "started": 1797757392,
                                                "owner": "operator"}
    worker.shutdown()


def test_the_worker_process_starts_whatever_its_files_hold(install):
    """Every bad value at once, in a worker process: it publishes its state
    and serves commands."""
    data = install.root / "Data"
    data.mkdir()
    (data / "history.json").write_text(json.dumps([dict(GOOD_RUN, start=1e300, status_code={}),
                                                   dict(GOOD_RUN, id="n", duration=NAN)]))
    (data / "gallery.json").write_text(json.dumps([dict(GOOD_IMAGE, time=1e300)]))
    (data / "scheduler.json").write_text(json.dumps({"queue": [dict(GOOD_RECEPTION, aos="nan")]}))
    (data / "session.json").write_text('{"path": "x.wav", "started": NaN}')
    (data / "settings.json").write_text('{"station_name": ' + DEEP + "}")
    install.start()
    state = install.wait_for(lambda s: s["history"], what="the history")
    assert [e["id"] for e in state["history"]] == [GOOD_RUN["id"], "n"]
    assert state["session"] == {"path": "x.wav"} and state["queue"] == []
    install.send("settings", values={"station_name": "still here"})
    assert install.wait_notice("Paramètres enregistrés")["config"]["station_name"] == "still here"
    assert list(data.glob("settings.json.corrupt-*"))
    assert install.stop() == 0
