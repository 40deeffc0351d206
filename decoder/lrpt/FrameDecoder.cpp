#include "lrpt/FrameDecoder.h"

#include <algorithm>

#include "lrpt/CodewordFeedback.h"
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

// Pushed values behind the decoder are dropped once this many have gathered.
constexpr size_t kDropStep = size_t{1} << 20;

}  // namespace

FrameDecoder::FrameDecoder(bool deinterleave, bool oqpsk, bool differential)
    : m_deinterleave(deinterleave),
      m_differential(differential),
      m_correlation(differential ? kDiffSyncLow : kSyncLow, differential ? kDiffSyncHigh : kSyncHigh, oqpsk),
      m_softBlock(kBlockSoftValues) {}

uint32_t FrameDecoder::decode(int8_t* softbits, size_t length, const FrameCallback& onFrame) {
    begin(onFrame);
    if (m_deinterleave) {
        const std::vector<int8_t> stream(softbits, softbits + length);
        decodeInterleaved(stream.data(), length, softbits);
    } else {
        advance({softbits, 0, length, true});
    }
    *m_console << std::endl;
    m_onFrame = nullptr;
    return m_frameCount;
}

void FrameDecoder::begin(const FrameCallback& onFrame) {
    m_onFrame = onFrame;
    restart();
    m_window.clear();
    m_windowFirst = 0;
}

void FrameDecoder::restart() {
    m_syncCount = 0;
    m_frameCount = 0;
    m_searchPosition = 0;
    m_following = false;
    m_coasting = false;
    m_polarity.forget();
}

void FrameDecoder::decodeInterleaved(const int8_t* stream, size_t length, int8_t* out) {
    *m_console << "Deinterleaving..." << std::endl;
    advance({out, 0, deinterleave(stream, length, out, *m_console), true});
    if (m_frameCount > 0) {
        return;
    }
    restart();
    *m_console << std::endl << "Deinterleaving with the two values of each pair exchanged..." << std::endl;
    advance({out, 0, deinterleave(stream, length, out, *m_console, true), true});
}

void FrameDecoder::push(const int8_t* softbits, size_t count) {
    m_window.insert(m_window.end(), softbits, softbits + count);
    if (m_deinterleave) {
        return;  // the whole stream is needed first
    }
    advance({m_window.data(), m_windowFirst, m_windowFirst + m_window.size(), false});
    // Values behind the decoder are never read again; drop them in large
    // steps so that the moves stay cheap.
    const size_t behind = std::min(firstNeeded() - m_windowFirst, m_window.size());
    if (behind >= kDropStep) {
        m_window.erase(m_window.begin(), m_window.begin() + static_cast<std::ptrdiff_t>(behind));
        m_windowFirst += behind;
    }
}

uint32_t FrameDecoder::end() {
    if (m_deinterleave) {
        std::vector<int8_t> out(m_window.size());
        decodeInterleaved(m_window.data(), m_window.size(), out.data());
    } else {
        advance({m_window.data(), m_windowFirst, m_windowFirst + m_window.size(), true});
    }
    *m_console << std::endl;
    m_window = {};
    m_onFrame = nullptr;
    return m_frameCount;
}

void FrameDecoder::advance(const View& view) {
    for (;;) {
        if (m_following && !followHit(view)) {
            return;
        }
        const size_t from = m_searchPosition;
        if (from >= view.available) {
            return;
        }
        bool hit = false;
        m_correlation.search(view.at(from), view.available - from,
                             [&](const Correlation::CorellationResult& result, uint16_t pattern) {
                                 hit = true;
                                 m_following = true;
                                 m_hitPosition = from + result.position;
                                 m_hitOffset = 0;
                                 m_hitPattern = pattern;
                                 return view.available;  // ends this search
                             });
        if (!hit) {
            // Every position with its 64 values in view has been tried.
            const size_t searched = view.available > Correlation::kLength ? view.available - Correlation::kLength : 0;
            m_searchPosition = std::max(from, searched);
            return;
        }
    }
}

bool FrameDecoder::followHit(const View& view) {
    auto resumeSearch = [&](size_t position) {
        m_following = false;
        m_coasting = false;
        m_searchPosition = position;
        return true;
    };
    for (;; m_hitOffset += kBlockSoftValues) {
        const size_t start = m_hitPosition + m_hitOffset;
        if (m_coasting && m_coastBlocks == kFlywheelBlocks) {
            return resumeSearch(m_coastFrom);
        }
        if (view.available - start < kBlockSoftValues) {
            if (!view.final) {
                return false;
            }
            if (m_coasting) {
                return resumeSearch(m_coastFrom);
            }
            ++m_syncCount;
            return resumeSearch(start + 1);
        }
        if (m_coasting) {
            ++m_coastBlocks;
            if (m_correlation.matches(view.at(start), m_hitPattern) < kFlywheelThreshold) {
                continue;
            }
        }
        ++m_syncCount;
        if (!decodeBlock(view.at(start), start, m_hitPattern)) {
            if (!m_coasting) {
                // Where the search resumes unless a following block decodes:
                // the failed block's first value (one past the hit for the
                // first block).
                m_coasting = true;
                m_coastFrom = m_hitOffset > 0 ? start : start + 1;
                m_coastBlocks = 0;
            }
            continue;
        }
        m_coasting = false;
        deliverFrame();
    }
}

