"""The file protocol with the station, end to end against a running worker."""

import itertools
import json
import os

import pytest

from conftest import NOTICE_RATE, make_installation

# Every key the station reads, with its JSON type.
STATE_TYPES = {
    "time": (int, float), "notice": str, "status": str, "config": dict, "capturing": bool,
    "decoding": bool, "capture_started": (int, float), "radio_error": str, "devices": list,
    "capabilities": dict, "spectrum": dict, "audio": dict, "decoder": dict, "internet": str,
    "timezone_offset": (int, float), "time_offsets": dict, "timezones": list, "positions": list,
    "passes": list, "queue": list, "catalog": list, "gallery": list, "history": list, "stats": dict,
    "storage_used_bytes": (int, float), "storage_total_bytes": (int, float),
}
CONFIG_TYPES = {
    "language": str, "timezone": str, "use_utc": bool, "station_name": str, "latitude": (int, float),
    "longitude": (int, float), "altitude": (int, float), "device": (int, float), "frequency": (int, float),
    "sample_rate": (int, float), "gain": (int, float), "ppm": (int, float), "agc": bool,
    "minimum_elevation": (int, float), "hours": (int, float), "lead_seconds": (int, float),
    "tail_seconds": (int, float), "pipeline": str, "gps_port": str, "storage": str, "decoder_date": str,
    "decoder_satellite": (int, float), "keep_iq": bool, "auto": bool, "verified_until": (int, float),
    "audio_volume": (int, float), "audio_muted": bool,
}
PASS_TYPES = {
    "id": str, "norad": int, "name": str, "aos": int, "los": int, "duration": int, "maximum": (int, float),
    "az_start": (int, float), "az_end": (int, float), "compatible": bool, "eligible": bool, "queued": bool,
    "stale": bool, "can_receive": bool, "elevation_curve": list,
}
POSITION_TYPES = {
    "norad": int, "name": str, "latitude": float, "longitude": float, "azimuth": float, "elevation": float,
    "distance": float, "altitude": float, "speed": float, "footprint_degrees": float, "track": list,
}
CATALOG_TYPES = {
    "norad": int, "name": str, "transmission": str, "operator": str, "orbit": str, "epoch": str,
    "modulation": str, "antenna": str, "checked": str, "source": str, "age_days": (int, float),
    "inclination": (int, float), "period": (int, float), "frequencies": list,
}


def assert_types(obj, types, where):
    for key, kind in types.items():
        assert key in obj, f"{where}: {key} missing"
        assert isinstance(obj[key], kind) and not (kind is not bool and isinstance(obj[key], bool)), \
            f"{where}: {key} is {obj[key]!r}"


def test_state_document_has_every_key_with_its_type(running):
    state = running.wait_for(lambda s: s["passes"] and s["positions"], what="passes and positions")
    assert_types(state, STATE_TYPES, "state")
    assert_types(state["config"], CONFIG_TYPES, "config")
    for p in state["passes"]:
        assert_types(p, PASS_TYPES, "pass")
        assert len(p["elevation_curve"]) == 40
        assert p["aos"] < p["los"] and p["duration"] == p["los"] - p["aos"]
    for p in state["positions"]:
        assert_types(p, POSITION_TYPES, "position")
        assert all(len(point) == 2 for point in p["track"])
    for c in state["catalog"]:
        assert_types(c, CATALOG_TYPES, "catalog")
    assert {57166, 59051} <= {c["norad"] for c in state["catalog"]}
    assert isinstance(state["decoder"]["available"], bool) and isinstance(state["decoder"]["version"], str)
    assert isinstance(state["stats"]["images_today"], int)
    assert "Europe/Paris" in state["timezones"] and "UTC" in state["timezones"]
    # the defaults of a fresh station
    config = state["config"]
    assert (config["language"], config["frequency"], config["sample_rate"], config["pipeline"],
            config["decoder_satellite"]) == ("fr", 137_900_000, 1_024_000, "meteor_lrpt_72k", 57166)
    # every instant the station shows has its own offset
    for p in state["passes"]:
        assert str(p["aos"]) in state["time_offsets"] and str(p["los"]) in state["time_offsets"]


