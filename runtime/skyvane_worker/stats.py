"""Dashboard figures: images decoded today, decoding success over 30 days,
and the storage in use."""

from __future__ import annotations

import os
import shutil
from pathlib import Path

from . import clock

FINISHED = ("decoded", "no_data", "failed")


def images_today(gallery: list[dict], zone: str, now: float) -> int:
    today = clock.local_date(zone, now)
    count = 0
    for item in gallery:
        t = item.get("time")
        if isinstance(t, (int, float)) and t > 0 and clock.local_date(zone, t) == today:
            count += 1
    return count


def success_rate(history: list[dict], now: float, days: float = 30.0):
    """Percentage of finished runs of the last `days` that produced images,
    or None without any finished run."""
    since = now - days * 86400.0
    runs = [e for e in history if e.get("status_code") in FINISHED
            and isinstance(e.get("finished"), (int, float)) and e["finished"] >= since]
    if not runs:
        return None
    return 100.0 * sum(e["status_code"] == "decoded" for e in runs) / len(runs)


def folder_size(folder: Path) -> int:
    total = 0
    for base, _, files in os.walk(folder, onerror=lambda _: None):
        for name in files:
            try:
                total += os.lstat(os.path.join(base, name)).st_size
            except OSError:
                pass
    return total


def disk_total(folder: Path) -> int:
    try:
        return shutil.disk_usage(folder).total
    except OSError:
        return 0


def disk_free(folder: Path):
    """Bytes free for the worker in the file system of `folder`, None when
    it cannot be told."""
    try:
        return shutil.disk_usage(folder).free
    except OSError:
        return None
