#include "lrpt/PhaseRotation.h"

namespace decoder::protocol::lrpt {

namespace {
constexpr uint8_t kKeep = 0x7F;
constexpr uint8_t kInvert = 0x80;
}  // namespace

Rotation rotationFor(uint16_t pattern) {
    // Index within each group of four: keep both, invert second, invert
    // both, invert first (for the exchanged group the inverted value is named
    // by its place before the exchange).
    static constexpr uint8_t kPlainFirst[4] = {kKeep, kKeep, kInvert, kInvert};
    static constexpr uint8_t kPlainSecond[4] = {kKeep, kInvert, kInvert, kKeep};
    const unsigned variant = pattern & 3u;
    const bool exchange = (pattern & 4u) != 0;
    const bool delayed = (pattern & 8u) != 0;
    if (!exchange) return {false, kPlainFirst[variant], kPlainSecond[variant], delayed};
    // Exchanged: new first = old second, so its inversion is the "second" one.
    return {true, kPlainSecond[variant], kPlainFirst[variant], delayed};
}

void rotateBlock(const int8_t* in, size_t pairs, uint16_t pattern, uint8_t* out) {
    const Rotation r = rotationFor(pattern);
    const auto* u = reinterpret_cast<const uint8_t*>(in);
    const size_t firstSource = r.exchange ? 1 : 0;
    const size_t secondSource = 1 - firstSource;
    // The late component sits in the second place of the received pair.
    const size_t firstAdvance = (r.delayed && r.exchange) ? 2 : 0;
    const size_t secondAdvance = (r.delayed && !r.exchange) ? 2 : 0;
    const size_t last = pairs - 1;
    for (size_t k = 0; k < last; ++k) {
        out[2 * k] = static_cast<uint8_t>(u[2 * k + firstSource + firstAdvance] ^ r.firstXor);
        out[2 * k + 1] = static_cast<uint8_t>(u[2 * k + secondSource + secondAdvance] ^ r.secondXor);
    }
    out[2 * last] = firstAdvance ? 0 : static_cast<uint8_t>(u[2 * last + firstSource] ^ r.firstXor);
    out[2 * last + 1] = secondAdvance ? 0 : static_cast<uint8_t>(u[2 * last + secondSource] ^ r.secondXor);
}

}  // namespace decoder::protocol::lrpt