def test_catalogue_texts_follow_the_station_language(running):
    """Every catalogue text the station shows comes in the configured
    language; names of satellites and operators stay as they are."""
    def meteor(state):
        return next(c for c in state["catalog"] if c["norad"] == 57166)

    french = meteor(running.wait_for(lambda s: s["catalog"], what="the catalogue"))
    assert french["modulation"] == ("LRPT OQPSK 72 ksym/s, différentiel (meteor_lrpt_72k) · "
                                    "OQPSK 80 ksym/s, entrelacé, différentiel (meteor_lrpt_80k)")
    assert french["transmission"] == "Meteor-M n° 2-3 · imagerie LRPT (MSU-MR)"
    assert french["antenna"].startswith("Antenne QFH")
    assert french["source"].startswith("Éléments livrés")
    assert french["orbit"].startswith("LEO héliosynchrone · ")
    running.send("settings", values={"language": "en"})
    english = meteor(running.wait_for(lambda s: s["config"]["language"] == "en", what="English"))
    assert english["modulation"] == ("LRPT OQPSK 72 ksym/s, differential (meteor_lrpt_72k) · "
                                     "OQPSK 80 ksym/s, interleaved, differential (meteor_lrpt_80k)")
    assert english["transmission"] == "Meteor-M No. 2-3 · LRPT imagery (MSU-MR)"
    assert english["source"] == "Runtime bundled elements (approximate; refresh for current GP)"
    assert english["orbit"].startswith("Sun-synchronous LEO · ")
    assert (english["name"], english["operator"]) == (french["name"], french["operator"])


def test_state_is_rewritten_about_once_a_second(running):
    first = running.state()["time"]
    later = running.wait_for(lambda s: s["time"] >= first + 2, timeout=6, what="two more seconds")
    assert later["time"] - first < 4


CASES = itertools.count()


@pytest.fixture(scope="module")
def serving(tmp_path_factory):
    """A worker shared by the cases of one test that leave it as it was."""
    inst = make_installation(tmp_path_factory.mktemp("shared") / "Skyvane")
    inst.run_at(NOTICE_RATE)     # each notice is held a shorter while
    inst.start()
    yield inst
    assert inst.stop() == 0


@pytest.mark.parametrize("raw, notice", [
    ("{not json", "Commande illisible"),
    ('["settings", {"language": "en"}]', "Commande illisible"),
    ('{"values": {"language": "en"}}', "Commande illisible"),
    ('{"action": 12}', "Commande illisible"),
    ('{"action": "launch_rocket"}', "Commande inconnue : launch_rocket"),
    ('{"action": "settings", "values": "language=en"}', "Paramètre invalide pour settings : values"),
    ('{"action": "settings"}', "Paramètre invalide pour settings : values"),
    ('{"action": "auto", "enabled": 1}', "Paramètre invalide pour auto : enabled"),
    ('{"action": "verify", "norad": "57166"}', "Paramètre invalide pour verify : norad"),
    ('{"action": "queue", "id": 57166}', "Paramètre invalide pour queue : id"),
    ('{"action": "audio", "volume": 50}', "Paramètre invalide pour audio : muted"),
    ('{"action": "audio", "volume": 150, "muted": false}', "Paramètre invalide pour audio : volume"),
    ('{"action": "decode", "path": ["a.wav"]}', "Paramètre invalide pour decode : path"),
    ('{"action": "timezone", "timezone": "Mars/Olympus"}', "Fuseau horaire inconnu"),
    ('{"action": "settings", "values": {"language": "de"}}', "Paramètre refusé : language"),
    # a lone UTF-16 surrogate: a text no UTF-8 document can hold
    ('{"action": "settings", "values": {"station_name": "Bad\\ud800Name"}}', "Paramètre refusé : station_name"),
    ('{"action": "decode", "path": "\\udc80.wav"}', "Paramètre invalide pour decode : path"),
    ('{"action": "\\ud800"}', "Commande illisible"),
    # nested deeper than any parser follows
    pytest.param("[" * 100_000 + "]" * 100_000, "Commande illisible", id="deep array"),
    pytest.param('{"action": "settings", "values": ' + "[" * 100_000 + "]" * 100_000 + "}", "Commande illisible",
                 id="deep values"),
])
def test_bad_commands_give_a_notice_and_change_nothing(serving, raw, notice):
    # one worker takes every case in turn: each ends on another notice, so
    # the next case's notice is its own
    before = serving.settings()
    serving.write_command(None, raw=raw)
    state = serving.wait_notice(notice)
    assert serving.settings() == before
    assert state["config"] == before
    assert not any(serving.commands.iterdir()), "the bad command file was not removed"
    # the worker is still serving commands
    name = f"still here {next(CASES)}"
    serving.send("settings", values={"station_name": name})
    assert serving.wait_notice("Paramètres enregistrés")["config"]["station_name"] == name


