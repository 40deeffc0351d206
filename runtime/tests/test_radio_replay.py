"""The receiver on the replay source, end to end: spectrum frames while
monitoring, operator captures that hold the replayed file once and decode
with the profile that fits, a scheduled pass recorded and decoded without
the operator, and a worker killed in the middle of a recording."""

import os
import signal
import subprocess
import time
from pathlib import Path

import numpy as np
import pytest

from conftest import forget_predicted_passes, make_installation
from skyvane_worker import clock
from skyvane_worker.passes import Pass
from skyvane_worker.radio import spectrum, wavfile
from skyvane_worker.worker import Worker

DROVIX = Path(os.environ.get("SKYVANE_DROVIX", Path(__file__).resolve().parents[2] / "build/stage/drovix"))
SYNTH = Path(os.environ.get("SKYVANE_SYNTH", Path(__file__).resolve().parents[2] / "build/tools/lrpt-synth"))
RATE = 1_024_000
TODAYS_72K = ("--mode", "oqpsk", "--diff")
SPECTRUM_OFFSET = 200_000      # Hz: far enough from the centre to be told apart by the bins

needs_synth = pytest.mark.skipif(not SYNTH.is_file(), reason="needs the built lrpt-synth (SKYVANE_SYNTH)")
needs_decoder = pytest.mark.skipif(not (SYNTH.is_file() and DROVIX.is_file()),
                                   reason="needs the built drovix and lrpt-synth (SKYVANE_DROVIX, SKYVANE_SYNTH)")


def generate(folder: Path, name: str, *options, rate: int = RATE) -> Path:
    """An 8-bit recording as a dongle gives it, at 1.024 MS/s by default."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([str(SYNTH), "--output", str(folder / name), "--write", "wav", "--samplerate", str(rate),
                    "--bits", "8", "--seed", "3", *options], check=True, timeout=120, capture_output=True)
    return folder / (name + ".wav")


@pytest.fixture(scope="module")
def offset_recording(tmp_path_factory):
    """A short signal well off the centre frequency (not meant to decode)."""
    return generate(tmp_path_factory.mktemp("offset"), "offset", "--lines", "2", "--pacing", "dense",
                    "--carrier-offset", str(SPECTRUM_OFFSET), "--esn0", "15", "--lead-in", "0.1")


PASS_SIGNAL_SECONDS = 2.5 + 2 + 2.7   # lead-in, fill frames, 8 lines back to back


@pytest.fixture(scope="module")
def pass_recording(tmp_path_factory):
    """A short pass as today's satellites send it (72k OQPSK, differential)
    that drovix decodes: 8 image lines sent back to back after 2 s of fill
    frames, a carrier a few hundred hertz off; 6 s of noise after it."""
    return generate(tmp_path_factory.mktemp("pass"), "pass", *TODAYS_72K, "--lines", "8", "--pacing", "dense",
                    "--carrier-offset", "300", "--esn0", "14", "--lead-in", "2.5", "--preamble", "2",
                    "--tail", "6")


@pytest.fixture(scope="module")
def minute_recording(tmp_path_factory):
    """A minute of a 72k pass at the pace of a real one (44 lines), from a
    dongle set to 0.256 MS/s."""
    return generate(tmp_path_factory.mktemp("minute"), "minute", *TODAYS_72K, "--lines", "44",
                    "--carrier-offset", "300", "--esn0", "14", "--preamble", "2", rate=256_000)


@pytest.fixture(scope="module")
def recording_80k(tmp_path_factory):
    """The 80 000 symbols/s mode: OQPSK, interleaved, differential."""
    return generate(tmp_path_factory.mktemp("m80"), "m80", "--mode", "oqpsk", "--diff", "--interleave",
                    "--lines", "8", "--pacing", "dense", "--carrier-offset", "300", "--esn0", "14",
                    "--preamble", "2")


def seconds_of(recording: Path) -> float:
    info = wavfile.read_info(recording)
    return info.samples / info.sample_rate


def read_frame(path: Path):
    try:
        return spectrum.Frame.unpack(path.read_bytes())
    except (OSError, ValueError):
        return None


def last_sequence(path: Path) -> int:
    """The sequence of the frame in the file now (0 for none). The file keeps
    the last frame of a stopped stream until the next stream overwrites it."""
    frame = read_frame(path)
    return frame.sequence if frame is not None else 0


def watch_frames(path: Path, seconds: float, after: int = 0) -> list:
    """Every distinct frame newer than sequence `after` seen in `seconds` (of
    real time) by reading the file as the station does."""
    seen, deadline = {}, time.monotonic() + seconds
    while time.monotonic() < deadline:
        frame = read_frame(path)
        if frame is not None and frame.sequence > after:
            seen.setdefault((frame.stream, frame.sequence), frame)
        time.sleep(0.005)
    return sorted(seen.values(), key=lambda f: f.sequence)


def next_frame(path: Path, after: int, timeout: float = 20.0):
    """The first frame newer than sequence `after`, waiting for it as long as
    a loaded machine may need to get a new stream going."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        frame = read_frame(path)
        if frame is not None and frame.sequence > after:
            return frame
        time.sleep(0.005)
    raise AssertionError(f"no spectrum frame after sequence {after}")


