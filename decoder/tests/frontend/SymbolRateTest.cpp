/*
 * Checks which pairs of sample rate and symbol rate are accepted, by the quotient of the two, and
 * the exact text of the refusal. Both limits are inclusive.
 */
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <vector>

#include "frontend/SymbolRate.h"

namespace {

TEST(SymbolRate, OneToOneBlockOfSamplesPerSymbol) {
    struct Case {
        uint32_t sampleRate;
        float symbolRate;
        bool demodulable;
    };
    // 72000 / 72000 is exactly 1 and passes, 71999 falls just below; 8192 / 1 passes, 8193 does
    // not. Zero, negative and non-finite symbol rates are refused too.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::vector<Case> cases = {
        {288000, 72000.0f, true},    {160000, 80000.0f, true},   {72000, 72000.0f, true},
        {71999, 72000.0f, false},    {8192, 1.0f, true},         {8193, 1.0f, false},
        {288000, 0.0001f, false},    {288000, 1e30f, false},     {288000, 0.0f, false},
        {288000, -72000.0f, false},  {288000, kNan, false},      {288000, kInfinity, false},
        {0, 72000.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sampleRate) + " Hz, " + std::to_string(c.symbolRate) + " symbols/s");
        if (c.demodulable) {
            EXPECT_NO_THROW(frontend::checkSymbolRate(c.sampleRate, c.symbolRate));
        } else {
            EXPECT_THROW(frontend::checkSymbolRate(c.sampleRate, c.symbolRate), std::runtime_error);
        }
    }
    // EXPECT_THROW looks only at the type, so the message is caught here. ADD_FAILURE is reached
    // only if nothing was thrown.
    try {
        frontend::checkSymbolRate(288000, 0.0001f);
        ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Symbol rate 0.0001 cannot be demodulated at the sample rate of 288000 Hz (1 to 8192 "
                               "samples per symbol needed), demodulating aborted");
    }
}

}  // namespace