def test_commands_run_in_name_order_and_tmp_files_wait(running):
    running.commands.mkdir(parents=True, exist_ok=True)
    pending = running.commands / "000000000001-000001.tmp"
    pending.write_text(json.dumps({"action": "settings", "values": {"station_name": "from tmp"}}))
    # written out of order; the names give the order
    second = {"action": "settings", "values": {"station_name": "second"}}
    first = {"action": "settings", "values": {"station_name": "first", "language": "en"}}
    (running.commands / "000000000002-000002.json.part").write_text(json.dumps(second))
    (running.commands / "000000000001-000001.json.part").write_text(json.dumps(first))
    (running.commands / "000000000002-000002.json.part").rename(running.commands / "000000000002-000002.json")
    (running.commands / "000000000001-000001.json.part").rename(running.commands / "000000000001-000001.json")
    state = running.wait_commands_taken()
    assert state["config"]["station_name"] == "second"
    assert state["config"]["language"] == "en"
    assert pending.exists(), "a .tmp command must be left alone"
    assert running.settings()["station_name"] == "second"


def test_settings_are_checked_key_by_key(install):
    # forty notices one after the other: a faster clock shortens how long each is held
    running = install
    running.run_at(NOTICE_RATE)
    running.start()
    # the settings form sends every field; unknown ones (tune_mhz, search) are ignored
    form = {"station_name": "Toulouse", "latitude": 43.6045, "longitude": 1.4440, "altitude": 146,
            "frequency": 137_100_000, "sample_rate": 2_048_000, "gain": 28.5, "ppm": -3, "hours": 48,
            "minimum_elevation": 20, "lead_seconds": 90, "tail_seconds": 45, "device": 1,
            "pipeline": "meteor_lrpt_80k", "gps_port": "/dev/ttyUSB0", "storage": "Data",
            "timezone": "Europe/Paris", "decoder_date": "2026-12-01", "tune_mhz": "137.1000",
            "no_such_key": [1, 2]}
    running.send("settings", values=form)
    state = running.wait_notice("Paramètres enregistrés")
    saved = running.settings()
    for key, value in form.items():
        if key in ("tune_mhz", "no_such_key"):
            assert key not in saved and key not in state["config"]
        else:
            assert saved[key] == value and state["config"][key] == value, key

    refused = [
        ("latitude", 91), ("longitude", "1.5"), ("sample_rate", 2_000_000), ("gain", 61),
        ("ppm", -201), ("frequency", 23_900_000), ("hours", 12), ("use_utc", 1), ("keep_iq", "true"),
        ("pipeline", "meteor_lrpt_96k"), ("decoder_satellite", 25338), ("decoder_date", "2026-13-01"),
        ("decoder_date", "01-12-2026"), ("storage", "../elsewhere"), ("storage", "/tmp"),
        ("device", 1.5), ("audio_volume", 101), ("timezone", "Nowhere/City"), ("station_name", 7),
        ("gps_port", "/dev/ttyUSB0; reboot"),
    ]
    for key, value in refused:
        # a good value beside the bad one is not applied either
        running.send("settings", values={"station_name": "changed", key: value})
        running.wait_notice(f"Paramètre refusé : {key}")
        assert running.settings() == saved, key
        running.send("settings", values={"station_name": saved["station_name"]})  # resets the notice
        running.wait_notice("Aucun paramètre modifié")


def test_timezone_command_sets_zone_and_offsets(running):
    running.send("timezone", timezone="America/New_York")
    state = running.wait_notice("America/New_York")
    assert state["config"]["timezone"] == "America/New_York"
    assert running.settings()["timezone"] == "America/New_York"
    import datetime, zoneinfo
    zone = zoneinfo.ZoneInfo("America/New_York")
    for name, offset in state["time_offsets"].items():
        moment = datetime.datetime.fromtimestamp(int(name), datetime.timezone.utc).astimezone(zone)
        assert offset == moment.utcoffset().total_seconds()
    assert state["timezone_offset"] in (-5 * 3600, -4 * 3600)


def test_receiver_actions_answer_without_a_receiver(running):
    """No dongle and no replay file: every receiver action answers with a
    notice and nothing streams."""
    no_receiver = ("Aucune clé RTL-SDR détectée", "librtlsdr introuvable : installer librtlsdr0")
    expected = {"scan": no_receiver, "monitor": no_receiver, "capture": no_receiver,
                "stop": ("Aucun flux IQ actif",), "gps": ("GPS : aucun port série configuré",)}
    for action, notices in expected.items():
        running.send("settings", values={"station_name": action})  # makes each notice new
        running.wait_notice("Paramètres enregistrés")
        running.send(action)
        state = running.wait_for(lambda s: s["notice"] in notices, what=f"the answer to {action}")
        assert state["capturing"] is False and state["devices"] == []
        assert state["radio_error"] in no_receiver
    running.send("audio", volume=35, muted=True)
    state = running.wait_for(lambda s: s["config"]["audio_volume"] == 35, what="the audio state")
    assert state["config"]["audio_muted"] is True


