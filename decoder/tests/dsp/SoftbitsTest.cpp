/*
 * Runs symbols through the softbit conversion and compares both bytes: each part is multiplied by
 * 127, cut toward zero and held to −128..127, the quadrature byte coming first.
 */
#include "dsp/Softbits.h"

#include <gtest/gtest.h>

namespace {

TEST(SoftbitsTest, QuadratureFirstScaledTruncatedAndClamped) {
    struct Case {
        std::complex<float> symbol;
        uint8_t first;
        uint8_t second;
    };
    const Case cases[] = {
        {{0.5f, -0.25f}, 0xE1, 0x3F},    // −31.75 → −31, 63.5 → 63
        {{-2.0f, 1.2f}, 0x7F, 0x80},     // both saturate
        {{0.0f, 0.0f}, 0x00, 0x00},
        {{1.0f, -1.0f}, 0x81, 0x7F},     // −127 and 127 exactly
        {{-1.01f, 1.006f}, 0x7F, 0x80},  // 127.76 clamps to 127, −128.27 to −128
        {{0.0078f, -0.0078f}, 0x00, 0x00},  // |v × 127| < 1 truncates to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.symbol);
        // Comparing as uint8_t lets the table show the stored bit patterns; −0.25 × 127 gives −31,
        // which is 0xE1.
        const DSP::SoftbitPair pair = DSP::softbitPair(c.symbol);
        EXPECT_EQ(static_cast<uint8_t>(pair.quadrature), c.first);
        EXPECT_EQ(static_cast<uint8_t>(pair.inPhase), c.second);
    }
}

}  // namespace
