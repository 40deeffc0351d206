"""The seam between the worker and its receiver half.

The receiver half (dongle, replay source, spectrum frames, IQ recording,
audio monitor, GPS) lives in its own module behind `Receiver`. The worker
loads it with `load()`: a module `skyvane_worker.radio` that provides
`create(context) -> Receiver` is used when present; otherwise every receiver
action answers with a notice (`Unavailable`). The module may also provide
`FIELDS`, a dict of extra configuration keys (name -> config.Field, e.g. the
replay file), which "settings" commands then check and save like the others."""

from __future__ import annotations

import importlib
import logging
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Optional

from . import texts
from .texts import Text

log = logging.getLogger("skyvane.receiver")


@dataclass
class Recording:
    """One finished or running IQ recording."""

    path: Path
    started: float            # UTC seconds
    bytes: int = 0
    ended: float = 0.0        # 0 while it runs
    owner: str = "operator"   # "operator" or "scheduler"
    pass_id: str = ""         # the scheduled pass, when the scheduler owns it
    norad: int = 0            # satellite of a scheduled pass
    bits: int = 16            # sample size of the IQ file
    cut: str = ""             # why it ended before it was asked to: "disk_full", "write_failed"


@dataclass
class Context:
    """What the worker lends the receiver half."""

    layout: Any                                   # paths.Layout
    config: Callable[[], dict]                    # the current configuration values
    save_settings: Callable[[dict], None]         # checked like a "settings" command (GPS position)
    notify: Callable[[Text], None]                # a notice for the operator
    recording_finished: Callable[[Recording], None]  # hands a closed IQ file to the decoding half
    recordings_dir: Callable[[], Path]            # where new IQ files go
    choose_device: Callable[[int], None] = lambda index: None  # makes receiver `index` the one in use


class Receiver:
    """What the worker asks of the receiver half. Operator actions report
    their outcome through `Context.notify`; none of them raises."""

    # operator commands
    def scan(self) -> None: ...
    def monitor(self) -> None: ...
    def capture(self) -> None: ...
    def stop(self) -> None: ...
    def gps(self) -> None: ...
    def audio(self, volume: int, muted: bool) -> None: ...

    # the scheduler's use of the receiver
    def owner(self) -> Optional[str]:
        """"operator" or "scheduler" while streaming, None when idle."""
        return None

    def is_recording(self) -> bool:
        """True while an IQ file is being written."""
        return False

    def start_recording(self, path: Path, pass_id: str, norad: int) -> Optional[str]:
        """Starts a scheduled recording into `path`; returns None on success,
        otherwise the reason (a text for the operator)."""
        return "unavailable"

    def stop_recording(self) -> None:
        """Ends the scheduled recording; the file goes to `recording_finished`."""

    # housekeeping
    def settings_changed(self, keys: list[str]) -> None:
        """Configuration keys changed: radio values apply to a running stream."""

    def poll(self, now: float) -> None:
        """Called by the worker's loop several times a second."""

    def state(self) -> dict:
        """The receiver's keys of the state document: "capturing",
        "capture_started", "radio_error", "devices", "capabilities",
        "spectrum", "audio" and, while streaming, "session"."""
        return {}

    def close(self) -> None:
        """Stops streams and closes files (shutdown)."""


class Unavailable(Receiver):
    """Stands in while no receiver module is installed."""

    def __init__(self, context: Context, reason: str = ""):
        self.context = context
        self.reason = reason

    def _refuse(self) -> None:
        self.context.notify(texts.RECEIVER_MISSING)

    scan = monitor = capture = stop = gps = lambda self: self._refuse()

    def audio(self, volume: int, muted: bool) -> None:
        pass  # the configuration keeps the values; there is nothing to play

    def start_recording(self, path: Path, pass_id: str, norad: int) -> Optional[str]:
        return "no receiver module"

    def state(self) -> dict:
        return {
            "capturing": False,
            "capture_started": 0,
            "radio_error": texts.RECEIVER_MISSING.pick(self.context.config().get("language", "fr")),
            "devices": [],
            "capabilities": {},
            "spectrum": {"fft": []},
            "audio": {"error": texts.RECEIVER_MISSING.pick(self.context.config().get("language", "fr"))},
        }


MODULE = "skyvane_worker.radio"


def _import(module: str):
    try:
        return importlib.import_module(module)
    except ModuleNotFoundError as error:
        if error.name != module:
            log.exception("receiver module %s failed to import", module)
    except Exception:
        log.exception("receiver module %s failed to import", module)
    return None


def settings_fields(module: str = MODULE) -> dict:
    """The receiver module's own configuration keys (none without it)."""
    fields = getattr(_import(module), "FIELDS", None)
    return dict(fields) if isinstance(fields, dict) else {}


def load(context: Context, module: str = MODULE) -> Receiver:
    radio = _import(module)
    if radio is None:
        return Unavailable(context, "no receiver module")
    try:
        return radio.create(context)
    except Exception as error:  # a broken receiver module must not stop the worker
        log.exception("receiver module %s failed to start", module)
        return Unavailable(context, str(error))
