"""Orbital elements: reading TLE text, refreshing from the GP source, and
keeping the last good copy when offline."""

import time
import urllib.error

import pytest

from conftest import make_installation, record_notices
from skyvane_worker import clock, elements
from skyvane_worker.worker import Worker

M23_NAME = "METEOR-M2 3"
M23_1 = "1 57166U 23091A   26353.50000000  .00000045  00000-0  41000-4 0  9992"
M23_2 = "2 57166  98.6214  48.3127 0004152 109.8431 250.3179 14.24082571182732"


def with_epoch(line1: str, epoch: float) -> str:
    """Line 1 with its epoch moved to the UTC instant, checksum redone."""
    t = time.gmtime(epoch)
    day = t.tm_yday + (epoch % 86400) / 86400.0
    line = line1[:18] + f"{t.tm_year % 100:02d}{day:012.8f}" + line1[32:68]
    return line + str(elements.line_checksum(line))


def test_parse_checks_lines_and_names():
    broken = M23_2[:68] + str((int(M23_2[68]) + 1) % 10)
    text = "\r\n".join([
        "0 " + M23_NAME, M23_1, M23_2,               # name with the "0 " prefix of the three-line form
        M23_1, broken,                               # wrong checksum: skipped
        "1 59051U 24039A   26353.50000000  .00000038  00000-0  36000-4 0  9996",
        "2 59051  98.6820 312.0544 0006861  94.1207 266.0776 14.22421093140948",  # no name line
        "garbage",
    ])
    sets = elements.parse(text)
    assert sorted(sets) == [57166, 59051]
    assert sets[57166].name == M23_NAME and sets[57166].line2 == M23_2
    assert sets[59051].name == "NORAD 59051"
    assert sets[57166].inclination == pytest.approx(98.6214)
    assert sets[57166].period_minutes == pytest.approx(1440 / 14.24082571)


