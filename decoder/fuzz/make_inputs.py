#!/usr/bin/python3
"""Writes the seed corpora (corpus/NAME/) and the regression inputs
(regressions/NAME/) of the fuzz targets: tiny passes made with the
project's own generator, the bundled shapefiles, elements and settings, and
the inputs that once blew a run up or hung it; and the settings target's
resources folder (resources/shapefiles/, the first records of each layer).

    /usr/bin/python3 decoder/fuzz/make_inputs.py [BUILD_DIR]

BUILD_DIR (default build/) holds tools/lrpt-synth. The files are committed;
run this again only to change them.
"""
import datetime
import os
import random
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SYNTH = os.path.join(BUILD, "tools", "lrpt-synth")
RESOURCES = os.path.join(ROOT, "decoder", "resources")


def write(kind, target, name, data):
    folder = os.path.join(HERE, kind, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode() if isinstance(data, str) else data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def synth(folder, name, *options):
    base = os.path.join(folder, name)
    subprocess.run([SYNTH, "--output", base, "--pacing", "dense", "--lead-in", "0.05", "--tail", "0",
                    *options], check=True, stdout=subprocess.DEVNULL)
    return {ext: read(base + "." + ext) for ext in ("wav", "s", "cadu") if os.path.exists(base + "." + ext)}


def wav_header(sample_rate, bits, data_bytes, byte_rate_low=0):
    block = 2 * bits // 8
    byte_rate = (sample_rate * block) & 0xFFFFFF00 | byte_rate_low
    return (b"RIFF" + struct.pack("<I", 36 + data_bytes) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, sample_rate, byte_rate, block, bits) +
            b"data" + struct.pack("<I", data_bytes))


def with_options(wav, options):
    """Byte 28 of a WAV (the byte rate's low byte, ignored by the reader) selects the demodulator options."""
    return wav[:28] + bytes([options]) + wav[29:]


def packet(apid, count, data):
    return bytes([(apid >> 8) & 7, apid & 0xFF, 0xC0 | (count >> 8) & 0x3F, count & 0xFF,
                  (len(data) - 1) >> 8, (len(data) - 1) & 0xFF]) + data


# 14 flat grey blocks: DC difference 0 (code 00) and end of block (1010) each.
FLAT_BLOCKS = int("001010" * 14 + "1111", 2).to_bytes(11, "big")


def image_line(first_count):
    """The 43 packets of one image line: 14 flat segments of APIDs 64, 65, 68, then telemetry."""
    packets, count = [], first_count
    for apid in (64, 65, 68):
        for mcu in range(0, 196, 14):
            packets.append(packet(apid, count, bytes(8) + bytes([mcu, 0, 0, 0xFF, 0xF0, 50]) + FLAT_BLOCKS))
            count = (count + 1) & 0x3FFF
    packets.append(packet(70, count, bytes(16) + bytes([12, 0, 0, 0, 3 << 4]) + bytes(3)))
    return packets


def frames_of(packets, first_counter=1):
    """Consecutive transfer frames carrying the packets, each with its first header pointer."""
    stream, starts = b"", []
    for p in packets:
        starts.append(len(stream))
        stream += p
    frames = []
    for n, offset in enumerate(range(0, len(stream), 882)):
        pointer = next((s - offset for s in starts if offset <= s < offset + 882), 2047)
        zone = stream[offset:offset + 882]
        counter = first_counter + n
        frames.append(bytes([0x1A, 0xCF, 0xFC, 0x1D, 0x40, 0x05, counter >> 16 & 0xFF, counter >> 8 & 0xFF,
                             counter & 0xFF, 0, 0, 0, pointer >> 8, pointer & 0xFF]) +
                      zone + bytes(882 - len(zone)) + bytes(128))
    return b"".join(frames)


def ticks(*when):
    """Microseconds since 0001-01-01 of a UTC date and time."""
    since = datetime.datetime(*when) - datetime.datetime(1, 1, 1)
    return (since.days * 86400 + since.seconds) * 10**6 + since.microseconds


