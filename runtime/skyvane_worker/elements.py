"""Orbital elements: the station's TLE file in "Data/tle/", seeded from the
bundled copy and refreshed from a GP source over HTTPS.

The bundled file holds approximate elements (mean orbits of the satellites
written as element sets dated to the release); the first successful refresh
replaces them with current ones. A refresh that fails or brings nothing
usable keeps the last good file."""

from __future__ import annotations

import datetime as _dt
import functools
import http.client
import logging
import os
import socket
import ssl
import threading
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

from sgp4.api import Satrec

from . import clock, jsonfiles
from .paths import BUNDLED_TLE, Layout

log = logging.getLogger("skyvane.elements")

GP_URL = "https://celestrak.org/NORAD/elements/gp.php?GROUP=weather&FORMAT=tle"
STALE_DAYS = 7.0
FETCH_LIMIT = 4 * 1024 * 1024
WAIT_SECONDS = 15.0         # the longest wait for the server at any one step
DOWNLOAD_SECONDS = 60.0     # the whole download, however the server trickles it
REDIRECTS = 3


def line_checksum(line: str) -> int:
    return sum(int(c) if c.isdigit() else 1 if c == "-" else 0 for c in line[:68]) % 10


def _valid_line(line: str, number: str) -> bool:
    return (len(line) >= 69 and line[0] == number and line[1] == " "
            and line[68].isdigit() and int(line[68]) == line_checksum(line))


@dataclass
class ElementSet:
    name: str
    line1: str
    line2: str
    satrec: Satrec = field(init=False, repr=False, compare=False)

    def __post_init__(self):
        self.satrec = Satrec.twoline2rv(self.line1, self.line2)

    @property
    def norad(self) -> int:
        return int(self.line1[2:7])

    @property
    def epoch(self) -> float:
        """UTC seconds of the element epoch."""
        jd = self.satrec.jdsatepoch + self.satrec.jdsatepochF
        return (jd - 2440587.5) * 86400.0

    @property
    def inclination(self) -> float:
        return float(self.line2[8:16])

    @property
    def period_minutes(self) -> float:
        return 1440.0 / float(self.line2[52:63])

    def age_days(self, now: float) -> float:
        return (now - self.epoch) / 86400.0

    def text(self) -> str:
        return f"{self.name}\n{self.line1}\n{self.line2}\n"


def _tle_shaped(line: str) -> bool:
    return len(line) >= 69 and line[:2] in ("1 ", "2 ")


def parse(text: str) -> dict[int, ElementSet]:
    """Element sets of a TLE text (with or without name lines); lines with a
    wrong length or checksum and pairs that do not belong together are
    skipped. A later set of the same satellite replaces an earlier one."""
    lines = [ln.rstrip() for ln in text.replace("\r", "").split("\n")]
    result: dict[int, ElementSet] = {}
    name = ""
    i = 0
    while i < len(lines):
        line = lines[i]
        if not _tle_shaped(line):
            name = line.strip()
            name = name[2:] if name.startswith("0 ") else name
            i += 1
            continue
        second = lines[i + 1] if i + 1 < len(lines) else ""
        if _valid_line(line, "1") and _valid_line(second, "2") and line[2:7] == second[2:7]:
            try:
                entry = ElementSet(name or f"NORAD {line[2:7].strip()}", line, second)
                if entry.satrec.error == 0:
                    result[entry.norad] = entry
            except (ValueError, IndexError):
                pass
            i += 2
        else:
            i += 1
        name = ""
    return result


def https_fetch(url: str, timeout: float = WAIT_SECONDS, *, deadline: Optional[float] = None,
                context: Optional[ssl.SSLContext] = None) -> bytes:
    """The body of an HTTPS GET, through the proxy the environment names
    (https_proxy, no_proxy), following up to REDIRECTS redirections to other
    https:// addresses. Each wait for the server lasts at most `timeout`
    seconds and the whole download at most `deadline` (DOWNLOAD_SECONDS)
    seconds: a server that sends a byte now and then cannot hold it longer."""
    if urllib.parse.urlsplit(url).scheme != "https":
        raise urllib.error.URLError("only https:// sources are used")
    cutter = _Cutter(DOWNLOAD_SECONDS if deadline is None else deadline)
    opener = urllib.request.build_opener(_HttpsRedirections(),
                                         _CutHttpsHandler(cutter, context or ssl.create_default_context()))
    request = urllib.request.Request(url, headers={"User-Agent": "Skyvane-worker"})
    try:
        with opener.open(request, timeout=timeout) as answer:
            data = answer.read(FETCH_LIMIT + 1)
        if cutter.cut:
            raise TimeoutError   # what was read so far ended at the cut, not with the answer
    except (OSError, http.client.HTTPException) as error:
        if cutter.cut:
            raise TimeoutError("the download went on past its deadline") from None
        if isinstance(error, OSError):
            raise
        raise urllib.error.URLError(f"bad answer: {type(error).__name__}") from None
    finally:
        cutter.cancel()
    if len(data) > FETCH_LIMIT:
        raise urllib.error.URLError("answer too large")
    return data


