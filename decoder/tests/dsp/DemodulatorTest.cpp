#include "dsp/Demodulator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "QpskSignal.h"
#include "TestSupport.h"
#include "WavFile.h"

namespace {

using dsptest::MemorySource;
using dsptest::SignalParams;

struct Demodulated {
    std::vector<std::complex<float>> symbols;
    std::string console;
};

struct DemodSettings {
    bool oqpsk = false;
    float costasBandwidth = 50.0f;
    uint16_t rrcOrder = 64;
    bool waitForLock = true;
    bool brokenM2 = false;
    bool pipelined = true;
};

Demodulated demodulate(dsp::IQSource& source, float symbolRate, const DemodSettings& s = {}) {
    Demodulator demod(s.oqpsk, symbolRate, s.costasBandwidth, s.rrcOrder, s.waitForLock, s.brokenM2);
    std::ostringstream console;
    demod.setConsole(console);
    demod.setPipelined(s.pipelined);
    Demodulated out;
    demod.run(source, [&](const std::complex<float>& z, float) { out.symbols.push_back(z); });
    out.console = console.str();
    return out;
}

Demodulated demodulate(const SignalParams& p, const DemodSettings& s = {}) {
    MemorySource source(dsptest::makeSignal(p).samples, static_cast<uint32_t>(p.sampleRate));
    return demodulate(source, static_cast<float>(p.symbolRate), s);
}

struct RecoveryCase {
    const char* name;
    SignalParams params;
    bool oqpsk;
    size_t checked;  // the last output symbols, after the loops have pulled in
    double minimum;  // fraction of those decided right
};

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(Recovery, RecoversTheSymbolsUpToAQuarterTurn) {
    const RecoveryCase& c = GetParam();
    SignalParams p = c.params;
    p.oqpsk = c.oqpsk;
    const dsptest::Signal sig = dsptest::makeSignal(p);
    MemorySource source(sig.samples, static_cast<uint32_t>(p.sampleRate));
    DemodSettings settings;
    settings.oqpsk = c.oqpsk;
    const Demodulated out = demodulate(source, static_cast<float>(p.symbolRate), settings);
    // One output per transmitted symbol, give or take the filter delays and
    // the clock offset.
    const double expected = static_cast<double>(sig.samples.size()) * p.symbolRate / p.sampleRate;
    EXPECT_NEAR(static_cast<double>(out.symbols.size()), expected, expected * 1e-3 + 40);
    ASSERT_GT(out.symbols.size(), c.checked);
    EXPECT_GE(dsptest::recoveredFraction(sig.symbols, out.symbols, out.symbols.size() - c.checked, c.oqpsk),
              c.minimum);
}

SignalParams params(double sampleRate, double symbolRate, double offsetHz, double ppm, double esn0, size_t symbols) {
    SignalParams p;
    p.sampleRate = sampleRate;
    p.symbolRate = symbolRate;
    p.carrierOffsetHz = offsetHz;
    p.clockPpm = ppm;
    p.esn0Db = esn0;
    p.symbols = symbols;
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Recovery,
    // The carrier acquisition retunes the loop to offsets it would not pull
    // in narrow (about 20 Hz at 2 samples per symbol), so 1.5 kHz locks at
    // once like a small offset.
    // At Es/N0 = 10 dB about 2 symbols in 1000 are wrong even with ideal
    // recovery; at 12 dB about 1 in 10 000.
    ::testing::Values(RecoveryCase{"clean_2sps", params(144000, 72000, 0, 0, 100, 6000), false, 5000, 1.0},
                      RecoveryCase{"small_offset_2sps", params(144000, 72000, 40, 50, 10, 30000), false, 15000, 0.99},
                      RecoveryCase{"offset_1500_2sps", params(144000, 72000, 1500, 50, 12, 320000), false, 40000, 0.998},
                      RecoveryCase{"offset_1500_4sps", params(288000, 72000, 1500, 50, 10, 180000), false, 40000, 0.99},
                      // OQPSK narrows as well; its loop error, taken before the
                      // half-symbol realignment, leaves it about 2 wrong in 10 000.
                      RecoveryCase{"oqpsk_80k", params(160000, 80000, 30, 20, 12, 20000), true, 15000, 0.997}),
    [](const auto& info) { return std::string(info.param.name); });

// At 2 samples per symbol the chain runs from the matched filter on at twice
// the rate. On 8-bit recordings of the signal generator at Es/N0 = 2.5 dB,
// after 8 s of noise (the recording starts before the pass), the lock
// detector then reads locked and the loop narrows, as it does on a
// recording made at that rate.
TEST(DemodulatorTest, LoopNarrowsOnAWeakSignalAtTwoSamplesPerSymbol) {
    if (!std::filesystem::exists(testsupport::synthPath())) {
        GTEST_SKIP() << "lrpt-synth not built";
    }
    for (const char* sampleRate : {"144000", "288000"}) {
        SCOPED_TRACE(sampleRate);
        testsupport::TempDir dir;
        const auto made = testsupport::run(testsupport::synthPath() + " --output '" + dir.file("pass") +
                                           "' --write wav --lines 4 --bits 8 --esn0 2.5 --carrier-offset 800" +
                                           " --lead-in 8 --samplerate " + sampleRate);
        ASSERT_EQ(made.status, 0) << made.err;
        Wavreader wav;
        ASSERT_TRUE(wav.open(dir.file("pass.wav")));
        const Demodulated out = demodulate(wav, 72000.0f);
        // The progress lines from 1 s into the signal on.
        std::vector<std::string> lines;
        for (size_t at = out.console.find(" Carrier: "); at != std::string::npos;
             at = out.console.find(" Carrier: ", at + 1))
            lines.push_back(out.console.substr(at, out.console.find('\r', at) - at));
        const size_t signalStart = lines.size() * 9 / 14;  // 8 s of noise, then 5 s
        size_t locked = 0, counted = 0;
        for (size_t i = signalStart; i < lines.size(); ++i, ++counted) {
            locked += lines[i].find("\t isLocked: 1\t") != std::string::npos ? 1 : 0;
            EXPECT_NEAR(std::stod(lines[i].substr(10)), 800.0, 25.0) << lines[i];
        }
        EXPECT_GE(locked, counted * 95 / 100) << locked << " of " << counted;
    }
}

TEST(DemodulatorTest, WaitForLockPassesSymbolsFromTheFirstOne) {
    // The lock detector starts at 0, so the gate is open at once.
    SignalParams p;
    p.symbols = 3000;
    DemodSettings waiting;
    DemodSettings notWaiting;
    notWaiting.waitForLock = false;
    const Demodulated a = demodulate(p, waiting);
    const Demodulated b = demodulate(p, notWaiting);
    ASSERT_FALSE(a.symbols.empty());
    EXPECT_EQ(a.symbols, b.symbols);
}

TEST(DemodulatorTest, ProgressLinePerBlockInFixedNotation) {
    SignalParams p;
    p.symbols = 8256;  // 16 512 samples: the priming 64, two full blocks, one of 64
    const Demodulated out = demodulate(p);
    std::vector<std::string> lines;
    std::string rest = out.console;
    for (size_t end; (end = rest.find("\t\t\r")) != std::string::npos; rest.erase(0, end + 3)) {
        lines.push_back(rest.substr(0, end));
    }
    EXPECT_EQ(rest, "\n");
    ASSERT_EQ(lines.size(), 3u);
    // Output counter: 2 bytes per symbol, in units of 1 048 576 bytes.
    const std::string last = lines.back();
    EXPECT_EQ(last.rfind(" Carrier: ", 0), 0u) << last;
    EXPECT_NE(last.find("Hz\t Lock detector: "), std::string::npos) << last;
    EXPECT_NE(last.find("\t isLocked: 1\t OutputSize: 0.02Mb Progress: 100.00% "), std::string::npos) << last;
    EXPECT_NE(lines.front().find("Progress: 50.00% "), std::string::npos) << lines.front();
}

TEST(DemodulatorTest, UnsupportedSampleSizeGivesOnlyTheLineEnd) {
    testsupport::TempDir dir;
    dsptest::WavHeader h;
    h.bits = 24;
    h.dataSize = 6000;
    testsupport::writeBytes(dir.file("a.wav"), dsptest::wavBytes(h, std::vector<uint8_t>(6000, 3)));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    const Demodulated out = demodulate(reader, 72000.0f);
    EXPECT_TRUE(out.symbols.empty());
    EXPECT_EQ(out.console, "\n");
}

TEST(DemodulatorTest, RefusesFewerThanOneSamplePerSymbol) {
    for (const uint32_t rate : {0u, 50000u}) {
        MemorySource source(std::vector<std::complex<float>>(1000), rate);
        Demodulator demod(false, 72000.0f, 50.0f, 64, true, false);
        EXPECT_THROW(demod.run(source, [](const std::complex<float>&, float) {}), std::runtime_error) << rate;
    }
    MemorySource source(std::vector<std::complex<float>>(1000), 144000);
    Demodulator zeroRate(false, 0.0f, 50.0f, 64, true, false);
    EXPECT_THROW(zeroRate.run(source, [](const std::complex<float>&, float) {}), std::runtime_error);
}

TEST(DemodulatorTest, EightBitRecordingAfterTheDcLeadIn) {
    // Samples centred on 128: the slow DC average needs a few seconds before
    // the constellation is centred, hence a recording of 4 s at 288 000/s.
    SignalParams p;
    p.sampleRate = 288000;
    p.symbols = 288000;
    p.amplitude = 60.0;
    p.carrierOffsetHz = 200;
    p.clockPpm = 50;
    p.esn0Db = 12;
    const dsptest::Signal sig = dsptest::makeSignal(p);
    testsupport::TempDir dir;
    dsptest::WavHeader h;
    h.bits = 8;
    h.sampleRate = 288000;
    const std::vector<uint8_t> payload = dsptest::iqPayload(sig.samples, 8);
    h.dataSize = static_cast<uint32_t>(payload.size());
    testsupport::writeBytes(dir.file("a.wav"), dsptest::wavBytes(h, payload));
    Wavreader reader;
    ASSERT_TRUE(reader.open(dir.file("a.wav")));
    const Demodulated out = demodulate(reader, 72000.0f);
    ASSERT_GT(out.symbols.size(), 100000u);
    EXPECT_GE(dsptest::recoveredFraction(sig.symbols, out.symbols, out.symbols.size() - 72000), 0.998);
    EXPECT_NE(out.console.find("Progress: 100.00% "), std::string::npos);
}

TEST(DemodulatorTest, PipelinedRunEqualsTheSequentialChain) {
    // Long enough for the carrier acquisition to hold blocks back and the
    // loop to be retuned, so the per-block state reaches the progress lines
    // and the gate while the stages overlap.
    struct Case {
        const char* name;
        DemodSettings settings;
        SignalParams params;
    };
    SignalParams offset;
    offset.symbols = 250000;
    offset.carrierOffsetHz = 1500;
    offset.esn0Db = 9;
    SignalParams small;
    small.symbols = 20000;
    small.carrierOffsetHz = 100;
    DemodSettings oqpsk;
    oqpsk.oqpsk = true;
    DemodSettings brokenM2;
    brokenM2.brokenM2 = true;
    brokenM2.rrcOrder = 33;
    for (const Case& c : {Case{"qpsk", {}, offset}, Case{"oqpsk", oqpsk, small}, Case{"brokenM2", brokenM2, small}}) {
        SCOPED_TRACE(c.name);
        DemodSettings sequential = c.settings;
        sequential.pipelined = false;
        const Demodulated a = demodulate(c.params, c.settings);
        const Demodulated b = demodulate(c.params, sequential);
        ASSERT_FALSE(a.symbols.empty());
        EXPECT_EQ(a.symbols, b.symbols);
        EXPECT_EQ(a.console, b.console);
    }
    // The carrier estimate, made from blocks still to come when the first
    // one reaches the loop, has retuned it by the first progress line.
    const Demodulated acquired = demodulate(offset);
    const std::string first = acquired.console.substr(0, acquired.console.find('\r'));
    ASSERT_EQ(first.rfind(" Carrier: ", 0), 0u) << first;
    EXPECT_NEAR(std::stof(first.substr(10)), 1500.0f, 40.0f) << first;
}

TEST(DemodulatorTest, ErrorInTheCallbackEndsTheRun) {
    for (const bool pipelined : {true, false}) {
        SCOPED_TRACE(pipelined);
        SignalParams p;
        p.symbols = 40000;
        MemorySource source(dsptest::makeSignal(p).samples, 144000);
        Demodulator demod(false, 72000.0f, 50.0f, 64, true, false);
        std::ostringstream console;
        demod.setConsole(console);
        demod.setPipelined(pipelined);
        size_t calls = 0;
        EXPECT_THROW(demod.run(source,
                               [&](const std::complex<float>&, float) {
                                   if (++calls == 5000) {
                                       throw std::runtime_error("disk full");
                                   }
                               }),
                     std::runtime_error);
        EXPECT_EQ(calls, 5000u);
    }
}

}  // namespace
