"""The receiver's answers without hardware: no library, no device, a bad
replay file, no audio output; and the GPS reading through a serial line."""

import os
import time

import pytest

from skyvane_worker import clock, receiver as receivers
from skyvane_worker.paths import Layout
from skyvane_worker.radio import gps
from skyvane_worker.radio.station import RadioReceiver
from test_radio_parts import GGA_NO_FIX, GGA_PARIS, GpsSender, nmea


class Harness:
    def __init__(self, root):
        self.notices, self.saved, self.finished, self.chosen = [], [], [], []
        self.config = {"language": "en", "device": 0, "frequency": 137.9e6, "sample_rate": 1_024_000,
                       "gain": 40.0, "ppm": 0.0, "agc": False, "replay_file": "", "gps_port": "",
                       "audio_volume": 60, "audio_muted": False}
        self.context = receivers.Context(
            layout=Layout(root), config=lambda: dict(self.config), save_settings=self.saved.append,
            notify=lambda text: self.notices.append(text.en), recording_finished=self.finished.append,
            recordings_dir=lambda: root / "Data" / "recordings", choose_device=self.chosen.append)

    def receiver(self, **options):
        options.setdefault("library_names", ("libno-such-rtlsdr.so.0",))
        options.setdefault("search_library", False)
        options.setdefault("players", [("/nonexistent/aplay",)])
        return RadioReceiver(self.context, **options)


def test_no_library_no_device_and_a_bad_replay_file_are_reported(tmp_path):
    h = Harness(tmp_path)
    rx = h.receiver()
    state = rx.state()
    assert state["radio_error"] == "librtlsdr not found: install librtlsdr0" and state["devices"] == []
    assert state["audio"]["error"] == "No audio output: neither aplay nor pacat is installed"
    rx.scan()
    rx.monitor()
    rx.capture()
    rx.stop()
    assert h.notices == ["librtlsdr not found: install librtlsdr0"] * 3 + ["No active IQ stream"]
    assert rx.start_recording(tmp_path / "x.wav", "id", 57166) == "librtlsdr not found: install librtlsdr0"
    assert rx.owner() is None and not rx.state()["capturing"] and not (tmp_path / "x.wav").exists()

    (tmp_path / "notes.wav").write_bytes(b"not a recording, just some text " * 4)
    h.config["replay_file"] = "notes.wav"   # relative: in the installation folder
    rx.settings_changed(["replay_file"])
    assert rx.state()["radio_error"] == "Replay file unusable: notes.wav"
    assert h.notices[-1] == "Replay file unusable: notes.wav" and h.chosen == []
    rx.close()


def test_the_system_library_without_a_dongle(tmp_path):
    h = Harness(tmp_path)
    rx = h.receiver(library_names=("librtlsdr.so.0",), search_library=True)
    if rx.devices:
        pytest.skip("a receiver is plugged in")
    assert rx.state()["radio_error"] in ("No RTL-SDR receiver found", "librtlsdr not found: install librtlsdr0")
    rx.monitor()
    assert h.notices == [rx.state()["radio_error"]]


@pytest.fixture
def serial_line():
    """A pseudo-terminal standing in for the GPS's serial port."""
    master, slave = os.openpty()
    yield master, os.ttyname(slave)
    os.close(master)
    os.close(slave)


