"""The real program with the real worker (Runtime/ of the build's stage
folder) under Xvfb, the replay source standing in for the dongle: clicks
become command files, the worker acts on them and the window shows the
state it writes back."""
import json
import os
import subprocess

import pytest

from test_window import dashboard_receiver_card, near, sidebar_page, wait_for, xdotool

STAGE = os.environ.get("SKYVANE_STAGE_DIR", "")
SYNTH = os.environ.get("SKYVANE_SYNTH", "")
UNREACHABLE_GP = "https://127.0.0.1:9/gp.txt"  # element refreshes must not reach the network
STALE_BANNER = (0x20, 0x2A, 0x34)
STOP_WHILE_CAPTURING = (0xAD, 0x30, 0x33)  # middle of the red gradient of the card's Stop button

pytestmark = pytest.mark.skipif(
    not (STAGE and os.path.isfile(os.path.join(STAGE, "Runtime", "service.py")) and os.path.isfile(SYNTH)),
    reason="needs the staged worker (SKYVANE_STAGE_DIR) and lrpt-synth (SKYVANE_SYNTH)")


def make_recording(folder, name):
    """About 19 s of a 72k pass (OQPSK, differential) as an 8-bit dongle at
    0.256 MS/s records it."""
    subprocess.run([SYNTH, "--output", os.path.join(folder, name), "--write", "wav", "--samplerate", "256000",
                    "--bits", "8", "--seed", "3", "--mode", "oqpsk", "--diff", "--lines", "8", "--pacing", "dense",
                    "--carrier-offset", "300", "--esn0", "14", "--lead-in", "2.5", "--preamble", "2", "--tail", "12"],
                   check=True, timeout=120, capture_output=True)
    return name + ".wav"


def read_json(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def press_until(s, position, done, what, attempts=6, each=8.0):
    """Clicks at `position` until `done()`: the button is drawn enabled only
    once the window has read the state that allows it, a little after the
    worker wrote it."""
    for _ in range(attempts):
        s.click(*position)
        if wait_for(done, each):
            return
    raise AssertionError(f"no {what}: {s.diagnostics()}")


def receiver_page(width, height):
    """The content rectangle of a page other than the dashboard."""
    return 222, 131, width - 234, height - 164


def test_replay_file_and_capture_through_the_real_worker(station):
    s = station(runtime=os.path.join(STAGE, "Runtime"), env={"SKYVANE_TLE_URL": UNREACHABLE_GP})
    replay = make_recording(s.root, "replay")
    s.start()
    s.find_window()
    width, height = s.size()
    # Until the first state document the banner says the worker is missing;
    # the chips of an offline station without a dongle stay grey.
    state = s.path("Data", "ipc", "state.json")
    s.wait(lambda: read_json(state), "the worker's first state document", 150)
    s.wait(lambda: s.capture().getpixel((240, height - 80)) not in (STALE_BANNER, (0, 0, 0)),
           "the worker's state shown", 60)
    assert read_json(state)["capturing"] is False
    card_x, card_y = dashboard_receiver_card(width, height)
    stop = (card_x + 22, card_y + (76 + height - 88 - card_y) - 49 + 18)
    assert not near(s.capture().getpixel(stop), STOP_WHILE_CAPTURING, 40)

    # The replay file, typed into the receiver page's field and taken by
    # the worker: it saves it with the other settings.
    x, y, w, h = receiver_page(width, height)
    s.click(*sidebar_page(3))
    top = y + h - 176
    s.click(x + 348 + 40, top + 4 + 23 + 17)
    xdotool("windowfocus", "--sync", s.window)
    xdotool("type", "--delay", "30", replay)
    s.click(x + w - 200 + 91, top + 27 + 18)  # "Use this file"
    s.wait(lambda: (read_json(s.path("Data", "settings.json")) or {}).get("replay_file") == replay,
           "the replay file in Data/settings.json", 60)
    s.wait(lambda: (read_json(state) or {}).get("devices"), "the replay source listed as the receiver", 60)

    # "Record IQ": the worker records from the replay and says so; the
    # dashboard's Stop button turns red.
    press_until(s, (x + 18 + 137, y + 532 + 18), lambda: (read_json(state) or {}).get("capturing"),
                "a capture from the replay")
    document = read_json(state)
    assert document["session"]["owner"] == "operator", document.get("session")
    s.click(*sidebar_page(0))
    s.wait(lambda: near(s.capture().getpixel(stop), STOP_WHILE_CAPTURING, 40), "the red Stop button of a capture", 30)
    s.screenshot("real-worker-recording.png")

    # Closing the window shuts the real worker down and waits for it.
    s.click(width - 19, 31)
    assert s.process.wait(60) == 0
    assert wait_for(lambda: not s.worker_processes(), 30), "the worker outlived the window"
