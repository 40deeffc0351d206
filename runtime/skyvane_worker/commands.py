"""The command set: each action with its parameters and their types.

A command file holds one JSON object {"action": …, parameters…}. A file
that does not parse, names no known action or carries a parameter of the
wrong type is refused as a whole (CommandRefused carries the notice), and
so is a folder entry that is not a regular file (a link, a pipe, a device,
a folder): it is removed without being opened."""

from __future__ import annotations

import errno
import os
import shutil
import stat
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable

from . import jsonfiles, texts
from .config import Refused
from .texts import Text
from .values import is_number, is_text

COMMAND_SIZE_LIMIT = 1024 * 1024


def _text(value: Any) -> str:
    if not is_text(value):
        raise Refused
    return value


def _number(value: Any) -> float:
    if not is_number(value):
        raise Refused
    return value


def _flag(value: Any) -> bool:
    if not isinstance(value, bool):
        raise Refused
    return value


def _volume(value: Any) -> int:
    if not is_number(value) or value != int(value) or not 0 <= value <= 100:
        raise Refused
    return int(value)


def _object(value: Any) -> dict:
    if not isinstance(value, dict):
        raise Refused
    return value


ACTIONS: dict[str, tuple[tuple[str, Callable[[Any], Any]], ...]] = {
    "shutdown": (),
    "refresh": (),
    "scan": (),
    "monitor": (),
    "capture": (),
    "stop": (),
    "gps": (),
    "queue": (("id", _text),),
    "clear_queue": (),
    "verify": (("norad", _number),),
    "auto": (("enabled", _flag),),
    "timezone": (("timezone", _text),),
    "decode": (("path", _text),),
    "decode_last": (),
    "audio": (("volume", _volume), ("muted", _flag)),
    "settings": (("values", _object),),
}


class CommandRefused(Exception):
    def __init__(self, notice: Text):
        super().__init__(notice.en)
        self.notice = notice


@dataclass
class Command:
    action: str
    params: dict[str, Any]


def parse(document: Any) -> Command:
    if not isinstance(document, dict) or not is_text(document.get("action")):
        raise CommandRefused(texts.BAD_COMMAND)
    action = document["action"]
    if action not in ACTIONS:
        raise CommandRefused(texts.UNKNOWN_ACTION.format(action=action[:40]))
    params = {}
    for key, check in ACTIONS[action]:
        try:
            params[key] = check(document[key])
        except (KeyError, Refused):
            raise CommandRefused(texts.BAD_PARAMETER.format(action=action, key=key)) from None
    return Command(action, params)


class NotRegular(CommandRefused):
    """A folder entry that is no regular file."""

    def __init__(self, kind: str):
        super().__init__(texts.BAD_COMMAND)
        self.kind = kind

    def __str__(self) -> str:
        return f"not a regular file ({self.kind})"


def _kind(mode: int) -> str:
    for test, name in ((stat.S_ISLNK, "link"), (stat.S_ISDIR, "folder"), (stat.S_ISFIFO, "pipe"),
                       (stat.S_ISCHR, "device"), (stat.S_ISBLK, "device"), (stat.S_ISSOCK, "socket")):
        if test(mode):
            return name
    return "special file"


def _read_regular(path: Path) -> bytes:
    """The bytes of `path` when it is a regular file. It is opened without
    following a link and without waiting for a writer (a pipe), then
    checked, so nothing that is not a plain file is ever read."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError as error:
        if error.errno == errno.ELOOP:
            raise NotRegular("link") from None
        raise
    mode = os.fstat(fd).st_mode
    if not stat.S_ISREG(mode):
        os.close(fd)
        raise NotRegular(_kind(mode))
    with os.fdopen(fd, "rb") as source:
        raw = source.read(COMMAND_SIZE_LIMIT + 1)
    if len(raw) > COMMAND_SIZE_LIMIT:
        raise CommandRefused(texts.BAD_COMMAND)
    return raw


def read(path: Path) -> Command:
    try:
        document = jsonfiles.parse(_read_regular(path))
    except (OSError, jsonfiles.Unusable):
        raise CommandRefused(texts.BAD_COMMAND) from None
    return parse(document)


def pending(folder: Path) -> list[Path]:
    """Command entries in name order; ".tmp" files are still being written."""
    try:
        return sorted((p for p in folder.iterdir() if p.suffix == ".json"), key=lambda p: p.name)
    except OSError:
        return []


def remove(path: Path) -> None:
    """Removes a command entry: a link itself (never what it points to), a
    folder with what it holds."""
    if stat.S_ISDIR(os.lstat(path).st_mode):
        shutil.rmtree(path)
    else:
        path.unlink()
