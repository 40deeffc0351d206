"""Recordings outlive whatever stops them: a kill of the worker, a full
disk, a decoder that is killed or writes nothing usable. Each ends in the
history with its true length, and only a decoded one is ever removed."""

import errno
import os
import signal
import time
from pathlib import Path

import numpy as np
import pytest

from conftest import add_stand_in_drovix, make_installation, record_notices
from skyvane_worker import jsonfiles, stats
from skyvane_worker.radio import wavfile
from skyvane_worker.worker import Worker

RATE = 256_000


def write_replay(path: Path, seconds: float) -> Path:
    """A 16-bit IQ WAV of noise at 256 000 samples/s (kept at that rate by the recorder)."""
    samples = np.random.default_rng(7).integers(-3000, 3000, int(seconds * RATE) * 2, dtype=np.int16)
    path.write_bytes(wavfile.header(RATE, 16, samples.nbytes) + samples.tobytes())
    return path


def header_matches_file(path: Path) -> bool:
    info = wavfile.read_info(path)
    return info.data_bytes == path.stat().st_size - wavfile.HEADER_BYTES and info.data_bytes % info.frame_bytes == 0


def alive(pid: int) -> bool:
    """True while `pid` runs (a zombie waiting to be reaped has ended)."""
    try:
        return Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0] not in "ZX"
    except (OSError, IndexError):
        return False


def test_a_recording_cut_by_a_kill_is_registered_with_its_true_length(install, tmp_path):
    add_stand_in_drovix(install.root)
    replay = write_replay(tmp_path / "long.wav", 30)
    install.start()
    install.send("settings", values={"replay_file": str(replay), "keep_iq": True})
    install.send("capture")
    # twice as long as a flush of the file takes: some of it is on the disk
    install.wait_for(lambda s: (s.get("session") or {}).get("bytes", 0) >= 2 * install.clock.rate * RATE * 4,
                     timeout=30, what="two seconds of recording")
    install.process.send_signal(signal.SIGKILL)
    install.process.wait()
    [recording] = (install.root / "Data" / "recordings").glob("*.wav")

    install.start()
    state = install.wait_for(lambda s: s["history"], what="the recording in the history")
    [entry] = state["history"]
    info = wavfile.read_info(recording)
    assert header_matches_file(recording)
    assert (entry["status"], entry["reason"]) == ("Enregistré", "retrouvé au démarrage du moteur")
    assert entry["source"] == "Data/recordings/" + recording.name
    assert entry["duration"] == pytest.approx(info.samples / RATE, abs=0.1) and entry["duration"] >= 1
    assert state["session"]["path"] == entry["source"] and state["notice"].startswith("Enregistrement retrouvé")

    # "Decode last capture" finds it, and its run takes the entry over
    install.send("decode_last")
    [run] = install.wait_runs(1)["history"]
    assert run["id"] == entry["id"] and run["status"].startswith("Décodé")
    # decoded for the day the capture began on the station's clock
    [call] = [c for c in install.drovix_calls() if "--date" in c]
    options = dict(zip(call[::2], call[1::2]))
    assert options["--date"] == time.strftime("%d-%m-%Y", time.gmtime(entry["start"]))
    assert install.stop() == 0


def budgeted_pwrite(budget: list[int]):
    """os.pwrite on a disk that holds `budget[0]` more bytes: what fits is
    written, then ENOSPC."""
    def pwrite(fd, data, offset):
        if budget[0] <= 0:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        fits = min(len(data), budget[0])
        budget[0] -= fits
        return os.pwrite(fd, bytes(data[:fits]), offset)
    return pwrite


def step_until(worker, condition, clock=None, timeout=30.0):
    deadline = time.monotonic() + timeout
    while not condition():
        assert time.monotonic() < deadline, "condition not reached"
        worker.step()
        if clock is not None:
            clock.advance(0.5)
        time.sleep(0.02)


def test_a_recording_cut_by_a_full_disk_is_registered_on_the_way_down(tmp_path, fast_clock, monkeypatch):
    inst = make_installation(tmp_path / "Skyvane")
    replay = write_replay(tmp_path / "long.wav", 20)
    worker = Worker(inst.root, auto_refresh=False)
    said = record_notices(worker)
    worker.start()
    worker.do_settings({"replay_file": str(replay), "language": "en"})
    budget = [5 * RATE * 4 + 1001]          # five seconds and a bit: the disk fills inside a sample
    monkeypatch.setattr(wavfile, "_pwrite", budgeted_pwrite(budget))
    monkeypatch.setattr(stats, "disk_free", lambda folder: 0 if budget[0] <= 0 else 10**9)
    worker.do_capture()
    step_until(worker, lambda: worker.archive.history)

    [entry] = worker.state()["history"]
    recording = inst.root / entry["source"]
    assert header_matches_file(recording)
    assert wavfile.read_info(recording).data_bytes == 5 * RATE * 4 + 1000   # the half sample is cut off
    assert (entry["status"], entry["reason"]) == ("Recorded", "disk full")
    assert entry["duration"] == pytest.approx(5.0, abs=0.01)
    assert worker.session["path"] == entry["source"] and worker.session["bytes"] == 5 * RATE * 4 + 1000
    state = worker.state()
    assert state["disk"] == {"free_bytes": 0, "full": True}
    assert any(n.startswith("Disk full (0 MB free)") for n in said)
    worker.shutdown()


