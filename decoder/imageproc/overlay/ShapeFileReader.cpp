/*
 * Loads a shapefile whole into memory and decodes it on demand. A successful load comes first:
 * until then the record walk visits nothing. The walk hands out only each record's header fields
 * and offset, and the point readers go back to the file bytes with that offset. Ranges are checked
 * before the values in them are read, which is why the reads are dereferenced without a test of
 * their own.
 */
#include "imageproc/overlay/ShapeFileReader.h"

#include <mutex>
#include <ostream>
#include <set>

namespace imaging {

namespace {

constexpr int64_t kMainHeaderSize = 100;
constexpr int64_t kRecordHeaderSize = 12;
// Bounding box (4 doubles), part count and point count after the record header.
constexpr int64_t kPolyCountsEnd = kRecordHeaderSize + 32 + 8;

// Prints a refusal to read a layer's file, once for each file: every
// projected image reads the layers again. Projections prepare their
// overlays on threads of their own.
void reportRefusal(std::ostream& console, const std::string& what, const std::string& path, ByteFile::Status status,
                   int64_t limit) {
    // Other failures, such as a file that does not open, pass without a line.
    if (status != ByteFile::Status::NotRegular && status != ByteFile::Status::TooLarge) return;
    static std::mutex mutex;
    static std::set<std::string> reported;
    // Held until the line is printed, so that lines from two threads do not mix.
    const std::lock_guard<std::mutex> lock(mutex);
    if (!reported.insert(path).second) return;
    console << what << " " << path << " " << ByteFile::reason(status, limit) << ", not drawn" << std::endl;
}

}  // namespace

std::string dbfPathOf(const std::string& shapePath) {
    std::string path = shapePath;
    // The extension is replaced, so that a folder whose name holds "shp"
    // does not hide the table.
    const size_t extension = path.size() >= 4 ? path.size() - 4 : std::string::npos;
    // For "map.shp" the dot is at 3, so the three letters from 4 are replaced, giving "map.dbf". A
    // path without "shp" comes back unchanged.
    const size_t at = path.ends_with(".shp") ? extension + 1 : path.find("shp");
    if (at != std::string::npos) path.replace(at, 3, "dbf");
    return path;
}

// The table's path is taken from m_path, since the parameter has been moved from; m_path must
// therefore stay declared before m_dbf.
ShapeFileReader::ShapeFileReader(std::string path) : m_path(std::move(path)), m_dbf(dbfPathOf(m_path)) {}

bool ShapeFileReader::load(std::ostream& console) {
    if (m_loaded) return true;
    const ByteFile::Status status = m_file.load(m_path, kMaxFileBytes);
    reportRefusal(console, "Map layer", m_path, status, kMaxFileBytes);
    // This one check covers every header read below: the last double starts at 36 + 8 * 7 = 92 and
    // ends at 100.
    if (status != ByteFile::Status::Read || !m_file.contains(0, kMainHeaderSize)) return false;
    m_header.fileCode = *m_file.bigEndian32(0);
    m_header.fileLengthWords = *m_file.bigEndian32(24);
    m_header.shapeType = *m_file.littleEndian32(32);
    for (int i = 0; i < 8; ++i) m_header.boundingBox[i] = *m_file.littleEndianDouble(36 + 8 * i);
    m_loaded = true;
    // A missing table does not fail the load; the shapes can still be drawn without it.
    m_dbfLoaded = m_dbf.load();
    reportRefusal(console, "Map layer table", m_dbf.path(), m_dbf.fileStatus(), DbfReader::kMaxFileBytes);
    return true;
}

void ShapeFileReader::records(const std::function<void(const ShapeRecord&)>& visit) const {
    if (!m_loaded) return;
    int64_t offset = kMainHeaderSize;
    while (m_file.contains(offset, kRecordHeaderSize)) {
        ShapeRecord record;
        record.offset = offset;
        record.number = *m_file.bigEndian32(offset);
        record.contentLengthWords = *m_file.bigEndian32(offset + 4);
        record.shapeType = *m_file.littleEndian32(offset + 8);
        if (record.number == 0) return;
        visit(record);
        // A negative length would step backwards forever.
        if (record.contentLengthWords < 0) return;
        // The length counts 16-bit words and leaves out the 8 bytes of number and length; the
        // shape type already belongs to the content. A Point record of 10 words at offset 100 is
        // followed by one at 128.
        offset += int64_t{record.contentLengthWords} * 2 + 8;
    }
}

std::vector<ShapePoint> ShapeFileReader::points(const ShapeRecord& record) const {
    const int64_t recordEnd = record.offset + 8 + int64_t{record.contentLengthWords} * 2;
    if (!m_file.contains(record.offset, kPolyCountsEnd) || recordEnd < record.offset + kPolyCountsEnd) return {};
    const int64_t parts = *m_file.littleEndian32(record.offset + 44);
    const int64_t count = *m_file.littleEndian32(record.offset + 48);
    if (parts < 0 || count < 0) return {};
    const int64_t first = record.offset + kPolyCountsEnd + parts * 4;
    const int64_t length = count * 16;
    // With 1 part and 3 points the points start 56 bytes into the record and take 48, so the
    // content must be at least 48 words. Testing this before the vector is sized keeps an absurd
    // count from allocating memory.
    if (first + length > recordEnd || !m_file.contains(first, length)) return {};

    std::vector<ShapePoint> result(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        result[i] = {*m_file.littleEndianDouble(first + 16 * i), *m_file.littleEndianDouble(first + 16 * i + 8)};
    }
    return result;
}

std::optional<ShapePoint> ShapeFileReader::point(const ShapeRecord& record) const {
    const int64_t at = record.offset + kRecordHeaderSize;
    if (!m_file.contains(at, 16)) return std::nullopt;
    return ShapePoint{*m_file.littleEndianDouble(at), *m_file.littleEndianDouble(at + 8)};
}

}  // namespace imaging
