"""The real skyvane binary under a virtual X server, with a stand-in worker.

Run through ctest (xvfb-run provides DISPLAY); SKYVANE_BINARY names the
program. Screenshots land in <build>/gui-screenshots/.
"""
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

pytestmark = pytest.mark.skipif(not BINARY or not os.environ.get("DISPLAY"), reason="needs skyvane and an X display")


def wait_for(predicate, timeout=15.0, step=0.1):
    end = time.time() + timeout
    while time.time() < end:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=20)


class Station:
    """A temporary installation folder and one running skyvane."""

    def __init__(self, root, worker=True, env=None):
        self.root = root
        os.makedirs(os.path.join(root, "Runtime"))
        os.makedirs(os.path.join(root, "Data"))
        os.makedirs(os.path.join(root, "xdg"), mode=0o700)
        shutil.copy(BINARY, os.path.join(root, "skyvane"))
        assets = os.path.join(os.path.dirname(BINARY), "Assets")
        if os.path.isdir(assets):
            shutil.copytree(assets, os.path.join(root, "Assets"))
        shutil.copy(os.path.join(HERE, "stand_in_worker.py"), os.path.join(root, "Runtime", "service.py"))
        if worker:
            with open(os.path.join(root, "Data", "runtime.json"), "w") as f:
                json.dump({"python": PYTHON}, f)
        self.env = dict(os.environ, SKYVANE_DPI="96", XDG_RUNTIME_DIR=os.path.join(root, "xdg"), **(env or {}))
        self.process = None
        self.window = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def start(self):
        self.process = subprocess.Popen([self.path("skyvane")], env=self.env, cwd="/")
        return self.process

    def find_window(self):
        # The shown main window of this process (window ids of an ended
        # client can come back for a moment while the server cleans up).
        def search():
            r = xdotool("search", "--all", "--onlyvisible", "--pid", str(self.process.pid), "--name", "^Skyvane$")
            for w in r.stdout.split():
                if "WIDTH=" in xdotool("getwindowgeometry", "--shell", w).stdout:
                    return w
            return None

        self.window = wait_for(search, timeout=40)
        assert self.window, "no Skyvane window"
        return self.window

    def size(self):
        r = xdotool("getwindowgeometry", "--shell", self.window)
        out = r.stdout
        assert "WIDTH=" in out, (self.window, r.stdout, r.stderr, self.process.poll())
        values = dict(line.split("=") for line in out.split() if "=" in line)
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y):
        xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(0.15)
        xdotool("click", "1")
        time.sleep(0.15)

    def key(self, name):
        xdotool("windowfocus", "--sync", self.window)
        xdotool("key", name)

    def commands(self):
        folder = self.path("Data", "ipc", "commands")
        return sorted(os.listdir(folder)) if os.path.isdir(folder) else []

    def command_log(self):
        try:
            with open(self.path("Data", "stand-in", "commands.log")) as f:
                return [line.split(" ", 1) for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def workers_started(self):
        try:
            with open(self.path("Data", "stand-in", "started.log")) as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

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
        for line in self.workers_started():
            try:
                os.kill(int(line.split()[0]), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass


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


def test_window_worker_and_refresh_command(station):
    s = station()
    s.start()
    s.find_window()
    assert wait_for(lambda: s.workers_started()), "worker not started"
    pid, script, cwd = s.workers_started()[0].split()
    assert script == s.path("Runtime", "service.py")
    assert os.path.realpath(cwd) == os.path.realpath(s.root)
    assert wait_for(lambda: os.path.exists(s.path("Data", "ipc", "state.json")))
    time.sleep(1.5)  # one poll of the fresh document
    s.screenshot("window.png")

    width, _ = s.size()
    s.click(*sidebar_page(2))
    s.click(width - 235 + 110, 79 + 18)  # "Refresh source data"
    assert wait_for(lambda: any(json.loads(c).get("action") == "refresh" for _, c in s.command_log())), s.commands()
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
    assert wait_for(lambda: s.workers_started())
    before = s.commands()
    second = subprocess.run([s.path("skyvane")], env=s.env, timeout=10)
    assert second.returncode == 0
    time.sleep(1.0)
    windows = xdotool("search", "--name", "^Skyvane$").stdout.split()
    assert len(windows) == 1, windows
    assert s.commands() == before
    assert len(s.workers_started()) == 1


def test_close_sends_one_shutdown_and_waits_for_the_worker(station):
    s = station(env={"STAND_IN_SHUTDOWN_DELAY": "3"})
    s.start()
    s.find_window()
    assert wait_for(lambda: s.workers_started())
    time.sleep(1.0)
    width, _ = s.size()
    s.click(width - 19, 31)  # the title bar's close button
    s.process.send_signal(signal.SIGTERM)  # a second close request
    assert wait_for(lambda: any(json.loads(c).get("action") == "shutdown" for _, c in s.command_log()), 5)
    time.sleep(1.0)
    assert s.process.poll() is None, "the window must wait for the worker"
    shutdowns = [c for _, c in s.command_log() if json.loads(c).get("action") == "shutdown"]
    assert len(shutdowns) == 1
    assert s.process.wait(15) == 0
    with open(s.path("Data", "logs", "ui-performance.json")) as f:
        log = json.load(f)
    assert len(log) == 10 and log["full_frames"] >= 1
    assert not [n for n in s.commands() if n.endswith(".tmp")]


def test_f12_saves_the_interface_screenshot(station):
    s = station()
    s.start()
    s.find_window()
    time.sleep(1.0)
    s.key("F12")
    target = s.path("Build", "Interface-0.3.png")
    assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
    time.sleep(0.5)
    with Image.open(target) as image:
        assert image.mode == "RGB"
        assert image.size == s.size()


def test_without_interpreter_a_close_ends_at_once(station):
    s = station(worker=False)
    s.start()
    s.find_window()
    time.sleep(1.0)
    assert not s.workers_started()
    width, _ = s.size()
    started = time.time()
    s.click(width - 19, 31)
    assert s.process.wait(10) == 0
    assert time.time() - started < 5


def test_silent_worker_brings_the_banner(station):
    s = station(env={"STAND_IN_SILENT": "1"})
    s.start()
    s.find_window()
    time.sleep(2.0)
    s.key("F12")
    target = s.path("Build", "Interface-0.3.png")
    assert wait_for(lambda: os.path.exists(target), 10)
    time.sleep(0.5)
    with Image.open(target) as image:
        _, height = image.size
        assert image.getpixel((240, height - 80)) == (0x20, 0x2A, 0x34)


def test_resized_window_draws_at_its_new_size(station):
    s = station()
    s.start()
    s.find_window()
    time.sleep(1.0)
    xdotool("windowsize", "--sync", s.window, "1500", "900")
    time.sleep(0.5)
    s.key("F12")
    target = s.path("Build", "Interface-0.3.png")
    assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
    time.sleep(0.5)
    with Image.open(target) as image:
        assert image.size == (1500, 900)
        # The title bar's separator runs across the whole new width.
        assert image.getpixel((1495, 63)) == (0x26, 0x36, 0x44)


BANNER = (0x20, 0x2A, 0x34)


def interface_pixel(s, x, y):
    """A pixel of the window's own picture (F12), in window coordinates."""
    target = s.path("Build", "Interface-0.3.png")
    if os.path.exists(target):
        os.remove(target)
    s.key("F12")
    assert wait_for(lambda: os.path.exists(target) and os.path.getsize(target) > 0, 10)
    time.sleep(0.3)
    with Image.open(target) as image:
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
    s.find_window()
    assert wait_for(lambda: s.workers_started())
    first = int(s.workers_started()[0].split()[0])
    width, height = s.size()
    banner = (240, height - 80)
    live = wait_for(lambda: (lambda p: p if p != BANNER else None)(interface_pixel(s, *banner)), 15)
    assert live, "the banner stays although the worker writes its state"

    os.kill(first, signal.SIGKILL)
    assert wait_for(lambda: not os.path.exists(f"/proc/{first}"), 5), "the dead worker was not reaped"
    assert wait_for(lambda: interface_pixel(s, *banner) == BANNER, 20), "no banner for the dead worker"

    # "Restart the worker", at the right end of the banner; a second press
    # while the new worker starts changes nothing
    s.click(width - 114, height - 65)
    s.click(width - 114, height - 65)
    assert wait_for(lambda: len(s.workers_started()) >= 2, 10), "no new worker"
    assert wait_for(lambda: interface_pixel(s, *banner) == live, 10), "the banner stays after the restart"
    time.sleep(2.0)
    started = [int(line.split()[0]) for line in s.workers_started()]
    assert len(started) == 2
    assert [pid for pid in started if process_alive(pid)] == [started[1]]
