/*
 * Keeps a whole file in memory and reads numbers of either byte order from any offset. Each reader
 * first asks contains whether all its bytes are there and otherwise gives no value, so callers can
 * probe a truncated file.
 */
#include "imageproc/overlay/ByteFile.h"

#include <bit>
#include <cstring>
#include <fstream>

namespace imaging {

bool ByteFile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    // Read in blocks rather than trusting a reported size, which means
    // nothing for a folder or a pipe.
    m_bytes.clear();
    char block[1 << 16];
    // The last block is usually short: read then fails, but gcount still tells how many bytes
    // arrived.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        m_bytes.insert(m_bytes.end(), block, block + in.gcount());
    // Reaching the end is the normal way out; only a real read error counts.
    return !in.bad();
}

std::optional<int32_t> ByteFile::bigEndian32(int64_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    const uint8_t* p = at(offset);
    // Widened to unsigned before shifting, so a high top byte cannot overflow a signed int. Bytes
    // 00 00 01 02 give 258.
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
        // Copied bytewise because the offset need not be aligned for a double.
        std::memcpy(&bits, at(offset), sizeof bits);
    } else {
        for (int i = 7; i >= 0; --i) bits = bits << 8 | at(offset)[i];
    }
    return std::bit_cast<double>(bits);
}

}  // namespace imaging
