/*
 * Builds small shapefiles and dBASE tables in memory as byte vectors. The put helpers append
 * single values in a fixed byte order; shapeHeader, appendRecord and the content functions build
 * on them, and polyFile and pointFile join these into whole files with records numbered from 1.
 * dbfFile writes the attribute table on its own, so a test must keep its rows in the same order as
 * the shapes. Bounding boxes and the file length stay zero.
 */
#pragma once
// Small shapefiles and dBASE tables written byte by byte for the overlay tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fixtures {

using Bytes = std::vector<uint8_t>;
using LonLat = std::pair<double, double>;

// The value goes through uint32_t so that negative numbers shift as plain bits. 9994 comes out as
// 00 00 27 0A.
inline void putBig32(Bytes& b, int32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
}
inline void putLittle32(Bytes& b, int32_t v) {
    for (int s = 0; s < 32; s += 8) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> s));
}
inline void putLittle16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void putDouble(Bytes& b, double v) {
    uint64_t bits;
    // Copies the bit pattern, since reading a double through an integer pointer would break the
    // aliasing rules.
    std::memcpy(&bits, &v, 8);
    for (int s = 0; s < 64; s += 8) b.push_back(static_cast<uint8_t>(bits >> s));
}

// The 100-byte main header of a file of this shape type.
inline Bytes shapeHeader(int32_t shapeType) {
    Bytes b;
    b.reserve(100);
    putBig32(b, 9994);
    for (int i = 0; i < 5; ++i) putBig32(b, 0);
    putBig32(b, 0);  // file length: not used by the reader
    putLittle32(b, 1000);
    putLittle32(b, shapeType);
    // The bounding box: eight doubles, which bring the 36 bytes so far to 100.
    for (int i = 0; i < 8; ++i) putDouble(b, 0.0);
    return b;
}

// One record: header (number, content length, shape type) and content.
inline void appendRecord(Bytes& file, int32_t number, int32_t shapeType, const Bytes& content) {
    putBig32(file, number);
    // The length counts 16-bit words and includes the shape type but not the 8-byte record header.
    // A point has 16 bytes of content, so it gives (16 + 4) / 2 = 10.
    putBig32(file, static_cast<int32_t>((content.size() + 4) / 2));
    putLittle32(file, shapeType);
    file.insert(file.end(), content.begin(), content.end());
}

// Content of a polyline or polygon record after its shape type: box, counts, part table, points.
// Each part index is 0, so only parts = 1 describes one plain line or ring. Three points in one
// part take 32 + 8 + 4 + 48 = 92 bytes.
inline Bytes polyContent(const std::vector<LonLat>& points, int32_t parts = 1) {
    Bytes c;
    for (int i = 0; i < 4; ++i) putDouble(c, 0.0);
    putLittle32(c, parts);
    putLittle32(c, static_cast<int32_t>(points.size()));
    for (int32_t p = 0; p < parts; ++p) putLittle32(c, 0);
    for (const auto& [x, y] : points) {
        putDouble(c, x);
        putDouble(c, y);
    }
    return c;
}

inline Bytes pointContent(double x, double y) {
    Bytes c;
    putDouble(c, x);
    putDouble(c, y);
    return c;
}

// A file of one record per point list.
inline Bytes polyFile(int32_t shapeType, const std::vector<std::vector<LonLat>>& records) {
    Bytes file = shapeHeader(shapeType);
    int32_t number = 1;
    for (const auto& points : records) appendRecord(file, number++, shapeType, polyContent(points));
    return file;
}

inline Bytes pointFile(const std::vector<LonLat>& points) {
    Bytes file = shapeHeader(1);
    int32_t number = 1;
    for (const auto& [x, y] : points) appendRecord(file, number++, 1, pointContent(x, y));
    return file;
}

struct Field {
    std::string name;
    char type;
    uint8_t length;
};

// A dBASE III table; every value is padded with spaces to its field length.
// deleted[i] marks record i with "*".
inline Bytes dbfFile(const std::vector<Field>& fields, const std::vector<std::vector<std::string>>& rows,
                     const std::vector<bool>& deleted = {}) {
    // Starts at 1 for the deletion mark before the values; fields of 10 and 5 bytes give 16.
    uint16_t recordLength = 1;
    for (const Field& f : fields) recordLength = static_cast<uint16_t>(recordLength + f.length);
    Bytes b;
    b.reserve(64);
    b.push_back(3);
    b.push_back(124);
    b.push_back(1);
    b.push_back(1);
    putLittle32(b, static_cast<int32_t>(rows.size()));
    // Header length: 32 fixed bytes, 32 per field and the 0x0D terminator, so 97 for two fields.
    putLittle16(b, static_cast<uint16_t>(32 + 32 * fields.size() + 1));
    putLittle16(b, recordLength);
    b.resize(32, 0);
    for (const Field& f : fields) {
        Bytes d(32, 0);
        // Copies at most 10 bytes, so the 11-byte name slot keeps a closing zero.
        std::memcpy(d.data(), f.name.data(), std::min<size_t>(f.name.size(), 10));
        d[11] = static_cast<uint8_t>(f.type);
        d[16] = f.length;
        b.insert(b.end(), d.begin(), d.end());
    }
    b.push_back(0x0D);
    for (size_t r = 0; r < rows.size(); ++r) {
        // Rows beyond the end of `deleted` count as live.
        b.push_back(r < deleted.size() && deleted[r] ? '*' : ' ');
        for (size_t j = 0; j < fields.size(); ++j) {
            // Each row needs a value for each field. The resize also cuts a value that is too
            // long, which keeps the records equal in length.
            std::string value = rows[r][j];
            value.resize(fields[j].length, ' ');
            b.insert(b.end(), value.begin(), value.end());
        }
    }
    b.push_back(0x1A);
    return b;
}

}  // namespace fixtures
