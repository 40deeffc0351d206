#include "dsp/Demodulator.h"

#include <gtest/gtest.h>

#include <sstream>

#include "QpskSignal.h"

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
};

Demodulated demodulate(DSP::IQSoruce& source, float symbolRate, const DemodSettings& s = {}) {
    Demodulator demod(s.oqpsk, symbolRate, s.costasBandwidth, s.rrcOrder, s.waitForLock, s.brokenM2);
    std::ostringstream console;
    demod.setConsole(console);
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
    EXPECT_GE(dsptest::recoveredFraction(sig.symbols, out.symbols, out.symbols.size() - c.checked), c.minimum);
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
    // The loop starts narrow (about 20 Hz at 2 samples per symbol): small
    // offsets lock at once, 1.5 kHz only after the lock detector has risen
    // and widened the loop, which takes seconds at 144 000 samples/s.
    // At Es/N0 = 10 dB about 2 symbols in 1000 are wrong even with ideal
    // recovery; at 12 dB about 1 in 10 000.
    ::testing::Values(RecoveryCase{"clean_2sps", params(144000, 72000, 0, 0, 100, 6000), false, 5000, 1.0},
                      RecoveryCase{"small_offset_2sps", params(144000, 72000, 40, 50, 10, 30000), false, 15000, 0.99},
                      RecoveryCase{"offset_1500_2sps", params(144000, 72000, 1500, 50, 12, 320000), false, 40000, 0.998},
                      RecoveryCase{"offset_1500_4sps", params(288000, 72000, 1500, 50, 10, 180000), false, 40000, 0.99},
                      RecoveryCase{"oqpsk_80k", params(160000, 80000, 30, 20, 12, 20000), true, 15000, 0.998}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
