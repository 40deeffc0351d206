#include "lrpt/FrameDecoder.h"

#include <algorithm>

#include "lrpt/Deinterleaver.h"
#include "lrpt/Derandomiser.h"
#include "lrpt/Differential.h"
#include "lrpt/PhaseRotation.h"

using namespace decoder::protocol::lrpt;

namespace {

// The attached sync marker after the convolutional code, complemented; the
// second word is the marker after differential coding as well.
constexpr uint32_t kSyncHigh = 0xFCA2B63D, kSyncLow = 0xB00D9794;
constexpr uint32_t kDiffSyncHigh = 0xFC4EF4FD, kDiffSyncLow = 0x0CC2DF89;

constexpr size_t kMarkerBytes = 4;
// The attached sync marker as it stands before every transfer frame.
constexpr uint8_t kMarker[kMarkerBytes] = {0x1A, 0xCF, 0xFC, 0x1D};
constexpr size_t kSignallingByte = 9;

}  // namespace

FrameDecoder::FrameDecoder(bool deinterleave, bool oqpsk, bool differential)
    : m_deinterleave(deinterleave),
      m_differential(differential),
      m_correlation(differential ? kDiffSyncLow : kSyncLow, differential ? kDiffSyncHigh : kSyncHigh, oqpsk),
      m_softBlock(kBlockSoftValues) {}

uint32_t FrameDecoder::decode(int8_t* softbits, size_t length, const FrameCallback& onFrame) {
    m_syncCount = 0;
    m_frameCount = 0;
    if (m_deinterleave) {
        *m_console << "Deinterleaving..." << std::endl;
        length = deinterleave(softbits, length, *m_console);
    }
    m_correlation.search(softbits, length, [&](const Correlation::CorellationResult& hit, uint16_t pattern) {
        return decodeBlocks(softbits, length, hit.position, pattern, onFrame);
    });
    *m_console << std::endl;
    return m_frameCount;
}

size_t FrameDecoder::decodeBlocks(const int8_t* soft, size_t length, uint32_t position, uint16_t pattern,
                                  const FrameCallback& onFrame) {
    for (size_t offset = 0;; offset += kBlockSoftValues) {
        ++m_syncCount;
        const size_t start = position + offset;
        if (length - start < kBlockSoftValues) return offset;
        if (!decodeBlock(soft, start, pattern)) {
            // Resume at the failed block's first value (one past the hit for
            // the first block).
            return offset > 0 ? offset - 1 : 0;
        }
        // The Viterbi decoder starts every block from the zero state, so the
        // first decoded bits, those of the marker, can be wrong where the stream
        // did not start there (a complemented stream, or the previous frame's
        // tail). The marker is not protected by Reed-Solomon; the frame carries
        // the real one so that the CADU file reads as a stream of marked frames.
        std::copy_n(kMarker, kMarkerBytes, m_outputFrame.begin());
        onFrame(m_outputFrame.data(), kFrameBytes);
        ++m_frameCount;
    }
}

bool FrameDecoder::decodeBlock(const int8_t* soft, size_t start, uint16_t pattern) {
    rotateBlock(soft + start, kBlockSoftValues / 2, pattern, m_softBlock.data());
    // Byte 1023 is not written by the decoder and keeps its previous content.
    m_viterbi.decodeSoft(m_softBlock.data(), m_decodedFrame.data());
    if (m_differential) differentialDecode(m_decodedFrame.data(), kFrameBytes);

    const uint32_t syncValue =
        static_cast<uint32_t>(m_decodedFrame[0]) | (static_cast<uint32_t>(m_decodedFrame[1]) << 8) |
        (static_cast<uint32_t>(m_decodedFrame[2]) << 16) | (static_cast<uint32_t>(m_decodedFrame[3]) << 24);

    derandomise(m_decodedFrame.data() + kMarkerBytes, kFrameBytes - kMarkerBytes);
    if (m_decodedFrame[kSignallingByte] == 0xFF)
        for (auto& b : m_decodedFrame) b = static_cast<uint8_t>(~b);

    bool allDecoded = true;
    for (int i = 0; i < ReedSolomon::kDepth; ++i) {
        m_reedSolomon.gather(m_decodedFrame.data(), i);
        m_rsResults[i] = m_reedSolomon.correct();
        m_reedSolomon.scatter(m_outputFrame.data(), i);
        allDecoded = allDecoded && m_rsResults[i] >= 0;
    }
    printStatus(start, pattern, syncValue);
    return allDecoded;
}

void FrameDecoder::printStatus(size_t position, uint16_t pattern, uint32_t syncValue) const {
    std::ostream& out = *m_console;
    out << "SyncWordFound:" << m_syncCount << " | Decoded Packets:" << m_frameCount << " | Current Pos:" << position
        << " | Phase:" << pattern << " | synch:" << std::hex << syncValue << std::dec << " | BER: " << m_viterbi.ber()
        << " | RS: (" << m_rsResults[0] << ", " << m_rsResults[1] << ", " << m_rsResults[2] << ", " << m_rsResults[3]
        << ")"
        << "\t\t\r";
}
