"""The worker's loop: it picks up command files, keeps the satellites,
passes and scheduler up to date, runs the decoder and rewrites the state
document about once a second and right after every command.

Everything that changes state runs on the loop's thread. Slow work (pass
prediction, element downloads, decoder runs) runs on helper threads that
hand their results back through `post`, to be applied by the loop.

Whatever fails, the operator's data stays: unusable files are set aside at
start and defaults take their place, bad values are left out, recordings
that nothing lists are registered, runs cut short are decoded again once,
and a full disk holds the decoding back until space is free again."""

from __future__ import annotations

import datetime as _dt
import logging
import os
import queue
import threading
import time
from collections import deque
from pathlib import Path
from typing import Callable, Optional

from . import (VERSION, archive, catalog, clock, commands, decoding, elements, jsonfiles, orbit,
               passes as passlib, paths, publication, receiver as receivers, recordings, sky, stats, texts,
               values)
from .config import Config, Refused
from .elements import ElementSet, ElementStore
from .notices import Notices
from .paths import Layout, inside
from .scheduler import Reception, Scheduler
from .texts import Text
from .values import is_number

log = logging.getLogger("skyvane.worker")

LOOP_SECONDS = 0.1
STATE_SECONDS = 1.0
TRACK_SECONDS = 20.0
PREDICTION_SECONDS = 600.0        # the pass window rolls on
REFRESH_SECONDS = 12 * 3600.0     # automatic element refresh
STORAGE_SECONDS = 30.0
DECODER_CHECK_SECONDS = 60.0
DISK_SECONDS = 5.0
DISK_RESERVE = 64 * 1024 * 1024   # bytes: below this much free space the disk counts as full
PROFILE_CONFIRMATION = 24 * 3600
SHUTDOWN_WAIT = 10.0              # real seconds for a running decoder to stop
SESSION_FIELDS = {"path": values.is_text, "bytes": values.is_count, "started": values.is_instant,
                  "ended": values.is_instant, "owner": values.is_text, "norad": values.is_count,
                  "bits": values.one_of(8, 16), "sample_rate": values.is_count}
STATION_KEYS = ("latitude", "longitude", "altitude", "hours")
RADIO_KEYS = ("device", "frequency", "sample_rate", "gain", "ppm", "agc", "gps_port")


