"""The receiver's parts on small fixtures: decimation, WAV files that stay
valid while they grow, spectrum frames, FM audio and its player, NMEA."""

import os
import struct
import sys
import textwrap
import threading

import numpy as np
import pytest

from skyvane_worker.radio import audio, dsp, gps, spectrum, wavfile


def tone(rate, hz, count, amplitude=1.0):
    return (amplitude * np.exp(2j * np.pi * hz * np.arange(count) / rate)).astype(np.complex64)


def level_db(samples):
    return 10 * np.log10(np.mean(np.abs(samples[200:]) ** 2))


# ---------------------------------------------------------------- decimation

@pytest.mark.parametrize("rate, factor", [(256_000, 1), (288_000, 1), (1_024_000, 4), (1_536_000, 6),
                                          (2_048_000, 8), (2_400_000, 8)])
def test_recording_rate_keeps_at_least_256k_samples_per_second(rate, factor):
    assert dsp.recording_decimation(rate) == factor
    assert rate % factor == 0 and rate // factor >= 256_000


@pytest.mark.parametrize("hz, expected_db", [(0, 0.0), (60_000, 0.0), (-100_000, -0.2), (200_000, None),
                                             (-300_000, None)])
def test_decimator_keeps_the_band_and_rejects_what_would_fold_into_it(hz, expected_db):
    out = dsp.Decimator(4).process(tone(1_024_000, hz, 40_000))
    assert out.size == 10_000
    if expected_db is None:
        assert level_db(out) < -60
    else:
        assert level_db(out) == pytest.approx(expected_db, abs=0.15)


def test_decimator_output_does_not_depend_on_the_block_sizes():
    rng = np.random.default_rng(4)
    signal = (rng.normal(size=50_001) + 1j * rng.normal(size=50_001)).astype(np.complex64)
    whole = dsp.Decimator(6).process(signal)
    cuts = np.sort(rng.integers(0, signal.size, 40))
    pieces = dsp.Decimator(6)
    parts = [pieces.process(part) for part in np.split(signal, cuts)]
    np.testing.assert_allclose(np.concatenate(parts), whole, rtol=1e-5, atol=1e-5)


def test_unsigned_bytes_round_trip_exactly():
    raw = bytes(range(256)) * 2
    assert dsp.to_unsigned8(dsp.from_unsigned8(raw)) == raw
    assert dsp.to_unsigned8(np.array([2 + 2j, -2 - 2j], np.complex64)) == bytes([255, 255, 0, 0])


def test_signed_16_bit_samples_round_trip_and_keep_what_8_bits_lose():
    raw = np.arange(-32768, 32768, 7, dtype="<i2")[:-1].tobytes()
    assert dsp.to_signed16(dsp.from_signed16(raw)) == raw
    assert dsp.to_signed16(np.array([2 + 2j, -2 - 2j], np.complex64)) == struct.pack("<4h", 32767, 32767, -32768, -32768)
    # a decimated weak signal: 8 bits leave a few steps of it, 16 bits its shape
    tone = (0.01 * np.exp(2j * np.pi * np.arange(4096) / 64)).astype(np.complex64)
    kept8 = dsp.from_unsigned8(dsp.to_unsigned8(tone))
    kept16 = dsp.from_signed16(dsp.to_signed16(tone))
    assert np.max(np.abs(kept16 - tone)) < 2e-5 < np.max(np.abs(kept8 - tone))


# ---------------------------------------------------------------- WAV files

@pytest.mark.parametrize("bits", [8, 16])
def test_growing_recording_is_a_valid_file_after_every_flush(tmp_path, bits):
    path = tmp_path / "rec.wav"
    frame = 2 * bits // 8
    writer = wavfile.IqWavWriter(path, 256_000, bits, flush_seconds=3600)
    assert wavfile.read_info(path).data_bytes == 0 and path.stat().st_size == 44
    writer.write(b"\x80" * frame * 1000)
    assert writer.bytes == frame * 1000 and path.stat().st_size == 44, "buffered until the next flush"
    writer.flush()
    # what a killed process leaves: the header describes exactly the samples
    raw = path.read_bytes()
    info = wavfile.parse_header(raw)
    assert (info.sample_rate, info.bits, info.channels, info.samples) == (256_000, bits, 2, 1000)
    assert info.data_bytes == len(raw) - 44 and struct.unpack_from("<I", raw, 4)[0] == len(raw) - 8
    assert struct.unpack_from("<IHH", raw, 28) == (256_000 * frame, frame, bits) and raw[12:16] == b"fmt "
    writer.write(b"\x10" * frame * 500)
    writer.close()
    assert wavfile.read_info(path).data_bytes == frame * 1500 == path.stat().st_size - 44
    with pytest.raises(FileExistsError):
        wavfile.IqWavWriter(path, 256_000)   # never over an existing recording


