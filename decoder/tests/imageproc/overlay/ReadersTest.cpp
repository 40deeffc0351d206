// The shapefile and dBASE readers on well-formed files and on files that are
// cut short or whose headers and counts lie.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShapeFixtures.h"
#include "TestSupport.h"
#include "imageproc/ByteFile.h"
#include "imageproc/overlay/DbfReader.h"
#include "imageproc/overlay/ShapeFileReader.h"

namespace {

using fixtures::Bytes;
using imaging::DbfReader;
using imaging::ShapeFileReader;
using imaging::ShapeRecord;

// What one load and one walk gave. The length of pointCounts is the number of records visited, so
// {3, 0} (a second record visited, but without readable points) differs from {3} (no second record
// at all).
struct ReadBack {
    bool loaded = false;
    std::vector<size_t> pointCounts;  // per visited record
};

// Puts the bytes into a temporary file first, since the reader takes a path. The records are
// walked even when load() failed, so a file that does not load must also yield no records.
ReadBack readAll(const Bytes& file) {
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("f.shp"), file);
    ShapeFileReader reader(dir.file("f.shp"));
    ReadBack r;
    std::ostringstream console;
    r.loaded = reader.load(console);
    reader.records([&](const ShapeRecord& record) { r.pointCounts.push_back(reader.points(record).size()); });
    return r;
}

// Overwrites four bytes in place, low byte first, the order of the counts inside a shapefile
// record and in the dBASE header. The cast to unsigned comes before the shift, so a negative value
// keeps its two's complement bytes: -3 gives fd ff ff ff.
void setLittle32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// The same with the high byte first, the order of the number and the length in a shapefile record
// header: 10 gives 00 00 00 0a.
void setBig32(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i));
}

TEST(ShapeFileReader, ReadsHeaderRecordsAndPoints) {
    // Two records of different length, with negative coordinates in the second, so a walk that
    // steps by the wrong length or a sign that gets lost shows there.
    const Bytes file = fixtures::polyFile(3, {{{1.5, 2.5}, {3, 4}, {5, 6}}, {{-7, 8}, {9, -10}}});
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("f.shp"), file);
    ShapeFileReader reader(dir.file("f.shp"));
    std::ostringstream console;
    ASSERT_TRUE(reader.load(console));
    EXPECT_TRUE(reader.load(console));  // a second load changes nothing
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(reader.header().fileCode, 9994);
    EXPECT_EQ(reader.header().shapeType, 3);
    EXPECT_FALSE(reader.isDbfLoaded());
    std::vector<std::vector<imaging::ShapePoint>> records;
    std::vector<int32_t> numbers;
    reader.records([&](const ShapeRecord& r) {
        numbers.push_back(r.number);
        records.push_back(reader.points(r));
    });
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[0].size(), 3u);
    EXPECT_EQ(records[0][0].x, 1.5);
    EXPECT_EQ(records[0][0].y, 2.5);
    EXPECT_EQ(records[1][1].x, 9);
    EXPECT_EQ(records[1][1].y, -10);
}

TEST(ShapeFileReader, DamagedFilesReadSafely) {
    const Bytes good = fixtures::polyFile(3, {{{1, 2}, {3, 4}, {5, 6}}, {{7, 8}, {9, 10}}});
    // The first record takes 8 bytes of header, 4 of shape type, 32 of bounding box, 4 each for
    // the part and point counts, 4 for its single part index and 48 for three points, so the
    // second starts at 100 + 104 = 204. The same layout puts the part count at 100 + 44 and the
    // point count at 100 + 48.
    const size_t second = 100 + 12 + 40 + 4 + 3 * 16;  // second record header
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool loads;
        std::vector<size_t> pointCounts;
    };
    // The points of a record are all or nothing: a cut through the last point gives 0, not 1. A
    // bad count spoils its own record and the walk goes on, because the next header is found from
    // the content length. That length counts 16-bit words, so 10 means 20 bytes and puts the next
    // header at 100 + 8 + 20 = 128, still inside the first record.
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, true, {3, 2}},
        {"shorter than the main header", [](Bytes& b) { b.resize(60); }, false, {}},
        {"header only", [](Bytes& b) { b.resize(100); }, true, {}},
        {"last record cut inside its points", [](Bytes& b) { b.resize(b.size() - 5); }, true, {3, 0}},
        {"last record cut inside its header", [&](Bytes& b) { b.resize(second + 6); }, true, {3}},
        {"absurd point count", [](Bytes& b) { setLittle32(b, 100 + 48, 0x7fffffff); }, true, {0, 2}},
        {"negative point count", [](Bytes& b) { setLittle32(b, 100 + 48, -3); }, true, {0, 2}},
        {"absurd part count", [](Bytes& b) { setLittle32(b, 100 + 44, 0x40000000); }, true, {0, 2}},
        {"negative part count", [](Bytes& b) { setLittle32(b, 100 + 44, -1000); }, true, {0, 2}},
        {"content length too short for the counts", [](Bytes& b) { setBig32(b, 104, 10); }, true, {0}},
        {"negative content length stops the walk", [](Bytes& b) { setBig32(b, 104, -50); }, true, {0}},
        {"content length past the end", [](Bytes& b) { setBig32(b, 104, 0x7fffffff); }, true, {3}},
        {"record number 0 ends the records", [&](Bytes& b) { setBig32(b, second, 0); }, true, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage edits the bytes in place, so each case starts from a fresh copy.
        Bytes file = good;
        c.damage(file);
        const ReadBack r = readAll(file);
        EXPECT_EQ(r.loaded, c.loads);
        EXPECT_EQ(r.pointCounts, c.pointCounts);
    }
}

