"""Process set-up of the worker: log file, single instance, signals."""

from __future__ import annotations

import argparse
import fcntl
import logging
import logging.handlers
import os
import signal
from pathlib import Path

from . import clock
from .paths import Layout
from .worker import Worker


def _log_to(layout: Layout) -> None:
    layout.logs.mkdir(parents=True, exist_ok=True)
    handler = logging.handlers.RotatingFileHandler(layout.log_file, maxBytes=5 * 1024 * 1024,
                                                   backupCount=3, encoding="utf-8")
    handler.setFormatter(logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s"))
    root = logging.getLogger()
    root.addHandler(handler)
    root.setLevel(logging.INFO)


def _choose_clock(log: logging.Logger) -> None:
    try:
        chosen = clock.from_environment(os.environ)
    except ValueError as error:
        log.error("%s ignored: %s", clock.CLOCK_VARIABLE, error)
        return
    if chosen is not None:
        clock.use(chosen)
        log.warning("the worker's clock starts at %.0f and runs %g times as fast as real time",
                    chosen.start, chosen.rate)


def main(argv: list[str], default_root: Path) -> int:
    parser = argparse.ArgumentParser(description="Skyvane worker service")
    parser.add_argument("--root", type=Path, default=default_root,
                        help="installation folder (default: the folder above Runtime/)")
    args = parser.parse_args(argv)
    layout = Layout(args.root.resolve())
    layout.create_folders()
    _log_to(layout)
    log = logging.getLogger("skyvane")
    _choose_clock(log)

    # One worker per installation: a second one leaves at once.
    lock = open(layout.lock, "a+")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        log.warning("another worker already serves %s; leaving", layout.root)
        return 0

    worker = Worker(layout.root)

    def stop(signum, _frame):
        log.info("signal %d: stopping", signum)
        worker.stopping = True

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        return worker.run()
    except Exception:
        log.exception("worker failed")
        return 1
    finally:
        lock.close()
