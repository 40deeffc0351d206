/*
 * Assembles PCM WAV files in memory: iqPayload turns complex samples into interleaved bytes, and
 * wavBytes puts a header in front of them. Neither looks at the other's settings, so the caller
 * keeps `bits` and `channels` in step with the payload.
 */
#pragma once
// Builds WAV files byte by byte for the reader tests.

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dsptest {

// Fields a test can change to describe other formats or a damaged header; wavBytes writes them
// without checking.
struct WavHeader {
    char riff[4] = {'R', 'I', 'F', 'F'};
    char wave[4] = {'W', 'A', 'V', 'E'};
    char format[4] = {'f', 'm', 't', ' '};
    uint32_t formatSize = 16;
    uint16_t channels = 2;
    uint32_t sampleRate = 144000;
    uint16_t bits = 16;
    char data[4] = {'d', 'a', 't', 'a'};
    uint32_t dataSize = 0;
};

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v));
    put16(out, static_cast<uint16_t>(v >> 16));
}
// Copies exactly four characters, so the tag needs no terminating zero.
inline void putTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// The canonical 44-byte header, followed by `payload`.
inline std::vector<uint8_t> wavBytes(const WavHeader& h, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> out;
    putTag(out, h.riff);
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the payload.
    put32(out, static_cast<uint32_t>(36 + payload.size()));
    putTag(out, h.wave);
    putTag(out, h.format);
    put32(out, h.formatSize);
    put16(out, 1);
    put16(out, h.channels);
    put32(out, h.sampleRate);
    // Bytes per second; the defaults give 144000 * 2 * 2 = 576000.
    put32(out, h.sampleRate * h.channels * (h.bits / 8));
    put16(out, static_cast<uint16_t>(h.channels * (h.bits / 8)));
    put16(out, h.bits);
    putTag(out, h.data);
    // Taken from the header, not from the payload, so it stays 0 unless the caller sets it.
    put32(out, h.dataSize);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Interleaved I/Q payload: 8-bit samples centred on 128, or signed 16-bit.
inline std::vector<uint8_t> iqPayload(const std::vector<std::complex<float>>& samples, int bits) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * (bits == 8 ? 2 : 4));
    // Rounds first, then clamps, so the later casts stay in range: in 8 bits 127.6 becomes 255.6,
    // then 256, then 255.
    auto clampRound = [](float v, float lo, float hi) { return std::fmin(hi, std::fmax(lo, std::round(v))); };
    for (const auto& s : samples) {
        for (float v : {s.real(), s.imag()}) {
            if (bits == 8) {
                out.push_back(static_cast<uint8_t>(clampRound(v + 128.0f, 0.0f, 255.0f)));
            } else {
                // The step through int16_t keeps the two's complement bits: -1 is stored as FF FF.
                put16(out, static_cast<uint16_t>(static_cast<int16_t>(clampRound(v, -32768.0f, 32767.0f))));
            }
        }
    }
    return out;
}

}  // namespace dsptest
