"""Files that must never be seen half written."""

from __future__ import annotations

import json
import logging
import os
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Optional

from . import clock

log = logging.getLogger("skyvane.files")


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


def remove_leftovers(folder: Path) -> list[Path]:
    """Removes the temporary files of writes cut short by a kill (".NAME.…
    .part", made by `write_text_atomic`); returns them. Run at start, when
    no write of this process is under way."""
    removed = []
    try:
        candidates = list(folder.glob(".*.part"))
    except OSError:
        return removed
    for path in candidates:
        try:
            if path.is_file() and not path.is_symlink():
                path.unlink()
                removed.append(path)
        except OSError:
            pass
    return removed


def write_atomic(path: Path, value: Any, *, compact: bool = False, durable: bool = True) -> None:
    if compact:
        text = json.dumps(value, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
    else:
        text = json.dumps(value, ensure_ascii=False, indent=2, allow_nan=False)
    write_text_atomic(path, text, durable=durable)


DOCUMENT_LIMIT = 64 * 1024 * 1024


class Unusable(ValueError):
    """A file that is there but holds no usable document."""


def parse(raw: bytes) -> Any:
    """The JSON document in `raw`; Unusable when it is not UTF-8 JSON or is
    nested too deeply for the parser."""
    try:
        return json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, ValueError, RecursionError) as error:
        raise Unusable(type(error).__name__ + ": " + str(error)[:120]) from None


def read(path: Path, default: Any = None, *, limit: int = DOCUMENT_LIMIT) -> Any:
    """The parsed document, or `default` when it is missing, too large or
    not valid JSON."""
    try:
        if path.stat().st_size > limit:
            return default
        return parse(path.read_bytes())
    except (OSError, Unusable):
        return default


@dataclass
class Loaded:
    value: Any
    set_aside: Optional[Path] = None      # where an unusable file went
    problem: str = ""                     # why it was unusable


def load(path: Path, shape: type, default: Any) -> Loaded:
    """The document of `path` when it is a `shape` (dict or list). A file
    that is there but unusable (empty, cut, not JSON, too large, too deeply
    nested, of another shape) is moved aside as NAME.corrupt-YYYYMMDD-HHMMSS,
    so that the next save does not overwrite what it held, and `default`
    stands in. A file that cannot be read at all is left where it is."""
    try:
        size = path.stat().st_size
        if size > DOCUMENT_LIMIT:
            raise Unusable(f"{size} bytes")
        value = parse(path.read_bytes())
        if not isinstance(value, shape):
            raise Unusable(f"a JSON {type(value).__name__} instead of a JSON {shape.__name__}")
        return Loaded(value)
    except FileNotFoundError:
        return Loaded(default)
    except OSError as error:
        log.error("cannot read %s: %s", path, error)
        return Loaded(default, problem=str(error))
    except Unusable as problem:
        aside = set_aside(path)
        log.error("%s is unusable (%s); %s", path, problem,
                  f"moved aside as {aside.name}" if aside else "it could not be moved aside")
        return Loaded(default, aside, str(problem))


def set_aside(path: Path) -> Optional[Path]:
    """Moves `path` to NAME.corrupt-YYYYMMDD-HHMMSS (then -2, -3, … when
    taken) without ever replacing a file; the new path, or None."""
    stamp = time.strftime("%Y%m%d-%H%M%S", time.gmtime(clock.now()))
    for n in range(1, 1000):
        aside = path.with_name(f"{path.name}.corrupt-{stamp}" + (f"-{n}" if n > 1 else ""))
        try:
            os.link(path, aside)        # fails when `aside` exists: nothing is overwritten
        except FileExistsError:
            continue
        except OSError:
            # a file system without hard links: a checked rename instead
            if os.path.lexists(aside):
                continue
            try:
                os.rename(path, aside)
                return aside
            except OSError as error:
                log.error("cannot set %s aside: %s", path, error)
                return None
        try:
            os.unlink(path)
        except OSError as error:
            log.error("cannot remove %s after setting it aside: %s", path, error)
        return aside
    return None