def decodes(recording: Path, folder: Path) -> list[str]:
    """The channel images drovix makes of `recording`."""
    folder.mkdir(parents=True, exist_ok=True)
    subprocess.run([str(DROVIX), "--input", str(recording), "--output", str(folder) + "/", "--satellite", "M2-3",
                    "--mode", "oqpsk", "--symbolrate", "72000", "--diff", "1"],
                   capture_output=True, timeout=300, cwd=folder)
    return sorted(p.name for p in folder.iterdir() if p.suffix == ".bmp")


def header_matches_file(path: Path) -> bool:
    info = wavfile.read_info(path)
    return info.data_bytes == path.stat().st_size - wavfile.HEADER_BYTES and info.data_bytes % 2 == 0


@needs_synth
def test_monitor_publishes_spectrum_frames_of_the_replayed_signal(install, offset_recording):
    inst = install
    inst.start()
    frames_file = inst.root / "Data" / "ipc" / "spectrum.bin"
    inst.send("settings", values={"replay_file": str(offset_recording), "frequency": 137_100_000.0,
                                  "language": "en"})
    inst.send("scan")
    state = inst.wait_notice("receiver(s) found")
    replay = next(d for d in state["devices"] if d["model"].startswith("Replay: "))
    assert replay["model"] == "Replay: offset.wav"
    inst.send("settings", values={"device": state["devices"].index(replay)})
    inst.wait_commands_taken()
    assert not inst.state()["capturing"]

    streams = []
    for _ in range(2):
        before = last_sequence(frames_file)
        inst.send("monitor")
        state = inst.wait_for(lambda s: s["capturing"], what="the monitor")
        # five seconds of real time, however fast the worker's clock runs
        assert abs(state["capture_started"] - inst.now()) < 5 * inst.clock.rate
        assert state["session"] is None, "a monitor records nothing"
        assert state["capabilities"]["tuner"] == "IQ WAV file, 1024000 samples/s"
        frames = watch_frames(frames_file, 2.0 / inst.clock.rate, after=before)
        assert frames, "no spectrum frame while monitoring"
        span = frames[-1].time - frames[0].time
        rate = (frames[-1].sequence - frames[0].sequence) / span
        assert 20 <= rate <= 30, f"{rate:.1f} frames/s"
        assert {f.stream for f in frames} == {frames[0].stream}
        assert all(f.centre == 137_100_000.0 and f.rate == RATE for f in frames)
        assert all(abs(f.time - inst.now()) < 5 * inst.clock.rate for f in frames[-1:])
        streams.append(frames)
        inst.send("stop")
        state = inst.wait_notice("IQ stream stopped")
        assert not state["capturing"]
    first, second = streams
    assert second[0].stream > first[-1].stream, "every stream has a new identifier"
    assert second[0].sequence > first[-1].sequence

    # a new centre frequency shows in the frames of the running stream
    before = last_sequence(frames_file)
    inst.send("monitor")
    inst.wait_for(lambda s: s["capturing"], what="the monitor")
    running = next_frame(frames_file, before).stream
    inst.send("settings", values={"frequency": 137_900_000.0})
    inst.wait_notice("Settings saved")
    retuned = watch_frames(frames_file, 1.0 / inst.clock.rate, after=last_sequence(frames_file))
    assert retuned and {(f.stream, f.centre) for f in retuned} == {(running, 137_900_000.0)}

    # the replayed signal sits at its carrier offset: the middle of the band
    # standing out of the noise (peak-held over the frames) is at +200 kHz
    held = np.max([f.bins for f in first + second], axis=0)
    noise = np.median([f.noise for f in first + second])
    frequencies = -RATE / 2 + np.arange(512) * RATE / 512
    above = frequencies[held > noise + 10]
    assert above.size > 20
    assert np.mean(above) == pytest.approx(SPECTRUM_OFFSET, abs=4_000)
    assert frequencies[np.argmax(held)] == pytest.approx(SPECTRUM_OFFSET, abs=72_000 * 0.8)


def decoder_run(inst) -> dict:
    return inst.wait_runs(1, timeout=300)


