/*
 * Checks what lookUpOrbit returns and prints when it searches an element file by satellite name.
 * Each test works on a path in its own temporary directory, and the helper captures the console
 * output next to the optional record. That separates the outcomes: a usable entry, an entry whose
 * elements are refused, an absent name and a file that cannot be opened.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "orbit/OrbitLookup.h"

namespace {

const std::string kLine1 = "1 44387U 19038A   23127.37547419  .00000072  00000-0  51646-4 0  9996";
const std::string kLine2 = "2 44387  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567";

struct Lookup {
    std::optional<TleRecord> record;
    std::string printed;
};

Lookup lookUp(const std::string& path, const std::string& name) {
    std::ostringstream console;
    // The printed text starts out empty and is filled in afterwards, because the stream has its
    // content only once the lookup has run.
    Lookup l{lookUpOrbit(path, name, console), ""};
    l.printed = console.str();
    return l;
}

TEST(OrbitLookup, OutcomesForGoodAndBadEntries) {
    testsupport::TempDir dir;
    const std::string path = dir.file("weather.txt");
    std::string contents = "METEOR-M 2\n" + kLine1 + "\n" + kLine2 + "\n";
    contents += "SHORT LINE\n" + kLine1.substr(0, 60) + "\n" + kLine2 + "\n";
    std::string eccentric = kLine2;
    // Columns 26 to 32 have an implied leading "0.", so this is an eccentricity of 0.9995:
    // well-formed digits, refused for their value.
    eccentric.replace(26, 7, "9995000");
    contents += "TOO ECCENTRIC\n" + kLine1 + "\n" + eccentric + "\n";
    testsupport::writeText(path, contents);

    struct Case {
        std::string name;
        bool found;
        std::string printed;
    };
    // A refused entry prints its reason, whereas an absent name prints nothing. The third entry is
    // reached although the one before it is malformed.
    const Case cases[] = {
        {"METEOR-M 2", true, ""},
        {"SHORT LINE", false, "Invalid length for line one\n"},
        {"TOO ECCENTRIC", false, "Eccentricity out of range\n"},
        {"METEOR-M2 3", false, ""},
    };
    for (const auto& c : cases) {
        const Lookup l = lookUp(path, c.name);
        EXPECT_EQ(l.record.has_value(), c.found) << c.name;
        EXPECT_EQ(l.printed, c.printed) << c.name;
    }
    EXPECT_EQ(lookUp(path, "METEOR-M 2").record->line2, kLine2);
}

TEST(OrbitLookup, MissingFileReportsAndFindsNothing) {
    testsupport::TempDir dir;
    // Nothing is written to this path, so opening it fails; the message repeats the path as given.
    const std::string path = dir.file("none.txt");
    const Lookup l = lookUp(path, "METEOR-M 2");
    EXPECT_FALSE(l.record);
    EXPECT_EQ(l.printed, "TLE file ( " + path + " ) open failed\n");
}

}  // namespace
