#pragma once
// Frames into channel bits: randomisation, optional differential coding,
// the rate 1/2 K = 7 convolutional code (generators 0x4F and 0x6D on a
// register that takes each input bit at its least significant end, first
// output then second), and the optional interleaved format of the
// 80 000 symbol/s mode. Bits are one per byte (0 or 1).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TransferFrames.h"

namespace synth {

using Bits = std::vector<uint8_t>;

// Most significant bit first.
Bits bytesToBits(const uint8_t* bytes, size_t count);

// Encodes `input` onto `out` (two bits per input bit); `reg` is the 7-bit
// register, updated.
void convolutionalEncode(const uint8_t* input, size_t count, uint8_t& reg, Bits& out);

// out[n] = in[n] XOR out[n-1], starting from `previous`, which is updated.
void differentialEncode(Bits& bits, uint8_t& previous);

struct CodingOptions {
    bool differential = false;
    // Carry the encoder state from frame to frame, like a transmitter that
    // never stops. Off: every frame starts from the zero state (register and
    // differential history 0), so that each frame begins with the exact
    // encoded sync marker.
    bool continuous = false;
};

// Appends the 16 384 channel bits of one corrected frame.
class FrameEncoder {
public:
    explicit FrameEncoder(CodingOptions options) : m_options(options) {}
    void encode(const Frame& corrected, Bits& out);

private:
    CodingOptions m_options;
    uint8_t m_register = 0;
    uint8_t m_previous = 0;
};

// Interleaved format: groups of 80 values, an 8-value marker (hard byte
// kInterleaveMarker, bit k negative for the value k) then 72 data values;
// the data are the convolutional interleaving whose deinterleaver stores
// value j at j + 1 398 784 - 73 728 (j mod 36). The stream is padded with
// random bits in front and behind, so that every input value comes out of
// the deinterleaver; `leadValues` receives the padding placed in front
// (input value 0 lands at deinterleaved position leadValues).
constexpr uint8_t kInterleaveMarker = 0x27;
constexpr int64_t kInterleaveShift = 1'398'784;
constexpr int64_t kInterleaveBranchStep = 73'728;
constexpr int kInterleaveBranches = 36;
constexpr int kInterleaveGroup = 80;
constexpr int kInterleaveData = 72;
Bits interleave(const Bits& values, uint64_t seed, int64_t* leadValues = nullptr);

}  // namespace synth
