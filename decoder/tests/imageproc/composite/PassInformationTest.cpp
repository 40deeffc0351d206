/*
 * Checks how the text of a pass information file is turned into a satellite, a start and a length,
 * and which of the statuses Read, Implausible, Malformed and Unopened results. The first test
 * feeds strings straight to parsePassInformation, and the second goes through readPassInformation
 * with real paths, where the kind and size of the file matter too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "imageproc/composite/PassInformation.h"

namespace {

using imaging::PassInformationFile;

std::string ticksOf(const TimePoint& t) { return std::to_string(t.ticks()); }

TEST(PassInformation, WhatReadsAsAPass) {
    const std::string morning = ticksOf(TimePoint(2023, 5, 7, 9, 3, 12));
    struct Case {
        std::string text;
        PassInformationFile::Status status;
    };
    // Both ranges include their ends: starts from 2000 to 2100 and lengths from 0 to 7200000000
    // microseconds, which is two hours. One second or one microsecond beyond is Implausible. The
    // largest 64-bit value still parses and is Implausible, while one more overflows and is
    // Malformed.
    const std::vector<Case> cases = {
        {"M2-3\n" + morning + "\n18480000\n", PassInformationFile::Read},
        {"M2-3 " + morning + " +18480000", PassInformationFile::Read},
        {"M2-3\n" + ticksOf(TimePoint(2000, 1, 1)) + "\n0\n", PassInformationFile::Read},
        {"M2-3\n" + ticksOf(TimePoint(2100, 1, 1)) + "\n7200000000\n", PassInformationFile::Read},
        {"M2-3\n" + ticksOf(TimePoint(1999, 12, 31, 23, 59, 59)) + "\n0\n", PassInformationFile::Implausible},
        {"M2-3\n" + ticksOf(TimePoint(2100, 1, 1, 0, 0, 1)) + "\n0\n", PassInformationFile::Implausible},
        {"M2-3\n" + morning + "\n7200000001\n", PassInformationFile::Implausible},
        {"M2-3\n" + morning + "\n-1\n", PassInformationFile::Implausible},
        {"M2-3\n133601001366560688\n0\n", PassInformationFile::Implausible},
        {"M2-3\n9223372036854775807\n0\n", PassInformationFile::Implausible},
        {"M2-3\n-9223372036854775808\n0\n", PassInformationFile::Implausible},
        {"M2-3\n9223372036854775808\n0\n", PassInformationFile::Malformed},
        {"M2-3\n" + morning + std::string(1, '\0') + "7\n0\n", PassInformationFile::Malformed},
        {"M2-3\n" + morning + "\n12x\n", PassInformationFile::Malformed},
        {"M2-3\n" + morning + "\n", PassInformationFile::Malformed},
        {"", PassInformationFile::Malformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PassInformationFile read = imaging::parsePassInformation(c.text);
        EXPECT_EQ(read.status, c.status);
        // The satellite is compared only after a successful read; the other statuses promise
        // nothing about pass.
        if (c.status == PassInformationFile::Read) {
            EXPECT_EQ(read.pass.satellite, "M2-3");
        }
    }
    const PassInformationFile pass = imaging::parsePassInformation("M2-4\n" + morning + "\n18480000\n");
    EXPECT_EQ(pass.pass.start, TimePoint(2023, 5, 7, 9, 3, 12));
    EXPECT_EQ(pass.pass.length, TimeInterval(18'480'000));
}

TEST(PassInformation, OnlyRegularFilesOfAFewKilobytesAreRead) {
    const testsupport::TempDir folder;
    testsupport::writeText(folder.file("pass.dat"), "M2-3\n63819046992000000\n18480000\n");
    // The first three lines are valid, so only the 5000 trailing spaces make this file Malformed.
    testsupport::writeText(folder.file("long.dat"), "M2-3\n63819046992000000\n18480000\n" + std::string(5000, ' '));
    EXPECT_EQ(imaging::readPassInformation(folder.file("pass.dat")).status, PassInformationFile::Read);
    EXPECT_EQ(imaging::readPassInformation(folder.file("long.dat")).status, PassInformationFile::Malformed);
    EXPECT_EQ(imaging::readPassInformation(folder.file("missing.dat")).status, PassInformationFile::Unopened);
    // This device never ends, so the call can return only if it does not read up to an end of
    // file.
    EXPECT_EQ(imaging::readPassInformation("/dev/zero").status, PassInformationFile::Malformed);
    // A directory exists, so it counts as Malformed and not as Unopened like the missing path.
    EXPECT_EQ(imaging::readPassInformation(folder.path().string()).status, PassInformationFile::Malformed);
}

}  // namespace
