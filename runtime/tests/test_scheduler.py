"""The reception plan, the queue, and a scheduled pass recorded through a
receiver module and decoded without operator action."""

import time
from pathlib import Path

import pytest

from conftest import add_stand_in_drovix, forget_predicted_passes, make_installation, record_notices
from skyvane_worker import clock, receiver as receivers
from skyvane_worker.passes import Pass
from skyvane_worker.scheduler import Scheduler
from skyvane_worker.worker import Worker

M23, M24, NOAA19 = 57166, 59051, 33591
CONFIG = {"lead_seconds": 60, "tail_seconds": 30, "minimum_elevation": 15.0, "auto": False,
          "verified_until": 0}


def a_pass(norad, aos, minutes=10, maximum=40.0):
    return Pass(norad, f"SAT {norad}", aos, aos + minutes * 60, aos + minutes * 30, maximum, 10.0, 190.0)


T0 = 2_000_000_000.0


@pytest.mark.parametrize("queued, predicted, auto, chosen", [
    # overlapping windows: the earlier AOS wins even when the later pass is higher
    ([a_pass(M23, T0, maximum=20), a_pass(M24, T0 + 300, maximum=80)], [], False, [M23]),
    # same AOS: the higher pass wins
    ([a_pass(M23, T0, maximum=20), a_pass(M24, T0, maximum=80)], [], False, [M24]),
    # passes that do not overlap but whose lead and tail do: still one receiver
    ([a_pass(M23, T0), a_pass(M24, T0 + 600 + 60)], [], False, [M23]),
    ([a_pass(M23, T0), a_pass(M24, T0 + 600 + 91)], [], False, [M23, M24]),
    # automatic reception adds eligible passes only while armed
    ([], [a_pass(M23, T0), a_pass(M24, T0 + 7200)], False, []),
    ([], [a_pass(M23, T0), a_pass(M24, T0 + 7200)], True, [M23, M24]),
    # ... not a satellite the station decodes, not one below the minimum elevation
    ([], [a_pass(NOAA19, T0, maximum=80), a_pass(M24, T0 + 7200, maximum=10)], True, []),
    # a queued pass is taken even below the minimum elevation and with auto off
    ([a_pass(M24, T0, maximum=10)], [], False, [M24]),
])
def test_plan(tmp_path, queued, predicted, auto, chosen):
    scheduler = Scheduler(tmp_path / "scheduler.json")
    for p in queued:
        scheduler.add(p)
    config = dict(CONFIG, auto=auto, verified_until=T0 + 86400)
    plan = scheduler.plan(predicted, config, now=T0 - 3600)
    assert [r.norad for r in plan] == chosen


def test_plan_needs_a_confirmed_profile_for_automatic_reception(tmp_path):
    scheduler = Scheduler(tmp_path / "scheduler.json")
    passes = [a_pass(M23, T0), a_pass(M23, T0 + 2 * 86400)]
    config = dict(CONFIG, auto=True, verified_until=T0 + 86400)
    assert [r.aos for r in scheduler.plan(passes, config, now=T0 - 60)] == [T0]
    assert scheduler.plan(passes, dict(config, verified_until=0), now=T0 - 60) == []


def test_queue_follows_new_predictions_and_expires(tmp_path):
    scheduler = Scheduler(tmp_path / "scheduler.json")
    scheduler.add(a_pass(M23, T0))
    assert not scheduler.add(a_pass(M23, T0 + 4)), "the same pass, predicted again, is already queued"
    scheduler.follow([a_pass(M23, T0 + 4), a_pass(M23, T0 + 6000)])
    [entry] = scheduler.queue
    assert entry.aos == T0 + 4 and entry.id == f"{M23}-{int(T0 + 4)}"
    reloaded = Scheduler(tmp_path / "scheduler.json")
    reloaded.load()
    assert reloaded.queue == scheduler.queue
    reloaded.expire(now=entry.los + 29, tail=30)
    assert reloaded.queue
    reloaded.expire(now=entry.los + 31, tail=30)
    assert reloaded.queue == []