@pytest.mark.parametrize("content, status", [
    (b"BASE:2026-12-20-5-0-0", "Décodé"),
    (b"KILL", "Échec"),          # killed after some images
    (b"ZERO", "Échec"),          # 0-byte images: a full disk
    (b"CRASH", "Échec"),
])
def test_only_a_decoded_recording_is_removed(install, content, status):
    add_stand_in_drovix(install.root)
    recording = install.root / "Data" / "recordings" / "2026-12-20_05-00-00_capture.wav"
    recording.parent.mkdir(parents=True)
    recording.write_bytes(wavfile.header(RATE, 16, len(content) - len(content) % 4) + content)
    install.start()
    install.wait_for(lambda s: s["history"], what="the recording in the history")
    install.send("settings", values={"keep_iq": False, "decoder_satellite": 57166})
    install.send("decode_last")
    [run] = install.wait_runs(1)["history"]
    assert run["status"].startswith(status)
    assert recording.exists() == (status != "Décodé")
    if status == "Échec":
        assert run["reason"]
    assert install.stop() == 0


def test_the_decoder_ends_with_a_killed_worker_and_its_run_is_decoded_again(install, tmp_path):
    add_stand_in_drovix(install.root)
    (tmp_path / "pass.cadu").write_bytes(b"SLEEPONCE")    # the first run never ends
    install.start()
    install.wait_for(lambda s: s["decoder"]["available"], what="the decoder")
    install.send("decode", path=str(tmp_path / "pass.cadu"))
    install.wait_for(lambda s: s["decoding"] and install.drovix_pids(), what="the run")
    [pid] = install.drovix_pids()
    install.process.send_signal(signal.SIGKILL)
    install.process.wait()
    deadline = time.monotonic() + 10
    while alive(pid):
        assert time.monotonic() < deadline, "drovix outlived the worker"
        time.sleep(0.05)

    install.start()
    [run] = install.wait_runs(1)["history"]
    assert run["status"] == "Décodé" and run["images"]
    assert (tmp_path / "pass.cadu").exists()
    assert install.stop() == 0


def decoding_worker(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    add_stand_in_drovix(inst.root)
    worker = Worker(inst.root, auto_refresh=False)
    said = record_notices(worker)
    worker.start()
    worker.do_settings({"language": "en", "keep_iq": True})
    passes = [tmp_path / "first.cadu", tmp_path / "second.cadu"]
    passes[0].write_bytes(b"BASE:2026-12-20-5-0-0")
    passes[1].write_bytes(b"BASE:2026-12-20-6-40-0")
    return inst, worker, said, passes


def all_decoded(worker, count):
    return lambda: (len(worker.archive.history) == count and not worker.decoding and not worker.decode_jobs
                    and all(e["status_code"] == "decoded" for e in worker.archive.history))


def test_a_full_disk_holds_the_decoding_back_until_space_is_free(tmp_path, manual_clock, monkeypatch):
    inst, worker, said, passes = decoding_worker(tmp_path)
    free = [1_000_000]
    monkeypatch.setattr(stats, "disk_free", lambda folder: free[0])
    for path in passes:
        worker.do_decode(str(path))
    for _ in range(20):
        worker.step()
        manual_clock.advance(0.5)
    published = jsonfiles.read(inst.root / "Data" / "ipc" / "state.json")
    assert published["disk"] == {"free_bytes": 1_000_000, "full": True}
    assert "Disk full (1 MB free): decoding waits" in said
    assert not worker.decoding and len(worker.decode_jobs) == 2 and worker.archive.history == []

    free[0] = 10**10
    step_until(worker, all_decoded(worker, 2), manual_clock)
    assert "Disk space back: decoding resumes" in said
    assert jsonfiles.read(inst.root / "Data" / "ipc" / "state.json")["disk"]["full"] is False


def test_a_run_that_fills_the_disk_does_not_wedge_the_decoding(tmp_path, manual_clock, monkeypatch):
    inst, worker, said, passes = decoding_worker(tmp_path)
    # The disk fills with the first write of the run: from then on nothing
    # can be written (not even the state document), and drovix leaves empty
    # images.
    real_write = jsonfiles.write_text_atomic
    full, filled = [False], [False]

    def write_text_atomic(*args, **kwargs):
        if not filled[0] and worker.decoding is not None:
            full[0] = filled[0] = True
            (inst.root / "disk-full").touch()
        if full[0]:
            raise OSError(errno.ENOSPC, os.strerror(errno.ENOSPC))
        return real_write(*args, **kwargs)

    monkeypatch.setattr(jsonfiles, "write_text_atomic", write_text_atomic)
    monkeypatch.setattr(stats, "disk_free", lambda folder: 0 if full[0] else 10**10)
    for path in passes:
        worker.do_decode(str(path))
    step_until(worker, lambda: worker.disk_full and not worker.decoding, manual_clock)
    state = worker.state()
    assert state["disk"] == {"free_bytes": 0, "full": True}
    assert [(e["status"], e["reason"]) for e in state["history"]] == [("Failed", "disk full")]
    for _ in range(20):                       # nothing moves while the disk is full
        worker.step()
        manual_clock.advance(0.5)
    assert not worker.decoding and len(worker.decode_jobs) == 2

    # space is back: the failed run is decoded again, then the other; the
    # history that could not be written reaches the disk
    (inst.root / "disk-full").unlink()
    full[0] = False
    step_until(worker, all_decoded(worker, 2), manual_clock)
    assert "Disk space back: decoding resumes" in said
    assert jsonfiles.read(inst.root / "Data" / "history.json") == worker.archive.history
    worker.shutdown()