def test_shutdown_writes_final_state_and_exits_zero(running):
    running.send("shutdown")
    assert running.process.wait(timeout=20) == 0
    running.process = None
    final = running.state()
    assert final["status"] == "Arrêt du moteur…"
    assert running.now() - final["time"] < 10 * running.clock.rate
    assert not any(running.commands.glob("*.json"))


def test_second_worker_on_the_same_installation_leaves(running):
    import subprocess, sys
    second = subprocess.run([sys.executable, str(running.root / "Runtime" / "service.py")],
                            cwd=running.root, timeout=20, capture_output=True)
    assert second.returncode == 0
    assert running.process.poll() is None
    assert "another worker already serves" in running.log()


def test_the_same_notice_twice_is_published_again_after_a_blank(running):
    running.send("decode", path="")
    running.wait_notice("Indiquer un fichier")
    running.send("decode", path="")
    blank = running.wait_for(lambda s: s["notice"] == "", timeout=20, what="the blank between two equal notices")
    again = running.wait_notice("Indiquer un fichier")
    # The station polls once a second: the blank lasts longer than that
    # (in the worker's time, which runs faster here).
    assert again["time"] - blank["time"] >= 1.0


def test_command_entries_that_are_not_regular_files_are_removed_and_refused(running, tmp_path):
    outside = tmp_path / "outside.json"
    outside.write_text('{"action": "settings", "values": {"station_name": "through a link"}}')
    running.commands.mkdir(parents=True, exist_ok=True)
    (running.commands / "000000000001-000001.json").symlink_to("/dev/zero")
    (running.commands / "000000000001-000002.json").symlink_to(outside)
    os.mkfifo(running.commands / "000000000001-000003.json")
    (running.commands / "000000000001-000004.json").mkdir()
    (running.commands / "000000000001-000004.json" / "inside").write_text("x")
    running.wait_commands_taken()
    assert list(running.commands.iterdir()) == []
    assert outside.exists(), "a link goes, what it points to stays"
    assert running.log().count("not a regular file") == 4
    running.send("settings", values={"station_name": "still here"})
    state = running.wait_notice("Paramètres enregistrés")
    assert state["config"]["station_name"] == "still here"


@pytest.mark.parametrize("make", [
    lambda path: os.mkfifo(path),
    lambda path: path.symlink_to("/dev/zero"),
    lambda path: path.mkdir(),
])
def test_a_replay_file_that_is_not_a_regular_file_is_refused_without_blocking(install, tmp_path, make):
    replay = tmp_path / "replay.wav"
    make(replay)
    install.run_at(NOTICE_RATE)
    install.start()
    install.send("settings", values={"replay_file": str(replay), "language": "en"})
    state = install.wait_notice("Replay file unusable: replay.wav")
    later = install.wait_for(lambda s: s["time"] > state["time"] + 2, what="the state going on")
    assert later["radio_error"] == "Replay file unusable: replay.wav"
    assert install.stop() == 0
    # the saved setting does not block the next start either
    install.start()
    assert install.state()["radio_error"] == "Replay file unusable: replay.wav"
    assert install.stop() == 0


def test_a_save_that_fails_changes_nothing_whatever_the_error(tmp_path, monkeypatch):
    from conftest import make_installation, record_notices
    from skyvane_worker import jsonfiles as files
    from skyvane_worker.worker import Worker
    inst = make_installation(tmp_path / "Skyvane")
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    said = record_notices(worker)
    for error in (OSError("disk"), UnicodeEncodeError("utf-8", "x", 0, 1, "surrogate"), ValueError("NaN")):
        def failing(*args, error=error, **kwargs):
            raise error
        monkeypatch.setattr(files, "write_atomic", failing)
        worker.do_settings({"station_name": "Lost"})
        assert worker.config["station_name"] == "Skyvane"
        monkeypatch.undo()
        worker.publish()
        assert json.loads((inst.root / "Data" / "ipc" / "state.json").read_text())["config"]["station_name"] == \
            "Skyvane"
    assert said == ["Écriture de settings.json impossible"] * 3
    worker.shutdown()
