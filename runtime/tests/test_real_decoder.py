"""The real drovix of the build on a recording from the project's signal
generator: "decode" runs it and the run appears in history and gallery."""

import os
import subprocess
from pathlib import Path

import pytest

DROVIX = Path(os.environ.get("SKYVANE_DROVIX", "/nonexistent"))
SYNTH = Path(os.environ.get("SKYVANE_SYNTH", "/nonexistent"))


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


@pytest.mark.parametrize("kind", ["wav", "cadu"])
def test_decode_of_a_generated_recording_with_the_real_decoder(install, tmp_path, kind):
    generated = tmp_path / "gen" / "pass"
    generated.parent.mkdir()
    # a few seconds of clean-ish 16-bit signal at 4 samples per symbol: the loop locks at once
    subprocess.run([str(SYNTH), "--output", str(generated), "--write", kind, "--lines", "8",
                    "--pacing", "dense", "--channels", "64,65,68", "--bits", "16",
                    "--samplerate", "288000", "--esn0", "14", "--seed", "3"],
                   check=True, timeout=300, capture_output=True)
    recording = generated.with_suffix("." + kind)
    assert recording.is_file()
    (install.root / "drovix").symlink_to(DROVIX)
    install.start()
    install.wait_for(lambda s: s["decoder"]["available"], what="the decoder")
    install.send("decode", path=str(recording))
    state = install.wait_for(lambda s: s["history"] and s["history"][0]["status"] != "Décodage"
                             and not s["decoding"], timeout=300, what="the decoder run")
    run = state["history"][0]
    log = (install.root / run["folder"] / "drovix.log").read_text(errors="replace")
    assert run["status"] == "Décodé", log[-2000:]
    assert run["images"] and len(state["gallery"]) == len(run["images"])
    channel = [item for item in state["gallery"] if item["path"].endswith("_64.png")]
    assert channel and channel[0]["width"] == 1568 and channel[0]["height"] == 8 * 8
    for item in state["gallery"]:
        assert (install.root / item["path"]).is_file() and (install.root / item["preview"]).is_file()
    if kind == "wav":
        # drovix wrote its softbit and frame files beside the recording
        assert recording.with_suffix(".s").exists() and recording.with_suffix(".cadu").exists()
