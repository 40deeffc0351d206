#!/usr/bin/env python3
"""CPU cost of the worker's receiver path per second of signal: spectrum
frames, IQ recording (decimation and file) and FM audio demodulation, fed
blocks of noise and a tone as the dongle delivers them (1/50 s each).

Target: the spectrum frames under 10 % of one core at 1 024 000 samples/s."""

import sys
import tempfile
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "runtime"))
from skyvane_worker.radio import audio, dsp, spectrum  # noqa: E402
from skyvane_worker.radio.wavfile import IqWavWriter  # noqa: E402

SECONDS = 10


def blocks(rate):
    rng = np.random.default_rng(1)
    per_block = rate // 50
    t = np.arange(per_block) / rate
    for _ in range(SECONDS * 50):
        noise = (rng.normal(0, 0.1, per_block) + 1j * rng.normal(0, 0.1, per_block))
        yield (noise + 0.3 * np.exp(2j * np.pi * 100_000 * t)).astype(np.complex64)


def measure(name, rate, make):
    data = list(blocks(rate))
    step = make()
    start = time.process_time()
    for block in data:
        step(block)
    used = time.process_time() - start
    verdict = ""
    if name == "spectrum frames" and rate == 1_024_000:
        verdict = "  (target < 10 %: " + ("met" if used / SECONDS < 0.10 else "MISSED") + ")"
    print(f"bench: {name:<18} {rate:>9} samples/s  {100 * used / SECONDS:6.2f} % of one core{verdict}")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for rate in (1_024_000, 2_400_000):
            def spectrum_step():
                analyser = spectrum.SpectrumAnalyser(rate)
                out = spectrum.SpectrumFile(Path(folder) / "spectrum.bin")
                return lambda b: [out.write(1, 137.9e6, rate, f) for f in analyser.feed(b)]

            def recording_step():
                factor = dsp.recording_decimation(rate)
                decimator = dsp.Decimator(factor)
                writer = IqWavWriter(Path(folder) / f"rec-{rate}-{time.monotonic_ns()}.wav", rate // factor)
                return lambda b: writer.write(dsp.to_unsigned8(decimator.process(b)))

            def audio_step():
                demodulator = audio.FmDemodulator(rate)
                return demodulator.process

            measure("spectrum frames", rate, spectrum_step)
            measure("IQ recording", rate, recording_step)
            measure("FM audio", rate, audio_step)


if __name__ == "__main__":
    main()
