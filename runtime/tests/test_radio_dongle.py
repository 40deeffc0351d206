"""The librtlsdr binding against a stand-in library built here from C:
device listing, settings reaching the device, streaming through the
asynchronous read and its cancellation."""

import ctypes
import shutil
import subprocess
import time

import numpy as np
import pytest

from skyvane_worker.radio import spectrum, wavfile
from test_radio_receiver import Harness

STAND_IN = r"""
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

typedef void (*read_cb)(unsigned char *buf, uint32_t len, void *ctx);
static int device;                       /* the handle points here */
static volatile int cancelled;
static int opened, closed, gain_mode = -1, agc = -1, gain = -1, ppm = 0;
static uint32_t rate, frequency;
static const int gains[] = {0, 9, 14, 27, 37, 77, 87, 125, 144, 157, 166, 197, 207, 229, 254, 280,
                            297, 328, 338, 364, 372, 386, 402, 421, 434, 439, 445, 480, 496};

uint32_t rtlsdr_get_device_count(void) { return 1; }
const char *rtlsdr_get_device_name(uint32_t i) { return i == 0 ? "Stand-in RTL2832U" : ""; }
int rtlsdr_get_device_usb_strings(uint32_t i, char *m, char *p, char *s) {
    strcpy(m, "Skyvane Labs"); strcpy(p, "RTL2838UHIDIR"); strcpy(s, "00000042"); return i == 0 ? 0 : -1;
}
int rtlsdr_open(void **dev, uint32_t i) { if (i != 0) return -1; *dev = &device; opened++; return 0; }
int rtlsdr_close(void *dev) { closed += dev == &device; return 0; }
int rtlsdr_set_center_freq(void *dev, uint32_t f) { frequency = f; return 0; }
int rtlsdr_set_freq_correction(void *dev, int p) { if (p == ppm) return -2; ppm = p; return 0; }
int rtlsdr_get_tuner_type(void *dev) { return 5; }
int rtlsdr_get_tuner_gains(void *dev, int *out) {
    int n = sizeof gains / sizeof gains[0];
    if (out) memcpy(out, gains, sizeof gains);
    return n;
}
int rtlsdr_set_tuner_gain(void *dev, int g) { gain = g; return 0; }
int rtlsdr_set_tuner_gain_mode(void *dev, int manual) { gain_mode = manual; return 0; }
int rtlsdr_set_sample_rate(void *dev, uint32_t r) { if (r > 3200000) return -22; rate = r; return 0; }
int rtlsdr_set_agc_mode(void *dev, int on) { agc = on; return 0; }
int rtlsdr_reset_buffer(void *dev) { cancelled = 0; return 0; }
int rtlsdr_cancel_async(void *dev) { cancelled = 1; return 0; }

/* a tone 100 kHz above the centre, in real time */
int rtlsdr_read_async(void *dev, read_cb cb, void *ctx, uint32_t buf_num, uint32_t buf_len) {
    static unsigned char buffer[1 << 20];
    double phase = 0, step = 2 * M_PI * 100000.0 / rate;
    if (buf_len > sizeof buffer || buf_len % 512) return -8;
    while (!cancelled) {
        for (uint32_t k = 0; k < buf_len; k += 2, phase += step) {
            buffer[k] = (unsigned char)lrint(127.5 + 60 * cos(phase));
            buffer[k + 1] = (unsigned char)lrint(127.5 + 60 * sin(phase));
        }
        cb(buffer, buf_len, ctx);
        usleep((useconds_t)(buf_len / 2 * 1e6 / rate));
    }
    return 0;
}

/* what the tests read back */
int fake_value(const char *name) {
    if (!strcmp(name, "opened")) return opened;
    if (!strcmp(name, "closed")) return closed;
    if (!strcmp(name, "gain_mode")) return gain_mode;
    if (!strcmp(name, "agc")) return agc;
    if (!strcmp(name, "gain")) return gain;
    if (!strcmp(name, "ppm")) return ppm;
    if (!strcmp(name, "rate")) return (int)rate;
    if (!strcmp(name, "frequency")) return (int)frequency;
    return -1;
}
"""


