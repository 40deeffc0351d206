// The demodulator on recordings of the project's signal generator: its hard
// decisions must match the generator's own softbit file of the same stream.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "QpskSignal.h"
#include "TestSupport.h"
#include "dsp/Demodulator.h"

namespace {

using testsupport::TempDir;

struct Recording {
    const char* name;
    const char* options;
    bool oqpsk;
    float symbolRate;
};

// Quarter turns and an I/Q exchange: the eight ways a QPSK stream can come out.
std::complex<int> transform(std::complex<int> z, int t) {
    if (t >= 4) {
        z = {z.imag(), z.real()};
    }
    for (int i = 0; i < t % 4; ++i) {
        z *= std::complex<int>(0, 1);
    }
    return z;
}

std::complex<int> decide(float re, float im) { return {re > 0 ? 1 : -1, im > 0 ? 1 : -1}; }

struct Demodulated {
    std::vector<std::complex<int>> sent;      // the generator's softbits, decided
    std::vector<std::complex<int>> received;  // the demodulator's symbols, decided
    long expectedDelay = 0;                   // symbols of the lead-in
};

Demodulated demodulateRecording(const Recording& r, const TempDir& dir) {
    Demodulated run;
    const std::string base = dir.file("pass");
    const auto made = testsupport::run(testsupport::synthPath() + " --output '" + base + "' --write s,wav " + r.options);
    EXPECT_EQ(made.status, 0) << made.err;
    const nlohmann::json manifest = nlohmann::json::parse(testsupport::readText(base + ".json"));
    Wavreader wav;
    EXPECT_TRUE(wav.open(base + ".wav"));
    Demodulator demod(r.oqpsk, r.symbolRate, 50.0f, 64, true, false);
    std::ostringstream console;
    demod.setConsole(console);
    demod.run(wav, [&](const std::complex<float>& z, float) { run.received.push_back(decide(z.real(), z.imag())); });
    const std::vector<uint8_t> bytes = testsupport::readBytes(base + ".s");
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        run.sent.push_back(decide(static_cast<int8_t>(bytes[i + 1]), static_cast<int8_t>(bytes[i])));
    }
    const double sps = static_cast<double>(wav.sampleRate()) / r.symbolRate;
    run.expectedDelay = std::lround(manifest["wav"]["lead_in_samples"].get<double>() / sps);
    return run;
}

class GeneratorRecording : public ::testing::TestWithParam<Recording> {};

TEST_P(GeneratorRecording, SymbolsMatchTheGeneratorsSoftbitsOnceLocked) {
    const Recording& r = GetParam();
    if (!std::filesystem::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    TempDir dir;
    const Demodulated run = demodulateRecording(r, dir);
    ASSERT_GT(run.sent.size(), 200000u);

    // Fraction of sent symbols k in [begin, end) equal to received symbol
    // k + delay under transform t, its quadrature taken `skew` symbols later
    // (OQPSK after a quarter-turn lock, see below).
    auto agreement = [&](long delay, int t, long skew, size_t begin, size_t end) {
        size_t same = 0;
        size_t compared = 0;
        for (size_t k = begin; k < end && k < run.sent.size(); ++k) {
            const long m = static_cast<long>(k) + delay;
            const long q = m + skew;
            if (std::min(m, q) >= 0 && std::max(m, q) < static_cast<long>(run.received.size())) {
                ++compared;
                const std::complex<int> z(run.received[m].real(), run.received[q].imag());
                same += transform(z, t) == run.sent[k] ? 1 : 0;
            }
        }
        return compared ? static_cast<double>(same) / static_cast<double>(compared) : 0.0;
    };
    // The filter delays shift the symbols by a few; alignment taken 2 s into
    // the signal, within ±100 symbols (less than the period of the idle data).
    const size_t second = static_cast<size_t>(r.symbolRate);
    const size_t from = 2 * second;
    const dsptest::Alignment a = dsptest::bestAlignment(
        [&](long delay, int t, long skew) { return agreement(delay, t, skew, from, from + 2000); },
        run.expectedDelay - 100, run.expectedDelay + 100, 8, 0, r.oqpsk ? 1 : 0);
    ASSERT_GT(a.agreement, 0.98) << "no alignment found";
    // No cycle slip for the rest of the recording: every second agrees.
    for (size_t k = from; k + second <= run.sent.size(); k += second) {
        EXPECT_GT(agreement(a.delay, a.transform, a.skew, k, k + second), 0.99) << "second " << k / second;
    }
}

// Es/N0 = 10 dB, 50 ppm, +1.5 kHz for QPSK; 8-bit recordings get the
// generator's default lead-in of 3 × 262 144 samples for the DC average.
//
// OQPSK: the loop locks at any quarter turn, and the two components play
// the same part in its error. Locked at 0° or 180°, the one-sample delay of
// the quadrature realigns each pair; locked at ±90°, the component delayed
// on air arrives as the quadrature, so the delay pairs it with the wrong
// in-phase value (one symbol later). Which lock the loop finds depends on
// the carrier phase when it locks; both are accepted, at two start phases.
INSTANTIATE_TEST_SUITE_P(
    Recordings, GeneratorRecording,
    ::testing::Values(
        Recording{"qpsk_144k_16bit",
                  "--lines 8 --bits 16 --samplerate 144000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false,
                  72000},
        Recording{"qpsk_288k_8bit",
                  "--lines 8 --bits 8 --samplerate 288000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false,
                  72000},
        Recording{"qpsk_144k_8bit",
                  "--lines 8 --bits 8 --samplerate 144000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false,
                  72000},
        Recording{"oqpsk_80k_phase_90",
                  "--lines 4 --bits 16 --mode oqpsk --interleave --diff --carrier-offset 200 --carrier-phase 90 "
                  "--clock-ppm 50 --esn0 10",
                  true, 80000},
        Recording{"oqpsk_80k_phase_0",
                  "--lines 4 --bits 16 --mode oqpsk --interleave --diff --carrier-offset 200 --carrier-phase 0 "
                  "--clock-ppm 50 --esn0 10",
                  true, 80000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