@pytest.mark.parametrize("sent, notice, saved", [
    ([nmea(GGA_NO_FIX), nmea(GGA_PARIS)], "GPS position: 48.85660, 2.35220, 82 m",
     {"latitude": 48.8566, "longitude": 2.3522, "altitude": 82.1}),
    ([nmea(GGA_NO_FIX)] * 3, "GPS: no position fix", None),
    (["\x00\x13 line noise at the wrong baud rate \xff\r\n"] * 3, "GPS: no NMEA data received", None),
    ([], "GPS: no NMEA data received", None),
    # impossible fixes are refused with their own notice, and nothing is saved
    ([nmea(GGA_PARIS.replace("35.2,M,46.9", "nan,M,46.9"))], "GPS: impossible position refused (nan m)", None),
    ([nmea(GGA_PARIS.replace("35.2,M,46.9", "12000,M,0"))], "GPS: impossible position refused (12000.0 m)", None),
    ([nmea(GGA_PARIS.replace("4851.396", "4861.396"))], "GPS: impossible position refused (minutes ≥ 60)", None),
])
def test_gps_reading(tmp_path, monkeypatch, serial_line, sent, notice, saved):
    monkeypatch.setattr(gps, "READ_SECONDS", 1.0)
    master, port = serial_line
    h = Harness(tmp_path)
    h.config["gps_port"] = port
    rx = h.receiver()
    with GpsSender(master, "".join(sent).encode("latin-1")):
        rx.gps()
        deadline = time.monotonic() + 20
        while len(h.notices) < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
    assert h.notices == [f"Reading GPS on {port}…", notice]
    assert h.saved == ([saved] if saved else [])


@pytest.mark.parametrize("port, notice", [("", "GPS: no serial port configured"),
                                          ("/dev/no-such-gps", "GPS: cannot open port /dev/no-such-gps")])
def test_gps_without_a_port(tmp_path, port, notice):
    h = Harness(tmp_path)
    h.config["gps_port"] = port
    rx = h.receiver()
    rx.gps()
    deadline = time.monotonic() + 5
    while notice not in h.notices and time.monotonic() < deadline:
        time.sleep(0.05)
    assert h.notices[-1] == notice and h.saved == []


def test_the_replay_device_is_described_in_the_station_language(tmp_path):
    from skyvane_worker.radio import wavfile
    (tmp_path / "pass.wav").write_bytes(wavfile.header(288_000, 8, 0))
    h = Harness(tmp_path)
    h.config["replay_file"] = "pass.wav"
    rx = h.receiver()
    rx.scan()
    described = {}
    for language in ("fr", "en"):
        h.config["language"] = language
        state = rx.state()
        described[language] = (state["devices"][0], state["capabilities"]["tuner"])
    assert described["fr"] == ({"model": "Rejeu : pass.wav", "manufacturer": "WAV IQ · 288000 Hz, 8 bits",
                                "serial": ""}, "Fichier WAV IQ, 288000 échantillons/s")
    assert described["en"] == ({"model": "Replay: pass.wav", "manufacturer": "IQ WAV · 288000 Hz, 8 bits",
                                "serial": ""}, "IQ WAV file, 288000 samples/s")


def test_a_replay_file_without_its_samples_ends_the_stream_with_a_notice(tmp_path):
    from skyvane_worker.radio import wavfile
    (tmp_path / "cut.wav").write_bytes(wavfile.header(256_000, 8, 2_000_000))   # the samples are gone
    h = Harness(tmp_path)
    h.config["replay_file"] = "cut.wav"
    rx = h.receiver()
    assert rx.state()["devices"][0]["model"] == "Replay: cut.wav"
    rx.monitor()
    deadline = time.monotonic() + 5
    while rx.state()["capturing"] and time.monotonic() < deadline:
        rx.poll(clock.now())
        time.sleep(0.05)
    assert not rx.state()["capturing"]
    assert h.notices[-1] == "IQ stream interrupted: no samples after the header"
    assert rx.state()["radio_error"] == h.notices[-1]


def test_a_capture_that_cannot_create_its_file_leaves_the_receiver_idle(tmp_path):
    from skyvane_worker.radio import wavfile
    (tmp_path / "pass.wav").write_bytes(wavfile.header(256_000, 8, 2000) + b"\x80" * 2000)
    (tmp_path / "Data").mkdir()
    (tmp_path / "Data" / "recordings").write_text("a file where the folder should be")
    h = Harness(tmp_path)
    h.config["replay_file"] = "pass.wav"
    rx = h.receiver()
    rx.capture()
    assert h.notices[-1].startswith("Cannot record: ")
    assert not rx.state()["capturing"] and h.finished == []
    assert rx.start_recording(tmp_path / "Data" / "recordings" / "x.wav", "id", 57166)
    assert rx.owner() is None