@pytest.fixture
def stand_in(tmp_path):
    if shutil.which("gcc") is None:
        pytest.skip("needs gcc to build the stand-in library")
    source, library = tmp_path / "rtlsdr.c", tmp_path / "librtlsdr-stand-in.so"
    source.write_text(STAND_IN)
    subprocess.run(["gcc", "-shared", "-fPIC", "-O1", "-o", str(library), str(source), "-lm"], check=True)
    lib = ctypes.CDLL(str(library))
    lib.fake_value.restype, lib.fake_value.argtypes = ctypes.c_int, [ctypes.c_char_p]
    return str(library), lambda name: lib.fake_value(name.encode())


def test_devices_are_listed_and_the_settings_reach_the_dongle(tmp_path, stand_in):
    library, value = stand_in
    h = Harness(tmp_path)
    h.config.update(frequency=137_100_000.0, gain=40.0, ppm=3.0, sample_rate=1_024_000)
    rx = h.receiver(library_names=(library,))
    assert rx.state()["devices"] == [{"model": "Stand-in RTL2832U", "manufacturer": "Skyvane Labs",
                                      "serial": "00000042"}]
    assert rx.state()["radio_error"] == ""
    rx.scan()
    assert h.notices == ["1 receiver(s) found"] and rx.state()["capabilities"] == {"tuner": "R820T"}
    assert value("opened") == value("closed") == 1, "the probe closes the device again"

    rx.monitor()
    assert rx.state()["capturing"] and rx.owner() == "operator"
    assert (value("rate"), value("frequency"), value("ppm")) == (1_024_000, 137_100_000, 3)
    assert (value("gain_mode"), value("agc"), value("gain")) == (1, 0, 402), "the nearest gain the tuner has"
    time.sleep(0.5)
    frame = spectrum.Frame.unpack((tmp_path / "Data" / "ipc" / "spectrum.bin").read_bytes())
    assert (frame.centre, frame.rate) == (137_100_000.0, 1_024_000)
    assert int(np.argmax(frame.bins)) == 256 + 50, "the stand-in's tone at +100 kHz"

    h.config.update(frequency=137_900_000.0, agc=True)
    rx.settings_changed(["frequency", "agc"])
    assert (value("frequency"), value("gain_mode"), value("agc")) == (137_900_000, 0, 1)

    rx.stop()
    assert not rx.state()["capturing"] and value("closed") == 2
    assert h.notices[-1] == "IQ stream stopped"


def test_a_replay_file_chosen_beside_a_dongle_becomes_the_receiver_in_use(tmp_path, stand_in):
    library, _ = stand_in
    h = Harness(tmp_path)
    rx = h.receiver(library_names=(library,))
    (tmp_path / "pass.wav").write_bytes(wavfile.header(256_000, 16, 4000) + bytes(4000))
    h.config["replay_file"] = str(tmp_path / "pass.wav")
    rx.settings_changed(["replay_file"])
    assert [d["model"] for d in rx.state()["devices"]] == ["Stand-in RTL2832U", "Replay: pass.wav"]
    assert h.chosen == [1] and h.notices[-1] == "Replaying pass.wav instead of a dongle"
    # already the one in use: nothing to change
    h.config["device"] = 1
    rx.settings_changed(["replay_file"])
    assert h.chosen == [1]
    rx.close()


def test_a_refused_setting_is_an_error_for_the_operator(tmp_path, stand_in):
    library, value = stand_in
    h = Harness(tmp_path)
    h.config.update(sample_rate=3_300_000)   # beyond what the stand-in accepts
    rx = h.receiver(library_names=(library,))
    rx.monitor()
    assert not rx.state()["capturing"]
    assert h.notices == ["Receiver unavailable: sample rate refused by the receiver (error -22)"]
    assert rx.state()["radio_error"] == h.notices[0]
    assert value("closed") == value("opened"), "a device that failed to start is closed"