class Worker:
    def __init__(self, root: Path, *, fetch: Optional[Callable[[str], bytes]] = None,
                 receiver_factory: Optional[Callable[[receivers.Context], receivers.Receiver]] = None,
                 auto_refresh: bool = True):
        self.layout = Layout(Path(root).resolve())
        self.layout.create_folders()
        self._receiver_keys = receivers.settings_fields() if receiver_factory is None else {}
        self.config = Config(self.layout.settings, self._receiver_keys)
        self.store = ElementStore(self.layout, **({"fetch": fetch} if fetch else {}))
        self.archive = archive.Archive(self.layout)
        self.scheduler = Scheduler(self.layout.scheduler)
        self.drovix = decoding.Drovix(self.layout.drovix, self.layout.station_tle)
        self._events: "queue.Queue[Callable[[], None]]" = queue.Queue()
        self._receiver_factory = receiver_factory or receivers.load
        self.receiver: receivers.Receiver = receivers.Receiver()
        self.auto_refresh = auto_refresh

        self.stopping = False
        self.notices = Notices()
        self.internet = ""
        self.sets: dict[int, ElementSet] = {}
        self.passes: list[passlib.Pass] = []
        self.positions: list[dict] = []
        self.sky = sky.Sky()
        self.session: Optional[dict] = None
        self.active: Optional[Reception] = None      # the scheduled pass being recorded
        self.attempted: set[str] = set()             # scheduled passes already started or missed
        self.decode_jobs: deque[decoding.Job] = deque()
        self.decoding: Optional[decoding.Job] = None
        self.decoder_info = {"available": False, "version": ""}
        self.storage_used = 0
        self.storage_total = 0
        self.disk_free = 0
        self.disk_full = False

        self._refreshing = False
        self._predicting = False
        self._prediction_due = True
        self._timers: dict[str, float] = {}
        self._state_written = 0.0
        self._state_dirty = True
        self._undeletable: set[str] = set()
        self._session_unsaved = False
        self._publish_failing = False

    @property
    def notice(self) -> str:
        """The notice the state document shows now."""
        return self.notices.current

    # ---------------------------------------------------------------- start

    def start(self) -> None:
        """Reads what the worker keeps and starts its parts. No step stops
        the others, and nothing read from a file can stop the start."""
        steps = (("leftovers", self._remove_leftovers), ("settings", self._load_settings),
                 ("history", self._load_archive), ("queue", self._load_scheduler), ("session", self._load_session),
                 ("elements", self._load_elements), ("receiver", self._start_receiver),
                 ("decoder", self._check_decoder), ("storage", self._update_storage),
                 ("disk", self._check_disk), ("recordings", self._register_unlisted_recordings),
                 ("interrupted runs", self._resume_unfinished_runs))
        for name, step in steps:
            self._guarded("start: " + name, step)
        if self.auto_refresh:
            self._start_refresh(quiet=True)
        self._timers["refresh"] = clock.now()
        log.info("worker %s started in %s (pid %d), %d element sets", VERSION, self.layout.root,
                 os.getpid(), len(self.sets))
        self._guarded("first state document", self.publish)

    @staticmethod
    def _guarded(name: str, step: Callable[[], None]) -> None:
        try:
            step()
        except Exception:
            log.exception("%s failed", name)

    def _report_unusable(self, name: str, loaded: jsonfiles.Loaded) -> None:
        if loaded.set_aside is not None:
            self.say(texts.FILE_SET_ASIDE.format(name=name, aside=loaded.set_aside.name))

    def _remove_leftovers(self) -> None:
        for folder in (self.layout.data, self.layout.ipc, self.layout.tle_dir):
            for path in jsonfiles.remove_leftovers(folder):
                log.warning("removed %s, left by a write cut short", path)

    def _load_settings(self) -> None:
        dropped, loaded = self.config.load()
        self._report_unusable(self.layout.settings.name, loaded)
        if dropped:
            log.warning("settings.json: kept the defaults of %s", ", ".join(dropped))
        if not self.layout.settings.exists() or dropped:
            self._save_config_quietly()

    def _load_archive(self) -> None:
        for name, loaded in self.archive.load():
            self._report_unusable(name, loaded)

    def _load_scheduler(self) -> None:
        self._report_unusable(self.layout.scheduler.name, self.scheduler.load())

    def _load_session(self) -> None:
        path = self.layout.session
        loaded = jsonfiles.load(path, dict, {})
        self._report_unusable(path.name, loaded)
        self.session, dropped = values.cleaned(loaded.value, SESSION_FIELDS, ("path",))
        if dropped:
            log.warning("%s: left out %s", path.name, ", ".join(dropped))

    def _load_elements(self) -> None:
        self.sets, aside = self.store.load()
        if aside is not None:
            self.say(texts.ELEMENTS_SET_ASIDE.format(aside=aside.name))

    def _start_receiver(self) -> None:
        self.receiver = self._receiver_factory(self._receiver_context())

    def _register_unlisted_recordings(self) -> None:
        """Recordings that nothing lists (the worker was killed while
        recording, or before it could save the history) get their header put
        right and enter the history with their true length; those of a pass
        are decoded."""
        folder = self.layout.recordings_dir(self.config["storage"])
        for path in recordings.repaired_unlisted(folder, self.archive.sources()):
            length = recordings.length_of(path, catalog.PROFILE_OPTIONS[self.config["pipeline"]].symbol_rate)
            started = recordings.start_of(path, length)
            satellite = recordings.satellite_of(path)
            entry = self.archive.record(path, started, length, _size(path), satellite,
                                        origin="scheduler" if satellite else "operator", failure="found_at_start")
            log.warning("recording %s registered: %.1f s, %d bytes", path, length, _size(path))
            self.say(texts.RECORDING_FOUND.format(name=path.name, seconds=length))
            if self.session is None or self.session.get("started", 0) <= started:
                self._set_session({"path": self.layout.relative(path), "bytes": max(0, _size(path) - 44),
                                   "started": int(started), "ended": int(started + length),
                                   "owner": entry["origin"], "norad": entry["norad"]})
            if satellite is not None:
                self._queue_decode(path, satellite, origin="scheduler", started=started, entry=entry["id"],
                                   date=_utc_date(started))

    def _resume_unfinished_runs(self) -> None:
        """Runs cut short by a stop or a kill are decoded again from their
        recording, once; after a second cut, or without the recording, they
        are marked failed (the recording stays)."""
        for entry in self.archive.unfinished():
            entry["status_code"] = "interrupted"
            source = self.layout.resolve(entry["source"]) if entry.get("source") else None
            if entry.get("retried"):
                log.warning("run %s cut short twice: failed", entry["id"])
                self.archive.fail(entry, "interrupted_twice")
            elif source is None or not source.is_file():
                log.warning("run %s cut short, its recording is gone: failed", entry["id"])
                self.archive.fail(entry, "recording_missing")
            else:
                satellite = catalog.BY_NORAD.get(entry.get("norad")) or next(
                    (s for s in catalog.CATALOG if s.name == entry.get("satellite")),
                    catalog.BY_NORAD[self.config["decoder_satellite"]])
                date = entry.get("date", "")
                if self._queue_decode(source, satellite, origin=entry.get("origin", "operator"),
                                      started=entry.get("start"), entry=entry["id"], retried=True,
                                      date=_dt.date.fromisoformat(date) if _iso_date(date) else None):
                    log.info("run %s cut short: decoded again", entry["id"])
                    self.say(texts.DECODE_RESUMED.format(name=source.name))
        self.archive.save()

    def _receiver_context(self) -> receivers.Context:
        return receivers.Context(
            layout=self.layout,
            config=lambda: dict(self.config.values),
            save_settings=lambda values: self.post(lambda: self._apply_settings(values)),
            notify=lambda text: self.post(lambda: self.say(text)),
            recording_finished=lambda rec: self.post(lambda: self._recording_finished(rec)),
            recordings_dir=lambda: self.layout.recordings_dir(self.config["storage"]),
            choose_device=lambda index: self.post(lambda: self._apply_settings({"device": index}, quiet=True)),
        )

    def _save_config_quietly(self) -> None:
        try:
            self.config.save()
        except OSError as error:
            log.error("cannot write settings.json: %s", error)

    def _set_session(self, session: dict) -> None:
        """The last capture, kept for "Decode last capture" across restarts."""
        self.session = session
        self._save_session()

    def _save_session(self) -> None:
        try:
            jsonfiles.write_atomic(self.layout.session, self.session)
            self._session_unsaved = False
        except OSError as error:
            log.error("cannot save the last session: %s", error)
            self._session_unsaved = True

    # ----------------------------------------------------------------- loop

    def run(self) -> int:
        self.start()
        while not self.stopping:
            self.step()
            time.sleep(LOOP_SECONDS)
        self.shutdown()
        return 0

    def step(self) -> None:
        """One turn of the loop; no fault in one part stops the others."""
        now = clock.now()
        parts = (("commands", self._handle_commands), ("events", self._apply_events),
                 ("receiver", lambda: self.receiver.poll(now)), ("periodic", lambda: self._periodic(now)),
                 ("scheduler", lambda: self._schedule(now)), ("decoder", self._next_decode))
        for name, part in parts:
            try:
                part()
            except Exception:
                log.exception("worker step %s failed", name)
        if self._state_dirty or now - self._state_written >= STATE_SECONDS:
            try:
                self.publish()
                self._publish_failing = False
            except Exception as error:
                # told once, not ten times a second, while the disk is full
                if not self._publish_failing:
                    log.exception("cannot write the state document")
                self._publish_failing = isinstance(error, OSError)

    def post(self, action: Callable[[], None]) -> None:
        """Runs `action` on the loop's thread at its next turn (thread-safe)."""
        self._events.put(action)

    def _apply_events(self) -> None:
        while True:
            try:
                action = self._events.get_nowait()
            except queue.Empty:
                return
            try:
                action()
            except Exception:
                log.exception("worker event failed")
            self._state_dirty = True

    def _due(self, name: str, period: float, now: float) -> bool:
        if now - self._timers.get(name, 0.0) >= period:
            self._timers[name] = now
            return True
        return False

    def _periodic(self, now: float) -> None:
        if self.notices.advance(now):
            self._state_dirty = True
        if self._due("disk", DISK_SECONDS, now):
            self._check_disk()
            if not self.disk_full:
                self._retry_saves()
        if self._due("positions", 1.0, now):
            self.positions = self.sky.positions(self.sets, self._observer(), now,
                                                with_tracks=self._due("tracks", TRACK_SECONDS, now))
        if self._due("prediction", PREDICTION_SECONDS, now):
            self._prediction_due = True
        if self._prediction_due:
            self._start_prediction(now)
        if self.auto_refresh and self._due("refresh", REFRESH_SECONDS, now):
            self._start_refresh(quiet=True)
        if self._due("storage", STORAGE_SECONDS, now):
            self._update_storage()
        if not self.decoder_info["available"] and self._due("decoder", DECODER_CHECK_SECONDS, now):
            self._check_decoder()
        self.scheduler.expire(now, self.config["tail_seconds"], keep=self.active.id if self.active else "")

    # ------------------------------------------------------------- commands

    def _handle_commands(self) -> None:
        for path in commands.pending(self.layout.commands):
            if path.name in self._undeletable:
                continue
            try:
                command = commands.read(path)
                log.info("command %s: %s %s", path.name, command.action,
                         {k: v for k, v in command.params.items() if k != "values"} or "")
                getattr(self, "do_" + command.action)(**command.params)
            except commands.CommandRefused as refused:
                log.warning("command %s refused: %s", path.name, refused)
                self.say(refused.notice)
            except Exception:
                log.exception("command %s failed", path.name)
            try:
                commands.remove(path)
            except FileNotFoundError:
                pass
            except OSError as error:
                log.error("cannot remove command %s: %s", path.name, error)
                self._undeletable.add(path.name)
            self._state_dirty = True
            if self.stopping:
                return

    def say(self, text: Text) -> None:
        """Queues a notice for the operator (see notices.py). A text that a
        UTF-8 document cannot hold has the offending characters replaced."""
        message = text.pick(self.config["language"]).encode("utf-8", "replace").decode("utf-8")
        if self.notices.post(message, clock.now()):
            self._state_dirty = True

    def do_shutdown(self) -> None:
        self.stopping = True

    def do_refresh(self) -> None:
        if self._refreshing:
            self.say(texts.REFRESH_BUSY)
            return
        self.say(texts.REFRESH_STARTED)
        self._start_refresh(quiet=False)
        self._check_decoder()
        self._prediction_due = True

    def do_scan(self) -> None:
        self.receiver.scan()

    def do_monitor(self) -> None:
        self.receiver.monitor()

    def do_capture(self) -> None:
        self.receiver.capture()

    def do_stop(self) -> None:
        if self.active is not None:
            # The operator ends the scheduled recording early; it is still decoded.
            self.receiver.stop_recording()
            self.active = None
        else:
            self.receiver.stop()

    def do_gps(self) -> None:
        self.receiver.gps()

    def do_queue(self, id: str) -> None:
        found = next((p for p in self.passes if p.id == id), None)
        if found is None:
            self.say(texts.PASS_UNKNOWN)
        elif not catalog.receivable(found.norad) or found.los <= clock.now():
            self.say(texts.PASS_NOT_RECEIVABLE)
        elif not self.scheduler.add(found):
            self.say(texts.PASS_ALREADY_QUEUED)
        else:
            self.say(texts.PASS_QUEUED.format(name=found.name, aos=self._time_text(found.aos)))

    def do_clear_queue(self) -> None:
        self.scheduler.clear()
        self.say(texts.QUEUE_CLEARED)

    def do_verify(self, norad: float) -> None:
        norad = int(round(norad))
        if not catalog.receivable(norad):
            self.say(texts.PROFILE_NOT_METEOR)
            return
        if self._apply_internal({"verified_until": int(clock.now()) + PROFILE_CONFIRMATION}):
            self.say(texts.PROFILE_VERIFIED.format(name=catalog.BY_NORAD[norad].name))

    def do_auto(self, enabled: bool) -> None:
        if enabled and self.config["verified_until"] <= clock.now():
            self.say(texts.AUTO_NEEDS_PROFILE)
            return
        if self._apply_internal({"auto": enabled}):
            self.say(texts.AUTO_ARMED if enabled else texts.AUTO_DISARMED)

    def do_timezone(self, timezone: str) -> None:
        if timezone not in clock.zone_names():
            self.say(texts.UNKNOWN_TIMEZONE.format(zone=timezone[:60]))
            return
        if self._apply_settings({"timezone": timezone}, quiet=True):
            self.say(texts.TIMEZONE_SET.format(zone=timezone))

    def do_settings(self, values: dict) -> None:
        self._apply_settings(values)

    def do_audio(self, volume: int, muted: bool) -> None:
        if self._apply_settings({"audio_volume": volume, "audio_muted": muted}, quiet=True):
            self.receiver.audio(volume, muted)

    def do_decode(self, path: str) -> None:
        try:
            source = decoding.check_input(self.layout, path)
        except decoding.PathRefused as refused:
            self.say({"empty": texts.PATH_EMPTY, "unsafe": texts.PATH_UNSAFE,
                      "missing": texts.PATH_MISSING.format(path=refused.path[:120]),
                      "not_file": texts.PATH_NOT_FILE.format(path=refused.path[:120])}[refused.kind])
            return
        self._queue_decode(source, catalog.BY_NORAD[self.config["decoder_satellite"]], origin="operator")

    def do_decode_last(self) -> None:
        session = self.session or {}
        path = session.get("path")
        path = self.layout.resolve(path) if isinstance(path, str) and path else None
        if path is None or not path.is_file():
            self.say(texts.NO_LAST_CAPTURE)
            return
        norad = session.get("norad")
        satellite = catalog.BY_NORAD[norad if catalog.receivable(norad) else self.config["decoder_satellite"]]
        started = session.get("started")
        self._queue_decode(path, satellite, origin="capture",
                           started=started if is_number(started) and started > 0 else None)

    # --------------------------------------------------------- configuration

    def _apply_settings(self, values: dict, quiet: bool = False) -> bool:
        """Applies a "settings" change; returns True when it was accepted."""
        try:
            changed = self.config.apply(values)
        except Refused as refused:
            self.say(texts.SETTING_REFUSED.format(key=str(refused)[:60]))
            return False
        except Exception as error:   # the values were rolled back, whatever went wrong
            log.error("cannot write settings.json: %s", error)
            self.say(texts.SETTINGS_NOT_SAVED)
            return False
        self._config_changed(changed)
        if not quiet:
            self.say(texts.SETTINGS_SAVED if changed else texts.SETTINGS_UNCHANGED)
        return True

    def _apply_internal(self, values: dict) -> bool:
        try:
            changed = self.config.apply(values, internal=True)
        except Exception as error:
            log.error("cannot write settings.json: %s", error)
            self.say(texts.SETTINGS_NOT_SAVED)
            return False
        self._config_changed(changed)
        return True

    def _config_changed(self, changed: list[str]) -> None:
        if changed:
            log.info("configuration changed: %s", ", ".join(changed))
        if any(k in STATION_KEYS for k in changed):
            self._prediction_due = True
            self._timers.pop("positions", None)
            self.sky.forget_tracks()
        radio = [k for k in changed if k in RADIO_KEYS or k in self._receiver_keys]
        if radio:
            self.receiver.settings_changed(radio)
        if "storage" in changed:
            self._update_storage()

    # --------------------------------------------------------- elements

    def _start_refresh(self, quiet: bool) -> None:
        if self._refreshing:
            return
        self._refreshing = True
        wanted = set(catalog.NORADS)

        def work():
            result, failure = None, None
            try:
                result = self.store.refresh(wanted)
            except (elements.Offline, elements.BadSource) as error:
                failure = error
            except Exception as error:  # keep the worker alive whatever the source sends
                log.exception("element refresh failed")
                failure = elements.BadSource(str(error))
            self.post(lambda: self._refreshed(result, failure, quiet))

        threading.Thread(target=work, name="elements", daemon=True).start()

    def _refreshed(self, result, error, quiet: bool) -> None:
        self._refreshing = False
        if result is not None:
            self.internet = "HTTPS OK"
            self.sets = result.sets
            self._prediction_due = True
            self.sky.forget_tracks()
            log.info("elements refreshed: %d sets from %s", result.updated, self.store.url)
            if not quiet:
                self.say(texts.REFRESH_DONE.format(count=result.updated))
        elif isinstance(error, elements.Offline):
            self.internet = texts.INTERNET_OFFLINE.format(reason=str(error)[:80]).pick(self.config["language"])
            log.warning("element refresh: offline (%s)", error)
            if not quiet:
                self.say(texts.REFRESH_OFFLINE)
        else:
            self.internet = "HTTPS OK"
            log.warning("element refresh: unusable answer (%s)", error)
            if not quiet:
                self.say(texts.REFRESH_BAD_DATA)

    # --------------------------------------------------------- positions

    def _observer(self) -> orbit.Observer:
        return orbit.Observer(self.config["latitude"], self.config["longitude"], self.config["altitude"])

    # --------------------------------------------------------- passes

    def _start_prediction(self, now: float) -> None:
        if self._predicting:
            return
        self._predicting = True
        self._prediction_due = False
        # The helper thread gets its own element objects: SGP4 state is not shared between threads.
        lines = [(s.name, s.line1, s.line2) for s in self.sets.values()]
        observer = self._observer()
        end = now + self.config["hours"] * 3600.0

        def work():
            found = []
            try:
                for name, line1, line2 in lines:
                    found += passlib.predict(ElementSet(name, line1, line2), observer, now, end)
                found.sort(key=lambda p: p.aos)
            finally:
                self.post(lambda: self._predicted(found))

        threading.Thread(target=work, name="passes", daemon=True).start()

    def _predicted(self, found: list[passlib.Pass]) -> None:
        self._predicting = False
        self.passes = found
        self.scheduler.follow(found)

    # --------------------------------------------------------- scheduler

    def _schedule(self, now: float) -> None:
        cfg = self.config.values
        if self.active is not None:
            if self.receiver.owner() != "scheduler":
                log.warning("scheduled recording of %s ended early", self.active.name)
                self.active = None
            elif now >= self.active.los + cfg["tail_seconds"]:
                log.info("end of scheduled recording of %s", self.active.name)
                self.receiver.stop_recording()
                self.scheduler.remove(self.active.id)
                self.active = None
            return
        upcoming = self.scheduler.next_reception(self.passes, cfg, now)
        if upcoming is None or upcoming.id in self.attempted or now < upcoming.aos - cfg["lead_seconds"]:
            return
        self.attempted.add(upcoming.id)
        if self.receiver.owner() is not None:
            reason = texts.RECEIVER_BUSY.pick(cfg["language"])
        elif self.disk_full:
            reason = texts.REASON_DISK_FULL.pick(cfg["language"])
        else:
            reason = self._start_recording(upcoming, now)
        if reason:
            log.warning("pass %s not recorded: %s", upcoming.id, reason)
            self.say(texts.PASS_MISSED.format(name=upcoming.name, reason=reason))
        else:
            log.info("recording pass %s", upcoming.id)
            self.active = upcoming
            self.say(texts.PASS_RECORDING.format(name=upcoming.name))

    def _start_recording(self, reception: Reception, now: float) -> Optional[str]:
        """The recording of a scheduled pass, named after its satellite as
        the catalogue knows it (the elements' own name comes from outside)."""
        folder = self.layout.recordings_dir(self.config["storage"])
        folder.mkdir(parents=True, exist_ok=True)
        known = catalog.BY_NORAD.get(reception.norad)
        path = paths.under(folder, recordings.recording_name(now, known.name if known else reception.name))
        return self.receiver.start_recording(path, reception.id, reception.norad)

    def _recording_finished(self, rec: receivers.Recording) -> None:
        """A closed IQ file: the last capture, and a history entry with its
        true length (however it ended); a scheduled pass is decoded."""
        log.info("recording finished: %s (%d bytes, %s%s)", rec.path, rec.bytes, rec.owner,
                 ", cut: " + rec.cut if rec.cut else "")
        self._set_session({"path": self.layout.relative(rec.path), "bytes": rec.bytes,
                           "started": int(rec.started), "ended": int(rec.ended or clock.now()),
                           "owner": rec.owner, "norad": rec.norad, "bits": rec.bits})
        satellite = catalog.BY_NORAD[rec.norad] if catalog.receivable(rec.norad) else None
        length = recordings.length_of(rec.path, catalog.PROFILE_OPTIONS[self.config["pipeline"]].symbol_rate)
        entry = self.archive.record(rec.path, rec.started, length, _size(rec.path), satellite, rec.owner, rec.cut)
        if rec.cut == "disk_full":
            self._check_disk()
        if rec.owner == "scheduler" and satellite is not None:
            self._queue_decode(rec.path, satellite, origin="scheduler", started=rec.started, entry=entry["id"],
                               date=_utc_date(rec.started))

    # --------------------------------------------------------- decoding

    def _queue_decode(self, source: Path, satellite: catalog.Satellite, origin: str,
                      started: Optional[float] = None, date: Optional[_dt.date] = None,
                      entry: str = "", retried: bool = False) -> bool:
        """Queues a decoder run; True when it was queued. `started`: when the
        capture began, if known better than the recording tells (the
        station's own captures). `entry`: the history entry the run takes
        over (by default the one of the recording, while it waits)."""
        if not self.drovix.available():
            self._check_decoder()
            self.say(texts.DECODER_MISSING)
            return False
        if date is None and self.config["decoder_date"]:
            date = _dt.date.fromisoformat(self.config["decoder_date"])
        if date is None and started is not None:
            date = _utc_date(started)     # the station's own capture: the day it began
        profile = self.config["pipeline"]
        length = recordings.length_of(source, catalog.PROFILE_OPTIONS[profile].symbol_rate)
        if not entry:
            waiting = self.archive.waiting_entry(source)
            entry = waiting["id"] if waiting else ""
        job = decoding.Job(source, satellite, profile, date,
                           started if started is not None else recordings.start_of(source, length), length, origin,
                           id=entry, retried=retried)
        self.decode_jobs.append(job)
        if self.decoding is not None or self.disk_full:
            self.say(texts.DECODE_QUEUED.format(name=source.name))
        return True

    def _next_decode(self) -> None:
        if self.decoding is not None or not self.decode_jobs or self.stopping or self.disk_full:
            return
        job = self.decode_jobs.popleft()
        # one folder per satellite: drovix's composites gather the earlier passes there
        folder = paths.under(self.layout.images_dir(self.config["storage"]), job.satellite.decoder_section)
        log_path = decoding.unique_log(folder / "logs", job.id or decoding.run_name(job.source, clock.now()))
        job.id = job.id or log_path.stem
        self.decoding = job
        self.archive.begin(job, _size(job.source))
        self.say(texts.DECODE_STARTED.format(name=job.source.name))
        recordings_dir = self.layout.recordings_dir(self.config["storage"])

        def work():
            outcome = None
            views: list[archive.ImageView] = []
            try:
                if not decoding.owned(job.source, recordings_dir):
                    outcome = self._link_input(job, folder, log_path)
                outcome = outcome or self.drovix.run(job, folder, log_path)
                if outcome.profile and job.source.suffix != ".wav":
                    # softbits last as long as their symbols at the rate that decoded them
                    job.duration = recordings.length_of(
                        job.source, catalog.PROFILE_OPTIONS[outcome.profile].symbol_rate)
                views = _views(outcome.images, folder)
                if outcome.status == "decoded" and not views:
                    log.warning("decoding of %s: no image reads back as a picture", job.source)
                    outcome.status, outcome.failure = "failed", "no_image"
                elif outcome.status == "decoded":
                    outcome.composites = self.drovix.composites(job, folder, log_path)
                    views += _views(outcome.composites, folder)
            except Exception:
                log.exception("decoder run failed")
                outcome = outcome or decoding.Outcome(job, "failed", folder, log_path, bytes=_size(job.source))
            finally:
                if job.input is not None:
                    decoding.remove_run_folder(job.input.parent)
                    job.input = None
                self.post(lambda: self._decoded(outcome, views))

        threading.Thread(target=work, name="decoder", daemon=True).start()

    @staticmethod
    def _link_input(job: decoding.Job, folder: Path, log_path: Path) -> Optional[decoding.Outcome]:
        """A file the station does not own is decoded from a link in the
        run's folder, so drovix writes nothing beside it; a failed outcome
        when it cannot be linked."""
        run_folder = paths.under(folder, "inputs", job.id)
        decoding.remove_run_folder(run_folder)   # what an earlier, interrupted try left
        try:
            job.input = decoding.linked_input(job.source, run_folder)
            return None
        except (OSError, paths.Escape) as error:
            log.error("cannot link %s into %s: %s", job.source, run_folder, error)
            decoding.remove_run_folder(run_folder)
            return decoding.Outcome(job, "failed", folder, log_path, failure="input", bytes=_size(job.source))

    def _decoded(self, outcome: decoding.Outcome, views: list[archive.ImageView]) -> None:
        job = outcome.job
        self.decoding = None
        retry = False
        if outcome.status == "failed" and self._check_disk():
            outcome.failure = "disk_full"
            retry = not job.retried
        self.archive.finish(outcome, views)
        if outcome.status == "decoded":
            self.say(texts.DECODE_DONE.format(count=len(views)))
            self._remove_iq(job)
        elif outcome.status == "no_data":
            self.say(texts.DECODE_NO_DATA.format(name=job.source.name))
        elif outcome.status == "failed":
            reason = archive.reason_text(self.archive.entry(job.id) or {})
            self.say(texts.DECODE_FAILED_BECAUSE.format(name=job.source.name, reason=reason.pick(
                self.config["language"])) if reason else texts.DECODE_FAILED.format(name=job.source.name))
        if retry:
            # decoded again, once, when there is space again
            job.retried = True
            self.decode_jobs.appendleft(job)
        self._update_storage()

    def _remove_iq(self, job: decoding.Job) -> None:
        """After a successful decode the station's own IQ recording goes
        (with its softbit file) unless "keep_iq"; files from elsewhere stay."""
        if self.config["keep_iq"] or job.source.suffix != ".wav" \
                or not inside(job.source, self.layout.recordings_dir(self.config["storage"])):
            return
        for path in (job.source, job.source.with_suffix(".s")):
            try:
                path.unlink()
                log.info("removed %s", path)
            except FileNotFoundError:
                pass
            except OSError as error:
                log.warning("cannot remove %s: %s", path, error)

    def _check_decoder(self) -> None:
        available = self.drovix.available()
        self.decoder_info = {"available": available, "version": self.drovix.version() if available else ""}

    def _update_storage(self) -> None:
        folder = self.layout.storage_dir(self.config["storage"])
        self.storage_used = stats.folder_size(folder) if folder.exists() else 0
        self.storage_total = stats.disk_total(folder if folder.exists() else self.layout.root)

    def _check_disk(self) -> bool:
        """Measures the free space of the storage; True while it is below
        DISK_RESERVE. Going full and getting space back are told."""
        folder = self.layout.storage_dir(self.config["storage"])
        free = stats.disk_free(folder if folder.exists() else self.layout.root)
        if free is None:
            return self.disk_full
        self.disk_free = free
        full = free < DISK_RESERVE
        if full != self.disk_full:
            self.disk_full = full
            self._state_dirty = True
            if full:
                log.error("disk full: %d bytes free in %s", free, folder)
                self.say(texts.DISK_FULL.format(free=free // 1_000_000))
            else:
                log.info("disk space back: %d bytes free", free)
                self.say(texts.DISK_AVAILABLE)
        return full

    def _retry_saves(self) -> None:
        """Writes again what could not be written (a disk that was full)."""
        if self.archive.unsaved:
            self.archive.save()
        if self.scheduler.unsaved:
            self.scheduler.save()
        if self._session_unsaved:
            self._save_session()

    # --------------------------------------------------------- state

    def _time_text(self, t: float) -> str:
        return clock.local_text(self.config["timezone"], t, self.config["use_utc"], with_date=True)

    def _status(self) -> str:
        language = self.config["language"]
        if self.stopping:
            return texts.SHUTTING_DOWN.pick(language)
        if self.active is not None:
            until = self.active.los + self.config["tail_seconds"]
            return texts.RECORDING_PASS.format(name=self.active.name, until=self._time_text(until)).pick(language)
        if self.receiver.is_recording():
            return texts.RECORDING.pick(language)
        if self.decoding is not None:
            return texts.DECODING_FILE.format(name=self.decoding.source.name).pick(language)
        upcoming = self.scheduler.next_reception(self.passes, self.config.values, clock.now())
        if upcoming is not None:
            return texts.NEXT_PASS.format(name=upcoming.name, aos=self._time_text(upcoming.aos)).pick(language)
        return texts.READY.pick(language)

    def state(self) -> dict:
        now = clock.now()
        cfg = self.config.values
        language = cfg["language"]
        published_passes = publication.passes(self.passes, self.scheduler, self.sets, cfg, now)
        history = self.archive.published_history(language)
        gallery = self.archive.published_gallery()
        queue_items = [{"id": r.id, "norad": r.norad, "name": r.name, "aos": int(round(r.aos)),
                        "los": int(round(r.los)), "maximum": round(r.maximum, 2)} for r in self.scheduler.queue]
        document = {
            "time": now,
            "notice": self.notice,
            "status": self._status(),
            "config": self.config.published(),
            "capturing": False,
            "decoding": self.decoding is not None,
            "capture_started": 0,
            "radio_error": "",
            "session": self.session,
            "devices": [],
            "capabilities": {},
            "spectrum": {"fft": []},
            "audio": {"error": ""},
        }
        document.update(self.receiver.state())
        success = stats.success_rate(self.archive.history, now)
        instants = [now, cfg["verified_until"], document.get("capture_started", 0)]
        instants += [p["aos"] for p in published_passes] + [p["los"] for p in published_passes]
        instants += [q["aos"] for q in queue_items]
        instants += [h.get(key, 0) for h in history for key in ("start", "pass_start")
                     if isinstance(h.get(key), (int, float))]
        instants += [g.get("time", 0) for g in gallery if isinstance(g.get("time"), (int, float))]
        document.update({
            "decoder": dict(self.decoder_info),
            "internet": self.internet,
            "timezone_offset": clock.offset_at(cfg["timezone"], now),
            "time_offsets": clock.offsets(cfg["timezone"], instants),
            "timezones": list(clock.zone_names()),
            "positions": self.positions,
            "passes": published_passes,
            "queue": queue_items,
            "catalog": publication.catalog(self.sets, self.store.info(), now, language),
            "gallery": gallery,
            "history": history,
            "stats": {"images_today": stats.images_today(self.archive.gallery, cfg["timezone"], now),
                      **({"success_rate_30d": round(success, 1)} if success is not None else {})},
            "storage_used_bytes": self.storage_used,
            "storage_total_bytes": self.storage_total,
            "disk": {"free_bytes": self.disk_free, "full": self.disk_full},
            "worker": {"version": VERSION, "pid": os.getpid(), "decode_queue": len(self.decode_jobs)},
        })
        return document

    def publish(self) -> None:
        # rebuilt every second: no need to wait for the disk
        jsonfiles.write_atomic(self.layout.state, self.state(), compact=True, durable=False)
        self._state_written = clock.now()
        self._state_dirty = False

    # --------------------------------------------------------- shutdown

    def shutdown(self) -> None:
        """Stops streams, ends a running decoder, writes the final state."""
        log.info("shutting down")
        self.stopping = True
        try:
            self.receiver.close()
        except Exception:
            log.exception("receiver did not close cleanly")
        self.drovix.cancel()
        deadline = time.monotonic() + SHUTDOWN_WAIT
        while self.decoding is not None and time.monotonic() < deadline:
            self._apply_events()
            time.sleep(0.05)
        self._apply_events()
        try:
            self.publish()
        except Exception:
            log.exception("cannot write the final state document")
        log.info("worker stopped")


def _size(path: Path) -> int:
    try:
        return path.stat().st_size
    except OSError:
        return 0


def _views(products: list, folder: Path) -> list[archive.ImageView]:
    """The views of the images that read back as pictures."""
    return [v for v in (archive.make_view(p, folder) for p in products) if v is not None]


def _utc_date(instant: float) -> _dt.date:
    return _dt.datetime.fromtimestamp(instant, _dt.timezone.utc).date()


def _iso_date(text) -> bool:
    try:
        _dt.date.fromisoformat(text)
        return True
    except (TypeError, ValueError):
        return False
