#include "dsp/SymbolSync.h"

#include <gtest/gtest.h>

#include <random>

#include "QpskSignal.h"

namespace {

std::vector<std::complex<float>> symbolsOf(const std::vector<std::complex<float>>& x, float sps,
                                           const std::vector<size_t>& blockSizes) {
    SymbolSync sync(sps);
    std::vector<std::complex<float>> out;
    size_t i = 0;
    for (size_t b = 0; i < x.size(); ++b) {
        const size_t n = std::min(blockSizes[b % blockSizes.size()], x.size() - i);
        sync.process(x.data() + i, n, [&](const std::complex<float>& z) { out.push_back(z); });
        i += n;
    }
    return out;
}

TEST(SymbolSyncTest, OutputDoesNotDependOnTheBlockSplit) {
    dsptest::SignalParams p;
    p.symbols = 12000;
    p.sampleRate = 288000;
    p.esn0Db = 8;
    p.clockPpm = 300;
    const auto x = dsptest::makeSignal(p).samples;
    const auto whole = symbolsOf(x, 4.0f, {SymbolSync::MaxBlock});
    // Blocks shorter than a symbol, and blocks ending anywhere within one.
    const auto split = symbolsOf(x, 4.0f, {1, 3, 8192, 5, 1000, 2, 7, 20000});
    EXPECT_EQ(whole, split);
    EXPECT_NEAR(static_cast<double>(whole.size()), x.size() / 4.0, 0.002 * x.size() / 4.0);
}

TEST(SymbolSyncTest, InterpolatorPhasesFormAWindowedSinc) {
    const std::vector<float> proto = SymbolSync::prototype();
    ASSERT_EQ(proto.size(), 1024u);
    // Symmetric about its centre, peak next to it, zero crossings every 128 taps.
    for (size_t i = 0; i < 512; ++i) {
        EXPECT_FLOAT_EQ(proto[i], proto[1023 - i]);
    }
    EXPECT_NEAR(proto[511], 1.0f, 1e-3);
    EXPECT_NEAR(proto[511 + 128] + proto[512 + 128], 0.0f, 0.02f);
    // The phases sum to about 1 each (unit gain at DC), their taps spread.
    for (size_t k = 0; k < 128; k += 31) {
        float sum = 0.0f;
        for (size_t t = 0; t < 8; ++t) {
            sum += proto[128 * t + 127 - k];
        }
        EXPECT_NEAR(sum, 1.0f, 0.02f) << k;
    }
}

}  // namespace
