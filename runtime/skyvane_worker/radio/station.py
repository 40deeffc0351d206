"""The receiver half of the worker: device listing, the one stream, its
recording and audio, and the GPS reading. Runs on the worker's loop
thread; the stream's samples are processed on the source's thread."""

from __future__ import annotations

import logging
import threading
from dataclasses import dataclass
from pathlib import Path
from typing import Optional, Union

from . import audio as audiolib, gps as gpslib, messages, rtlsdr, wavfile
from .sources import DongleSource, ReplaySource, Source
from .spectrum import SpectrumFile
from .stream import AudioSettings, Stream
from .. import receiver as receivers
from .. import clock
from ..recordings import recording_name
from ..texts import Text

log = logging.getLogger("skyvane.radio")

RATE_KEYS = ("sample_rate", "device", "replay_file")
TUNING_KEYS = ("frequency", "gain", "agc", "ppm")
OVERVIEW_BINS = 64            # "spectrum"."fft" of the state document


def _shown(text: Union[str, Text], language: str) -> str:
    """A device text as the station shows it: names reported by the receiver
    stay as they are, texts of this worker in the station's language."""
    return text.pick(language) if isinstance(text, Text) else text


@dataclass(frozen=True)
class Device:
    kind: str                 # "rtlsdr" or "replay"
    model: Union[str, Text]
    manufacturer: Union[str, Text]
    serial: str
    index: int = 0            # librtlsdr's device index
    path: Optional[Path] = None
    tuner: Union[str, Text] = ""

    def published(self, language: str) -> dict:
        return {"model": _shown(self.model, language), "manufacturer": _shown(self.manufacturer, language),
                "serial": self.serial}


