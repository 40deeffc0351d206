"""Files that must never be seen half written."""

from __future__ import annotations

import json
import os
import tempfile
from pathlib import Path
from typing import Any


def _process_umask() -> int:
    mask = os.umask(0)
    os.umask(mask)
    return mask


_FILE_MODE = 0o666 & ~_process_umask()  # read once, before any helper thread runs


def write_text_atomic(path: Path, text: str, *, durable: bool = True) -> None:
    """Writes `text` to a temporary file in the same folder, then renames it
    over `path`, so a reader sees either the old or the new file whole.
    `durable` also waits for the data to reach the disk (files that are not
    rebuilt at the next start)."""
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix="." + path.name + ".", suffix=".part", dir=path.parent)
    try:
        os.fchmod(fd, _FILE_MODE)
        with os.fdopen(fd, "w", encoding="utf-8") as out:
            out.write(text)
            if durable:
                out.flush()
                os.fsync(out.fileno())
        os.replace(tmp, path)
    except BaseException:
        try:
            os.unlink(tmp)
        except OSError:
            pass
        raise


def write_atomic(path: Path, value: Any, *, compact: bool = False, durable: bool = True) -> None:
    if compact:
        text = json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    else:
        text = json.dumps(value, ensure_ascii=False, indent=2, allow_nan=False)
    write_text_atomic(path, text, durable=durable)


def read(path: Path, default: Any = None, *, limit: int = 64 * 1024 * 1024) -> Any:
    """The parsed document, or `default` when it is missing, too large or
    not valid JSON."""
    try:
        if path.stat().st_size > limit:
            return default
        with open(path, "r", encoding="utf-8") as src:
            return json.load(src)
    except (OSError, ValueError):
        return default
