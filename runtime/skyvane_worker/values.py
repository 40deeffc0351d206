"""Checks of values that come from outside the running worker: command
files, and the documents it kept on disk, read back at start.

Each check is a predicate. `cleaned` applies a table of them to one entry
of a document: the entry is dropped when one of its identifying members is
unusable, otherwise only the unusable members (and unknown ones) go."""

from __future__ import annotations

import math
from typing import Any, Callable, Mapping, Optional

from .clock import showable

Check = Callable[[Any], bool]


def is_number(value: Any) -> bool:
    # JSON booleans arrive as Python bools, which are ints: they are not numbers here.
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def encodable(text: str) -> bool:
    """False for a text holding a lone UTF-16 surrogate (a JSON "\\ud800"),
    which no UTF-8 file can hold."""
    try:
        text.encode("utf-8")
        return True
    except UnicodeEncodeError:
        return False


def is_text(value: Any) -> bool:
    return isinstance(value, str) and encodable(value)


def is_instant(value: Any) -> bool:
    """UTC seconds that the station can show."""
    return showable(value)


def is_count(value: Any) -> bool:
    return is_number(value) and value >= 0 and value == int(value)


def is_integer(value: Any) -> bool:
    return is_number(value) and value == int(value)


def is_length(value: Any) -> bool:
    """Seconds of a duration."""
    return is_number(value) and 0 <= value < 1e9


def is_flag(value: Any) -> bool:
    return isinstance(value, bool)


def is_texts(value: Any) -> bool:
    return isinstance(value, list) and all(is_text(v) for v in value)


def one_of(*choices) -> Check:
    return lambda value: isinstance(value, type(choices[0])) and not isinstance(value, bool) and value in choices


def optional(check: Check) -> Check:
    return lambda value: value is None or check(value)


def cleaned(entry: Any, fields: Mapping[str, Check], required: tuple[str, ...]) \
        -> tuple[Optional[dict], list[str]]:
    """The usable part of `entry` and the names of the members left out;
    None when `entry` is not an object or a required member is unusable."""
    if not isinstance(entry, dict):
        return None, []
    kept, dropped = {}, []
    for key, value in entry.items():
        check = fields.get(key)
        if check is not None and check(value):
            kept[key] = value
        else:
            dropped.append(key if is_text(key) else repr(key))
    if any(key not in kept for key in required):
        return None, dropped
    return kept, dropped
