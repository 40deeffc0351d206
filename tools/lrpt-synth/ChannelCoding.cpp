/*
 * Turns frames into channel bits. The frame encoder randomises a copy of the frame, unpacks it to
 * one bit per byte, applies differential coding if asked, then convolutional coding, and appends
 * the result to the caller's output. In continuous mode its state carries over between calls, so
 * frames must be encoded in transmission order. Interleaving is a separate step over a whole run
 * of values.
 */
#include "ChannelCoding.h"

#include <random>

#include "Randomiser.h"

namespace synth {

Bits bytesToBits(const uint8_t* bytes, size_t count) {
    Bits bits(count * 8);
    for (size_t i = 0; i < count; ++i)
        for (int b = 0; b < 8; ++b) bits[i * 8 + b] = (bytes[i] >> (7 - b)) & 1;
    return bits;
}

void convolutionalEncode(const uint8_t* input, size_t count, uint8_t& reg, Bits& out) {
    out.reserve(out.size() + 2 * count);
    for (size_t i = 0; i < count; ++i) {
        // The mask keeps the new bit and the six before it. From a zero register, inputs 1 and 0
        // give registers 1 and 2 and output pairs 11 and 10.
        reg = static_cast<uint8_t>(((reg << 1) | input[i]) & 0x7F);
        out.push_back(static_cast<uint8_t>(__builtin_parity(reg & 0x4F)));
        out.push_back(static_cast<uint8_t>(__builtin_parity(reg & 0x6D)));
    }
}

void differentialEncode(Bits& bits, uint8_t& previous) {
    for (auto& b : bits) {
        // The history is the output bit, not the input bit: 1, 1, 0 starting from 0 becomes 1, 0,
        // 0.
        b ^= previous;
        previous = b;
    }
}

void FrameEncoder::encode(const Frame& corrected, Bits& out) {
    Frame sent = corrected;
    randomise(sent.data());
    Bits bits = bytesToBits(sent.data(), sent.size());
    if (!m_options.continuous) {
        m_register = 0x00;
        m_previous = 0;
    }
    if (m_options.differential) differentialEncode(bits, m_previous);
    convolutionalEncode(bits.data(), bits.size(), m_register, out);
}

Bits interleave(const Bits& values, uint64_t seed, int64_t* leadValues) {
    std::mt19937_64 rng(seed ^ 0x1A7E'51EAull);
    auto randomBit = [&] { return static_cast<uint8_t>(rng() & 1); };

    // The branch with the largest delay needs kInterleaveShift values in
    // front; the one with the largest advance needs the rest behind.
    const int64_t lead = kInterleaveShift;
    const int64_t tail = kInterleaveBranchStep * (kInterleaveBranches - 1) - kInterleaveShift;
    int64_t length = lead + static_cast<int64_t>(values.size()) + tail;
    length = (length + kInterleaveData - 1) / kInterleaveData * kInterleaveData;

    Bits stream(static_cast<size_t>(length));
    for (auto& b : stream) b = randomBit();
    std::copy(values.begin(), values.end(), stream.begin() + lead);

    // Deinterleaved position of data value j; filler where it falls outside.
    Bits data(static_cast<size_t>(length));
    for (int64_t j = 0; j < length; ++j) {
        // Branch 0 reads 1398784 positions ahead of j and branch 35 reads 1181696 behind it. The
        // step is a multiple of 36, so a position modulo 36 belongs to one branch and no stream
        // value is taken twice.
        const int64_t pos = j + kInterleaveShift - kInterleaveBranchStep * (j % kInterleaveBranches);
        data[j] = (pos >= 0 && pos < length) ? stream[pos] : randomBit();
    }

    // One more group after the last: the deinterleaver leaves the final group
    // of a stream uncopied.
    const int64_t groups = length / kInterleaveData + 1;
    Bits out;
    out.reserve(static_cast<size_t>(groups * kInterleaveGroup));
    for (int64_t g = 0; g < groups; ++g) {
        for (int k = 0; k < 8; ++k) out.push_back(((kInterleaveMarker >> k) & 1) ? 0 : 1);  // 1 = negative bit
        for (int k = 0; k < kInterleaveData; ++k) {
            const int64_t j = g * kInterleaveData + k;
            out.push_back(j < length ? data[j] : randomBit());
        }
    }
    if (leadValues) *leadValues = lead;
    return out;
}

}  // namespace synth
