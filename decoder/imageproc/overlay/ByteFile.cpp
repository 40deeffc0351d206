#include "imageproc/overlay/ByteFile.h"

#include <bit>
#include <fstream>
#include <iterator>

namespace imaging {

bool ByteFile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return false;
    m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::optional<int32_t> ByteFile::bigEndian32(int64_t offset) const {
    if (!contains(offset, 4)) return std::nullopt;
    const uint8_t* p = at(offset);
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
    for (int i = 7; i >= 0; --i) bits = bits << 8 | at(offset)[i];
    return std::bit_cast<double>(bits);
}

}  // namespace imaging