@pytest.mark.parametrize("appended, header_says, repaired", [
    (b"", 0, None),                    # consistent: left alone
    (b"\x01\x02" * 10, 0, 20),         # header behind its data
    (b"\x01\x02" * 10 + b"\x03", 0, 20),  # half a sample at the end is not counted
    (b"\x01\x02" * 10, 40, 20),        # header claims more than there is
])
def test_repair_makes_the_header_match_the_data(tmp_path, appended, header_says, repaired):
    path = tmp_path / "killed.wav"
    path.write_bytes(wavfile.header(256_000, 8, header_says) + appended)
    assert wavfile.repair(path) == (repaired is not None)
    assert wavfile.read_info(path).data_bytes == (repaired if repaired is not None else header_says)


@pytest.mark.parametrize("mutate", [
    lambda h: h[:36] + b"LIST" + h[40:],               # an extra chunk before "data"
    lambda h: h[:22] + struct.pack("<H", 1) + h[24:],  # mono
    lambda h: h[:34] + struct.pack("<H", 12) + h[36:],  # 12 bits
    lambda h: b"RIFX" + h[4:],
    lambda h: h[:30],
])
def test_headers_that_are_not_canonical_iq_are_refused(mutate):
    with pytest.raises(wavfile.NotIqWav):
        wavfile.parse_header(mutate(wavfile.header(256_000, 8, 0)))


# ---------------------------------------------------------------- spectrum

