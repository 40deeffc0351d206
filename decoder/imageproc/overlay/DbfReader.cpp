/*
 * Parses the header and field descriptors of an attribute table once and then cuts records out of
 * the bytes held in memory. load must succeed before read or record gives values; record is read
 * plus a console notice for deleted records.
 */
#include "imageproc/overlay/DbfReader.h"

#include <algorithm>
#include <ostream>
#include <string>

namespace imaging {

namespace {

constexpr int64_t kHeaderSize = 32;
constexpr int64_t kDescriptorSize = 32;
constexpr uint8_t kDescriptorEnd = 0x0D;

std::string withoutTrailingSpaces(std::string value) {
    const size_t last = value.find_last_not_of(' ');
    // A value of spaces only finds no last character and is left untouched.
    if (last != std::string::npos) value.erase(last + 1);
    return value;
}

}  // namespace

bool DbfReader::load() {
    if (m_loaded) return true;
    m_fileStatus = m_file.load(m_path, kMaxFileBytes);
    if (m_fileStatus != ByteFile::Status::Read || !m_file.contains(0, kHeaderSize)) return false;
    // The three header values can be dereferenced unchecked: the test above made sure of all 32
    // bytes.
    m_recordCount = static_cast<uint32_t>(*m_file.littleEndian32(4));
    m_headerLength = *m_file.littleEndian16(8);
    m_recordLength = *m_file.littleEndian16(10);

    // An earlier load that failed midway may have left fields behind.
    m_fields.clear();
    for (int64_t offset = kHeaderSize;; offset += kDescriptorSize) {
        // Tested before a whole descriptor is asked for, since the end byte may have fewer than 32
        // bytes after it.
        if (m_file.contains(offset, 1) && *m_file.at(offset) == kDescriptorEnd) break;
        if (!m_file.contains(offset, kDescriptorSize)) return false;
        const uint8_t* d = m_file.at(offset);
        DbfField field;
        const char* name = reinterpret_cast<const char*>(d);
        // The name ends at the first NUL or fills all 11 bytes without one.
        field.name.assign(name, std::find(name, name + 11, '\0'));
        field.type = static_cast<char>(d[11]);
        field.length = d[16];
        m_fields.push_back(field);
    }
    m_loaded = true;
    return true;
}

std::vector<std::string> DbfReader::record(uint32_t i, std::ostream& console) const {
    Record r = read(i);
    if (r.deleted) console << deletedNotice(i) << std::endl;
    return std::move(r.values);
}

std::string DbfReader::deletedNotice(uint32_t i) { return "Record " + std::to_string(i) + " is deleted"; }

DbfReader::Record DbfReader::read(uint32_t i) const {
    Record r;
    if (!m_loaded || i >= m_recordCount) return r;
    // Header length 97 and record length 20 put record 3 at 97 + 60 = 157; 64 bits keep the
    // product from overflowing.
    const int64_t start = int64_t{m_headerLength} + int64_t{i} * m_recordLength;
    int64_t fieldsLength = 0;
    // The fields' own sum, not m_recordLength, is what the loop below walks through.
    for (const DbfField& field : m_fields) fieldsLength += field.length;
    // The header's lengths may lie: a record the file does not wholly hold
    // counts as unreachable, like a deleted one.
    if (!m_file.contains(start, 1 + fieldsLength) || *m_file.at(start) == '*') {
        r.deleted = true;
        return r;
    }
    r.values.reserve(m_fields.size());
    // One byte on, past the deletion flag.
    const char* p = reinterpret_cast<const char*>(m_file.at(start + 1));
    for (const DbfField& field : m_fields) {
        r.values.push_back(withoutTrailingSpaces(std::string(p, field.length)));
        p += field.length;
    }
    return r;
}

}  // namespace imaging
