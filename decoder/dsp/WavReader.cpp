/*
 * Opens a WAV recording by its fixed header and turns its interleaved bytes into complex floats.
 * open checks the tags and sets the sample format and counters, and read relies on that format to
 * choose the byte layout. A successful open must come first, otherwise read returns 0. Both share
 * one stream, so successive reads continue where the last one stopped.
 */
#include "dsp/WavReader.h"

#include <array>
#include <cstring>

namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
bool tagAt(const uint8_t* header, size_t offset, const char* tag) {
    return std::memcmp(header + offset, tag, 4) == 0;
}

}  // namespace

bool Wavreader::open(const std::string& path) {
    m_file.close();
    // close leaves the end-of-file and fail bits of an earlier recording set, so they are cleared
    // separately.
    m_file.clear();
    m_bitsPerSample = 0;
    m_sampleRate = 0;
    m_totalSamples = 0;
    m_samplesRead = 0;

    m_file.open(path, std::ios::binary);
    if (!m_file) {
        return false;
    }
    std::array<uint8_t, HeaderSize> header{};
    m_file.read(reinterpret_cast<char*>(header.data()), header.size());
    if (m_file.gcount() != static_cast<std::streamsize>(header.size()) || !tagAt(header.data(), 0, "RIFF") ||
        !tagAt(header.data(), 8, "WAVE") || !tagAt(header.data(), 36, "data")) {
        m_file.close();
        return false;
    }
    const uint16_t channels = le16(&header[22]);
    const uint16_t bits = le16(&header[34]);
    // Both divide the sample count below.
    if (channels == 0 || bits < 8) {
        m_file.close();
        return false;
    }
    m_sampleRate = le32(&header[24]);
    m_bitsPerSample = bits;
    // Bytes to samples per channel: 4000 data bytes with 2 channels of 16 bits give 4000 / 2 / 2 =
    // 1000.
    m_totalSamples = le32(&header[40]) / channels / (bits / 8u);
    return true;
}

size_t Wavreader::read(std::complex<float>* buffer, size_t count) {
    if ((m_bitsPerSample != 8 && m_bitsPerSample != 16) || !m_file.is_open() || count == 0) {
        return 0;
    }
    const size_t bytesPerSample = m_bitsPerSample == 8 ? 2 : 4;
    m_raw.resize(count * bytesPerSample);
    // A short read at the end sets the fail bit, so the next call gets a gcount of 0 and returns
    // 0.
    m_file.read(reinterpret_cast<char*>(m_raw.data()), static_cast<std::streamsize>(m_raw.size()));
    // A partial sample at the end of the file is not delivered.
    const size_t n = static_cast<size_t>(m_file.gcount()) / bytesPerSample;
    const uint8_t* p = m_raw.data();
    if (m_bitsPerSample == 8) {
        for (size_t i = 0; i < n; ++i, p += 2) {
            buffer[i] = {static_cast<float>(p[0]), static_cast<float>(p[1])};
        }
    } else {
        for (size_t i = 0; i < n; ++i, p += 4) {
            // The cast through int16_t restores the sign: bytes FF FF assemble to 65535 and become
            // −1.
            buffer[i] = {static_cast<float>(static_cast<int16_t>(le16(p))),
                         static_cast<float>(static_cast<int16_t>(le16(p + 2)))};
        }
    }
    m_samplesRead += static_cast<uint32_t>(n);
    return n;
}
