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
    size_t settle;  // output symbols ignored while the loops pull in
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
    EXPECT_GE(dsptest::recoveredFraction(sig.symbols, out.symbols, c.settle), 0.999);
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
    ::testing::Values(RecoveryCase{"clean_2sps", params(144000, 72000, 0, 0, 100, 6000), false, 500},
                      RecoveryCase{"offset_2sps", params(144000, 72000, 1500, 50, 12, 60000), false, 30000},
                      RecoveryCase{"offset_4sps", params(288000, 72000, 1500, 50, 12, 60000), false, 30000},
                      RecoveryCase{"oqpsk_80k", params(160000, 80000, 300, 20, 12, 40000), true, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
