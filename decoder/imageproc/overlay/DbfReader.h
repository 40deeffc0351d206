#pragma once
// The attribute table of a shapefile: the dBASE III subset of a 32-byte
// header, 32-byte field descriptors up to a 0x0D byte, and fixed-length
// records of text fields.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "imageproc/ByteFile.h"

namespace imaging {

struct DbfField {
    std::string name;
    char type = 0;
    uint8_t length = 0;
};

class DbfReader {
public:
    // Tables are read only up to this size.
    static constexpr int64_t kMaxFileBytes = int64_t{256} << 20;

    explicit DbfReader(std::string path) : m_path(std::move(path)) {}

    // False when the file is not read (see ByteFile) or ends before the end
    // of the field descriptors.
    bool load();
    bool isLoaded() const { return m_loaded; }
    const std::string& path() const { return m_path; }
    // Why the file was or was not read.
    ByteFile::Status fileStatus() const { return m_fileStatus; }

    // The values of record i in descriptor order, trailing spaces removed
    // (a value of spaces only stays as it is). Empty when not loaded or past
    // the record count; a deleted record, or one the file does not hold,
    // prints "Record i is deleted" on the console and gives an empty list.
    std::vector<std::string> record(uint32_t i, std::ostream& console) const;

    // The same without printing: the values, or whether the record counts
    // as deleted.
    struct Record {
        std::vector<std::string> values;
        bool deleted = false;
    };
    Record read(uint32_t i) const;
    // "Record i is deleted".
    static std::string deletedNotice(uint32_t i);

    const std::vector<DbfField>& fields() const { return m_fields; }
    uint32_t recordCount() const { return m_recordCount; }

private:
    std::string m_path;
    ByteFile m_file;
    ByteFile::Status m_fileStatus = ByteFile::Status::Unopened;
    bool m_loaded = false;
    uint32_t m_recordCount = 0;
    uint16_t m_headerLength = 0;
    uint16_t m_recordLength = 0;
    std::vector<DbfField> m_fields;
};

}  // namespace imaging
