#include "lrpt/CodewordFeedback.h"

#include <algorithm>
#include <vector>

#include "lrpt/ConvolutionalCode.h"
#include "lrpt/Derandomiser.h"
#include "lrpt/ReedSolomon.h"

namespace decoder::protocol::lrpt {

namespace {

constexpr uint8_t kMarker[4] = {0x1A, 0xCF, 0xFC, 0x1D};
constexpr size_t kMarkerBytes = 4;
constexpr size_t kMemory = 6;          // register bits besides the newest input
constexpr size_t kSteps = 8192;        // of a block
constexpr size_t kLastStep = kSteps - kMemory;  // the zero tail starts here

bool messageBit(const KnownMessage& m, size_t n) { return (m.value[n / 8] >> (7 - n % 8)) & 1u; }
bool bitKnown(const KnownMessage& m, size_t n) { return m.known[n / 8]; }

}  // namespace

KnownMessage knownMessage(const uint8_t* outputFrame, const std::array<bool, 4>& corrected, bool inverted) {
    const uint8_t flip = inverted ? 0xFF : 0x00;
    KnownMessage m;
    for (size_t b = 0; b < kMarkerBytes; ++b) {
        m.value[b] = static_cast<uint8_t>(kMarker[b] ^ flip);
        m.known[b] = true;
    }
    const auto& sequence = pseudoRandomSequence();
    for (int i = 0; i < ReedSolomon::kDepth; ++i) {
        if (!corrected[static_cast<size_t>(i)]) continue;
        for (int k = 0; k < ReedSolomon::kLength; ++k) {
            const size_t b = kMarkerBytes + static_cast<size_t>(i + ReedSolomon::kDepth * k);
            m.value[b] = static_cast<uint8_t>(outputFrame[b] ^ flip ^ sequence[(b - kMarkerBytes) % sequence.size()]);
            m.known[b] = true;
        }
    }
    return m;
}

size_t reinforce(uint8_t* softBlock, const KnownMessage& message, bool differential) {
    size_t set = 0;
    std::vector<uint8_t> codes;  // of the run's steps, first code bit in bit 1
    for (size_t start = 0; start < kSteps;) {
        if (!bitKnown(message, start)) {
            ++start;
            continue;
        }
        size_t end = start;
        while (end < kSteps && bitKnown(message, end)) ++end;
        // The encoder's inputs over the run: the message bits, or with
        // differential coding their running XOR from an assumed 0 before
        // the run. Steps from start + 6 on have every register bit in it.
        const size_t first = start + kMemory;
        const size_t last = std::min(end, kLastStep);
        codes.clear();
        unsigned reg = 0, input = 0;
        for (size_t n = start; n < last; ++n) {
            input = differential ? input ^ messageBit(message, n) : messageBit(message, n);
            reg = ((reg << 1) | input) & 0x7F;
            if (n >= first) codes.push_back(static_cast<uint8_t>(conv::outputs(reg)));
        }
        // Both generators have odd weight: the complemented inputs give the
        // complemented code bits. Keep the polarity the received bits favour.
        uint8_t complement = 0;
        if (differential) {
            long agreement = 0;
            for (size_t j = 0; j < codes.size(); ++j) {
                const uint8_t* soft = softBlock + 2 * (first + j);
                agreement += (codes[j] & 2) ? soft[0] - 127 : 128 - soft[0];
                agreement += (codes[j] & 1) ? soft[1] - 127 : 128 - soft[1];
            }
            complement = agreement < 0 ? 3 : 0;
        }
        for (size_t j = 0; j < codes.size(); ++j) {
            const uint8_t c = codes[j] ^ complement;
            uint8_t* soft = softBlock + 2 * (first + j);
            soft[0] = (c & 2) ? 255 : 0;
            soft[1] = (c & 1) ? 255 : 0;
        }
        set += codes.size();
        start = end;
    }
    return set;
}

}  // namespace decoder::protocol::lrpt
