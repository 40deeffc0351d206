/*
 * Writes the complete WAV header first, from a sample count given in advance, then converts float
 * pairs to integer counts as they arrive. Nothing goes back to correct the header, so the write
 * calls together must supply exactly totalSamples pairs. Stream errors are not reported by write;
 * they surface in close, which therefore has to be called at the end.
 */
#include "WavWriter.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace synth {

namespace {
void put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    out.write(b, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, static_cast<uint16_t>(v >> 16));
}
}  // namespace

WavWriter::WavWriter(const std::string& path, uint32_t sampleRate, int bits, uint64_t totalSamples, double gain,
                     double dcOffset)
    : m_out(path, std::ios::binary | std::ios::trunc), m_bits(bits), m_gain(gain), m_dc(dcOffset) {
    if (bits != 8 && bits != 16) throw std::runtime_error("sample size must be 8 or 16 bits");
    if (!m_out) throw std::runtime_error("cannot write " + path);
    const uint64_t dataBytes = totalSamples * 2 * (bits / 8);
    // The RIFF size field is 32 bits wide and counts the data plus 36 header bytes, so the sum
    // must fit, not just the data.
    if (dataBytes > 0xFFFFFFFFull - 36) throw std::runtime_error("recording too long for a WAV file");
    const uint16_t blockAlign = static_cast<uint16_t>(2 * bits / 8);
    m_out.write("RIFF", 4);
    put32(m_out, static_cast<uint32_t>(36 + dataBytes));
    m_out.write("WAVE", 4);
    m_out.write("fmt ", 4);
    put32(m_out, 16);
    put16(m_out, 1);  // PCM
    put16(m_out, 2);  // channels
    put32(m_out, sampleRate);
    put32(m_out, sampleRate * blockAlign);
    put16(m_out, blockAlign);
    put16(m_out, static_cast<uint16_t>(bits));
    m_out.write("data", 4);
    put32(m_out, static_cast<uint32_t>(dataBytes));
}

void WavWriter::write(const float* iq, size_t samples) {
    const long lo = m_bits == 8 ? 0 : -32768, hi = m_bits == 8 ? 255 : 32767;
    const double centre = m_bits == 8 ? 128.0 : 0.0;
    std::vector<char> bytes;
    bytes.reserve(samples * 2 * (m_bits / 8));
    for (size_t k = 0; k < 2 * samples; ++k) {
        long v = std::lround(centre + m_dc + m_gain * iq[k]);
        if (v < lo || v > hi) {
            // Counts single components, not pairs. In 8 bits with gain 200 and no offset, 1.0
            // becomes 328 and is stored as 255.
            ++m_clipped;
            v = v < lo ? lo : hi;
        }
        if (m_bits == 8) {
            bytes.push_back(static_cast<char>(static_cast<uint8_t>(v)));
        } else {
            // Through int16_t to keep the two's complement pattern, low byte first: -2 is stored
            // as FE FF.
            const auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
            bytes.push_back(static_cast<char>(u & 0xFF));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    m_out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WavWriter::close() {
    m_out.close();
    // The failure state is sticky, so this also catches an earlier write that failed, for example
    // on a full disk.
    if (m_out.fail()) throw std::runtime_error("writing the WAV file failed");
}

}  // namespace synth