TEST(ShapeFileReader, PointOfATruncatedPointRecordIsAbsent) {
    Bytes file = fixtures::pointFile({{1, 2}});
    // A point record ends with the eight bytes of its y value, and this cut leaves five of them.
    // The record is still visited; the missing point shows as an empty optional.
    file.resize(file.size() - 3);
    testsupport::TempDir dir;
    testsupport::writeBytes(dir.file("p.shp"), file);
    ShapeFileReader reader(dir.file("p.shp"));
    std::ostringstream console;
    ASSERT_TRUE(reader.load(console));
    int visited = 0;
    reader.records([&](const ShapeRecord& r) {
        ++visited;
        EXPECT_FALSE(reader.point(r).has_value());
    });
    EXPECT_EQ(visited, 1);
}

TEST(ShapeFileReader, AFileNotReadIsReportedOnTheConsoleGivenOnce) {
    // A pipe in place of the shapes or of their table: the layer, or its
    // table, is not read, and the console given (not the process's output)
    // says so, once however often the layer is loaded.
    struct Case {
        const char* name;
        const char* pipe;  // the file that is a pipe
        bool loads;
        const char* what;
    };
    for (const Case& c :
         {Case{"shapes", "l.shp", false, "Map layer "}, Case{"table", "l.dbf", true, "Map layer table "}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        // When the table is the pipe, the shapes have to be a proper file, or load() could not
        // return true.
        if (std::string(c.pipe) != "l.shp") testsupport::writeBytes(dir.file("l.shp"), fixtures::pointFile({{1, 2}}));
        ASSERT_EQ(::mkfifo(dir.file(c.pipe).c_str(), 0600), 0);
        std::ostringstream console;
        testing::internal::CaptureStdout();
        for (int i = 0; i < 2; ++i) {
            // Each pass makes a new reader and yet the message may appear once, so what has been
            // reported must be remembered outside the reader.
            ShapeFileReader reader(dir.file("l.shp"));
            EXPECT_EQ(reader.load(console), c.loads);
            EXPECT_FALSE(reader.isDbfLoaded());
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(console.str(), c.what + dir.file(c.pipe) + " is not a regular file, not drawn\n");
    }
}

TEST(ShapeFileReader, TableSitsBesideTheShapes) {
    // Just the extension at the end is exchanged: a directory called shp stays as it is, and a
    // path without an extension comes back unchanged.
    EXPECT_EQ(imaging::dbfPathOf("/data/maps/places.shp"), "/data/maps/places.dbf");
    EXPECT_EQ(imaging::dbfPathOf("/data/shp/places.shp"), "/data/shp/places.dbf");
    EXPECT_EQ(imaging::dbfPathOf("/data/places"), "/data/places");
}

// Shared by the table tests. A deletion flag byte stands before the values, so a record is 1 + 10
// + 3 = 14 bytes long.
const std::vector<fixtures::Field> kFields = {{"NAME", 'C', 10}, {"ADM0CAP", 'N', 3}};

TEST(DbfReader, RecordsTrimTrailingSpacesUnlessOnlySpaces) {
    testsupport::TempDir dir;
    // The empty name is stored as ten spaces and comes back as all ten, while the padding behind
    // Paris and Oslo is removed. Leading spaces stay, in text and in numbers alike.
    testsupport::writeBytes(dir.file("t.dbf"),
                            fixtures::dbfFile(kFields, {{"  Paris", "1"}, {"", "0"}, {"Oslo", "  2"}}));
    DbfReader table(dir.file("t.dbf"));
    ASSERT_TRUE(table.load());
    std::ostringstream console;
    ASSERT_EQ(table.fields().size(), 2u);
    EXPECT_EQ(table.fields()[1].name, "ADM0CAP");
    EXPECT_EQ(table.fields()[1].type, 'N');
    EXPECT_EQ(table.fields()[1].length, 3);
    EXPECT_EQ(table.record(0, console), (std::vector<std::string>{"  Paris", "1"}));
    EXPECT_EQ(table.record(1, console), (std::vector<std::string>{"          ", "0"}));
    EXPECT_EQ(table.record(2, console), (std::vector<std::string>{"Oslo", "  2"}));
    EXPECT_TRUE(table.record(3, console).empty());
    EXPECT_EQ(console.str(), "") << "past the record count is not a deleted record";
}

TEST(DbfReader, LyingHeadersReadSafely) {
    // Two fields make a header of 32 + 2 × 32 + 1 = 97 bytes, the last byte being the mark that
    // ends the descriptors. The cut to 74 bytes falls inside the second descriptor, so that mark
    // is gone.
    const Bytes good = fixtures::dbfFile(kFields, {{"Paris", "1"}, {"Oslo", "1"}});
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        bool loads;
        std::vector<size_t> recordSizes;  // of records 0 … 3
        // The exact console text. A record within the claimed count whose bytes are not all in the
        // file is reported as deleted too; an index past the count prints nothing.
        std::string printed;
    };
    const std::vector<Case> cases = {
        {"intact", [](Bytes&) {}, true, {2, 2, 0, 0}, ""},
        {"shorter than its header", [](Bytes& b) { b.resize(20); }, false, {0, 0, 0, 0}, ""},
        {"no end of the descriptors", [](Bytes& b) { b.resize(32 + 32 + 10); }, false, {0, 0, 0, 0}, ""},
        {"record count beyond the file", [](Bytes& b) { setLittle32(b, 4, 0x7fffffff); }, true, {2, 2, 0, 0},
         "Record 2 is deleted\nRecord 3 is deleted\n"},
        {"header length beyond the file",
         [](Bytes& b) {
             // Bytes 8 and 9 hold the header length, so 65535 places record 0 far behind the end
             // of this file.
             b[8] = 0xff;
             b[9] = 0xff;
         },
         true, {0, 0, 0, 0}, "Record 0 is deleted\nRecord 1 is deleted\n"},
        {"record length zero reads record 0 for every index",
         [](Bytes& b) {
             // Bytes 10 and 11 hold the record length. An index times 0 is 0, so record 1 lands on
             // record 0, while the count of 2 still turns indexes 2 and 3 away.
             b[10] = 0;
             b[11] = 0;
         },
         true, {2, 2, 0, 0}, ""},
        {"field longer than the file",
         [](Bytes& b) { b[32 + 16] = 250; }, true, {0, 0, 0, 0}, "Record 0 is deleted\nRecord 1 is deleted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = good;
        c.damage(file);
        testsupport::TempDir dir;
        testsupport::writeBytes(dir.file("t.dbf"), file);
        DbfReader table(dir.file("t.dbf"));
        EXPECT_EQ(table.load(), c.loads);
        std::ostringstream console;
        testing::internal::CaptureStdout();
        std::vector<size_t> sizes;
        for (uint32_t i = 0; i < 4; ++i) sizes.push_back(table.record(i, console).size());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(console.str(), c.printed);
        EXPECT_EQ(sizes, c.recordSizes);
    }
}

TEST(DbfReader, MissingFileDoesNotLoad) {
    DbfReader table("/nonexistent/t.dbf");
    EXPECT_FALSE(table.load());
    std::ostringstream console;
    // A table that did not load answers with an empty record and no message, just as for an index
    // past the count.
    EXPECT_TRUE(table.record(0, console).empty());
    EXPECT_EQ(console.str(), "");
}

TEST(ByteFile, OnlyRegularFilesWithinTheLimitAreRead) {
    // A device, a pipe without a writer (not waited for) or a file past the
    // limit is not read at all, however it was named.
    testsupport::TempDir dir;
    testsupport::writeText(dir.file("small"), "0123456789");
    testsupport::writeText(dir.file("empty"), "");
    // What counts is the type of the link's target: this device has no end, so a read up to its
    // end would not finish.
    std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    {
        // Creates the file and closes it at the end of the block; resize_file needs a file that
        // exists.
        std::ofstream sparse(dir.file("huge"));
    }
    // Extends the file to 4 GiB without writing data. The low 32 bits of that size are zero, so a
    // size cut to 32 bits would pass for an empty file.
    std::filesystem::resize_file(dir.file("huge"), uintmax_t{1} << 32);
    using Status = imaging::ByteFile::Status;
    struct Case {
        const char* name;
        int64_t limit;
        Status status;
        int64_t size;
    };
    // The limit is inclusive: ten bytes pass a limit of 10 and fail one of 9. Whatever is not read
    // leaves size() at 0. The name "." is the temporary directory itself.
    for (const Case& c : {Case{"small", 10, Status::Read, 10}, Case{"small", 9, Status::TooLarge, 0},
                          Case{"empty", 10, Status::Read, 0}, Case{"zero", 1 << 20, Status::NotRegular, 0},
                          Case{"pipe", 1 << 20, Status::NotRegular, 0}, Case{".", 1 << 20, Status::NotRegular, 0},
                          Case{"huge", int64_t{256} << 20, Status::TooLarge, 0},
                          Case{"missing", 1 << 20, Status::Unopened, 0}}) {
        SCOPED_TRACE(c.name);
        imaging::ByteFile file;
        EXPECT_EQ(file.load(dir.file(c.name), c.limit), c.status);
        EXPECT_EQ(file.size(), c.size);
    }
    // A limit of 256 << 20 is a whole number of mebibytes and is printed in MB; 4096 is not and is
    // given in bytes.
    EXPECT_EQ(imaging::ByteFile::reason(Status::TooLarge, int64_t{256} << 20), "is larger than 256 MB");
    EXPECT_EQ(imaging::ByteFile::reason(Status::TooLarge, 4096), "is larger than 4096 bytes");
}

}  // namespace
