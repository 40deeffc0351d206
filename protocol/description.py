"""Reads ipc.json, the description of the files the window and the worker
exchange, and checks documents against it.

A member's type is "text", "number", "integer", "flag", "any", the name of
an object under "objects", "[T]" (a list of T) or "{T}" (an object whose
members are all T); a trailing "?" lets the member be missing or null."""

from __future__ import annotations

import json
import math
from pathlib import Path
from typing import Any

PATH = Path(__file__).resolve().parent / "ipc.json"


def load(path: Path = PATH) -> dict:
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def members(section: dict) -> dict:
    """A section's entries without its "about" note."""
    return {k: v for k, v in section.items() if k != "about"}


def optional(kind: str) -> bool:
    return kind.endswith("?")


def _is_number(value: Any) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


class Checker:
    """Collects every way a document departs from the description.

    `complete` also asks for every member not marked optional: the worker's
    documents are complete, the window's hand-written fixtures need not be."""

    def __init__(self, description: dict, complete: bool):
        self.objects = description["objects"]
        self.complete = complete
        self.problems: list[str] = []
        self.seen: set[str] = set()  # object names met at least once

    def object(self, value: Any, fields: dict, where: str) -> None:
        if not isinstance(value, dict):
            self.problems.append(f"{where}: expected an object, found {value!r:.60}")
            return
        for key in value.keys() - fields.keys():
            self.problems.append(f"{where}.{key}: not in the description")
        for key, kind in fields.items():
            if key in value:
                self.value(value[key], kind, f"{where}.{key}")
            elif self.complete and not optional(kind):
                self.problems.append(f"{where}.{key}: missing")

    def value(self, value: Any, kind: str, where: str) -> None:
        if optional(kind):
            if value is None:
                return
            kind = kind[:-1]
        if kind.startswith("[") and kind.endswith("]"):
            if not isinstance(value, list):
                self.problems.append(f"{where}: expected a list, found {value!r:.60}")
                return
            for i, item in enumerate(value):
                self.value(item, kind[1:-1], f"{where}[{i}]")
        elif kind.startswith("{") and kind.endswith("}"):
            if not isinstance(value, dict):
                self.problems.append(f"{where}: expected an object, found {value!r:.60}")
                return
            for key, item in value.items():
                self.value(item, kind[1:-1], f"{where}.{key}")
        elif kind in self.objects:
            self.seen.add(kind)
            self.object(value, self.objects[kind], where)
        elif not _fits(value, kind):
            self.problems.append(f"{where}: expected {kind}, found {value!r:.60}")


def _fits(value: Any, kind: str) -> bool:
    if kind == "any":
        return True
    if kind == "text":
        return isinstance(value, str)
    if kind == "flag":
        return isinstance(value, bool)
    if kind == "number":
        return _is_number(value)
    if kind == "integer":
        return _is_number(value) and value == int(value)
    raise ValueError(f"unknown type {kind!r} in the description")


def check_state(document: Any, description: dict | None = None, complete: bool = True) -> Checker:
    """Checks a state document; the result's `problems` are empty when it fits."""
    description = description or load()
    checker = Checker(description, complete)
    checker.object(document, description["state"], "state")
    return checker


def check_command(document: Any, description: dict | None = None) -> list[str]:
    """Problems of one command file's content (empty when it fits)."""
    description = description or load()
    member = description["command_file"]["action_member"]
    if not isinstance(document, dict) or not isinstance(document.get(member), str):
        return [f"command: no text {member!r}"]
    action = document[member]
    if action not in description["commands"]:
        return [f"command: unknown action {action!r}"]
    fields = {member: "text", **description["commands"][action]}
    checker = Checker(description, complete=True)
    checker.object(document, fields, action)
    return checker.problems
