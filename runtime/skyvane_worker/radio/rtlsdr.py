"""librtlsdr through ctypes: device listing, tuning and streaming.

Nothing here raises past its callers' `RadioError`: a missing library, a
missing device or a failing call all end up as a text for the operator."""

from __future__ import annotations

import ctypes
import ctypes.util
import logging
from dataclasses import dataclass
from typing import Callable, Sequence

log = logging.getLogger("skyvane.rtlsdr")

LIBRARY_NAMES = ("librtlsdr.so.0", "librtlsdr.so", "librtlsdr.so.2")
TUNERS = {0: "unknown", 1: "E4000", 2: "FC0012", 3: "FC0013", 4: "FC2580", 5: "R820T", 6: "R828D"}
ASYNC_BUFFERS = 12
READ_CALLBACK = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_ubyte), ctypes.c_uint32, ctypes.c_void_p)


class RadioError(RuntimeError):
    """A receiver problem, worded for the operator's log and notices."""


@dataclass(frozen=True)
class DeviceInfo:
    index: int
    name: str
    manufacturer: str
    product: str
    serial: str


def _declare(lib) -> None:
    dev = ctypes.c_void_p
    u32, i32, cp = ctypes.c_uint32, ctypes.c_int, ctypes.c_char_p
    table = {
        "rtlsdr_get_device_count": (u32, []),
        "rtlsdr_get_device_name": (cp, [u32]),
        "rtlsdr_get_device_usb_strings": (i32, [u32, cp, cp, cp]),
        "rtlsdr_open": (i32, [ctypes.POINTER(dev), u32]),
        "rtlsdr_close": (i32, [dev]),
        "rtlsdr_set_center_freq": (i32, [dev, u32]),
        "rtlsdr_set_freq_correction": (i32, [dev, i32]),
        "rtlsdr_get_tuner_type": (i32, [dev]),
        "rtlsdr_get_tuner_gains": (i32, [dev, ctypes.POINTER(i32)]),
        "rtlsdr_set_tuner_gain": (i32, [dev, i32]),
        "rtlsdr_set_tuner_gain_mode": (i32, [dev, i32]),
        "rtlsdr_set_sample_rate": (i32, [dev, u32]),
        "rtlsdr_set_agc_mode": (i32, [dev, i32]),
        "rtlsdr_reset_buffer": (i32, [dev]),
        "rtlsdr_read_async": (i32, [dev, READ_CALLBACK, ctypes.c_void_p, u32, u32]),
        "rtlsdr_cancel_async": (i32, [dev]),
    }
    for name, (result, arguments) in table.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = result, arguments


def load(names: Sequence[str] = LIBRARY_NAMES, search: bool = True):
    """The library with its functions declared, or RadioError saying why
    there is none; `search` also asks the system's library search."""
    reasons = []
    found = ctypes.util.find_library("rtlsdr") if search else None
    for name in list(names) + ([found] if found and found not in names else []):
        try:
            lib = ctypes.CDLL(name)
            _declare(lib)
            return lib
        except (OSError, AttributeError) as error:
            reasons.append(str(error))
    raise RadioError("librtlsdr not found" + (f" ({reasons[0]})" if reasons else ""))


def devices(lib) -> list[DeviceInfo]:
    found = []
    for index in range(lib.rtlsdr_get_device_count()):
        buffers = [ctypes.create_string_buffer(256) for _ in range(3)]
        if lib.rtlsdr_get_device_usb_strings(index, *buffers) != 0:
            buffers = [ctypes.create_string_buffer(b"") for _ in range(3)]
        name = (lib.rtlsdr_get_device_name(index) or b"").decode("utf-8", "replace")
        manufacturer, product, serial = (b.value.decode("utf-8", "replace") for b in buffers)
        found.append(DeviceInfo(index, name, manufacturer, product, serial))
    return found


class Dongle:
    """One opened receiver."""

    def __init__(self, lib, index: int):
        self.lib = lib
        self.handle = ctypes.c_void_p()
        result = lib.rtlsdr_open(ctypes.byref(self.handle), index)
        if result != 0 or not self.handle:
            raise RadioError(f"cannot open RTL-SDR device {index} (error {result}; busy or no access?)")
        self.tuner = TUNERS.get(lib.rtlsdr_get_tuner_type(self.handle), "unknown")
        count = lib.rtlsdr_get_tuner_gains(self.handle, None)
        gains = (ctypes.c_int * max(count, 0))()
        if count > 0:
            lib.rtlsdr_get_tuner_gains(self.handle, gains)
        self.gains = [g / 10.0 for g in gains]   # dB
        self._callback = None

    def _check(self, result: int, what: str) -> None:
        if result < 0:
            raise RadioError(f"{what} refused by the receiver (error {result})")

    def configure(self, *, frequency: float, sample_rate: int, gain: float, agc: bool, ppm: float) -> None:
        self._check(self.lib.rtlsdr_set_sample_rate(self.handle, int(sample_rate)), "sample rate")
        self.tune(frequency=frequency, gain=gain, agc=agc, ppm=ppm)

    def tune(self, *, frequency: float, gain: float, agc: bool, ppm: float) -> None:
        result = self.lib.rtlsdr_set_freq_correction(self.handle, int(round(ppm)))
        if result not in (0, -2):          # -2: the same correction is already set
            self._check(result, "frequency correction")
        self._check(self.lib.rtlsdr_set_center_freq(self.handle, int(round(frequency))), "centre frequency")
        self._check(self.lib.rtlsdr_set_tuner_gain_mode(self.handle, 0 if agc else 1), "gain mode")
        self._check(self.lib.rtlsdr_set_agc_mode(self.handle, 1 if agc else 0), "AGC")
        if not agc and self.gains:
            nearest = min(self.gains, key=lambda g: abs(g - gain))
            self._check(self.lib.rtlsdr_set_tuner_gain(self.handle, int(round(nearest * 10))), "gain")

    def stream(self, sink: Callable[[bytes], None], buffer_bytes: int) -> None:
        """Blocks, calling `sink` with every buffer, until `cancel`."""
        self._check(self.lib.rtlsdr_reset_buffer(self.handle), "buffer reset")

        def received(buffer, length, _context):
            try:
                sink(ctypes.string_at(buffer, length))
            except Exception:   # an exception must not unwind through C
                log.exception("sample processing failed")

        self._callback = READ_CALLBACK(received)
        result = self.lib.rtlsdr_read_async(self.handle, self._callback, None, ASYNC_BUFFERS, buffer_bytes)
        if result < 0:
            raise RadioError(f"streaming stopped by the receiver (error {result})")

    def cancel(self) -> None:
        self.lib.rtlsdr_cancel_async(self.handle)

    def close(self) -> None:
        if self.handle:
            self.lib.rtlsdr_close(self.handle)
            self.handle = ctypes.c_void_p()
