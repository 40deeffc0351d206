#pragma once
// Builders of encoded test streams: random transfer frames with Reed-Solomon
// parity from libfec, randomised, convolutionally encoded into soft values,
// and channel impairments (phase ambiguity, OQPSK delay, noise).

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <fec.h>
}

#include "lrpt/ConvolutionalCode.h"
#include "lrpt/Derandomiser.h"
#include "lrpt/FrameDecoder.h"

namespace fixtures {

using Frame = std::vector<uint8_t>;
constexpr size_t kFrame = 1024;
constexpr uint8_t kMarker[4] = {0x1A, 0xCF, 0xFC, 0x1D};

// Parity of the four interleaved codewords of bytes 4..1023 from their data.
inline void addParity(Frame& f) {
    for (int i = 0; i < 4; ++i) {
        uint8_t data[223], parity[32];
        for (int k = 0; k < 223; ++k) data[k] = f[4 + i + 4 * k];
        encode_rs_8(data, parity, 0);
        for (int k = 0; k < 32; ++k) f[4 + i + 4 * (223 + k)] = parity[k];
    }
}

// A frame as delivered: marker, a transfer frame header of version 1 for
// spacecraft 0 and virtual channel 5, random data with signalling byte
// 9 = 0x00, parity.
inline Frame randomFrame(std::mt19937& rng) {
    Frame f(kFrame);
    std::copy(kMarker, kMarker + 4, f.begin());
    for (size_t i = 4; i < 896; ++i) f[i] = static_cast<uint8_t>(rng());
    f[4] = 0x40;
    f[5] = 0x05;
    f[9] = 0x00;
    addParity(f);
    return f;
}

inline std::vector<Frame> randomFrames(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Frame> frames;
    for (size_t i = 0; i < count; ++i) frames.push_back(randomFrame(rng));
    return frames;
}

// The transmitted bytes: frames back to back, randomised after the marker.
inline std::vector<uint8_t> randomisedStream(const std::vector<Frame>& frames) {
    std::vector<uint8_t> bytes;
    for (Frame f : frames) {
        decoder::protocol::lrpt::derandomise(f.data() + 4, kFrame - 4);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    return bytes;
}

// Differential coding over the whole stream: coded bit = bit XOR previous
// coded bit, starting from `previous`.
inline void differentialEncode(std::vector<uint8_t>& bytes, unsigned previous = 0) {
    for (auto& b : bytes) {
        unsigned out = 0;
        for (int k = 7; k >= 0; --k) {
            previous ^= (b >> k) & 1u;
            out |= previous << k;
        }
        b = static_cast<uint8_t>(out);
    }
}

// Code bits to soft values, 1 -> +amplitude, 0 -> -amplitude (the convention
// that hits pattern 0).
inline std::vector<int8_t> toSoft(const std::vector<uint8_t>& code, int amplitude = 80) {
    std::vector<int8_t> soft;
    soft.reserve(code.size() * 8);
    for (uint8_t b : code)
        for (int k = 7; k >= 0; --k) soft.push_back(static_cast<int8_t>(((b >> k) & 1u) ? amplitude : -amplitude));
    return soft;
}

struct StreamOptions {
    bool differential = false;
    size_t leadIn = 0;  // random soft values before the first frame
    uint32_t seed = 1;
};

// Soft values of the frames, continuously encoded (the encoder state runs on
// across frame boundaries, as on the air).
inline std::vector<int8_t> encodeFrames(const std::vector<Frame>& frames, const StreamOptions& o = {}) {
    std::vector<uint8_t> bytes = randomisedStream(frames);
    if (o.differential) differentialEncode(bytes);
    std::vector<uint8_t> code = decoder::protocol::lrpt::convolutionalEncode(bytes.data(), bytes.size());
    code.resize(2 * bytes.size());  // the air carries no flush
    std::vector<int8_t> soft = toSoft(code);
    std::mt19937 rng(o.seed);
    std::vector<int8_t> lead(o.leadIn);
    for (auto& v : lead) v = static_cast<int8_t>(static_cast<int>(rng() % 161) - 80);
    soft.insert(soft.begin(), lead.begin(), lead.end());
    return soft;
}

inline int8_t negate(int8_t v) {
    return static_cast<int8_t>(v == -128 ? 127 : -v);
}

// The phase and pairing ambiguities of the demodulated constellation.
struct Channel {
    bool exchange = false;  // the two values of each pair swap places
    bool negateFirst = false;
    bool negateSecond = false;
    bool delaySecond = false;  // the second value arrives one pair late
};

inline std::vector<int8_t> applyChannel(std::vector<int8_t> soft, const Channel& c) {
    for (size_t k = 0; k + 1 < soft.size(); k += 2) {
        if (c.exchange) std::swap(soft[k], soft[k + 1]);
        if (c.negateFirst) soft[k] = negate(soft[k]);
        if (c.negateSecond) soft[k + 1] = negate(soft[k + 1]);
    }
    if (c.delaySecond) {
        const size_t pairs = soft.size() / 2;
        for (size_t k = pairs - 1; k >= 1; --k) soft[2 * k + 1] = soft[2 * k - 1];
        soft[1] = 0;
    }
    return soft;
}

inline void addNoise(std::vector<int8_t>& soft, double sigma, uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (auto& v : soft) v = static_cast<int8_t>(std::clamp(std::lround(v + noise(rng)), -126L, 126L));
}

struct DecodeResult {
    std::vector<Frame> frames;
    std::string console;
    uint32_t reported = 0;
};

inline DecodeResult decodeAll(std::vector<int8_t> soft, bool deinterleave, bool oqpsk, bool differential) {
    FrameDecoder decoder(deinterleave, oqpsk, differential);
    std::ostringstream console;
    decoder.setConsole(console);
    DecodeResult r;
    r.reported =
        decoder.decode(soft.data(), soft.size(), [&](const uint8_t* f, size_t n) { r.frames.emplace_back(f, f + n); });
    r.console = console.str();
    return r;
}

// The values after `key` in every status line ("Phase:", "Current Pos:").
inline std::vector<long> statusValues(const std::string& console, const std::string& key) {
    std::vector<long> values;
    for (size_t at = console.find(key); at != std::string::npos; at = console.find(key, at + 1))
        values.push_back(std::stol(console.substr(at + key.size())));
    return values;
}

}  // namespace fixtures