@pytest.mark.parametrize("hz, amplitude", [(0, 0.9), (100_000, 0.5), (-256_000, 0.9), (-400_000, 0.1)])
def test_spectrum_peak_bin_and_level(hz, amplitude):
    rate = 1_024_000
    analyser = spectrum.SpectrumAnalyser(rate)
    frames = analyser.feed(tone(rate, hz, rate // 10, amplitude))
    assert len(frames) == 2, "a frame per 1/25 s of samples"
    bins, power, noise, clipping = frames[0]
    assert bins.size == 512
    peak = int(np.argmax(bins))
    assert peak == 256 + round(hz / (rate / 512)), "lowest frequency first, centre at bin 256"
    assert bins[peak] == pytest.approx(20 * np.log10(amplitude), abs=0.1)
    assert power == pytest.approx(20 * np.log10(amplitude), abs=0.1)
    assert noise < bins[peak] - 40 and clipping == 0


def test_clipping_counts_components_at_the_ends_of_the_byte_range():
    raw = bytes([0, 128, 255, 128] * 256 + [128, 128] * 1536)   # 512 of 4096 components at the ends
    analyser = spectrum.SpectrumAnalyser(25 * 2048)
    [(_, _, _, clipping)] = analyser.feed(dsp.from_unsigned8(raw))
    assert clipping == pytest.approx(512 / 4096)


def test_frame_file_is_rewritten_in_place(tmp_path):
    path = tmp_path / "ipc" / "spectrum.bin"
    path.parent.mkdir()
    path.write_bytes(b"x" * 5000)   # whatever was there before
    out = spectrum.SpectrumFile(path)
    figures = (np.linspace(-100, 0, 512, dtype=np.float32), -12.5, -80.25, 0.01)
    out.write(42, 137.1e6, 1_024_000, figures, when=1_800_000_000.5)
    inode = path.stat().st_ino
    out.write(42, 137.1e6, 1_024_000, figures, when=1_800_000_000.6)
    raw = path.read_bytes()
    assert len(raw) == 2120 and raw[:8] == b"SKVFFT01" and path.stat().st_ino == inode
    frame = spectrum.Frame.unpack(raw)
    assert (frame.sequence, frame.stream, frame.time, frame.centre, frame.rate) == \
        (2, 42, 1_800_000_000.6, 137.1e6, 1_024_000)
    assert (frame.power, frame.noise, frame.clipping) == (-12.5, -80.25, 0.01)
    np.testing.assert_array_equal(frame.bins, figures[0])
    assert struct.unpack_from("<512f", raw, 72)[511] == 0.0
    out.close()


# ---------------------------------------------------------------- FM audio

def test_fm_demodulator_plays_the_modulating_tone_at_48k():
    rate, deviation, audio_hz = 1_024_000, 5_000.0, 1_000.0
    t = np.arange(rate) / rate
    phase = 2 * np.pi * 20_000 * t + deviation / audio_hz * np.sin(2 * np.pi * audio_hz * t)
    signal = (0.5 * np.exp(1j * phase)).astype(np.complex64)
    demodulator = audio.FmDemodulator(rate)
    out = np.concatenate([demodulator.process(b) for b in np.array_split(signal, 37)])
    assert abs(out.size - 48_000) <= 2
    settled = out[24_000:]   # the 20 kHz offset's DC is taken out within 0.5 s
    spectrum_ = np.abs(np.fft.rfft(settled * np.hanning(settled.size)))
    assert np.fft.rfftfreq(settled.size, 1 / 48_000)[np.argmax(spectrum_)] == pytest.approx(audio_hz, abs=2)
    # 5 kHz of deviation plays at 5 / 12.5 of full scale
    assert np.max(np.abs(settled)) == pytest.approx(deviation / audio.FULL_DEVIATION, rel=0.03)


def script(tmp_path, name, body):
    path = tmp_path / name
    path.write_text(f"#!{sys.executable}\n" + textwrap.dedent(body))
    path.chmod(0o755)
    return str(path)


def test_audio_output_says_why_there_is_no_sound(tmp_path):
    none = audio.AudioOutput([(str(tmp_path / "no-such-player"),)])
    assert none.error.en == "No audio output: neither aplay nor pacat is installed"
    assert not none.start() and not none.playing()

    failing = script(tmp_path, "aplay", """
        import sys
        sys.stderr.write("ALSA lib confmisc.c:855: cannot find card '0'\\n")
        sys.stderr.write("aplay: main:831: audio open error: No such file or directory\\n")
        sys.exit(1)
    """)
    output = audio.AudioOutput([(failing, "-q")])
    assert output.error is None, "a player exists"
    assert not output.start()
    assert output.error.en == "Audio output failed (aplay): aplay: main:831: audio open error: No such file or directory"
    output.play(np.zeros(480, np.float32), 50)   # nothing to play into: no error raised


def test_audio_output_feeds_the_player_and_notices_when_it_goes(tmp_path):
    received = tmp_path / "pcm"
    player = script(tmp_path, "pacat", f"""
        import sys
        with open({str(received)!r}, "wb") as out:
            while True:
                chunk = sys.stdin.buffer.read(960)
                if not chunk or len(chunk) < 960:
                    out.write(chunk)
                    break
                out.write(chunk)
                out.flush()
        sys.stderr.write("pacat: connection terminated\\n")
    """)
    output = audio.AudioOutput([(player,)])
    assert output.start() and output.playing() and output.error is None
    output.play(np.full(480, 0.5, np.float32), 50)
    output.stop()
    pcm = np.frombuffer(received.read_bytes(), "<i2")
    assert pcm.size == 480 and set(pcm.tolist()) == {8191}   # 0.5 x 50 % of full scale

    assert output.start()
    output._process.kill()
    output._process.wait()
    for _ in range(3):
        output.play(np.zeros(48_000, np.float32), 50)
    assert not output.playing() and output.error.en.startswith("Audio output failed (pacat)")


# ---------------------------------------------------------------- NMEA

def nmea(body):
    checksum = 0
    for c in body.encode():
        checksum ^= c
    return f"${body}*{checksum:02X}\r\n"


GGA_PARIS = "GPGGA,123519,4851.396,N,00221.132,E,1,08,0.9,35.2,M,46.9,M,,"
GGA_SOUTH_WEST = "GNGGA,081500.00,3352.128,S,15112.558,W,2,10,1.1,-12.5,M,,M,,0000"
GGA_NO_FIX = "GPGGA,123519,,,,,0,00,,,M,,M,,"


class GpsSender(threading.Thread):
    """Writes the same sentences to the master side of a pseudo-terminal a
    few times a second until stopped, as a GPS receiver does. Opening the
    port drops what was waiting, and when the reader gets there depends on
    the machine's load: a repeating sender is seen however late it opens."""

    def __init__(self, master: int, data: bytes, period: float = 0.2):
        super().__init__(daemon=True)
        self.master, self.data, self.period = master, data, period
        self.done = threading.Event()

    def run(self):
        while self.data and not self.done.is_set():
            os.write(self.master, self.data)
            self.done.wait(self.period)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.done.set()
        self.join()


@pytest.mark.parametrize("line, valid, fix", [
    (nmea(GGA_PARIS), True, (48.8566, 2.3522, 82.1)),
    (nmea(GGA_SOUTH_WEST), True, (-33.8688, -151.2093, -12.5)),   # no geoid separation given
    (nmea(GGA_NO_FIX), True, None),
    (nmea(GGA_PARIS).replace("*", "*0") [:-3] + "\r\n", False, None),  # checksum damaged
    (nmea(GGA_PARIS).replace("4851", "4852"), False, None),          # a changed digit fails the sum
    ("$" + GGA_PARIS + "\r\n", False, None),                           # no checksum at all
    (nmea("GPRMC,123519,A,4851.396,N,00221.132,E,022.4,084.4,230394,003.1,W"), False, None),
    (nmea("GPGGA,123519,48x1.396,N,00221.132,E,1,08,0.9,35.2,M,46.9,M,,"), True, None),
])
def test_gga_sentences(line, valid, fix):
    is_gga, found = gps.parse_gga(line)
    assert is_gga == valid
    if fix is None:
        assert found is None
    else:
        assert (round(found.latitude, 4), round(found.longitude, 4), round(found.altitude, 1)) == fix
        assert found.impossible == ""


@pytest.mark.parametrize("changed, why", [
    (("4851.396,N", "4860.000,N"), "minutes ≥ 60"),
    (("00221.132,E", "00299.000,E"), "minutes ≥ 60"),
    (("4851.396,N", "9130.000,N"), "91.5, 2.3522"),
    (("35.2,M,46.9", "nan,M,46.9"), "nan m"),
    (("35.2,M,46.9", "inf,M,46.9"), "inf m"),
    (("35.2,M,46.9", "12000,M,0"), "12000.0 m"),
    (("35.2,M,46.9", "-800,M,0"), "-800.0 m"),
])
def test_impossible_fixes_say_why(changed, why):
    _, found = gps.parse_gga(nmea(GGA_PARIS.replace(*changed)))
    assert found.impossible == why
    # a possible fix after an impossible one is the one used
    lines = [nmea(GGA_PARIS.replace(*changed)).encode(), nmea(GGA_PARIS).encode()]
    assert gps.first_fix(lines).outcome == "fix" and gps.first_fix(lines[:1]).outcome == "impossible"


@pytest.mark.parametrize("lines, outcome", [
    ([b"\x00\xffnoise", b"garbage"], "no_data"),
    ([nmea(GGA_PARIS).replace("4851", "4852").encode()], "no_data"),    # nothing with a good checksum
    ([nmea("GPGSV,3,1,11,03,03,111,00").encode(), nmea(GGA_NO_FIX).encode()], "no_fix"),
    ([nmea(GGA_NO_FIX).encode(), b"$GPGG", nmea(GGA_PARIS).encode()], "fix"),
])
def test_first_fix_of_a_recorded_session(lines, outcome):
    assert gps.first_fix(lines).outcome == outcome


def test_read_port_through_a_serial_line(tmp_path):
    master, slave = os.openpty()
    sentences = (nmea(GGA_NO_FIX) + "$GPGSA,A,1*1E\r\n" + nmea(GGA_PARIS)).encode()
    try:
        with GpsSender(master, sentences):
            reading = gps.read_port(os.ttyname(slave), seconds=5)
    finally:
        os.close(master)
        os.close(slave)
    assert reading.outcome == "fix" and round(reading.fix.latitude, 4) == 48.8566