void FrameDecoder::deliverFrame() {
    const FramePolarity::Verdict verdict =
        m_polarity.judge(m_outputFrame.data(), m_decodedMarker.data(), m_invertedOnSignalling);
    if (verdict == FramePolarity::Verdict::Drop) {
        return;
    }
    if (verdict == FramePolarity::Verdict::Invert) {
        for (auto& b : m_outputFrame) b = static_cast<uint8_t>(~b);
    }
    // The Viterbi decoder starts every block from the zero state, so the
    // first decoded bits, those of the marker, can be wrong where the stream
    // did not start there (a complemented stream, or the previous frame's
    // tail). The marker is not protected by Reed-Solomon; the frame carries
    // the real one so that the CADU file reads as a stream of marked frames.
    std::copy_n(kMarker, kMarkerBytes, m_outputFrame.begin());
    m_polarity.accept(m_outputFrame.data());
    m_onFrame(m_outputFrame.data(), kFrameBytes);
    ++m_frameCount;
}

bool FrameDecoder::decodeBlock(const int8_t* block, size_t position, uint16_t pattern) {
    rotateBlock(block, kBlockSoftValues / 2, pattern, m_softBlock.data());
    decodeMessage();
    const float ber = m_viterbi.ber();  // of the soft bits as received

    const uint32_t syncValue =
        static_cast<uint32_t>(m_decodedFrame[0]) | (static_cast<uint32_t>(m_decodedFrame[1]) << 8) |
        (static_cast<uint32_t>(m_decodedFrame[2]) << 16) | (static_cast<uint32_t>(m_decodedFrame[3]) << 24);
    std::copy_n(m_decodedFrame.begin(), kMarkerBytes, m_decodedMarker.begin());

    derandomise(m_decodedFrame.data() + kMarkerBytes, kFrameBytes - kMarkerBytes);
    m_invertedOnSignalling = m_decodedFrame[kSignallingByte] == 0xFF;
    std::array<bool, ReedSolomon::kDepth> corrected{};
    size_t correctedCount = correctCodewords(corrected);

    // Some codewords corrected, not all: decode the block again with the
    // code bits of those made certain, for as long as that corrects more.
    // The marker, the inversion and the codewords already corrected stay
    // those of the first pass.
    for (size_t before = 0; correctedCount > before && correctedCount < corrected.size();) {
        before = correctedCount;
        reinforce(m_softBlock.data(), knownMessage(m_outputFrame.data(), corrected, m_invertedOnSignalling),
                  m_differential);
        decodeMessage();
        derandomise(m_decodedFrame.data() + kMarkerBytes, kFrameBytes - kMarkerBytes);
        correctedCount = correctCodewords(corrected);
    }
    printStatus(position, pattern, syncValue, ber);
    return correctedCount == corrected.size();
}

void FrameDecoder::decodeMessage() {
    // Byte 1023 is not written by the decoder and keeps its previous content.
    m_viterbi.decodeSoft(m_softBlock.data(), m_decodedFrame.data());
    if (m_differential) differentialDecode(m_decodedFrame.data(), kFrameBytes);
}

size_t FrameDecoder::correctCodewords(std::array<bool, ReedSolomon::kDepth>& corrected) {
    if (m_invertedOnSignalling)
        for (auto& b : m_decodedFrame) b = static_cast<uint8_t>(~b);
    size_t count = 0;
    for (int i = 0; i < ReedSolomon::kDepth; ++i) {
        bool& done = corrected[static_cast<size_t>(i)];
        if (!done) {
            m_reedSolomon.gather(m_decodedFrame.data(), i);
            m_rsResults[i] = m_reedSolomon.correct();
            m_reedSolomon.scatter(m_outputFrame.data(), i);
            done = m_rsResults[i] >= 0;
        }
        count += done ? 1 : 0;
    }
    return count;
}

void FrameDecoder::printStatus(size_t position, uint16_t pattern, uint32_t syncValue, float ber) const {
    std::ostream& out = *m_console;
    out << "SyncWordFound:" << m_syncCount << " | Decoded Packets:" << m_frameCount << " | Current Pos:" << position
        << " | Phase:" << pattern << " | synch:" << std::hex << syncValue << std::dec << " | BER: " << ber
        << " | RS: (" << m_rsResults[0] << ", " << m_rsResults[1] << ", " << m_rsResults[2] << ", " << m_rsResults[3]
        << ")"
        << "\t\t\r";
}
