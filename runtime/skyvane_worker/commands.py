"""The command set: each action with its parameters and their types.

A command file holds one JSON object {"action": …, parameters…}. A file
that does not parse, names no known action or carries a parameter of the
wrong type is refused as a whole (CommandRefused carries the notice)."""

from __future__ import annotations

import json
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable

from . import texts
from .config import Refused, is_number
from .texts import Text

COMMAND_SIZE_LIMIT = 1024 * 1024


def _text(value: Any) -> str:
    if not isinstance(value, str):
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
    if not isinstance(document, dict) or not isinstance(document.get("action"), str):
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


def read(path: Path) -> Command:
    try:
        if path.stat().st_size > COMMAND_SIZE_LIMIT:
            raise CommandRefused(texts.BAD_COMMAND)
        document = json.loads(path.read_bytes().decode("utf-8"))
    except (OSError, UnicodeDecodeError, ValueError):
        raise CommandRefused(texts.BAD_COMMAND) from None
    return parse(document)


def pending(folder: Path) -> list[Path]:
    """Command files in name order; ".tmp" files are still being written."""
    try:
        return sorted((p for p in folder.iterdir() if p.suffix == ".json" and p.is_file()),
                      key=lambda p: p.name)
    except OSError:
        return []
