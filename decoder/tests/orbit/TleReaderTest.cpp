/*
 * Writes small TLE files into a scratch folder, has the reader parse them, and checks the table of
 * records by name and the text printed on the way. Most tests go through one helper that returns
 * both. Lookups and failed opens use the reader directly, since they need findTle or a path of
 * their own.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "orbit/TleReader.h"

namespace {

const std::string kLine1 = "1 44387U 19038A   23127.37547419  .00000072  00000-0  51646-4 0  9996";
const std::string kLine2 = "2 44387  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567";
const std::string kOther1 = "1 57166U 23091A   23127.40512312  .00000086  00000-0  58340-4 0  9990";
const std::string kOther2 = "2 57166  98.7560 186.8224 0003711  92.4712 267.6884 14.23928843 46172";

// Reads `contents` from a file and returns the table, with what parse printed.
struct Parsed {
    std::map<std::string, TleRecord> records;
    std::string printed;
};

Parsed parseText(const std::string& contents) {
    testsupport::TempDir dir;
    const std::string path = dir.file("weather.txt");
    testsupport::writeText(path, contents);
    TleReader reader(path);
    std::ostringstream console;
    reader.parse(console);
    // Parsed holds its own copy of the table, so the result outlives the reader and the scratch
    // folder, which both end with this function.
    return {reader.records(), console.str()};
}

TEST(TleReader, LineEndsAndTrailingSpacesAreTrimmed) {
    const std::string lf = "METEOR-M 2\n" + kLine1 + "\n" + kLine2 + "\n";
    const std::string crlf = "METEOR-M 2  \r\n" + kLine1 + "   \r\n" + kLine2 + "\r\n";
    const std::string noFinalEnd = "METEOR-M 2\n" + kLine1 + "\n" + kLine2;
    for (const std::string& text : {lf, crlf, noFinalEnd}) {
        const Parsed p = parseText(text);
        ASSERT_EQ(p.records.size(), 1u);
        const auto it = p.records.find("METEOR-M 2");
        // Has to be an ASSERT: the lines below dereference the iterator.
        ASSERT_NE(it, p.records.end());
        EXPECT_EQ(it->second.name, "METEOR-M 2");
        EXPECT_EQ(it->second.line1, kLine1);
        EXPECT_EQ(it->second.line2, kLine2);
        EXPECT_TRUE(p.printed.empty());
    }
}

TEST(TleReader, FindTleMatchesExactNamesOnly) {
    testsupport::TempDir dir;
    const std::string path = dir.file("tle.txt");
    testsupport::writeText(path, "0 METEOR-M2 3\n" + kOther1 + "\n" + kOther2 + "\nMETEOR-M 2\n" + kLine1 +
                                     "\n" + kLine2 + "\n");
    TleReader reader(path);
    std::ostringstream console;
    reader.parse(console);

    TleRecord record;
    // A leading "0 " of the three-line format is part of the name.
    EXPECT_TRUE(reader.findTle("0 METEOR-M2 3", record));
    EXPECT_EQ(record.line1, kOther1);
    EXPECT_TRUE(reader.findTle("METEOR-M 2", record));
    EXPECT_EQ(record.line2, kLine2);

    const TleRecord untouched = record;
    // Each name is a near miss of a stored one: without the "0 " prefix, in lower case, cut short,
    // with a trailing space, and empty. Trimming applies to the lines of the file, not to the name
    // asked for.
    for (const char* miss : {"METEOR-M2 3", "meteor-m 2", "METEOR-M", "METEOR-M 2 ", ""}) {
        EXPECT_FALSE(reader.findTle(miss, record)) << miss;
    }
    // A failed lookup leaves the caller's record as the last hit filled it.
    EXPECT_EQ(record.name, untouched.name);
}

TEST(TleReader, FirstEntryOfANameWins) {
    const Parsed p = parseText("METEOR-M 2\n" + kLine1 + "\n" + kLine2 + "\nMETEOR-M 2\n" + kOther1 + "\n" +
                               kOther2 + "\n");
    // Both groups are complete, so a size of 1 shows that the second was dropped and not stored
    // beside the first.
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_EQ(p.records.at("METEOR-M 2").line1, kLine1);
}

TEST(TleReader, IncompleteLastGroupIsIgnored) {
    const Parsed p = parseText("METEOR-M 2\n" + kLine1 + "\n" + kLine2 + "\nMETEOR-M2 3\n" + kOther1 + "\n");
    ASSERT_EQ(p.records.size(), 1u);
    EXPECT_TRUE(p.records.count("METEOR-M 2"));
}

TEST(TleReader, UnreadableFilesLeaveTheTableEmpty) {
    testsupport::TempDir dir;
    const std::string missing = dir.file("absent.txt");
    // A path that does not exist and one that names a folder must end alike: one message, no
    // exception and an empty table.
    for (const std::string& path : {missing, dir.path().string()}) {
        TleReader reader(path);
        std::ostringstream console;
        reader.parse(console);
        EXPECT_EQ(console.str(), "TLE file ( " + path + " ) open failed\n");
        TleRecord record;
        EXPECT_FALSE(reader.findTle("METEOR-M 2", record));
        EXPECT_TRUE(reader.records().empty());
    }
}

TEST(TleReader, ArbitraryContentsNeverFail) {
    std::string binary;
    // 7919 is odd, so the low byte runs through all 256 values every 256 steps, line ends and NUL
    // included. The bytes are the same on every run.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919) & 0xff);
    const std::string cases[] = {"", "\n\n\n\n", binary, std::string(100000, 'x'), "\r\r\r\n \n  \n"};
    for (const std::string& text : cases) {
        const Parsed p = parseText(text);
        EXPECT_TRUE(p.printed.empty());
        for (const auto& [name, record] : p.records) {
            // Whatever was taken for a record, its key in the table must equal the name inside it.
            EXPECT_EQ(name, record.name);
        }
    }
}

}  // namespace