def dat(start, length, satellite="M2-3"):
    return f"{satellite}\n{start}\n{length}\n"


def nul_separated(*args):
    return b"\x00".join(a.encode() for a in args)


def main():
    random.seed(18)
    with tempfile.TemporaryDirectory() as scratch:
        day = synth(scratch, "day", "--lines", "2", "--samplerate", "144000", "--esn0", "12")
        oqpsk = synth(scratch, "oqpsk", "--lines", "2", "--mode", "oqpsk", "--diff", "--bits", "16",
                      "--samplerate", "160000", "--symbolrate", "80000", "--carrier-offset", "1500")
        wrap = synth(scratch, "wrap", "--lines", "6", "--first-count", "16300", "--channels", "64,65,66")
        noisy = synth(scratch, "noisy", "--lines", "8", "--write", "cadu")

    # WAV + demodulator: tiny recordings, 8-bit QPSK and 16-bit OQPSK.
    write("corpus", "wav_demodulator", "day-8bit-qpsk.wav", day["wav"][:49152])
    write("corpus", "wav_demodulator", "oqpsk-16bit-diff.wav", with_options(oqpsk["wav"][:49152], 1 | 8))
    write("corpus", "wav_demodulator", "header-only.wav", wav_header(288000, 8, 0))
    # Sample rates at which no symbol rate can be demodulated.
    write("regressions", "wav_demodulator", "sample-rate-1.wav", wav_header(1, 8, 4096) + bytes(4096))
    write("regressions", "wav_demodulator", "sample-rate-4e9.wav", wav_header(4_000_000_000, 8, 4096) + bytes(4096))

    # Softbits, after one byte of frame decoder options.
    write("corpus", "softbits", "day-qpsk.bin", b"\x00" + day["s"])
    write("corpus", "softbits", "oqpsk-diff.bin", b"\x06" + oqpsk["s"][:65536])
    write("corpus", "softbits", "deinterleaved.bin", b"\x01" + day["s"][:65536])

    # CADU frames.
    write("corpus", "cadu", "day.cadu", day["cadu"])
    write("corpus", "cadu", "counter-wrap.cadu", wrap["cadu"])
    # Twelve frames of image lines whose counts swing between the top and the bottom of the counter.
    swinging = [p for line in range(8) for p in image_line(16000 if line % 2 == 0 else 10)]
    write("regressions", "cadu", "alternating-counts.cadu", frames_of(swinging)[:12 * 1024])
    # A pass with 20 random bit flips in every frame (no Reed-Solomon check on .cadu input).
    frames = bytearray(noisy["cadu"])
    for f in range(len(frames) // 1024):
        for _ in range(20):
            bit = random.randrange(4 * 8, 1024 * 8)
            frames[f * 1024 + bit // 8] ^= 0x80 >> (bit % 8)
    write("regressions", "cadu", "bit-flips.cadu", bytes(frames))

    # Shapefiles: the .shp length, the .shp, the .dbf.
    def layer(name, shp_limit=None):
        shp = read(os.path.join(RESOURCES, "shapefiles", name + ".shp"))[:shp_limit]
        dbf_path = os.path.join(RESOURCES, "shapefiles", name + ".dbf")
        dbf = read(dbf_path) if os.path.exists(dbf_path) else b""
        return struct.pack("<I", len(shp)) + shp + dbf
    write("corpus", "shapefile", "places.bin", layer("places"))
    write("corpus", "shapefile", "graticules.bin", layer("graticules"))
    write("corpus", "shapefile", "boundaries-start.bin", layer("boundaries", 65536))

    # TLE files: the bundled elements, a decaying orbit, a deep-space one.
    bundled = read(os.path.join(ROOT, "tools", "lrpt-view", "meteor-m2-3.tle"))
    write("corpus", "tle", "meteor-m2-3.tle", bundled)
    lines = bundled.decode().splitlines()
    write("corpus", "tle", "decaying.tle",
          "DECAYING\n" + lines[1][:53] + " 50000-0" + lines[1][61:] + "\n" + lines[2] + "\n")
    write("corpus", "tle", "deep-space.tle",
          "NAVSTAR\n1 28474U 04045A   23127.50000000 -.00000010  00000-0  00000-0 0  9993\n"
          "2 28474  55.2000 150.0000 0100000 250.0000 110.0000  2.00560000136540\n")

    # Settings files, and small map layers of the same names for the settings
    # target's resources folder: the first records of each shipped layer.
    for name in ("graticules", "coastlines", "boundaries", "places"):
        shp = read(os.path.join(RESOURCES, "shapefiles", name + ".shp"))
        end = 100
        for _ in range(30):
            if end + 8 > len(shp) or end > 16384:
                break
            end += 8 + 2 * struct.unpack(">I", shp[end + 4:end + 8])[0]
        write("resources", "shapefiles", name + ".shp", shp[:end])
    write("resources", "shapefiles", "places.dbf", read(os.path.join(RESOURCES, "shapefiles", "places.dbf")))
    # Settings files.
    write("corpus", "settings", "shipped.ini", read(os.path.join(RESOURCES, "settings.ini")))
    write("regressions", "settings", "huge-sizes.ini",
          "[Program]\nProjectionScale=1e30\n[Watermark]\nText=%sat% %date%\nSize=2147483647\nWidth=2147483647\n"
          "[ReceiverLocation]\nDraw=true\nSize=2147483647\nThickness=2147483647\n"
          "[ShapeFileGraticules]\nFileName=shapefiles/graticules.shp\nThickness=2147483647\n"
          "[ShapeFilePopulatedPlaces]\nFileName=shapefiles/places.shp\nPointRadius=2147483647\n"
          "Size=2147483647\nWidth=2147483647\n[M2-3]\nTimeOffset=1e30\nScanAngle=-5\n")
    write("regressions", "settings", "point-radius.ini",
          "[ShapeFilePopulatedPlaces]\nFileName=shapefiles/places.shp\nPointRadius=1000000\n")
    for scale in ("0", "20"):
        write("regressions", "settings", f"projection-scale-{scale}.ini",
              f"[Program]\nProjectionScale={scale}\n[Watermark]\nText=x\n[ShapeFilePopulatedPlaces]\n"
              "FileName=shapefiles/places.shp\n")

    # Command lines, arguments separated by NUL bytes.
    write("corpus", "command_line", "wav.args",
          nul_separated("-i", "pass.wav", "-sat", "M2-3", "-t", "weather.tle", "-d", "07-05-2023", "-o", "images"))
    write("corpus", "command_line", "oqpsk.args",
          nul_separated("-i", "pass.wav", "-sat", "M2-4", "-m", "oqpsk", "-s", "80000", "--int", "1", "--diff", "1",
                        "images"))
    write("corpus", "command_line", "cadu.args",
          nul_separated("--input", "pass.cadu", "--satellite", "M2-3", "-f", "jpg", "-c", "12", "--date",
                        "31-02-2023", "-o", "a", "--output", "b"))
    write("regressions", "command_line", "tiny-symbol-rate.args",
          nul_separated("--input", "pass.wav", "--satellite", "M2-3", "--symbolrate", "0.0001"))
    write("regressions", "command_line", "huge-symbol-rate.args",
          nul_separated("--input", "pass.wav", "--satellite", "M2-3", "--symbolrate", "1e30"))

    # Pass information files.
    write("corpus", "pass_information", "pass.dat", dat(ticks(2023, 5, 7, 9, 3, 12), 18480000))
    write("regressions", "pass_information", "decayed-start.dat", dat(133601001366560688, 0))
    write("regressions", "pass_information", "int64-max.dat", dat(2**63 - 1, 0))
    write("regressions", "pass_information", "int64-min.dat", dat(-2**63, 0))
    write("regressions", "pass_information", "embedded-nul.dat",
          f"M2-3\n{ticks(2023, 5, 7, 9, 3, 12)}\x007\n18480000\n".encode())


if __name__ == "__main__":
    main()
