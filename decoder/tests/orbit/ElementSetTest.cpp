/*
 * Checks how ElementSet turns the two 69-character lines of a TleRecord into numbers, and how it
 * refuses bad ones. The tests share one good pair of lines. They overwrite a few columns of it,
 * wrap the result in a record and construct an ElementSet, so a changed result can be traced to
 * the patched columns. Good input is checked field by field, bad input by the exact text of the
 * TleException. No state passes between the tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "orbit/ElementSet.h"
#include "orbit/OrbitExceptions.h"

namespace {

// The first set of the public SGP4 verification file.
const std::string kLine1 = "1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753";
// The last columns run together without a space: 10.82419157 is the mean motion (columns 52 to
// 62), 41366 the revolution number (63 to 67) and the final 7 stands alone in column 68.
const std::string kLine2 = "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667";

// `line` with the columns from `first` on replaced by `text`.
std::string patched(std::string line, std::size_t first, const std::string& text) {
    // Columns count from 0. The text has to fit inside the line, because replacing past its end
    // would lengthen it and trip the length check instead of the field under test. The final digit
    // is not recomputed, so the cases that expect a value also rely on the constructor accepting a
    // line whose last digit no longer matches.
    return line.replace(first, text.size(), text);
}

// With no arguments this gives the good record, so a test names just the parts it changes.
TleRecord record(const std::string& l1 = kLine1, const std::string& l2 = kLine2, const std::string& name = "SAT") {
    return TleRecord{name, l1, l2};
}

TEST(ElementSet, ParsesEveryField) {
    const ElementSet e(record());
    EXPECT_EQ(e.name, "SAT");
    EXPECT_EQ(e.catalogNumber, 5);
    // The designator keeps its padding: all eight columns from 9 to 16 are returned, trailing
    // spaces included.
    EXPECT_EQ(e.internationalDesignator, "58002B  ");
    // Day 179.78495062 of 2000: 27 June, 18:50:19.733568 (to the microsecond of truncation).
    const int64_t off = (e.epoch - TimePoint(2000, 6, 27, 18, 50, 19, 733568)).microseconds();
    EXPECT_LE(std::abs(off), 1);
    EXPECT_DOUBLE_EQ(e.meanMotionDot, 0.00000023);
    EXPECT_DOUBLE_EQ(e.meanMotionDdot, 0.0);
    // The field reads " 28098-4": the decimal point is implied before the first digit and the last
    // two characters are the power of ten, which gives 0.28098e-4.
    EXPECT_DOUBLE_EQ(e.bstar, 0.28098e-4);
    EXPECT_DOUBLE_EQ(e.inclinationDeg, 34.2682);
    EXPECT_DOUBLE_EQ(e.raanDeg, 348.7242);
    EXPECT_DOUBLE_EQ(e.eccentricity, 0.1859667);
    EXPECT_DOUBLE_EQ(e.argPerigeeDeg, 331.7664);
    EXPECT_DOUBLE_EQ(e.meanAnomalyDeg, 19.3264);
    EXPECT_DOUBLE_EQ(e.meanMotionRevPerDay, 10.82419157);
    EXPECT_EQ(e.revolutionNumber, 41366);
}

// The fallback is the text of the columns, so the leading zeros stay: "00005", although
// catalogNumber is the integer 5.
TEST(ElementSet, EmptyNameFallsBackToTheCatalogueColumns) {
    EXPECT_EQ(ElementSet(record(kLine1, kLine2, "")).name, "00005");
}

TEST(ElementSet, FieldForms) {
    struct Case {
        int line;
        std::size_t column;
        std::string text;
        // A pointer to member lets one table cover different fields, as long as they are doubles.
        double ElementSet::*field;
        double expected;
    };
    // Each text is exactly as wide as its field, sign column included. For example "+12345+1" is
    // 0.12345 times 10 to the power 1, hence 1.2345, and the eccentricity "0012345" has an implied
    // leading "0.", hence 0.0012345.
    const Case cases[] = {
        {2, 26, "0012345", &ElementSet::eccentricity, 0.0012345},
        {2, 26, "0000000", &ElementSet::eccentricity, 0.0},
        {1, 33, "-.00000084", &ElementSet::meanMotionDot, -0.00000084},
        {1, 33, "+.00012345", &ElementSet::meanMotionDot, 0.00012345},
        {1, 44, "+12345+1", &ElementSet::meanMotionDdot, 1.2345},
        {1, 53, "-13525-3", &ElementSet::bstar, -0.13525e-3},
        {1, 53, " 00000+0", &ElementSet::bstar, 0.0},
        {2, 52, " 1.00272194", &ElementSet::meanMotionRevPerDay, 1.00272194},
        {2, 8, "  0.0004", &ElementSet::inclinationDeg, 0.0004},
        {2, 8, "   .5000", &ElementSet::inclinationDeg, 0.5},  // empty integer part reads as 0
        {2, 43, "- 1.5000", &ElementSet::meanAnomalyDeg, -1.5},  // sign, then spaces
    };
    for (const auto& c : cases) {
        const std::string l1 = c.line == 1 ? patched(kLine1, c.column, c.text) : kLine1;
        const std::string l2 = c.line == 2 ? patched(kLine2, c.column, c.text) : kLine2;
        EXPECT_DOUBLE_EQ(ElementSet(record(l1, l2)).*c.field, c.expected) << c.text;
    }
}

// Two-digit years from 57 up belong to the 1900s and those up to 56 to the 2000s; the table holds
// both sides of the pivot and both sides of the century.
TEST(ElementSet, EpochYearPivotsBetween56And57) {
    struct Case {
        const char* yy;
        int year;
    };
    for (const auto& c : {Case{"57", 1957}, Case{"99", 1999}, Case{"00", 2000}, Case{"56", 2056}}) {
        // The patch spans year and day together, columns 18 to 31. Days count from 1, so 001.5 is
        // noon on 1 January, and half a day is a whole number of microseconds, which permits an
        // exact comparison.
        const ElementSet e(record(patched(kLine1, 18, std::string(c.yy) + "001.50000000")));
        EXPECT_EQ(e.epoch, TimePoint(c.year, 1, 1, 12)) << c.yy;
    }
}

// Both lines are blanked, since a 0 on one side and a 5 on the other would raise the mismatch
// error instead.
TEST(ElementSet, CatalogueNumberOfSpacesReadsAsZero) {
    EXPECT_EQ(ElementSet(record(patched(kLine1, 2, "     "), patched(kLine2, 2, "     "))).catalogNumber, 0);
}

// The messages are compared in full, so rewording one breaks this test. Lengths of 68 and 70 are
// both refused, which leaves 69 as the accepted one. Where a case has two faults, the expected
// message also fixes the order of the checks: swapped line numbers, for instance, are reported for
// line one.
TEST(ElementSet, MalformedLinesRaiseTheirMessages) {
    struct Case {
        std::string l1, l2;
        const char* message;
    };
    const Case cases[] = {
        {kLine1.substr(0, 68), kLine2, "Invalid length for line one"},
        {kLine1 + "0", kLine2, "Invalid length for line one"},
        {kLine1 + "0", kLine2 + "0", "Invalid length for line one"},  // line one is checked first
        {kLine1, kLine2.substr(0, 68), "Invalid length for line two"},
        {patched(kLine1, 0, "2"), patched(kLine2, 0, "1"), "Invalid line beginning for line one"},
        {kLine1, patched(kLine2, 0, "1"), "Invalid line beginning for line two"},
        {kLine1, patched(kLine2, 2, "00006"), "Satellite numbers do not match"},
        {patched(kLine1, 2, "0 005"), kLine2, "Unexpected non digit"},
        {patched(kLine1, 2, "  x05"), kLine2, "Invalid character"},
        {patched(kLine1, 18, "0x"), kLine2, "Unexpected non digit"},
        {patched(kLine1, 20, "179,78495062"), kLine2, "Failed to find decimal point"},
        {patched(kLine1, 20, "179.7849506a"), kLine2, "Invalid digit"},
        {patched(kLine1, 33, "*.00000023"), kLine2, "Invalid character"},
        {patched(kLine1, 44, "x00000-0"), kLine2, "Invalid sign"},
        {patched(kLine1, 44, " 0000a-0"), kLine2, "Invalid digit"},
        {patched(kLine1, 44, " 00000*0"), kLine2, "Invalid exponential sign"},
        {patched(kLine1, 53, " 28098-x"), kLine2, "Invalid digit"},
        {kLine1, patched(kLine2, 8, " 34.268a"), "Invalid digit"},
        {kLine1, patched(kLine2, 17, " 348+724"), "Failed to find decimal point"},
        {kLine1, patched(kLine2, 26, "18 9667"), "Invalid digit"},
        {kLine1, patched(kLine2, 26, "-859667"), "Invalid digit"},
        // The point of the mean motion must be in the field's third column.
        {kLine1, patched(kLine2, 52, " 10.8241915"), "Failed to find decimal point"},
        {kLine1, patched(kLine2, 63, "4136x"), "Unexpected non digit"},
    };
    for (const auto& c : cases) {
        try {
            ElementSet e(record(c.l1, c.l2));
            // Reached when the constructor accepts the bad lines. The failure is recorded without
            // leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception, expected " << c.message;
        } catch (const TleException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

}  // namespace
