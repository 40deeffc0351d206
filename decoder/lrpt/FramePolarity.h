#pragma once
// Whether a corrected frame came through complemented. The complement of a
// codeword of the frame's Reed-Solomon code is a codeword too, so a frame
// whose polarity was misjudged before correction still passes it; the
// corrected frame itself then tells which way round it is.

#include <bitset>
#include <cstdint>

namespace decoder::protocol::lrpt {

class FramePolarity {
public:
    enum class Verdict { Keep, Invert, Drop };

    // frame: a corrected 1024-byte frame; decodedMarker: its four marker
    // bytes as the Viterbi decoder gave them, before the frame was inverted
    // (invertedBefore) on its signalling byte. The evidence for each
    // polarity: a transfer frame header of version 1 (2 points), its
    // spacecraft and virtual channel met before in the pass (1), the decoded
    // marker nearer that polarity's (1). The polarity with more points wins
    // when its header is of version 1; otherwise (a tie, or no such header)
    // the frame is dropped.
    Verdict judge(const uint8_t* frame, const uint8_t* decodedMarker, bool invertedBefore) const;

    // Remembers the spacecraft and virtual channel of a delivered frame.
    void accept(const uint8_t* frame);
    void forget() { m_seen.reset(); }

private:
    static constexpr unsigned Identities = 1u << 14;  // spacecraft id (8 bits), virtual channel (6 bits)
    std::bitset<Identities> m_seen;
};

}  // namespace decoder::protocol::lrpt