class FakeReceiver(receivers.Receiver):
    """Records by writing a file; reports the closed file like the real module."""

    def __init__(self, context):
        self.context = context
        self.recording = None
        self.calls = []

    def owner(self):
        return "scheduler" if self.recording else None

    def start_recording(self, path, pass_id, norad):
        self.calls.append(("start", clock.now(), path))
        path.write_bytes(b"RIFF" + bytes(4096))
        self.recording = receivers.Recording(path, clock.now(), owner="scheduler", pass_id=pass_id, norad=norad)
        return None

    def stop_recording(self):
        self.calls.append(("stop", clock.now(), self.recording.path))
        rec, self.recording = self.recording, None
        rec.ended, rec.bytes = clock.now(), rec.path.stat().st_size
        self.context.recording_finished(rec)


LATE_TURN = 1.5   # real seconds a turn of the loop may be late on a loaded machine


def run_until(worker, condition, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        worker.step()
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError("condition not reached")


@pytest.mark.parametrize("keep_iq", [False, True])
def test_scheduled_pass_is_recorded_and_decoded(tmp_path, fast_clock, keep_iq):
    inst = make_installation(tmp_path / "Skyvane")
    add_stand_in_drovix(inst.root)
    fake = {}
    worker = Worker(inst.root, receiver_factory=lambda ctx: fake.setdefault("rx", FakeReceiver(ctx)),
                    auto_refresh=False)
    worker.start()
    worker.config.apply({"lead_seconds": 1, "tail_seconds": 1, "keep_iq": keep_iq})
    forget_predicted_passes(worker, M24)
    said = record_notices(worker)
    aos = clock.now() + 2
    worker.scheduler.add(Pass(M24, "METEOR-M2 4", aos, aos + 2, aos + 1, 35.0, 10.0, 190.0))

    run_until(worker, lambda: worker.archive.history and worker.archive.history[0]["status_code"] == "decoded")
    rx = fake["rx"]
    (start_kind, started, _), (stop_kind, stopped, _) = rx.calls
    # Never early; late only by how long a turn of the loop takes, which on a
    # loaded machine can be well over the 0.05 s between turns.
    late = LATE_TURN * fast_clock.rate
    assert start_kind == "start" and aos - 1 <= started < aos - 1 + late
    assert stop_kind == "stop" and aos + 2 + 1 <= stopped < aos + 2 + 1 + late
    assert worker.scheduler.queue == []
    # every notice of the turn is published, one after the other
    assert said[:2] == ["Enregistrement du passage METEOR-M2 4", "Décodage de " + rx.calls[0][2].name]

    state = worker.state()
    run = state["history"][0]
    assert run["satellite"] == "METEOR-M2 4" and run["bytes"] == 4100
    assert len(state["gallery"]) == 5
    assert state["session"]["owner"] == "scheduler"
    # the history shows when the recording began, not the decoded pass time
    assert run["start"] == state["session"]["started"] and run["pass_start"] != run["start"]
    argv, _composites = inst.drovix_calls()
    recording = Path(argv[1])
    assert recording.parent == inst.root / "Data" / "recordings"
    assert dict(zip(argv[::2], argv[1::2]))["--satellite"] == "M2-4"
    # the recording and its softbit file go after a successful decode unless kept
    assert recording.exists() == keep_iq and recording.with_suffix(".s").exists() == keep_iq
    assert [e["status_code"] for e in worker.archive.history] == ["decoded"], "the run took the recording's entry"

    # "Decode last capture" decodes that recording again while it exists
    said = record_notices(worker)
    worker.do_decode_last()
    if keep_iq:
        run_until(worker, lambda: len(worker.archive.history) == 2 and not worker.decoding)
        assert inst.drovix_calls()[2][1] == str(recording)
    else:
        assert said == ["Aucune capture à décoder"]
    worker.shutdown()


@pytest.mark.parametrize("norad", [M24, 99999])
def test_a_satellite_name_from_outside_never_leaves_the_recordings_folder(tmp_path, fast_clock, norad):
    """The elements' name of a satellite comes from a download: the
    recording is named after the catalogue's name, or a safe form of it."""
    inst = make_installation(tmp_path / "Skyvane")
    fake = {}
    worker = Worker(inst.root, receiver_factory=lambda ctx: fake.setdefault("rx", FakeReceiver(ctx)),
                    auto_refresh=False)
    worker.start()
    worker.config.apply({"lead_seconds": 0, "tail_seconds": 0})
    forget_predicted_passes(worker, norad)
    aos = clock.now() + 0.5
    worker.scheduler.add(Pass(norad, "../../../../tmp/EVIL", aos, aos + 2, aos + 1, 35.0, 10.0, 190.0))
    run_until(worker, lambda: fake["rx"].calls)
    [(_, _, path)] = fake["rx"].calls
    assert path.parent == inst.root / "Data" / "recordings"
    assert path.name.endswith("_METEOR-M2_4.wav" if norad == M24 else "_tmp_EVIL.wav")
    worker.shutdown()


def test_busy_receiver_misses_the_pass_with_a_notice(tmp_path, fast_clock):
    inst = make_installation(tmp_path / "Skyvane")
    fake = {}
    worker = Worker(inst.root, receiver_factory=lambda ctx: fake.setdefault("rx", FakeReceiver(ctx)),
                    auto_refresh=False)
    worker.start()
    fake["rx"].owner = lambda: "operator"
    worker.config.apply({"lead_seconds": 0, "language": "en"})
    forget_predicted_passes(worker, M23)
    aos = clock.now() + 0.5
    worker.scheduler.add(Pass(M23, "METEOR-M2 3", aos, aos + 5, aos + 2, 35.0, 10.0, 190.0))
    said = record_notices(worker)
    run_until(worker, lambda: said)
    assert said == ["Pass METEOR-M2 3 not recorded: receiver busy"]
    assert fake["rx"].calls == []
    worker.shutdown()


def test_scheduler_commands_through_the_protocol(running):
    inst = running
    state = inst.wait_for(lambda s: s["passes"], what="passes")
    assert not any(p["eligible"] for p in state["passes"]), "nothing is eligible before the profile is confirmed"

    inst.send("auto", enabled=True)
    inst.wait_notice("Confirmer le profil radio avant d'armer")
    assert inst.settings()["auto"] is False

    inst.send("verify", norad=25338)
    inst.wait_notice("Meteor M2-3 et M2-4 seulement")
    inst.send("verify", norad=57166)
    state = inst.wait_notice("Profil confirmé pour 24 h : METEOR-M2 3")
    until = state["config"]["verified_until"]
    assert abs(until - (inst.now() + 86400)) < 10 * inst.clock.rate and str(until) in state["time_offsets"]
    for p in state["passes"]:
        expected = p["compatible"] and p["maximum"] >= state["config"]["minimum_elevation"] and p["aos"] <= until
        assert p["eligible"] == expected, p["id"]
    inst.send("auto", enabled=True)
    assert inst.wait_notice("Réception automatique armée")["config"]["auto"] is True

    meteor = next(p for p in state["passes"] if p["compatible"])
    other = next(p for p in state["passes"] if not p["compatible"])
    for pass_id, notice in ((other["id"], "Ce passage ne peut pas être reçu"),
                            ("57166-12345", "Passage introuvable"),
                            (meteor["id"], "Passage programmé : METEOR-M2"),
                            (meteor["id"], "Passage déjà programmé")):
        inst.send("queue", id=pass_id)
        state = inst.wait_notice(notice)
    assert [q["id"] for q in state["queue"]] == [meteor["id"]]
    listed = next(p for p in state["passes"] if p["id"] == meteor["id"])
    assert listed["queued"] and not listed["can_receive"]
    assert state["queue"][0]["aos"] == listed["aos"] and state["queue"][0]["maximum"] == listed["maximum"]

    inst.send("clear_queue")
    state = inst.wait_notice("File vidée")
    assert state["queue"] == [] and not any(p["queued"] for p in state["passes"])
