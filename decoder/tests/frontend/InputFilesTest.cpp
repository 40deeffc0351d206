/*
 * Checks how input paths are split and how input files are opened and read. The path cases are
 * plain strings and touch no disk, while the reading test writes its files into a temporary
 * directory first.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestSupport.h"
#include "frontend/InputFiles.h"

namespace {

using frontend::extensionOf;
using frontend::siblingPath;

TEST(InputFiles, ExtensionAndSiblings) {
    struct Case {
        const char* path;
        // Taken after the last "." of the whole path, directories included; without any "." the
        // whole path comes back. The sibling name looks for the "." in the file name only.
        const char* extension;
        const char* softbits;  // sibling "s"
    };
    const Case cases[] = {
        {"pass.wav", "wav", "pass.s"},
        {"/data/pass.WAV", "WAV", "/data/pass.s"},
        {"a.b.cadu", "cadu", "a.b.s"},
        {"pass", "pass", "pass.s"},
        {"/rec.d/pass", "d/pass", "/rec.d/pass.s"},  // the name has no "." of its own
        {"./pass", "/pass", "./pass.s"},
        {"pass.", "", "pass.s"},
        {".hidden", "hidden", ".s"},
        {"", "", ".s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(extensionOf(c.path), c.extension);
        EXPECT_EQ(siblingPath(c.path, "s"), c.softbits);
    }
}

TEST(InputFiles, OpenAndReadWhole) {
    testsupport::TempDir dir;
    // 0x80 and 0xFF become negative as int8_t, so converting back shows that no bit was changed.
    const std::vector<uint8_t> bytes = {1, 0x80, 0xFF, 0, 7};
    testsupport::writeBytes(dir.file("x.s"), bytes);
    std::ifstream in = frontend::openInput(dir.file("x.s"));
    const std::vector<int8_t> data = frontend::readAll(in);
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), bytes);

    testsupport::writeBytes(dir.file("empty.s"), {});
    std::ifstream empty = frontend::openInput(dir.file("empty.s"));
    EXPECT_TRUE(frontend::readAll(empty).empty());

    // A missing file, a directory and an empty path must all fail at opening, with the same
    // message, before anything is read.
    for (const std::string& bad : {dir.file("missing.s"), dir.path().string(), std::string()}) {
        SCOPED_TRACE(bad);
        try {
            frontend::openInput(bad);
            FAIL() << "opened";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Opening input file failed");
        }
    }
}

}  // namespace
