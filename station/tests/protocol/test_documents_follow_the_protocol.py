"""The window's hand-written state documents against protocol/ipc.json: the
fixtures its page tests draw and what the stand-in worker of the window
tests publishes. Both may leave members out; every member they have must
be described, with its type."""

from __future__ import annotations

import json
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

import pytest

TESTS = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TESTS.parents[1] / "protocol"))
import description as protocol  # noqa: E402

DESCRIPTION = protocol.load()


@pytest.mark.parametrize("fixture", sorted(p.name for p in (TESTS / "fixtures").glob("*.json")))
def test_fixture_has_only_described_keys_of_their_type(fixture):
    document = json.loads((TESTS / "fixtures" / fixture).read_text(encoding="utf-8"))
    assert protocol.check_state(document, DESCRIPTION, complete=False).problems == []


def await_file(path: Path, process: subprocess.Popen, timeout: float = 20.0) -> None:
    deadline = time.monotonic() + timeout
    while not path.exists():
        assert process.poll() is None, "the stand-in worker ended"
        assert time.monotonic() < deadline, f"no {path.name} written"
        time.sleep(0.02)


def test_stand_in_worker_publishes_described_keys_and_takes_shutdown(tmp_path):
    runtime = tmp_path / "Runtime"
    runtime.mkdir()
    shutil.copy(TESTS / "gui" / "stand_in_worker.py", runtime / "service.py")
    gallery = tmp_path / "gallery.json"
    gallery.write_text(json.dumps([{"path": "Data/images/a.jpg", "preview": "Data/images/a.jpg",
                                    "satellite": "METEOR-M2 3", "time": 1790000000, "width": 8, "height": 8}]))
    process = subprocess.Popen([sys.executable, str(runtime / "service.py")], cwd=tmp_path,
                               env=dict(os.environ, STAND_IN_GALLERY=str(gallery)))
    try:
        files = DESCRIPTION["files"]
        await_file(tmp_path / files["state_file"], process)
        document = json.loads((tmp_path / files["state_file"]).read_text(encoding="utf-8"))
        checker = protocol.check_state(document, DESCRIPTION, complete=False)
        assert checker.problems == [] and "gallery_entry" in checker.seen
        shutdown = {DESCRIPTION["command_file"]["action_member"]: "shutdown"}
        assert protocol.check_command(shutdown, DESCRIPTION) == []
        (tmp_path / files["command_folder"] / "000000000001-000001.json").write_text(json.dumps(shutdown))
        assert process.wait(timeout=20) == 0
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