@needs_decoder
def test_replay_capture_holds_the_minute_long_file_once_and_decodes_it(install, minute_recording):
    inst = install
    (inst.root / "drovix").symlink_to(DROVIX)
    inst.run_at(16)   # the replay keeps to the worker's time: the minute lasts under 4 s
    inst.start()
    # chosen while the worker runs, the replay file is the receiver at once
    inst.send("settings", values={"replay_file": str(minute_recording), "language": "en", "keep_iq": True})
    inst.wait_notice("Replaying minute.wav instead of a dongle")
    inst.send("capture")
    state = inst.wait_notice("Recording IQ: ")
    assert state["capturing"] and state["session"]["owner"] == "operator" and state["session"]["bits"] == 16
    assert state["status"] == "Recording…"
    # the capture ends with the file, however long after that the station looks
    state = inst.wait_notice("End of the replay file: capture saved", timeout=seconds_of(minute_recording) + 60)
    assert not state["capturing"] and state["status"] != "Recording…"
    recording = inst.root / state["session"]["path"]
    assert recording.parent == inst.root / "Data" / "recordings"
    info, replayed = wavfile.read_info(recording), wavfile.read_info(minute_recording)
    # 0.256 MS/s is kept as it is: every sample of the file once, in 16 bits
    assert (info.sample_rate, info.bits, info.channels) == (256_000, 16, 2)
    assert info.samples == replayed.samples and header_matches_file(recording)
    assert state["session"]["bytes"] == info.data_bytes and state["session"]["bits"] == 16

    inst.send("decode_last")
    state = decoder_run(inst)
    run = state["history"][0]
    assert run["status"] == "Decoded · meteor_lrpt_72k", (run, inst.log()[-3000:])
    assert run["start"] == state["session"]["started"]
    assert run["duration"] == pytest.approx(seconds_of(minute_recording), abs=0.01)
    # the pass's rows, once
    [channel] = [item for item in state["gallery"] if item["path"].endswith("_64.png")]
    assert channel["height"] == 44 * 8


@needs_decoder
def test_capture_of_the_80k_mode_from_a_monitor_decodes_through_the_other_profile(install, recording_80k):
    inst = install
    (inst.root / "drovix").symlink_to(DROVIX)
    inst.run_at(8)
    inst.start()
    inst.send("settings", values={"replay_file": str(recording_80k), "language": "en", "keep_iq": True,
                                  "pipeline": "meteor_lrpt_72k"})
    inst.wait_notice("Replaying m80.wav")
    inst.send("monitor")
    inst.wait_for(lambda s: s["capturing"], what="the monitor")
    # a capture started while monitoring takes the file from its start
    inst.send("capture")
    inst.wait_notice("Recording IQ: ")
    state = inst.wait_notice("End of the replay file: capture saved", timeout=seconds_of(recording_80k) + 90)
    assert not state["capturing"]
    info = wavfile.read_info(inst.root / state["session"]["path"])
    assert (info.sample_rate, info.bits) == (256_000, 16)
    assert abs(info.samples * 4 - wavfile.read_info(recording_80k).samples) < 4
    inst.send("decode_last")
    run = decoder_run(inst)["history"][0]
    assert (run["status"], run["profiles_tried"]) == \
        ("Decoded · meteor_lrpt_80k", ["meteor_lrpt_72k", "meteor_lrpt_80k"]), (run, inst.log()[-3000:])


@needs_decoder
def test_scheduled_pass_is_recorded_from_replay_and_decoded(tmp_path, fast_clock, pass_recording):
    inst = make_installation(tmp_path / "Skyvane")
    (inst.root / "drovix").symlink_to(DROVIX)
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    worker.config.apply({"replay_file": str(pass_recording), "lead_seconds": 1, "tail_seconds": 1,
                         "language": "en", "keep_iq": True})
    worker.receiver.settings_changed(["replay_file"])
    forget_predicted_passes(worker, 59051)
    aos = clock.now() + 1.5
    los = aos + seconds_of(pass_recording)
    worker.scheduler.add(Pass(59051, "METEOR-M2 4", aos, los, (aos + los) / 2, 35.0, 10.0, 190.0))

    seen_recording = False
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline:
        worker.step()
        seen_recording |= worker.receiver.owner() == "scheduler"
        history = worker.archive.history
        if history and history[0]["status_code"] in ("decoded", "no_data", "failed"):
            break
        time.sleep(0.05)
    state = worker.state()
    worker.shutdown()
    assert seen_recording
    run = state["history"][0]
    assert run["status"] == "Decoded · meteor_lrpt_72k", run
    assert run["satellite"] == "METEOR-M2 4" and run["images"]
    assert len(state["gallery"]) == len(run["images"])
    assert state["session"]["owner"] == "scheduler" and state["session"]["norad"] == 59051
    assert not state["capturing"] and worker.scheduler.queue == []


@needs_decoder
def test_killed_worker_leaves_a_valid_recording_that_decodes(install, pass_recording, tmp_path):
    inst = install
    inst.start()
    inst.send("settings", values={"replay_file": str(pass_recording)})
    inst.send("capture")
    started = inst.wait_for(lambda s: s["capturing"] and s.get("session"), what="the capture")
    recording = inst.root / started["session"]["path"]

    def header_holds_the_pass(state: dict) -> bool:
        # what the header (rewritten once a second) says is on the disk;
        # the noise after the pass is still being recorded
        try:
            return wavfile.read_info(recording).samples / 256_000 >= PASS_SIGNAL_SECONDS + 0.5
        except (OSError, ValueError):
            return False

    state = inst.wait_for(header_holds_the_pass, timeout=60, what="the recording of the whole pass")
    assert state["capturing"], "the file ended before the kill"
    inst.process.send_signal(signal.SIGKILL)
    inst.process.wait()
    assert [recording] == list((inst.root / "Data" / "recordings").glob("*.wav"))
    assert header_matches_file(recording)
    assert wavfile.read_info(recording).samples / 256_000 >= PASS_SIGNAL_SECONDS
    assert decodes(recording, tmp_path / "images"), "drovix found nothing in the recording"
