#pragma once
// A whole file held in memory with bounds-checked reads of fixed-size
// fields, so that a truncated or lying file can never be read past its end.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace imaging {

class ByteFile {
public:
    enum class Status { Read, Unopened, NotRegular, TooLarge, Unreadable };

    // Reads the whole file when it is a regular file of at most maxBytes.
    // Anything else is not read at all: a folder, a device such as
    // /dev/zero, a pipe (not even waited for) or a longer file.
    Status load(const std::string& path, int64_t maxBytes);
    // Why a file was not read, to follow its name: "is not a regular file".
    static std::string reason(Status status, int64_t maxBytes);

    int64_t size() const { return static_cast<int64_t>(m_bytes.size()); }
    // True when [offset, offset + length) lies inside the file.
    bool contains(int64_t offset, int64_t length) const {
        return offset >= 0 && length >= 0 && offset <= size() && length <= size() - offset;
    }
    const uint8_t* at(int64_t offset) const { return m_bytes.data() + offset; }

    std::optional<int32_t> bigEndian32(int64_t offset) const;
    std::optional<int32_t> littleEndian32(int64_t offset) const;
    std::optional<uint16_t> littleEndian16(int64_t offset) const;
    std::optional<double> littleEndianDouble(int64_t offset) const;

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace imaging
