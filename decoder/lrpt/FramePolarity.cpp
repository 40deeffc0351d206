#include "lrpt/FramePolarity.h"

#include <bit>

namespace decoder::protocol::lrpt {

namespace {

// Transfer frame header: bytes 4 and 5 hold version (2 bits), spacecraft id
// (8 bits) and virtual channel id (6 bits).
constexpr unsigned kHeader = 4;
constexpr unsigned kVersion = 1;

unsigned version(uint8_t first) { return first >> 6; }

unsigned identity(uint8_t first, uint8_t second) { return (static_cast<unsigned>(first & 0x3F) << 8) | second; }

// Bits of marker bytes 1..3 that differ from the attached sync marker's
// (CF FC 1D); byte 0 is skipped, as the decoder's first bits of a block
// depend on what came before it.
int markerDistance(const uint8_t* marker) {
    return std::popcount(static_cast<unsigned>(marker[1] ^ 0xCF)) +
           std::popcount(static_cast<unsigned>(marker[2] ^ 0xFC)) +
           std::popcount(static_cast<unsigned>(marker[3] ^ 0x1D));
}

}  // namespace

FramePolarity::Verdict FramePolarity::judge(const uint8_t* frame, const uint8_t* decodedMarker,
                                            bool invertedBefore) const {
    const uint8_t a = frame[kHeader], b = frame[kHeader + 1];
    const uint8_t notA = static_cast<uint8_t>(~a), notB = static_cast<uint8_t>(~b);
    int kept = 0, inverted = 0;
    kept += version(a) == kVersion ? 2 : 0;
    inverted += version(notA) == kVersion ? 2 : 0;
    kept += m_seen.test(identity(a, b)) ? 1 : 0;
    inverted += m_seen.test(identity(notA, notB)) ? 1 : 0;
    // The marker shows the polarity of the frame as decoded, before the
    // inversion on its signalling byte.
    const int distance = markerDistance(decodedMarker);
    if (distance != 12) {
        const bool decodedTrue = distance < 12;
        (decodedTrue != invertedBefore ? kept : inverted) += 1;
    }
    if (kept > inverted && version(a) == kVersion) {
        return Verdict::Keep;
    }
    if (inverted > kept && version(notA) == kVersion) {
        return Verdict::Invert;
    }
    return Verdict::Drop;
}

void FramePolarity::accept(const uint8_t* frame) { m_seen.set(identity(frame[kHeader], frame[kHeader + 1])); }

}  // namespace decoder::protocol::lrpt
