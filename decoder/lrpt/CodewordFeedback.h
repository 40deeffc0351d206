#pragma once
// A second chance for a block whose Reed-Solomon decoding failed in some of
// its four codewords but not in all. The codewords that decoded fix three
// bytes in every four of the frame (and the marker fixes four more), and
// with them the code bits the Viterbi decoder was given wherever the
// encoder's register held known bits only. Made certain there, the soft
// bits leave the decoder to find just the bytes of the failed codewords,
// each between known ones; decoded again, most of them then correct.

#include <array>
#include <cstddef>
#include <cstdint>

namespace decoder::protocol::lrpt {

// Bytes of a block's message as the Viterbi decoder gives it (after
// differential decoding, before derandomisation) that are known.
struct KnownMessage {
    static constexpr size_t kBytes = 1024;
    std::array<uint8_t, kBytes> value{};
    std::array<bool, kBytes> known{};
};

// The marker and every byte of the codewords marked corrected in the output
// frame (bytes 4 + i + 4k of codeword i, check bytes included), taken back
// through the inversion on the signalling byte (`inverted`) and the
// pseudo-random sequence.
KnownMessage knownMessage(const uint8_t* outputFrame, const std::array<bool, 4>& corrected, bool inverted);

// Sets the decoder soft bits of a block (two per step, 0 certain 0, 255
// certain 1) to the code bits of every step whose register the known bytes
// fix, steps 6 .. 8185 (the warm-up and the zero tail keep theirs). With
// differential coding the message bits fix the encoder's input only up to
// its complement over each run of known bytes; a run's polarity is the one
// its received soft bits agree with more. Returns the steps set.
size_t reinforce(uint8_t* softBlock, const KnownMessage& message, bool differential);

}  // namespace decoder::protocol::lrpt
