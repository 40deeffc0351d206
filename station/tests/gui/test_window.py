"""The real skyvane binary under a virtual X server, with a stand-in worker.

Run through ctest (xvfb-run provides DISPLAY); SKYVANE_BINARY names the
program. Screenshots land in <build>/gui-screenshots/.

The tests wait for what they need (a window on the screen, the worker's
state on it, a file written, a command sent), never for a fixed time: on a
busy two-core machine a start can take many seconds.
"""
import io
import json
import os
import re
import shutil
import signal
import subprocess
import time

import pytest
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
BINARY = os.environ.get("SKYVANE_BINARY", "")
PYTHON = os.environ.get("SKYVANE_PYTHON", "/usr/bin/python3")
SHOTS = os.path.join(os.getcwd(), "gui-screenshots")
START_WAIT = 150.0  # a first start next to a full build and test run
GREEN = (0x73, 0xEF, 0x5D)  # the chips of a fresh worker

pytestmark = pytest.mark.skipif(not BINARY or not os.environ.get("DISPLAY"), reason="needs skyvane and an X display")


def wait_for(predicate, timeout=20.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


def near(pixel, colour, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel[:3], colour))


class Station:
    """A temporary installation folder and one running skyvane, with the
    stand-in worker, or with the worker installed in `runtime` (a Runtime/
    folder) when given."""

    def __init__(self, root, worker=True, env=None, runtime=None):
        self.root = root
        if runtime:
            shutil.copytree(runtime, os.path.join(root, "Runtime"), ignore=shutil.ignore_patterns("__pycache__"))
        else:
            os.makedirs(os.path.join(root, "Runtime"))
            shutil.copy(os.path.join(HERE, "stand_in_worker.py"), os.path.join(root, "Runtime", "service.py"))
        os.makedirs(os.path.join(root, "Data"))
        os.makedirs(os.path.join(root, "xdg"), mode=0o700)
        shutil.copy(BINARY, os.path.join(root, "skyvane"))
        assets = os.path.join(os.path.dirname(BINARY), "Assets")
        if os.path.isdir(assets):
            shutil.copytree(assets, os.path.join(root, "Assets"))
        if worker:
            with open(os.path.join(root, "Data", "runtime.json"), "w") as f:
                json.dump({"python": PYTHON}, f)
        self.env = dict(os.environ, SKYVANE_DPI="96", XDG_RUNTIME_DIR=os.path.join(root, "xdg"), **(env or {}))
        self.process = None
        self.window = None
        self.output = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self):
        self.output = open(self.path("skyvane-output.txt"), "w")
        self.process = subprocess.Popen([self.path("skyvane")], env=self.env, cwd="/", stdout=self.output,
                                        stderr=subprocess.STDOUT)
        return self.process

    def diagnostics(self):
        """What the program and its worker left behind, for a failure message."""
        parts = [f"exit status {self.process.poll()}" if self.process else "not started"]
        for name in ("crash.txt", "skyvane-output.txt", os.path.join("Data", "logs", "service.log")):
            try:
                with open(self.path(name), errors="replace") as f:
                    text = f.read()[-600:].strip()
                if text:
                    parts.append(f"{name}: {text}")
            except FileNotFoundError:
                pass
        return "; ".join(parts)

    def wait(self, predicate, what, timeout=20.0):
        """The value of predicate once it is true; fails at once when the
        program has ended, or after the time-out."""
        end = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if self.process.poll() is not None:
                raise AssertionError(f"skyvane ended before {what}: {self.diagnostics()}")
            if time.monotonic() > end:
                raise AssertionError(f"no {what} within {timeout:.0f} s: {self.diagnostics()}")
            time.sleep(0.05)

    def find_window(self):
        # The shown main window of this process (window ids of an ended
        # client can come back for a moment while the server cleans up).
        def search():
            r = xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name", "^Skyvane$")
            for w in r.stdout.split():
                if "WIDTH=" in xdotool("getwindowgeometry", "--shell", w).stdout:
                    return w
            return None

        self.window = self.wait(search, "Skyvane window", START_WAIT)
        return self.window

    def capture(self):
        """The window as the screen shows it."""
        shot = subprocess.run(["import", "-window", self.window, "png:-"], capture_output=True, timeout=30)
        return Image.open(io.BytesIO(shot.stdout)).convert("RGB") if shot.returncode == 0 and shot.stdout else None

    def shows_fresh_state(self):
        """True once the title bar's chips turned green: the station has
        read the worker's state document."""
        image = self.capture()
        if image is None:
            return False
        band = image.crop((0, 12, image.width, 52)).resize((image.width // 2, 20))
        return any(near(p, GREEN, 40) for p in band.getdata())

    def ready(self):
        """Window shown and the worker's first state on it."""
        self.find_window()
        self.wait(self.shows_fresh_state, "worker state on the screen", START_WAIT)
        return self.window

    def size(self):
        r = xdotool("getwindowgeometry", "--shell", self.window)
        out = r.stdout
        assert "WIDTH=" in out, (self.window, r.stdout, r.stderr, self.process.poll())
        values = dict(line.split("=") for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y, repeat=1, delay_ms=100):
        xdotool("mousemove", "--window", self.window, "--sync", str(x), str(y))
        xdotool("click", "--repeat", str(repeat), "--delay", str(delay_ms), "1")

    def key(self, name):
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", name)

    def interface_screenshot(self, press=None):
        """Presses F12 (with press(), or into the focused main window) and
        waits for Build/Interface-0.3.png; it is written whole or not at all."""
        target = self.path("Build", "Interface-0.3.png")
        if os.path.exists(target):
            os.remove(target)
        (press or (lambda: self.key("F12")))()
        self.wait(lambda: os.path.exists(target), "interface screenshot")
        return target

    def performance_log(self):
        with open(self.path("Data", "logs", "ui-performance.json")) as f:
            return json.load(f)

    def commands(self):
        folder = self.path("Data", "ipc", "commands")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def command_log(self):
        try:
            with open(self.path("Data", "stand-in", "commands.log")) as f:
                return [line.split(" ", 1) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def sent(self, action):
        """The commands of an action the stand-in worker has taken."""
        return [json.loads(c) for _, c in self.command_log() if json.loads(c).get("action") == action]

    def workers_started(self):
        try:
            with open(self.path("Data", "stand-in", "started.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def worker_processes(self):
        """Process ids running this installation's Runtime/service.py."""
        service = self.path("Runtime", "service.py").encode()
        found = []
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    if service in f.read().split(b"\0"):
                        found.append(int(entry))
            except (OSError, ValueError):
                pass
        return found

    def screenshot(self, name):
        """Saves the screen as SHOTS/name. Written under a name of this
        process first: another run in the same build folder may be saving
        the same picture at the same time."""
        os.makedirs(SHOTS, exist_ok=True)
        target = os.path.join(SHOTS, name)
        part = f"{target}.{os.getpid()}.part.png"
        subprocess.run(["import", "-window", "root", part], check=True, timeout=30)
        assert os.path.getsize(part) > 0
        os.replace(part, target)
        return target

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        pids = [line.split()[0] for line in self.workers_started()] + self.worker_processes()
        for pid in pids:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass
        if self.output:
            self.output.close()


@pytest.fixture
def station(tmp_path):
    made = []

    def make(**kwargs):
        s = Station(str(tmp_path / f"install{len(made)}"), **kwargs)
        made.append(s)
        return s

    yield make
    for s in made:
        s.stop()


def sidebar_page(page):
    return 7 + 100, 90 + 47 * page + 22


def dashboard_receiver_card(width, height):
    """The receiver card's corner in a window of this size (the dashboard's
    content rectangle and column split)."""
    x, y, h = 220, 76, height - 88
    top = int(max(270.0, min(365.0, (h - 150) * 0.49)) + 0.5)
    return x, y + top + 11 + 128 + 11


def test_window_worker_and_refresh_command(station):
    s = station()
    s.start()
    s.ready()
    pid, script, cwd = s.workers_started()[0].split()
    assert script == s.path("Runtime", "service.py")
    assert os.path.realpath(cwd) == os.path.realpath(s.root)
    s.screenshot("window.png")

    width, _ = s.size()
    s.click(*sidebar_page(2))
    s.click(width - 235 + 110, 79 + 18)  # "Refresh source data"
    s.wait(lambda: s.sent("refresh"), "refresh command")
    names = s.commands()
    assert all(re.fullmatch(r"\d{12}-\d{6}\.json", n) for n in names), names
    refresh = [n for n in names if json.load(open(s.path("Data", "ipc", "commands", n)))["action"] == "refresh"]
    assert len(refresh) == 1
    text = open(s.path("Data", "ipc", "commands", refresh[0])).read()
    assert text == '{"action":"refresh"}'
    assert abs(int(refresh[0][:12]) - time.time()) < 30


def test_second_instance_exits_at_once(station):
    s = station()
    s.start()
    s.find_window()
    s.wait(s.workers_started, "worker start")
    before = s.commands()
    second = subprocess.run([s.path("skyvane")], env=s.env, timeout=60)
    assert second.returncode == 0
    # The second instance has ended: any window it had made would be listed.
    windows = xdotool("search", "--name", "^Skyvane$").stdout.split()
    assert len(windows) == 1, windows
    assert s.commands() == before
    assert len(s.workers_started()) == 1


def test_close_sends_one_shutdown_and_waits_for_the_worker(station):
    s = station(env={"STAND_IN_SHUTDOWN_DELAY": "3"})
    s.start()
    s.ready()
    width, _ = s.size()
    s.click(width - 19, 31)  # the title bar's close button
    s.process.send_signal(signal.SIGTERM)  # a second close request
    s.wait(lambda: s.sent("shutdown"), "shutdown command")
    # The stand-in ends 3 s after it has taken the command.
    assert s.process.poll() is None, "the window must wait for the worker"
    assert s.process.wait(30) == 0
    assert len(s.sent("shutdown")) == 1
    log = s.performance_log()
    assert len(log) == 10 and log["full_frames"] >= 1
    assert not [n for n in s.commands() if n.endswith(".tmp")]


def test_f12_saves_the_interface_screenshot(station):
    s = station()
    s.start()
    s.ready()
    target = s.interface_screenshot()
    with Image.open(target) as image:
        assert image.mode == "RGB"
        assert image.size == s.size()


def test_without_interpreter_a_close_ends_at_once(station):
    """No worker was started, so there is none to wait for: the close ends
    the program (one that waited would wait for ever)."""
    s = station(worker=False)
    s.start()
    s.find_window()
    assert not s.workers_started()
    width, _ = s.size()
    s.click(width - 19, 31)
    assert s.process.wait(60) == 0


def test_silent_worker_brings_the_banner(station):
    s = station(env={"STAND_IN_SILENT": "1"})
    s.start()
    s.find_window()
    with Image.open(s.interface_screenshot()) as image:
        width, height = image.size
        assert image.getpixel((240, height - 80)) == (0x20, 0x2A, 0x34)
        # It ends with the content, short of the window's edge (its restart
        # button sits inside, 4 pixels from its right end).
        assert image.getpixel((width - 12, height - 80)) == (0x20, 0x2A, 0x34)
        assert image.getpixel((width - 4, height - 80)) != (0x20, 0x2A, 0x34)


def test_resized_window_draws_at_its_new_size(station):
    s = station()
    s.start()
    s.ready()
    xdotool("windowsize", "--sync", s.window, "1500", "900")
    with Image.open(s.interface_screenshot()) as image:
        assert image.size == (1500, 900)
        # The title bar's separator runs across the whole new width.
        assert image.getpixel((1495, 63)) == (0x26, 0x36, 0x44)


def test_window_keeps_its_minimum_size(station):
    """Without a window manager nothing enforces the size hint: the station
    grows the window back and draws its layout at exactly the minimum."""
    s = station()
    s.start()
    s.ready()
    xdotool("windowsize", s.window, "640", "400")
    s.wait(lambda: s.size() == (1360, 840), "window grown back to 1360 x 840")
    with Image.open(s.interface_screenshot()) as image:
        assert image.size == (1360, 840)
        assert image.getpixel((1355, 63)) == (0x26, 0x36, 0x44)


def test_quick_clicks_all_count(station):
    """Three clicks on "+25 kHz" 150 ms apart: the window system reports the
    later ones as double clicks, and each still steps the frequency."""
    s = station()
    s.start()
    s.ready()
    x, y = dashboard_receiver_card(*s.size())
    s.click(x + 133 + 12, y + 65 + 12, repeat=3, delay_ms=150)   # +25 kHz
    s.click(x + 159 + 12, y + 65 + 12)                            # apply
    sent = s.wait(lambda: s.sent("settings"), "radio settings")
    assert sent[-1]["values"]["frequency"] == pytest.approx(137_975_000)


BANNER = (0x20, 0x2A, 0x34)


def interface_pixel(s, x, y):
    """A pixel of the window's own picture (F12), in window coordinates."""
    with Image.open(s.interface_screenshot()) as image:
        return image.convert("RGB").getpixel((x, y))


def process_alive(pid):
    """Running, and not a zombie that nobody reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def test_restart_action_brings_back_a_killed_worker_once(station):
    s = station()
    s.start()
    s.ready()
    first = int(s.wait(s.workers_started, "the first worker")[0].split()[0])
    width, height = s.size()
    banner = (240, height - 80)
    live = interface_pixel(s, *banner)
    assert live != BANNER, "the banner stays although the worker writes its state"

    os.kill(first, signal.SIGKILL)
    s.wait(lambda: not os.path.exists(f"/proc/{first}"), "the dead worker reaped", 5)
    s.wait(lambda: interface_pixel(s, *banner) == BANNER, "the banner for the dead worker")

    # "Restart the worker", at the right end of the banner; a second press
    # while the new worker starts changes nothing
    s.click(width - 114, height - 65)
    s.click(width - 114, height - 65)
    s.wait(lambda: len(s.workers_started()) >= 2, "a new worker")
    # (The second press may land after the banner went, on the page below.)
    s.wait(lambda: interface_pixel(s, *banner) != BANNER, "the banner gone after the restart")
    time.sleep(2.0)   # time enough for a wrongly started third worker to show
    started = [int(line.split()[0]) for line in s.workers_started()]
    assert len(started) == 2
    assert [pid for pid in started if process_alive(pid)] == [started[1]]
