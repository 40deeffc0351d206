#pragma once
// Softbits to corrected 1024-byte CADU frames: sync search, Viterbi,
// derandomisation, Reed-Solomon.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <vector>

#include "lrpt/Correlation.h"
#include "lrpt/FramePolarity.h"
#include "lrpt/ReedSolomon.h"
#include "lrpt/Viterbi.h"

class FrameDecoder {
public:
    using FrameCallback = std::function<void(const uint8_t* frame, size_t length)>;

    static constexpr size_t kFrameBytes = 1024;
    static constexpr size_t kBlockSoftValues = 16384;  // soft values per frame
    // After a block fails, the blocks where the following frames must start
    // are tried, each when the marker there matches at least this well, for
    // this many blocks, before the search starts again after the failed one.
    static constexpr uint32_t kFlywheelThreshold = 40;
    static constexpr unsigned kFlywheelBlocks = 8;

    FrameDecoder(bool deinterleave, bool oqpsk, bool differential);

    // Decodes a whole softbit buffer (modified in place by the deinterleaver),
    // calling onFrame once per corrected frame; returns the number delivered.
    uint32_t decode(int8_t* softbits, size_t length, const FrameCallback& onFrame);

    // The same decoding over a stream that arrives in pieces: begin, push
    // the pieces in order, end. Frames, their order and the status lines are
    // those decode() gives for the whole stream, however it is cut. Without
    // the deinterleaver, push decodes as far as the values so far decide
    // (the search and a block only look a bounded distance ahead); the
    // deinterleaver needs the whole stream, so then end() does all the work.
    void begin(const FrameCallback& onFrame);
    void push(const int8_t* softbits, size_t count);
    // Decodes the rest as at the end of a buffer; returns the frames delivered.
    uint32_t end();

    // Where the progress and status lines go (standard output by default).
    void setConsole(std::ostream& console) { m_console = &console; }

private:
    // Values [first, available) of the stream, data[0] being value `first`.
    struct View {
        const int8_t* data;
        size_t first;
        size_t available;
        bool final;  // nothing follows `available`
        const int8_t* at(size_t position) const { return data + (position - first); }
    };
    // Back to the start of a stream: counters, search, flywheel, polarity.
    void restart();
    // Deinterleaves the whole stream into `out` (room for `length` values)
    // and decodes it. A stream whose two components come the other way
    // round (recorded with I and Q exchanged, or sent with the in-phase
    // component leading) deinterleaves into noise; when no frame came out,
    // the stream is deinterleaved and decoded again with the two values of
    // each pair exchanged.
    void decodeInterleaved(const int8_t* stream, size_t length, int8_t* out);
    // Searches and decodes from the current position as far as the view
    // decides; stops where more values are needed.
    void advance(const View& view);
    // Blocks from the current hit while they pass Reed-Solomon, then the
    // flywheel; true once back to searching, false when the next block needs
    // values beyond the view.
    bool followHit(const View& view);
    // One block at `position`: true when all four codewords decoded.
    bool decodeBlock(const int8_t* block, size_t position, uint16_t pattern);
    // The soft block through the Viterbi decoder and differential decoding
    // into m_decodedFrame.
    void decodeMessage();
    // Inverts the derandomised m_decodedFrame when m_invertedOnSignalling,
    // then corrects each codeword not yet `corrected` into m_outputFrame and
    // m_rsResults; returns how many are corrected now.
    size_t correctCodewords(std::array<bool, decoder::protocol::lrpt::ReedSolomon::kDepth>& corrected);
    // Hands on the corrected frame the right way round, or drops it.
    void deliverFrame();
    // The first stream position the decoder may still read.
    size_t firstNeeded() const {
        return !m_following ? m_searchPosition : (m_coasting ? m_coastFrom : m_hitPosition + m_hitOffset);
    }
    void printStatus(size_t position, uint16_t pattern, uint32_t syncValue, float ber) const;

    bool m_deinterleave;
    bool m_differential;
    decoder::protocol::lrpt::Correlation m_correlation;
    decoder::protocol::lrpt::ViterbiDecoder m_viterbi;
    decoder::protocol::lrpt::ReedSolomon m_reedSolomon;
    decoder::protocol::lrpt::FramePolarity m_polarity;
    std::vector<uint8_t> m_softBlock;
    std::array<uint8_t, kFrameBytes> m_decodedFrame{};
    std::array<uint8_t, 4> m_decodedMarker{};  // of the last block, as the Viterbi decoder gave it
    bool m_invertedOnSignalling = false;        // the last block, before correction
    std::array<uint8_t, kFrameBytes> m_outputFrame{};
    std::array<int32_t, 4> m_rsResults{};
    uint32_t m_syncCount = 0;
    uint32_t m_frameCount = 0;

    // Where the decoding of the stream stands: searching from a position,
    // or following a hit block after block.
    FrameCallback m_onFrame;
    size_t m_searchPosition = 0;
    bool m_following = false;
    size_t m_hitPosition = 0;
    size_t m_hitOffset = 0;
    uint16_t m_hitPattern = 0;
    // After a failed block: trying the following block positions, the search
    // to resume at m_coastFrom when none decodes.
    bool m_coasting = false;
    size_t m_coastFrom = 0;
    unsigned m_coastBlocks = 0;
    // The pushed values not yet behind the decoder, from stream position m_windowFirst.
    std::vector<int8_t> m_window;
    size_t m_windowFirst = 0;
    std::ostream* m_console = &std::cout;
};
