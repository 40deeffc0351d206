/*
 * Checks how a complex symbol becomes two signed bytes, first through softbitRecord alone and then
 * through the writer's stream output. The same two symbols appear in both tests, so the expected
 * bytes of the second follow from the table of the first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "frontend/SoftbitWriter.h"

namespace {

using frontend::softbitRecord;

// Each part is multiplied by 127, limited to -128..127 and cut toward zero: 1.2 gives 152.4 and so
// 127, while -1.01 gives -128.27 and so -128. NaN becomes 0.
TEST(SoftbitWriter, ScalesClampsAndTruncates) {
    struct Case {
        std::complex<float> symbol;
        int8_t quadrature, inPhase;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{0.5f, -0.25f}, -31, 63},  // -31.75 and 63.5 truncate toward zero
        {{-2.0f, 1.2f}, 127, -128},
        {{1.0f, -1.0f}, -127, 127},
        {{-1.01f, 1.01f}, 127, -128},
        {{0.0f, 0.007f}, 0, 0},
        {{-0.007f, -0.999f}, -126, 0},
        {{inf, -inf}, -128, 127},
        {{nan, nan}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.symbol));
        const std::array<int8_t, 2> record = softbitRecord(c.symbol);
        EXPECT_EQ(record[0], c.quadrature);
        EXPECT_EQ(record[1], c.inPhase);
    }
}

TEST(SoftbitWriter, AppendsQuadratureThenInPhase) {
    std::ostringstream out;
    const frontend::SoftbitWriter writer(out);
    writer({0.5f, -0.25f}, 0.3f);
    writer({-2.0f, 1.2f}, 0.0f);
    EXPECT_EQ(out.str(), std::string("\xE1\x3F\x7F\x80", 4));
}

}  // namespace
