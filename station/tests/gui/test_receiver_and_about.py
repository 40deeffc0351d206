"""The live spectrum and the About window of the real program under Xvfb."""
import json
import math
import os
import struct
import threading
import time

from PIL import Image

from test_window import sidebar_page, station, wait_for, xdotool  # noqa: F401  (station is a fixture)


def spectrum_frame(sequence, stream=4):
    bins = [-72.0 + 1.5 * math.sin(i * 0.7) for i in range(512)]
    for i in range(200, 312):
        bins[i] = -50.0
    return b"SKVFFT01" + struct.pack("<qqdddddd", sequence, stream, time.time(), 137.9e6, 1.024e6, -51.0, -72.0,
                                     0.001) + struct.pack("<512f", *bins)


class SpectrumWriter(threading.Thread):
    """Replaces the spectrum frame file as a streaming worker does."""

    def __init__(self, path):
        super().__init__(daemon=True)
        self.path, self.running, self.sequence = path, True, 0

    def run(self):
        while self.running:
            self.sequence += 1
            with open(self.path + ".part", "wb") as f:
                f.write(spectrum_frame(self.sequence))
            os.replace(self.path + ".part", self.path)
            time.sleep(0.05)


def test_live_spectrum_repaints_the_receiver_page(station):
    s = station()
    s.start()
    s.find_window()
    time.sleep(1.0)
    writer = SpectrumWriter(s.path("Data", "ipc", "spectrum.bin"))
    writer.start()
    try:
        s.click(*sidebar_page(3))
        time.sleep(2.5)
        s.key("F12")
        target = s.path("Build", "Interface-0.3.png")
        assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
        time.sleep(0.5)
        with open(s.path("Data", "logs", "ui-performance.json")) as f:
            log = json.load(f)
        assert log["spectrum_sequence"] > 0
        assert abs(log["spectrum_time"] - time.time()) < 10
        assert log["spectrum_frames"] >= 1, log  # panel-only repaints between full frames
        with Image.open(target) as image:
            width, height = image.size
            # Near the top of the waterfall (newest rows first): coloured, not black.
            x = 222 + 330 + 45 + (width - 234 - 330 - 60) // 2
            y = 131 + (height - 164 - 192) // 2 + 25 + 4
            r, g, b = image.getpixel((x, y))
            assert (r, g, b) != (0, 0, 0) and max(r, g, b) > 60, (x, y, (r, g, b))
    finally:
        writer.running = False
        writer.join(2)


def find_about(s):
    # Until the station has read the worker's first state it speaks French:
    # on a loaded machine the window can open as "À propos — Skyvane".
    r = xdotool("search", "--all", "--onlyvisible", "--pid", str(s.process.pid), "--name", "About|propos")
    ids = r.stdout.split()
    return ids[0] if ids else None


def test_about_window_opens_saves_and_closes(station):
    s = station()
    s.start()
    s.find_window()
    time.sleep(1.0)
    s.key("F1")
    about = wait_for(lambda: find_about(s), 10)
    assert about, "no About window"
    geometry = xdotool("getwindowgeometry", "--shell", about).stdout
    values = dict(line.split("=") for line in geometry.split() if "=" in line)
    assert (int(values["WIDTH"]), int(values["HEIGHT"])) == (940, 740)

    xdotool("windowfocus", "--sync", about)
    xdotool("key", "F12")
    target = s.path("Build", "About-0.3.png")
    assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
    time.sleep(0.3)
    with Image.open(target) as image:
        assert image.size == (940, 740)
        assert image.mode == "RGB"
    assert not os.path.exists(s.path("Build", "Interface-0.3.png"))

    xdotool("key", "Escape")
    assert wait_for(lambda: find_about(s) is None, 10), "Escape closes the About window"
    assert s.process.poll() is None
