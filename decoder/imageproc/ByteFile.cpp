/*
 * Loads a whole regular file into one byte vector, then gives out integers and doubles from it by
 * offset. load comes first and replaces whatever was held; after a failure the vector is empty, so
 * the field reads return nullopt. Each field read checks its range before touching the bytes and
 * builds the value in the file's byte order, whatever the machine's own.
 */
#include "imageproc/ByteFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

namespace imaging {

ByteFile::Status ByteFile::load(const std::string& path, int64_t maxBytes) {
    m_bytes.clear();
    // Not blocking, so that opening a pipe with no writer returns at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Status::Unopened;
    struct stat info {};
    Status status = Status::Read;
    // Asks about the open descriptor, not the path, so the file tested is the one read.
    if (::fstat(fd, &info) != 0) {
        status = Status::Unreadable;
    } else if (!S_ISREG(info.st_mode)) {
        status = Status::NotRegular;
    } else if (info.st_size > maxBytes) {
        status = Status::TooLarge;
    } else {
        // The size read may differ from the one reported (a file being
        // written): read to the end, but never past the limit.
        m_bytes.resize(static_cast<size_t>(info.st_size) + 1);
        // The one extra byte lets a file of the reported size reach its end without growing the
        // buffer.
        size_t filled = 0;
        for (;;) {
            if (filled == m_bytes.size()) {
                if (static_cast<int64_t>(filled) > maxBytes) {
                    status = Status::TooLarge;
                    break;
                }
                // The cap is one byte above the limit, to tell a full file from a longer one: with
                // a limit of 10 and 4 bytes reported the buffer goes 5, 10, 11, and only an 11th
                // byte gives TooLarge.
                m_bytes.resize(std::min<size_t>(filled * 2, static_cast<size_t>(maxBytes) + 1));
            }
            const ssize_t n = ::read(fd, m_bytes.data() + filled, m_bytes.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) status = Status::Unreadable;
            if (n <= 0) break;
            filled += static_cast<size_t>(n);
        }
        m_bytes.resize(filled);
    }
    ::close(fd);
    if (status != Status::Read) m_bytes.clear();
    return status;
}

std::string ByteFile::reason(Status status, int64_t maxBytes) {
    switch (status) {
        case Status::Read: return "was read";
        case Status::Unopened: return "cannot be opened";
        case Status::NotRegular: return "is not a regular file";
        case Status::TooLarge:
            // Megabytes are rounded down: 1572864 gives "1 MB".
            return "is larger than " + (maxBytes >= (1 << 20) ? std::to_string(maxBytes >> 20) + " MB"
                                                              : std::to_string(maxBytes) + " bytes");
        case Status::Unreadable: return "cannot be read";
    }
    return {};
}

std::optional<int32_t> ByteFile::bigEndian32(int64_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    const uint8_t* p = at(offset);
    // Widened to unsigned first, as a byte of 128 or more shifted by 24 does not fit an int.
    return static_cast<int32_t>(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]});
}

std::optional<int32_t> ByteFile::littleEndian32(int64_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    const uint8_t* p = at(offset);
    return static_cast<int32_t>(uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]});
}

std::optional<uint16_t> ByteFile::littleEndian16(int64_t offset) const {
    if (!contains(offset, 2)) return std::nullopt;
    const uint8_t* p = at(offset);
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}

std::optional<double> ByteFile::littleEndianDouble(int64_t offset) const {
    if (!contains(offset, 8)) return std::nullopt;
    uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at(offset), sizeof bits);
    } else {
        // Starts from the last byte, the most significant one.
        for (int i = 7; i >= 0; --i) bits = bits << 8 | at(offset)[i];
    }
    return std::bit_cast<double>(bits);
}

}  // namespace imaging
