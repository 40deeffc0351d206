// The demodulator on recordings of the project's signal generator: its hard
// decisions must match the generator's own softbit file of the same stream.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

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

class GeneratorRecording : public ::testing::TestWithParam<Recording> {};

TEST_P(GeneratorRecording, SymbolsMatchTheGeneratorsSoftbitsOnceLocked) {
    const Recording& r = GetParam();
    if (!std::filesystem::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    TempDir dir;
    const std::string base = dir.file("pass");
    const auto made = testsupport::run(testsupport::synthPath() + " --output '" + base + "' --write s,wav " + r.options);
    ASSERT_EQ(made.status, 0) << made.err;
    const nlohmann::json manifest = nlohmann::json::parse(testsupport::readText(base + ".json"));

    Wavreader wav;
    ASSERT_TRUE(wav.open(base + ".wav"));
    Demodulator demod(r.oqpsk, r.symbolRate, 50.0f, 64, true, false);
    std::ostringstream console;
    demod.setConsole(console);
    std::vector<std::complex<int>> received;
    demod.run(wav, [&](const std::complex<float>& z, float) { received.push_back(decide(z.real(), z.imag())); });

    const std::vector<uint8_t> bytes = testsupport::readBytes(base + ".s");
    std::vector<std::complex<int>> sent;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        sent.push_back(decide(static_cast<int8_t>(bytes[i + 1]), static_cast<int8_t>(bytes[i])));
    }
    ASSERT_GT(sent.size(), 200000u);

    // The symbols of the lead-in come first; the filter delays shift the rest
    // by a few symbols. Alignment taken 2 s into the signal.
    const double sps = static_cast<double>(wav.sampleRate()) / r.symbolRate;
    const long expectedDelay = std::lround(manifest["wav"]["lead_in_samples"].get<double>() / sps);
    const size_t from = static_cast<size_t>(2 * r.symbolRate);
    auto agreement = [&](long delay, int t, size_t begin, size_t end) {
        size_t same = 0;
        size_t compared = 0;
        for (size_t k = begin; k < end && k < sent.size(); ++k) {
            const long m = static_cast<long>(k) + delay;
            if (m >= 0 && m < static_cast<long>(received.size())) {
                ++compared;
                same += transform(received[m], t) == sent[k] ? 1 : 0;
            }
        }
        return compared ? static_cast<double>(same) / static_cast<double>(compared) : 0.0;
    };
    double best = 0.0;
    long delay = 0;
    int turn = 0;
    for (long d = expectedDelay - 100; d <= expectedDelay + 100; ++d) {
        for (int t = 0; t < 8; ++t) {
            const double a = agreement(d, t, from, from + 2000);
            if (a > best) {
                best = a;
                delay = d;
                turn = t;
            }
        }
    }
    ASSERT_GT(best, 0.98) << "no alignment found";
    // No cycle slip for the rest of the recording: every second agrees.
    for (size_t k = from; k + static_cast<size_t>(r.symbolRate) <= sent.size(); k += static_cast<size_t>(r.symbolRate)) {
        EXPECT_GT(agreement(delay, turn, k, k + static_cast<size_t>(r.symbolRate)), 0.99)
            << "second " << k / r.symbolRate;
    }
}

// Es/N0 = 10 dB, +1.5 kHz, 50 ppm; 8-bit recordings get the generator's
// default lead-in of 3 × 262 144 samples for the DC average.
INSTANTIATE_TEST_SUITE_P(
    Recordings, GeneratorRecording,
    ::testing::Values(
        Recording{"qpsk_144k_16bit", "--lines 8 --bits 16 --samplerate 144000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false, 72000},
        Recording{"qpsk_288k_8bit", "--lines 8 --bits 8 --samplerate 288000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false, 72000},
        Recording{"qpsk_144k_8bit", "--lines 8 --bits 8 --samplerate 144000 --carrier-offset 1500 --clock-ppm 50 --esn0 10", false, 72000},
        Recording{"oqpsk_80k_interleaved", "--lines 8 --bits 16 --mode oqpsk --interleave --diff --carrier-offset 1500 --clock-ppm 50 --esn0 10", true, 80000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
