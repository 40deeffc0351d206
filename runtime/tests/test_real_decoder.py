"""The real drovix of the build on recordings from the project's signal
generator, decoded through the worker as an operator does it: "decode" of a
file in the recordings folder, the run in history and gallery."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest
from PIL import Image

DROVIX = Path(os.environ.get("SKYVANE_DROVIX", "/nonexistent"))
SYNTH = Path(os.environ.get("SKYVANE_SYNTH", "/nonexistent"))
# What the satellites send today: 72 000 symbols/s OQPSK with differential
# coding, or 80 000 symbols/s OQPSK, interleaved, differential.
SIGNALS = {
    "72k": ["--mode", "oqpsk", "--diff", "--samplerate", "288000"],
    "80k": ["--mode", "oqpsk", "--diff", "--interleave", "--samplerate", "320000"],
}


def real_decoder_ready() -> bool:
    if not (DROVIX.is_file() and SYNTH.is_file()):
        return False
    try:
        help_text = subprocess.run([str(DROVIX), "-h"], capture_output=True, timeout=20).stdout
    except (OSError, subprocess.SubprocessError):
        return False
    return b"Drovix Version" in help_text


pytestmark = pytest.mark.skipif(not real_decoder_ready(),
                                reason="needs the built drovix and lrpt-synth (SKYVANE_DROVIX, SKYVANE_SYNTH)")


def synthesise(base: Path, *options) -> None:
    base.parent.mkdir(parents=True, exist_ok=True)
    subprocess.run([str(SYNTH), "--output", str(base), *options], check=True, timeout=300, capture_output=True)


@pytest.fixture(scope="module")
def recordings(tmp_path_factory):
    """8-bit IQ recordings of both modes: 8 image lines after 2 s of fill
    frames, a carrier 300 Hz off."""
    folder = tmp_path_factory.mktemp("signals")
    for name, options in SIGNALS.items():
        synthesise(folder / name, "--write", "wav", "--lines", "8", "--pacing", "dense", "--bits", "8",
                   "--esn0", "14", "--preamble", "2", "--carrier-offset", "300", "--seed", "5", *options)
    return folder


def start_with_decoder(install):
    (install.root / "drovix").symlink_to(DROVIX)
    install.start()
    install.wait_for(lambda s: s["decoder"]["available"], what="the decoder")


def finished_runs(install, count, timeout=300):
    return install.wait_runs(count, timeout)


@pytest.mark.parametrize("signal, configured", [
    ("72k", "meteor_lrpt_72k"),
    ("80k", "meteor_lrpt_80k"),
    # the satellite changed mode since the profile was chosen: the other profile decodes it
    ("72k", "meteor_lrpt_80k"),
    ("80k", "meteor_lrpt_72k"),
])
def test_recordings_of_both_modes_decode_whatever_profile_is_configured(install, recordings, signal, configured):
    folder = install.root / "Data" / "recordings"
    folder.mkdir(parents=True)
    recording = folder / f"2026-12-20_09-03-12_{signal}.wav"
    shutil.copy(recordings / f"{signal}.wav", recording)
    start_with_decoder(install)
    install.send("settings", values={"pipeline": configured, "language": "en", "keep_iq": True})
    install.send("decode", path=f"Data/recordings/{recording.name}")
    state = finished_runs(install, 1)

    run = state["history"][0]
    log = (install.root / run["log"]).read_text(errors="replace")
    decoding = f"meteor_lrpt_{signal}"
    assert (run["status"], run["profile"]) == (f"Decoded · {decoding}", decoding), log[-2000:]
    assert run["profiles_tried"] == ([configured] if configured == decoding else [configured, decoding])
    # the capture's time is the recording's own (from its name), its length from its header
    assert run["start"] == 1797757392
    assert run["duration"] == pytest.approx(os.path.getsize(recording) / 2 / (288_000 if signal == "72k"
                                                                           else 320_000), abs=0.1)
    assert run["images"] and len(state["gallery"]) == len(run["images"])
    [channel] = [item for item in state["gallery"] if item["path"].endswith("_64.png")]
    assert (channel["width"], channel["height"]) == (1568, 8 * 8)
    for item in state["gallery"]:
        assert (install.root / item["path"]).is_file() and (install.root / item["preview"]).is_file()
    # drovix wrote its softbit and frame files beside the recording
    assert recording.with_suffix(".s").exists() and recording.with_suffix(".cadu").stat().st_size > 0


def test_two_passes_100_minutes_apart_make_composites_listed_in_the_gallery(install, tmp_path):
    """Frames of two passes of the same satellite on 19 December 2026 (the
    bundled elements' epoch), the second one orbit later."""
    for name, onboard, seed in (("first", "10:55:00.000", "1"), ("second", "12:35:00.000", "2")):
        synthesise(tmp_path / name, "--write", "cadu", "--lines", "16", "--pacing", "dense",
                   "--start", onboard, "--seed", seed)
    start_with_decoder(install)
    install.send("settings", values={"decoder_date": "2026-12-19", "decoder_satellite": 57166})
    install.send("decode", path=str(tmp_path / "first.cadu"))
    state = finished_runs(install, 1)
    assert state["history"][0]["composites"] == []
    install.send("decode", path=str(tmp_path / "second.cadu"))
    state = finished_runs(install, 2)

    newer, older = state["history"]
    assert (older["base"], newer["base"]) == ("2026-12-19-7-55-0", "2026-12-19-9-35-0")
    log = (install.root / newer["log"]).read_text(errors="replace")
    assert log.count("Calculate Composite Equidistant TPS done") == 2, "one projector per pass"
    assert len(newer["composites"]) == 5, log[-2000:]   # 221, 125, 68 and its thermal and rain forms
    listed = [item for item in state["gallery"] if item["kind"] == "composite"]
    assert [item["path"] for item in listed] == newer["composites"]
    assert listed[0]["path"].endswith("_221_composite.jpg")
    for item in listed:
        with Image.open(install.root / item["path"]) as composite:
            assert composite.size == (item["width"], item["height"])
        assert item["run"] == newer["id"] and item["satellite"] == "METEOR-M2 3"
    # each pass's own images stay apart: the older run lists only its own
    assert all(older["base"] in p for p in older["images"]) and all(newer["base"] in p for p in newer["images"])