def test_bundled_file_seeds_the_station_and_holds_both_meteors(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    station = inst.root / "Data" / "tle" / "weather.txt"
    sets = elements.parse(station.read_text())
    assert {57166, 59051} <= set(sets)
    assert sets[57166].name == "METEOR-M2 3" and sets[59051].name == "METEOR-M2 4"
    # an unusable station file is set aside and the bundled one takes its place
    station.write_text("not a TLE")
    sets, aside = worker.store.load()
    assert {57166, 59051} <= set(sets)
    assert aside.read_text() == "not a TLE" and aside.name.startswith("weather.txt.corrupt-")


def refreshing_worker(tmp_path, fetch):
    inst = make_installation(tmp_path / "Skyvane")
    worker = Worker(inst.root, fetch=fetch, auto_refresh=False)
    worker.start()
    return inst, worker


def refresh(worker):
    """The state after a refresh, with "notices": what the worker said."""
    said = record_notices(worker)
    worker.do_refresh()
    deadline = time.monotonic() + 10
    while worker._refreshing and time.monotonic() < deadline:
        worker.step()
        time.sleep(0.02)
    worker.step()
    return dict(worker.state(), notices=said)


def test_refresh_merges_current_elements(tmp_path):
    fresh_epoch = clock.now() - 3600
    answer = f"{M23_NAME}\n{with_epoch(M23_1, fresh_epoch)}\n{M23_2}\nNOT A SATELLITE\n"
    inst, worker = refreshing_worker(tmp_path, lambda url: answer.encode())
    state = refresh(worker)
    assert state["internet"] == "HTTPS OK"
    assert state["notices"] == ["Mise à jour des éléments orbitaux…", "Éléments orbitaux à jour (1 satellites)"]
    sets = elements.parse((inst.root / "Data" / "tle" / "weather.txt").read_text())
    assert sets[57166].epoch == pytest.approx(fresh_epoch, abs=1)
    assert 59051 in sets, "satellites missing from the answer keep their last elements"
    entry = next(c for c in state["catalog"] if c["norad"] == 57166)
    assert entry["age_days"] == pytest.approx(1 / 24, abs=0.01) and entry["stale"] is False
    assert entry["source"].startswith("CelesTrak GP") and entry["checked"] != "—"


@pytest.mark.parametrize("fetch, internet, notice", [
    (lambda url: (_ for _ in ()).throw(urllib.error.URLError("Name or service not known")),
     "Hors ligne", "Hors ligne : éléments orbitaux conservés"),
    (lambda url: (_ for _ in ()).throw(TimeoutError("timed out")), "Hors ligne", "Hors ligne"),
    (lambda url: b"<html>maintenance</html>", "HTTPS OK", "Source GP invalide"),
    (lambda url: b"", "HTTPS OK", "Source GP invalide"),
])
def test_failed_refresh_keeps_the_last_good_copy(tmp_path, fetch, internet, notice):
    inst, worker = refreshing_worker(tmp_path, fetch)
    station = inst.root / "Data" / "tle" / "weather.txt"
    before = station.read_bytes()
    state = refresh(worker)
    assert internet in state["internet"] and notice in state["notices"][-1]
    assert station.read_bytes() == before
    assert {57166, 59051} <= set(worker.sets)


def test_unreachable_https_source_reads_as_offline(running):
    # the running worker tries its (unreachable) source at start-up
    state = running.wait_for(lambda s: s["internet"] != "", what="the connectivity check")
    assert "Hors ligne" in state["internet"]


def test_elements_older_than_a_week_are_stale(tmp_path):
    inst = make_installation(tmp_path / "Skyvane")
    tle = inst.root / "Data" / "tle" / "weather.txt"
    tle.parent.mkdir(parents=True)
    old = clock.now() - 8 * 86400
    tle.write_text(f"{M23_NAME}\n{with_epoch(M23_1, old)}\n{M23_2}\n"
                   f"METEOR-M2 4\n{with_epoch('1 59051U 24039A   26353.50000000  .00000038  00000-0  36000-4 0  9996', clock.now() - 86400)}\n"
                   "2 59051  98.6820 312.0544 0006861  94.1207 266.0776 14.22421093140948\n")
    worker = Worker(inst.root, auto_refresh=False)
    worker.start()
    deadline = time.monotonic() + 20
    while not worker.passes and time.monotonic() < deadline:
        worker.step()
        time.sleep(0.05)
    state = worker.state()
    stale = {p["norad"]: p["stale"] for p in state["passes"]}
    assert stale == {57166: True, 59051: False}
    assert {c["norad"]: c["stale"] for c in state["catalog"] if c["norad"] in stale} == stale
    # satellites without elements are in the catalogue but have no position or pass
    assert {p["norad"] for p in state["positions"]} == {57166, 59051}


@pytest.fixture
def tls_server(tmp_path):
    """An HTTPS server on 127.0.0.1 with a certificate of its own: calling
    the fixture with `respond(tls, request)` starts it and gives its URL and
    a client context that trusts it."""
    import shutil
    import socket
    import ssl
    import subprocess
    import threading
    if shutil.which("openssl") is None:
        pytest.skip("needs the openssl program to make a certificate")
    cert, key = tmp_path / "cert.pem", tmp_path / "key.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True, timeout=60)
    server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server_context.load_cert_chain(cert, key)
    stop = threading.Event()
    listeners = []

    def start(respond):
        listener = socket.create_server(("127.0.0.1", 0))
        listener.settimeout(0.2)
        listeners.append(listener)

        def serve(connection):
            try:
                with server_context.wrap_socket(connection, server_side=True) as tls:
                    respond(tls, tls.recv(65536), stop)
            except OSError:
                pass

        def accept():
            while not stop.is_set():
                try:
                    connection, _ = listener.accept()
                except OSError:
                    continue
                threading.Thread(target=serve, args=(connection,), daemon=True).start()

        threading.Thread(target=accept, daemon=True).start()
        return f"https://127.0.0.1:{listener.getsockname()[1]}", ssl.create_default_context(cafile=str(cert))

    yield start
    stop.set()
    for listener in listeners:
        listener.close()


def trickle(tls, request, stop):
    """A header promising a large body, then one byte of it every 0.2 s."""
    tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")
    while not stop.wait(0.2):
        tls.sendall(b"1")


def test_a_trickling_server_cannot_hold_the_refresh(tmp_path, tls_server):
    url, context = tls_server(trickle)
    began = time.monotonic()
    with pytest.raises(TimeoutError):
        elements.https_fetch(url + "/gp.txt", timeout=15, deadline=1.0, context=context)
    assert time.monotonic() - began < 5, "the deadline is for the whole download, not for each read"

    # through the worker: the refresh ends as offline, and the next one can start
    inst, worker = refreshing_worker(tmp_path, lambda u: elements.https_fetch(url, deadline=1.0, context=context))
    state = refresh(worker)
    assert not worker._refreshing
    assert "Hors ligne" in state["internet"] and state["notices"][-1] == "Hors ligne : éléments orbitaux conservés"


def test_an_https_answer_is_read_whole_and_redirections_are_followed(tls_server):
    body = f"{M23_NAME}\n{M23_1}\n{M23_2}\n".encode()
    asked = []

    def answer(tls, request, stop):
        asked.append(request.split(b"\r\n")[0])
        if request.startswith(b"GET /old"):
            tls.sendall(b"HTTP/1.1 301 Moved\r\nLocation: /gp.php?GROUP=weather\r\nContent-Length: 0\r\n\r\n")
        else:
            tls.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)

    url, context = tls_server(answer)
    assert elements.https_fetch(url + "/old", context=context) == body
    assert asked == [b"GET /old HTTP/1.1", b"GET /gp.php?GROUP=weather HTTP/1.1"]
    with pytest.raises(urllib.error.URLError):
        elements.https_fetch(url.replace("https", "http") + "/gp.txt", context=context)


def tunnelling_proxy(asked: list[bytes]):
    """An HTTP proxy on 127.0.0.1 that opens CONNECT tunnels (and records
    each request line); its address."""
    import socket
    import threading
    listener = socket.create_server(("127.0.0.1", 0))

    def pump(source, sink):
        try:
            while data := source.recv(65536):
                sink.sendall(data)
        except OSError:
            pass
        finally:
            sink.close()

    def serve():
        client, _ = listener.accept()
        request = b""
        while b"\r\n\r\n" not in request:
            request += client.recv(4096)
        line = request.split(b"\r\n")[0]
        asked.append(line)
        host, port = line.split()[1].decode().rsplit(":", 1)
        server = socket.create_connection((host, int(port)))
        client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        threading.Thread(target=pump, args=(server, client), daemon=True).start()
        pump(client, server)
        listener.close()

    threading.Thread(target=serve, daemon=True).start()
    return f"http://127.0.0.1:{listener.getsockname()[1]}"


def test_the_download_goes_through_the_proxy_the_environment_names(tls_server, monkeypatch):
    body = f"{M23_NAME}\n{M23_1}\n{M23_2}\n".encode()
    url, context = tls_server(lambda tls, request, stop: tls.sendall(
        b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body))
    asked = []
    monkeypatch.setenv("https_proxy", tunnelling_proxy(asked))
    monkeypatch.delenv("no_proxy", raising=False)
    monkeypatch.delenv("NO_PROXY", raising=False)
    assert elements.https_fetch(url + "/gp.txt", deadline=10, context=context) == body
    assert [line.rsplit(b" ", 1)[0] for line in asked] == [b"CONNECT " + url.removeprefix("https://").encode()]
