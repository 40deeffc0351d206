"""The satellites the station knows: the two LRPT Meteors it receives and a
few other weather satellites shown on the map and in the catalogue."""

from __future__ import annotations

from dataclasses import dataclass

from .config import PROFILES


@dataclass(frozen=True)
class Satellite:
    norad: int
    name: str           # name of the element set in the TLE file
    transmission: str
    operator: str
    modulation: str
    frequencies: tuple[float, ...]
    antenna: str
    lrpt: bool = False  # received and decoded by this station
    decoder_section: str = ""  # satellite section of drovix's settings.ini


LRPT_MODULATION = ("LRPT OQPSK 72 ksym/s, differential (meteor_lrpt_72k) · "
                   "OQPSK 80 ksym/s, interleaved, differential (meteor_lrpt_80k)")
METEOR_ANTENNA = "QFH or turnstile antenna, right-hand circular, 137 MHz"

CATALOG: tuple[Satellite, ...] = (
    Satellite(57166, "METEOR-M2 3", "Meteor-M No. 2-3 · LRPT imagery (MSU-MR)", "Roscosmos / Planeta",
              LRPT_MODULATION,
              (137_900_000.0, 137_100_000.0), METEOR_ANTENNA, True, "M2-3"),
    Satellite(59051, "METEOR-M2 4", "Meteor-M No. 2-4 · LRPT imagery (MSU-MR)", "Roscosmos / Planeta",
              LRPT_MODULATION,
              (137_900_000.0, 137_100_000.0), METEOR_ANTENNA, True, "M2-4"),
    Satellite(25338, "NOAA 15", "NOAA-15 · APT analogue imagery", "NOAA",
              "APT AM/FM 2400 Hz subcarrier", (137_620_000.0,), "V-dipole or QFH, 137 MHz"),
    Satellite(28654, "NOAA 18", "NOAA-18 · APT analogue imagery", "NOAA",
              "APT AM/FM 2400 Hz subcarrier", (137_912_500.0,), "V-dipole or QFH, 137 MHz"),
    Satellite(33591, "NOAA 19", "NOAA-19 · APT analogue imagery", "NOAA",
              "APT AM/FM 2400 Hz subcarrier", (137_100_000.0,), "V-dipole or QFH, 137 MHz"),
    Satellite(38771, "METOP-B", "Metop-B · AHRPT high-rate imagery", "EUMETSAT",
              "AHRPT QPSK 2.33 Mbit/s", (1_701_300_000.0,), "Tracking dish, L band"),
    Satellite(43689, "METOP-C", "Metop-C · AHRPT high-rate imagery", "EUMETSAT",
              "AHRPT QPSK 2.33 Mbit/s", (1_701_300_000.0,), "Tracking dish, L band"),
)

BY_NORAD = {s.norad: s for s in CATALOG}
NORADS = frozenset(BY_NORAD)


def receivable(norad: int) -> bool:
    sat = BY_NORAD.get(norad)
    return bool(sat and sat.lrpt)


@dataclass(frozen=True)
class Profile:
    """How `drovix` demodulates one radio profile."""

    mode: str
    symbol_rate: int
    interleaved: bool
    differential: bool

    def options(self) -> list[str]:
        argv = ["--mode", self.mode, "--symbolrate", str(self.symbol_rate)]
        if self.interleaved:
            argv += ["--int", "1"]
        if self.differential:
            argv += ["--diff", "1"]
        return argv


# What today's satellites send: 72 000 symbols/s OQPSK with differential
# (NRZ-M) coding, or, in their 80 000 symbols/s mode, OQPSK interleaved and
# differential.
PROFILE_OPTIONS = {
    PROFILES[0]: Profile("oqpsk", 72_000, False, True),
    PROFILES[1]: Profile("oqpsk", 80_000, True, True),
}


def other_profile(profile: str) -> str:
    """The profile the satellites switch to from `profile`."""
    return PROFILES[1] if profile == PROFILES[0] else PROFILES[0]
