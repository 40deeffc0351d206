"""Where the worker finds and keeps its files inside the installation folder."""

from __future__ import annotations

import os
import re
from dataclasses import dataclass
from pathlib import Path

PACKAGE_DIR = Path(__file__).resolve().parent
BUNDLED_TLE = PACKAGE_DIR / "data" / "tle" / "weather.txt"
NAME_LIMIT = 120
_UNSAFE_RUN = re.compile(r"[^A-Za-z0-9._-]+")


class Escape(ValueError):
    """A path built by the worker that would leave its folder."""


@dataclass(frozen=True)
class Layout:
    """Every fixed path of one installation. `root` is the installation folder."""

    root: Path

    @property
    def data(self) -> Path:
        return self.root / "Data"

    @property
    def ipc(self) -> Path:
        return self.data / "ipc"

    @property
    def commands(self) -> Path:
        return self.ipc / "commands"

    @property
    def state(self) -> Path:
        return self.ipc / "state.json"

    @property
    def spectrum(self) -> Path:
        return self.ipc / "spectrum.bin"

    @property
    def lock(self) -> Path:
        return self.ipc / "worker.lock"

    @property
    def logs(self) -> Path:
        return self.data / "logs"

    @property
    def log_file(self) -> Path:
        return self.logs / "service.log"

    @property
    def settings(self) -> Path:
        return self.data / "settings.json"

    @property
    def tle_dir(self) -> Path:
        return self.data / "tle"

    @property
    def station_tle(self) -> Path:
        """The elements file the worker predicts from and hands to `drovix`."""
        return self.tle_dir / "weather.txt"

    @property
    def tle_info(self) -> Path:
        return self.tle_dir / "source.json"

    @property
    def history(self) -> Path:
        return self.data / "history.json"

    @property
    def gallery(self) -> Path:
        return self.data / "gallery.json"

    @property
    def scheduler(self) -> Path:
        return self.data / "scheduler.json"

    @property
    def session(self) -> Path:
        """The last capture, for "Decode last capture"."""
        return self.data / "session.json"

    @property
    def drovix(self) -> Path:
        return self.root / "drovix"

    def storage_dir(self, storage: str) -> Path:
        """The configured storage folder; the configuration only holds
        relative folders inside the installation (see config.py)."""
        return self.root / storage

    def recordings_dir(self, storage: str) -> Path:
        return self.storage_dir(storage) / "recordings"

    def images_dir(self, storage: str) -> Path:
        return self.storage_dir(storage) / "images"

    def relative(self, path: Path) -> str:
        """A path as the state document shows it: relative to the installation
        folder with "/" when it lies inside, absolute otherwise."""
        absolute = Path(os.path.abspath(path))
        try:
            return absolute.relative_to(self.root).as_posix()
        except ValueError:
            return str(absolute)

    def resolve(self, text: str) -> Path:
        """A path typed by the operator: relative ones resolve against the
        installation folder."""
        p = Path(os.path.expanduser(text))
        return p if p.is_absolute() else self.root / p

    def create_folders(self) -> None:
        for folder in (self.commands, self.logs, self.tle_dir):
            folder.mkdir(parents=True, exist_ok=True)


def inside(path: Path, folder: Path) -> bool:
    """True when `path` (made absolute, symlinks resolved) lies in `folder`."""
    try:
        path.resolve().relative_to(folder.resolve())
        return True
    except (ValueError, OSError):
        return False


def safe_name(text: str, fallback: str = "file") -> str:
    """A file name made from outside text (a satellite name, a file name
    typed by the operator): letters, digits, "-", "_" and "." only, every
    other run of characters one "_", no leading dot, at most NAME_LIMIT
    characters."""
    name = _UNSAFE_RUN.sub("_", text).lstrip(".")[:NAME_LIMIT]
    return name if name.strip("._-") else fallback


def under(folder: Path, *names: str) -> Path:
    """folder/names…, checked to stay inside `folder` (symlinks resolved);
    Escape otherwise."""
    path = folder.joinpath(*names)
    if not inside(path, folder):
        raise Escape(f"{path} leaves {folder}")
    return path