class _Cutter:
    """Shuts every connection it watches once `seconds` have passed: a read
    waiting for the next byte then returns at once. It holds its own
    descriptor of each socket, which stays valid while the TLS layer takes
    the socket over."""

    def __init__(self, seconds: float):
        self.cut = False
        self._lock = threading.Lock()
        self._guards: list[socket.socket] = []
        self._timer = threading.Timer(max(0.0, seconds), self._shut)
        self._timer.daemon = True
        self._timer.start()

    def watch(self, sock: socket.socket) -> None:
        with self._lock:
            self._guards.append(socket.socket(fileno=os.dup(sock.fileno())))
            if self.cut:
                self._shut_all()

    def _shut(self) -> None:
        with self._lock:
            self.cut = True
            self._shut_all()

    def _shut_all(self) -> None:
        for guard in self._guards:
            try:
                guard.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def cancel(self) -> None:
        self._timer.cancel()
        with self._lock:
            for guard in self._guards:
                guard.close()
            self._guards.clear()


class _CutConnection(http.client.HTTPSConnection):
    """An HTTPS connection whose socket (to the server, or to the proxy
    once its tunnel is open) a _Cutter watches from before the TLS handshake."""

    def __init__(self, *args, cutter: _Cutter, **kwargs):
        super().__init__(*args, **kwargs)
        self._cutter = cutter

    def connect(self) -> None:
        http.client.HTTPConnection.connect(self)     # the TCP connection, and the proxy's tunnel
        self._cutter.watch(self.sock)
        self.sock = self._context.wrap_socket(self.sock, server_hostname=self._tunnel_host or self.host)


class _CutHttpsHandler(urllib.request.HTTPSHandler):
    def __init__(self, cutter: _Cutter, context: ssl.SSLContext):
        super().__init__(context=context)
        self._cutter = cutter

    def https_open(self, request):
        return self.do_open(functools.partial(_CutConnection, cutter=self._cutter), request, context=self._context)


class _HttpsRedirections(urllib.request.HTTPRedirectHandler):
    """Redirections to https:// addresses only, at most REDIRECTS of them."""

    max_redirections = REDIRECTS

    def redirect_request(self, request, answer, code, message, headers, address):
        if urllib.parse.urlsplit(address).scheme != "https":
            raise urllib.error.URLError("only https:// sources are used")
        return super().redirect_request(request, answer, code, message, headers, address)


class Offline(Exception):
    """The source could not be reached; the reason is the message."""


class BadSource(Exception):
    """The source answered with nothing usable."""


@dataclass
class RefreshResult:
    sets: dict[int, ElementSet]
    updated: int


class ElementStore:
    """The station TLE file and what is known about where it came from."""

    def __init__(self, layout: Layout, url: str | None = None,
                 fetch: Callable[[str], bytes] = https_fetch):
        self.layout = layout
        self.url = url or os.environ.get("SKYVANE_TLE_URL") or GP_URL
        self.fetch = fetch

    def load(self) -> tuple[dict[int, ElementSet], Optional[Path]]:
        """The station's element sets; the bundled file seeds the station
        file, or replaces one without a usable set once it is set aside (the
        second value: where it went)."""
        path = self.layout.station_tle
        sets = self._read(path)
        aside = None
        if not sets:
            if path.exists():
                aside = jsonfiles.set_aside(path)
                log.error("%s holds no usable element set; %s", path,
                          f"moved aside as {aside.name}" if aside else "it is replaced")
            path.parent.mkdir(parents=True, exist_ok=True)
            jsonfiles.write_text_atomic(path, BUNDLED_TLE.read_text(encoding="utf-8"))
            jsonfiles.write_atomic(self.layout.tle_info, {"source": "bundled", "retrieved": 0})
            sets = self._read(path)
        return sets, aside

    def info(self) -> dict:
        info = jsonfiles.read(self.layout.tle_info, {})
        return info if isinstance(info, dict) else {}

    @staticmethod
    def _read(path: Path) -> dict[int, ElementSet]:
        try:
            return parse(path.read_text(encoding="utf-8", errors="replace"))
        except OSError:
            return {}

    def refresh(self, wanted: set[int]) -> RefreshResult:
        """Fetches the source and merges it into the station file. Raises
        Offline or BadSource; the file is then left as it was."""
        try:
            data = self.fetch(self.url)
        except (OSError, urllib.error.URLError, ssl.SSLError, ValueError) as error:
            raise Offline(_reason(error)) from error
        fresh = {n: s for n, s in parse(data.decode("utf-8", errors="replace")).items()}
        useful = {n: s for n, s in fresh.items() if n in wanted}
        if not useful:
            raise BadSource("no element set of the catalogue in the answer")
        merged = self._read(self.layout.station_tle)
        merged.update(useful)
        self._write(merged)
        jsonfiles.write_atomic(self.layout.tle_info, {"source": self.url, "retrieved": clock.now()})
        return RefreshResult(merged, len(useful))

    def _write(self, sets: dict[int, ElementSet]) -> None:
        jsonfiles.write_text_atomic(self.layout.station_tle, "".join(s.text() for s in sets.values()))


def _reason(error: BaseException) -> str:
    reason = getattr(error, "reason", None) or error
    return str(reason) or type(error).__name__


def epoch_text(epoch: float) -> str:
    return _dt.datetime.fromtimestamp(epoch, _dt.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")
