/*
 * Feeds argument lists to the command line parser and checks the table it builds and the typed
 * getters that read from it. Parsing only pairs keys with values as text; precedence between short
 * and long keys, defaults and number conversion show up in the getters. That is why the pairing
 * test compares the raw table, while the others go through one getter at a time. Which of two keys
 * wins differs from option to option, so each order is pinned separately.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/CommandLine.h"

namespace {

using frontend::CommandLine;

// Puts a program name at index 0, as main would receive it, so the given arguments start at index
// 1. The pointers refer to the strings in args, which outlive the parse call.
CommandLine parsed(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"drovix"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    CommandLine commandLine;
    commandLine.parse(static_cast<int>(argv.size()), argv.data());
    return commandLine;
}

TEST(CommandLine, NoArgumentIsAnError) {
    const char* argv[] = {"drovix"};
    CommandLine commandLine;
    try {
        // A count of 1 means the program name alone, which must throw; if it does not, FAIL ends
        // the test. The message is compared in full, so its wording is part of what is kept.
        commandLine.parse(1, argv);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid number or arguments, at least one argument shall be provided!");
    }
}

// A key takes the next argument as its value unless that one starts with a dash or is absent, in
// which case the value is the text "true". A last word with no key before it is stored under -o.
// So "bare words trailing" gives bare = words and -o = trailing. An empty argument does count as a
// value.
TEST(CommandLine, ArgumentPairing) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::ArgumentTable table;
    };
    const std::vector<Case> cases = {
        {{"--input", "pass.s", "--satellite", "M2-3", "out"},
         {{"--input", "pass.s"}, {"--satellite", "M2-3"}, {"-o", "out"}}},
        {{"-h"}, {{"-h", "true"}}},
        {{"-h", "-i", "x"}, {{"-h", "true"}, {"-i", "x"}}},
        {{"--diff", "--int", "1"}, {{"--diff", "true"}, {"--int", "1"}}},
        {{"-i", "a", "-i", "b", "-i"}, {{"-i", "a"}}},  // the first occurrence wins
        {{"bare", "words", "trailing"}, {{"bare", "words"}, {"-o", "trailing"}}},
        {{"-o", "first", "last"}, {{"-o", "first"}}},  // the trailing folder loses to an earlier -o
        {{"-s", "-5"}, {{"-s", "true"}, {"-5", "true"}}},  // negative values cannot be given
        {{"-o", ""}, {{"-o", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(parsed(c.args).arguments(), c.table);
    }
}

// Satellite, input and TLE prefer the short key; output, format and mode prefer the long one.
// Giving both keys different values shows which one wins.
TEST(CommandLine, TextOptionsPrecedence) {
    const CommandLine both = parsed({"-sat", "x", "--satellite", "y", "-i", "a", "--input", "b", "-t", "t1",
                                     "--tle", "t2", "-o", "a", "--output", "b", "-f", "jpg", "--format", "png",
                                     "-m", "oqpsk", "--mode", "qpsk"});
    EXPECT_EQ(both.satelliteName(), "x");  // short key first
    EXPECT_EQ(both.inputPath(), "a");
    EXPECT_EQ(both.tlePath(), "t1");
    EXPECT_EQ(both.outputFolder(), "b/");  // long key last
    EXPECT_EQ(both.imageFormat(), "png");
    EXPECT_EQ(both.mode(), "qpsk");

    // With the short keys absent, the long ones must be found on their own.
    const CommandLine longOnly = parsed({"--satellite", "y", "--input", "b", "--tle", "t2", "--format", "jpg",
                                         "--mode", "oqpsk"});
    EXPECT_EQ(longOnly.satelliteName(), "y");
    EXPECT_EQ(longOnly.inputPath(), "b");
    EXPECT_EQ(longOnly.tlePath(), "t2");
    EXPECT_EQ(longOnly.imageFormat(), "jpg");
    EXPECT_EQ(longOnly.mode(), "oqpsk");

    // An empty list would throw, so an unknown option is passed to reach the defaults.
    const CommandLine none = parsed({"-x"});
    EXPECT_EQ(none.satelliteName(), "");
    EXPECT_EQ(none.inputPath(), "");
    EXPECT_EQ(none.tlePath(), "");
    EXPECT_EQ(none.outputFolder(), "./");
    EXPECT_EQ(none.imageFormat(), "bmp");
    EXPECT_EQ(none.mode(), "qpsk");
    EXPECT_FLOAT_EQ(none.symbolRate(), 72000.0f);
    EXPECT_EQ(none.compositeMaxAge(), 6);
    EXPECT_FALSE(none.differential() || none.deinterleave() || none.brokenM2() || none.isHelpRequested());
    EXPECT_EQ(none.passDateText(), "");
}

// A slash is added only when missing, so "/" stays as it is. An empty folder becomes "./", and an
// empty --output still beats -o x, because the long key is read last even when its value is empty.
TEST(CommandLine, OutputFolderEndsInSlash) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-sat", "M2-3", "out"}, "out/"},
        {{"-o", "c:/images/"}, "c:/images/"},
        {{"-o", "c:/images"}, "c:/images/"},
        {{"-o", "/"}, "/"},
        {{"-o", ""}, "./"},
        {{"--output", "", "-o", "x"}, "./"},
    };
    for (const auto& [args, folder] : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        EXPECT_EQ(parsed(args).outputFolder(), folder);
    }
}

// A switch is on when the leading number of its value is not zero. A bare switch holds the text
// "true", which has no number and reads as 0, as does "yes"; " 3x" reads as 3 and turns it on. A
// number too large for an int still counts as on.
TEST(CommandLine, Switches) {
    struct Case {
        std::vector<std::string> args;
        bool differential, deinterleave, brokenM2;
    };
    const std::vector<Case> cases = {
        {{"--diff", "--int"}, false, false, false},  // a switch without value stays off
        {{"--diff", "1", "--int", "1", "-b", "1"}, true, true, true},
        {{"--int", "1", "-int", "0"}, false, false, false},  // the short key is read last
        {{"--int", "0", "-int", "1"}, false, true, false},
        {{"--diff", "0", "-diff", "2"}, true, false, false},
        {{"-b", "1", "--brokenM2", "0"}, false, false, false},  // here the long key is read last
        {{"--brokenM2", "1"}, false, false, true},
        {{"--diff", "yes", "--int", " 3x", "-b", "0"}, false, true, false},
        {{"--diff", "99999999999999999999"}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine cl = parsed(c.args);
        EXPECT_EQ(cl.differential(), c.differential);
        EXPECT_EQ(cl.deinterleave(), c.deinterleave);
        EXPECT_EQ(cl.brokenM2(), c.brokenM2);
    }
}

// The same text goes to a float option and an int option, so one row shows both conversions:
// "1.5e3x" is 1500 as a float, but the int stops at the point and gives 1. Text without a number
// gives 0, and an int out of range is held at the nearest limit. The blank in " -5" keeps it from
// being taken for a key.
TEST(CommandLine, NumericValuesReadTheirLeadingNumber) {
    struct Case {
        std::string value;
        float symbolRate;
        int age;
    };
    const std::vector<Case> cases = {
        {"80k", 80.0f, 80},
        {"abc", 0.0f, 0},
        {"72000", 72000.0f, 72000},
        {"1.5e3x", 1500.0f, 1},
        {"  +12", 12.0f, 12},
        {" -5", -5.0f, -5},  // a blank first lets a sign through
        {"2e", 2.0f, 2},
        {".5", 0.5f, 0},
        {"99999999999999999999", 1e20f, 2147483647},
        {" -99999999999999999999", -1e20f, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const CommandLine cl = parsed({"-s", c.value, "-c", c.value});
        EXPECT_FLOAT_EQ(cl.symbolRate(), c.symbolRate);
        EXPECT_EQ(cl.compositeMaxAge(), c.age);
    }
    // 1e999 is too large even for a double, while 1e39 fits a double but not a float; both end as
    // infinity.
    EXPECT_TRUE(std::isinf(parsed({"-s", "1e999"}).symbolRate()));
    EXPECT_TRUE(std::isinf(parsed({"-s", "1e39"}).symbolRate()));
    // The symbol rate takes the long key over the short one, the composite age the short over the
    // long.
    EXPECT_FLOAT_EQ(parsed({"-s", "1", "--symbolrate", "2"}).symbolRate(), 2.0f);
    EXPECT_EQ(parsed({"-c", "1", "--compmaxage", "2"}).compositeMaxAge(), 1);
    EXPECT_EQ(parsed({"--compmaxage", "2"}).compositeMaxAge(), 2);
}

// Help needs only the key to be present, so "--help 0" still asks for it, unlike the switches,
// where 0 means off. For the date the long key wins.
TEST(CommandLine, HelpAndDate) {
    EXPECT_TRUE(parsed({"-h"}).isHelpRequested());
    EXPECT_TRUE(parsed({"--help", "0"}).isHelpRequested());
    EXPECT_TRUE(parsed({"-i", "x", "--help"}).isHelpRequested());
    EXPECT_EQ(parsed({"-d", "01-01-2020", "--date", "02-02-2020"}).passDateText(), "02-02-2020");
    EXPECT_EQ(parsed({"-d", "01-01-2020"}).passDateText(), "01-01-2020");
}

// The whole text is compared, so a changed tab, option order or version number fails here.
TEST(CommandLine, HelpText) {
    EXPECT_EQ(frontend::helpText(),
              "Drovix Version 2.6.5\n"
              "-h\t--help\tPrint help\n"
              "-t\t--tle\tTLE file required for pass calculation\n"
              "-i\t--input\tInput S file containing softbits\n"
              "-o\t--output\tOutput folder where generated files will be placed\n"
              "-d\t--date\tSpecify pass date, format should be dd-mm-yyyy\n"
              "-f\t--format\tOutput image format (bmp, jpg)\n"
              "-s\t--symbolrate\tSet symbol rate for demodulator\n"
              "-m\t--mode\tSet demodulator mode to qpsk or oqpsk\n"
              "-diff\t--diff\tUse differential decoding (Maybe required for newer satellites)\n"
              "-int\t--int\tDeinterleave (Maybe required for newer satellites)\n"
              "-b\t--brokenM2\tBroken M2 modulation\n"
              "-c\t--compmaxage\tMaximum image age in hours for creating composite image\n"
              "-sat\t--satellite\tName of the satellite settings in settings.ini file\n");
}

}  // namespace
