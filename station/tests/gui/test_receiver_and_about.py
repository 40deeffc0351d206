"""The live spectrum and the About window of the real program under Xvfb."""
import math
import os
import struct
import threading
import time

from PIL import Image

from test_window import sidebar_page, xdotool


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
    s.ready()
    writer = SpectrumWriter(s.path("Data", "ipc", "spectrum.bin"))
    writer.start()
    try:
        s.click(*sidebar_page(3))

        # Screenshots (each writes the performance log first) until the
        # panel has been repainted on its own between full frames and the
        # waterfall's newest rows hold the signal.
        def waterfall_pixel(image):
            width, height = image.size
            # Near the top of the waterfall (newest rows first), in the band of the signal.
            x = 222 + 330 + 45 + (width - 234 - 330 - 60) // 2
            y = 131 + (height - 164 - 192) // 2 + 25 + 4
            return image.getpixel((x, y))

        def repainted():
            target = s.interface_screenshot()
            log = s.performance_log()
            with Image.open(target) as image:
                pixel = waterfall_pixel(image)
            shown = log["spectrum_sequence"] > 0 and log["spectrum_frames"] >= 1 and max(pixel) > 60
            return (log, pixel) if shown else None

        log, _ = s.wait(repainted, "spectrum-only repaints and a coloured waterfall", 60)
        assert abs(log["spectrum_time"] - time.time()) < 30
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
    s.key("F1")
    about = s.wait(lambda: find_about(s), "About window")
    geometry = xdotool("getwindowgeometry", "--shell", about).stdout
    values = dict(line.split("=") for line in geometry.split() if "=" in line)
    assert (int(values["WIDTH"]), int(values["HEIGHT"])) == (940, 740)

    xdotool("windowfocus", "--sync", about)
    xdotool("key", "F12")
    target = s.path("Build", "About-0.3.png")
    s.wait(lambda: os.path.exists(target), "About screenshot")
    with Image.open(target) as image:
        assert image.size == (940, 740)
        assert image.mode == "RGB"
    assert not os.path.exists(s.path("Build", "Interface-0.3.png"))

    xdotool("key", "Escape")
    s.wait(lambda: find_about(s) is None, "About window closed by Escape")
    assert s.process.poll() is None


def test_keyboard_goes_to_the_about_window_and_back(station):
    """No window manager hands the keyboard over: the About window takes it
    when it opens and gives it back to the main window when it closes. The
    pointer rests on the bare screen, so no key reaches a window by being
    under the pointer."""
    s = station()
    s.start()
    s.ready()
    s.key("F1")
    s.wait(lambda: find_about(s), "About window")
    xdotool("mousemove", "--sync", "1", "1")
    xdotool("key", "Escape")
    s.wait(lambda: find_about(s) is None, "About window closed by Escape")
    s.interface_screenshot(press=lambda: xdotool("key", "F12"))