class RadioReceiver(receivers.Receiver):
    def __init__(self, context: receivers.Context, library_names=rtlsdr.LIBRARY_NAMES,
                 search_library: bool = True, players=audiolib.PLAYERS):
        self.context = context
        self._library_names = library_names
        self._search_library = search_library
        self.devices: list[Device] = []
        self.radio_error: Optional[Text] = None
        self.replay_problem: Optional[Text] = None   # the replay file named in the settings is unusable
        self.tuner: Union[str, Text] = ""
        self.stream: Optional[Stream] = None
        self.owner_name: Optional[str] = None
        self.spectrum = SpectrumFile(context.layout.spectrum)
        self.output = audiolib.AudioOutput(players)
        self._gps_busy = threading.Lock()
        self._list_devices()

    # ------------------------------------------------------------ helpers

    def _config(self) -> dict:
        return self.context.config()

    def _say(self, text: Text) -> None:
        self.context.notify(text)

    def _sound(self) -> AudioSettings:
        cfg = self._config()
        return AudioSettings(int(cfg.get("audio_volume", 60)), bool(cfg.get("audio_muted", False)))

    def _replay_path(self) -> Optional[Path]:
        name = self._config().get("replay_file", "")
        return self.context.layout.resolve(name) if name else None

    # ------------------------------------------------------------ devices

    def _list_devices(self) -> list[Device]:
        found: list[Device] = []
        error: Optional[Text] = None
        try:
            lib = rtlsdr.load(self._library_names, self._search_library)
            for info in rtlsdr.devices(lib):
                found.append(Device("rtlsdr", info.name or info.product or "RTL-SDR",
                                    info.manufacturer or "Realtek", info.serial, index=info.index))
            if not found:
                error = messages.NO_DEVICE
        except rtlsdr.RadioError as problem:
            log.warning("%s", problem)
            error = messages.LIBRARY_MISSING
        replay = self._replay_path()
        self.replay_problem = None
        if replay is not None:
            try:
                info = wavfile.read_info(replay)
                # A file has no serial number: its format goes beside its kind.
                found.append(Device("replay", messages.REPLAY_DEVICE.format(name=replay.name),
                                    messages.REPLAY_FORMAT.format(rate=info.sample_rate, bits=info.bits), "",
                                    path=replay, tuner=messages.REPLAY_TUNER.format(rate=info.sample_rate)))
            except (OSError, wavfile.NotIqWav) as problem:
                log.warning("replay file %s: %s", replay, problem)
                error = self.replay_problem = messages.REPLAY_UNUSABLE.format(name=replay.name)
        self.devices = found
        self.radio_error = error if not found else None
        return found

    def _selected(self) -> Optional[Device]:
        index = int(self._config().get("device", 0))
        return self.devices[index] if 0 <= index < len(self.devices) else None

    def _probe_tuner(self, device: Device) -> Union[str, Text]:
        if device.kind == "replay":
            return device.tuner
        try:
            dongle = rtlsdr.Dongle(rtlsdr.load(self._library_names, self._search_library), device.index)
        except rtlsdr.RadioError as problem:
            log.warning("%s", problem)
            return ""
        try:
            return dongle.tuner
        finally:
            dongle.close()

    # ------------------------------------------------------------ operator actions

    def scan(self) -> None:
        found = self._list_devices()
        if self.stream is None:
            selected = self._selected()
            self.tuner = self._probe_tuner(selected) if selected else ""
        if found:
            self._say(self.replay_problem or messages.SCAN_FOUND.format(count=len(found)))
        else:
            self._say(self.radio_error or messages.NO_DEVICE)

    def monitor(self) -> None:
        if self.stream is not None:
            self._say(messages.ALREADY_STREAMING if self.owner_name == "operator" else messages.RECEIVER_BUSY)
            return
        if self._start_stream("operator"):
            self._say(messages.MONITOR_STARTED.format(source=self.stream.label))

    def capture(self) -> None:
        if self.stream is not None and self.owner_name != "operator":
            self._say(messages.RECEIVER_BUSY)
            return
        if self.stream is not None and self.stream.recorder is not None:
            self._say(messages.ALREADY_STREAMING)
            return
        if self.stream is not None and isinstance(self.stream.source, ReplaySource):
            # a capture of the replay holds the file once, from its start
            self._stop_stream()
        started_here = self.stream is None
        if started_here and not self._start_stream("operator", capture=True):
            return
        now = clock.now()
        path = self.context.recordings_dir() / recording_name(now, "capture")
        reason = self._record(path, self._new_recording(path, now, owner="operator"))
        if reason:
            if started_here:
                self._stop_stream()
            self._say(messages.CAPTURE_FAILED.format(reason=reason))
        else:
            self._say(messages.CAPTURE_STARTED.format(name=path.name))

    def stop(self) -> None:
        if self.stream is None:
            self._say(messages.NOT_STREAMING)
            return
        recording = self._stop_stream()
        self._say(messages.CAPTURE_SAVED.format(name=recording.path.name) if recording else messages.STOPPED)

    def gps(self) -> None:
        port = str(self._config().get("gps_port", "")).strip()
        if not port:
            self._say(messages.GPS_NO_PORT)
            return
        if not self._gps_busy.acquire(blocking=False):
            return
        self._say(messages.GPS_READING.format(port=port))
        threading.Thread(target=self._read_gps, args=(port,), name="gps", daemon=True).start()

    def _read_gps(self, port: str) -> None:
        try:
            reading = gpslib.read_port(port, gpslib.READ_SECONDS)
        except (OSError, ImportError) as problem:
            log.warning("GPS port %s: %s", port, problem)
            self._say(messages.GPS_PORT_FAILED.format(port=port))
            return
        finally:
            self._gps_busy.release()
        if reading.outcome == "impossible":
            log.warning("GPS: impossible fix refused: %s", reading.fix)
            self._say(messages.GPS_IMPOSSIBLE.format(what=reading.fix.impossible))
            return
        if reading.fix is None:
            self._say(messages.GPS_NO_DATA if reading.outcome == "no_data" else messages.GPS_NO_FIX)
            return
        fix = reading.fix
        log.info("GPS fix: %s", fix)
        self.context.save_settings({"latitude": round(fix.latitude, 6), "longitude": round(fix.longitude, 6),
                                    "altitude": round(fix.altitude, 1)})
        self._say(messages.GPS_FIX.format(latitude=fix.latitude, longitude=fix.longitude, altitude=fix.altitude))

    def audio(self, volume: int, muted: bool) -> None:
        if self.stream is not None:
            self.stream.set_sound(AudioSettings(int(volume), bool(muted)))

    # ------------------------------------------------------------ the scheduler

    def owner(self) -> Optional[str]:
        return self.owner_name if self.stream is not None else None

    def is_recording(self) -> bool:
        stream = self.stream
        return stream is not None and stream.recorder is not None

    def start_recording(self, path: Path, pass_id: str, norad: int) -> Optional[str]:
        if self.stream is not None:
            return messages.RECEIVER_BUSY.pick(self._config().get("language", "fr"))
        if not self._start_stream("scheduler", quiet=True, capture=True):
            return (self.radio_error or messages.NO_DEVICE).pick(self._config().get("language", "fr"))
        recording = self._new_recording(path, clock.now(), owner="scheduler", pass_id=pass_id, norad=norad)
        reason = self._record(path, recording)
        if reason:
            self._stop_stream()
        return reason

    def stop_recording(self) -> None:
        if self.stream is not None:
            self._stop_stream()

    # ------------------------------------------------------------ the stream

    def _new_recording(self, path: Path, started: float, **details) -> receivers.Recording:
        return receivers.Recording(path, started, bits=int(self._config().get("recording_bits", 16)), **details)

    def _open_source(self, device: Device, capture: bool) -> Source:
        if device.kind == "replay":
            return ReplaySource(device.path, loop=not capture)
        return DongleSource(rtlsdr.load(self._library_names, self._search_library), device.index, self._config())

    def _start_stream(self, owner: str, quiet: bool = False, capture: bool = False) -> bool:
        """Opens the selected receiver and starts it; `capture`: for a
        recording, which ends with a replayed file rather than starting it
        again and starts once its recorder is in place."""
        if not self.devices:
            self._list_devices()
        device = self._selected()
        if device is None:
            if not quiet:
                self._say(messages.DEVICE_NOT_LISTED.format(index=int(self._config().get("device", 0)))
                          if self.devices else (self.radio_error or messages.NO_DEVICE))
            return False
        try:
            source = self._open_source(device, capture)
        except (rtlsdr.RadioError, OSError, wavfile.NotIqWav) as problem:
            log.error("cannot start %s: %s", _shown(device.model, "en"), problem)
            self.radio_error = messages.DEVICE_FAILED.format(reason=str(problem)[:120])
            if not quiet:
                self._say(self.radio_error)
            return False
        if device.kind == "rtlsdr":
            self.tuner = source.dongle.tuner
        else:
            self.tuner = device.tuner
        self.radio_error = None
        self.stream = Stream(source, _shown(device.model, self._config().get("language", "fr")),
                             float(self._config()["frequency"]), self.spectrum, self.output, self._sound())
        self.owner_name = owner
        if not capture:
            self.stream.start()   # a capture's stream starts with its recorder in place (`_record`)
        log.info("stream %d from %s at %d samples/s for the %s", self.stream.id, _shown(device.model, "en"),
                 source.rate, owner)
        return True

    def _record(self, path: Path, recording: receivers.Recording) -> Optional[str]:
        """Records the stream from its next samples (from its first ones when
        it was started for the capture); None, or the reason it cannot."""
        try:
            self.stream.record(recording)
        except OSError as problem:
            log.error("cannot create %s: %s", path, problem)
            return str(problem)[:120]
        self.stream.start()
        log.info("recording %s", path)
        return None

    def _stop_stream(self) -> Optional[receivers.Recording]:
        stream, self.stream, self.owner_name = self.stream, None, None
        recording = stream.stop()
        log.info("stream %d stopped", stream.id)
        if recording is not None:
            log.info("recorded %s: %d bytes", recording.path, recording.bytes)
            self.context.recording_finished(recording)
        return recording

    # ------------------------------------------------------------ housekeeping

    def settings_changed(self, keys: list[str]) -> None:
        stream = self.stream
        if any(k in RATE_KEYS for k in keys):
            self._list_devices()
            if "replay_file" in keys:
                self._use_replay()
            if stream is not None and stream.recorder is None:
                # a monitor follows the new source or rate at once (a new stream)
                owner = self.owner_name
                self._stop_stream()
                self._start_stream(owner)
                return
            if stream is not None:
                self._say(messages.RESTART_FOR_RATE)   # a recording keeps its source and rate
        if stream is None:
            return
        if "frequency" in keys:
            stream.centre = float(self._config()["frequency"])
        if any(k in TUNING_KEYS for k in keys):
            try:
                stream.source.retune(self._config())
            except rtlsdr.RadioError as problem:
                self.radio_error = messages.DEVICE_FAILED.format(reason=str(problem)[:120])
                self._say(self.radio_error)

    def _use_replay(self) -> None:
        """A replay file just chosen becomes the receiver in use."""
        if self.replay_problem is not None:
            self._say(self.replay_problem)
            return
        replay = next((i for i, d in enumerate(self.devices) if d.kind == "replay"), None)
        if replay is None:
            return
        if replay != int(self._config().get("device", 0)):
            self.context.choose_device(replay)
        self._say(messages.REPLAY_CHOSEN.format(name=self.devices[replay].path.name))

    def poll(self, now: float) -> None:
        stream = self.stream
        if stream is None:
            return
        if stream.source.ended:
            log.info("stream %d: end of the replayed file", stream.id)
            recording = self._stop_stream()
            self._say(messages.REPLAY_ENDED.format(name=recording.path.name) if recording else messages.STOPPED)
        elif not stream.source.running():
            reason = stream.source.error or "end of stream"
            log.error("stream %d ended: %s", stream.id, reason)
            self.radio_error = messages.STREAM_LOST.format(reason=reason[:120])
            self._say(self.radio_error)
            self._stop_stream()
        elif stream.recording_full():
            self._say(messages.CAPTURE_FULL)
            self._stop_stream()

    def state(self) -> dict:
        language = self._config().get("language", "fr")
        stream = self.stream
        document = {
            "capturing": stream is not None,
            "capture_started": int(_capture_started(stream)),
            "radio_error": self.radio_error.pick(language) if self.radio_error else "",
            "devices": [d.published(language) for d in self.devices],
            "capabilities": {"tuner": _shown(self.tuner, language)} if self.tuner else {},
            "spectrum": {"fft": _overview(stream.last_bins) if stream is not None else []},
            "audio": {"error": self.output.error.pick(language) if self.output.error else "",
                      "playing": self.output.playing()},
        }
        if stream is not None and stream.recorder is not None:
            rec = stream.recorder.recording
            document["session"] = {"path": self.context.layout.relative(rec.path), "bytes": stream.recorded_bytes(),
                                   "started": int(rec.started), "owner": rec.owner, "norad": rec.norad,
                                   "sample_rate": stream.recorder.writer.sample_rate, "bits": rec.bits}
        return document

    def close(self) -> None:
        if self.stream is not None:
            self._stop_stream()
        self.spectrum.close()


def _capture_started(stream: Optional[Stream]) -> float:
    if stream is None:
        return 0
    recorder = stream.recorder
    return recorder.recording.started if recorder is not None else stream.started


def _overview(bins) -> list[float]:
    if bins is None:
        return []
    return [round(float(v), 1) for v in bins.reshape(OVERVIEW_BINS, -1).max(axis=1)]
