"""The satellites the station knows: the two LRPT Meteors it receives and a
few other weather satellites shown on the map and in the catalogue."""

from __future__ import annotations

from dataclasses import dataclass

from .config import PROFILES
from .texts import Text


@dataclass(frozen=True)
class Satellite:
    norad: int
    name: str           # name of the element set in the TLE file
    transmission: Text
    operator: str
    modulation: Text
    frequencies: tuple[float, ...]
    antenna: Text
    lrpt: bool = False  # received and decoded by this station
    decoder_section: str = ""  # satellite section of drovix's settings.ini


def _meteor(number: str) -> Text:
    return Text(f"Meteor-M n° {number} · imagerie LRPT (MSU-MR)", f"Meteor-M No. {number} · LRPT imagery (MSU-MR)")


def _noaa(number: str) -> Text:
    return Text(f"NOAA-{number} · imagerie analogique APT", f"NOAA-{number} · APT analogue imagery")


def _metop(letter: str) -> Text:
    return Text(f"Metop-{letter} · imagerie haut débit AHRPT", f"Metop-{letter} · AHRPT high-rate imagery")


METEOR_MODULATION = Text(
    "LRPT OQPSK 72 ksym/s, différentiel (meteor_lrpt_72k) · "
    "OQPSK 80 ksym/s, entrelacé, différentiel (meteor_lrpt_80k)",
    "LRPT OQPSK 72 ksym/s, differential (meteor_lrpt_72k) · "
    "OQPSK 80 ksym/s, interleaved, differential (meteor_lrpt_80k)")
APT_MODULATION = Text("APT AM/FM, sous-porteuse 2400 Hz", "APT AM/FM 2400 Hz subcarrier")
AHRPT_MODULATION = Text("AHRPT QPSK 2.33 Mbit/s", "AHRPT QPSK 2.33 Mbit/s")
METEOR_ANTENNA = Text("Antenne QFH ou turnstile, polarisation circulaire droite, 137 MHz",
                      "QFH or turnstile antenna, right-hand circular, 137 MHz")
APT_ANTENNA = Text("Dipôle en V ou QFH, 137 MHz", "V-dipole or QFH, 137 MHz")
AHRPT_ANTENNA = Text("Parabole de poursuite, bande L", "Tracking dish, L band")

CATALOG: tuple[Satellite, ...] = (
    Satellite(57166, "METEOR-M2 3", _meteor("2-3"), "Roscosmos / Planeta", METEOR_MODULATION,
              (137_900_000.0, 137_100_000.0), METEOR_ANTENNA, True, "M2-3"),
    Satellite(59051, "METEOR-M2 4", _meteor("2-4"), "Roscosmos / Planeta", METEOR_MODULATION,
              (137_900_000.0, 137_100_000.0), METEOR_ANTENNA, True, "M2-4"),
    Satellite(25338, "NOAA 15", _noaa("15"), "NOAA", APT_MODULATION, (137_620_000.0,), APT_ANTENNA),
    Satellite(28654, "NOAA 18", _noaa("18"), "NOAA", APT_MODULATION, (137_912_500.0,), APT_ANTENNA),
    Satellite(33591, "NOAA 19", _noaa("19"), "NOAA", APT_MODULATION, (137_100_000.0,), APT_ANTENNA),
    Satellite(38771, "METOP-B", _metop("B"), "EUMETSAT", AHRPT_MODULATION, (1_701_300_000.0,), AHRPT_ANTENNA),
    Satellite(43689, "METOP-C", _metop("C"), "EUMETSAT", AHRPT_MODULATION, (1_701_300_000.0,), AHRPT_ANTENNA),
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
