#pragma once
// Pixel store of the MSU-MR imager: six channels of 1568-pixel rows,
// filled segment by segment.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <opencv2/core.hpp>
#include <vector>

#include "lrpt/msumr/Codec.h"

namespace decoder::protocol::lrpt::msumr {

class Image {
public:
    static constexpr int kWidth = 1568;          // pixels of a row: 196 blocks of 8
    static constexpr int kBlocksPerLine = 196;
    static constexpr int kBlocksPerSegment = 14;
    static constexpr int kChannels = 6;          // APID 64 .. 69
    static constexpr int kFirstApid = 64;
    static constexpr bool isImageApid(uint16_t apid) { return apid >= kFirstApid && apid < kFirstApid + kChannels; }
    // A line of the image takes 43 packets: 14 segments of three channels and
    // one telemetry packet.
    static constexpr int kPacketsPerLine = 43;
    // The packet sequence count has 14 bits.
    static constexpr int kCounterRange = 16384;
    // A segment at most this many counts (24 lines) after a sound one is
    // sound too: frames lost in between, not a corrupted count.
    static constexpr int kSoundStep = 1024;
    // Rows beyond this limit (21 minutes of imagery, more than a pass from
    // horizon to horizon lasts) are refused, so that corrupted counters
    // cannot grow the store without bound.
    static constexpr int kMaxRows = 8192;

    Image();
    virtual ~Image() = default;

    // Where a segment that does not decode is reported ("Bad DC Huffman
    // code!", "Bad AC Huffman code!"): the process's error stream unless set.
    void setErrorStream(std::ostream& errors) { m_errors = &errors; }

    // Accepts, places and decodes one segment (the data field of an image packet).
    void decodeSegment(uint16_t apid, uint16_t sequenceCount, const uint8_t* data, size_t length);
    bool hasChannel(uint16_t apid) const;
    cv::Mat renderChannel(uint16_t apid, bool fillBlackLines) const;
    cv::Mat renderRgb(uint16_t redApid, uint16_t greenApid, uint16_t blueApid, bool fillBlackLines,
                      bool invertRed = false, bool invertGreen = false, bool invertBlue = false) const;

    // Top pixel row of the most recently accepted segment, -1 before any.
    int currentRow() const { return m_currentRow; }
    // Rows of the store, and of the rendered images: down to the lowest
    // line a sound segment reached (one a short step after the segment
    // before it or after the latest sound one, or the first), so that a
    // corrupted count late in a pass adds no empty lines below it.
    int rows() const { return static_cast<int>(m_store.size() / (kWidth * kChannels)); }
    int imageRows() const { return std::min(m_soundRows, rows()); }
    // Byte of one channel at a pixel of the store (0 outside it).
    uint8_t pixel(uint16_t apid, int row, int column) const;

private:
    bool accept(uint16_t apid, uint16_t sequenceCount, uint8_t mcu);
    void decompress(int channel, uint8_t mcu, int quality, const uint8_t* data, size_t length);
    void storeBlock(int channel, int blockColumn, const float* pixels);

    std::array<bool, kChannels> m_hasChannel{};
    std::vector<uint8_t> m_store;  // rows x 1568 pixels x 6 bytes
    bool m_started = false;
    int m_currentRow = -1;
    // The most recently accepted segment, and the latest sound one: each as
    // its 14-bit count and its position, in packets from row 0's line start;
    // and the rows down to the lowest line a sound segment reached.
    int m_lastCounter = 0;
    int m_lastPosition = 0;
    int m_referenceCounter = 0;
    int m_referencePosition = 0;
    int m_soundRows = 0;

    HuffmanTables m_huffman;
    InverseDct m_idct;
    std::ostream* m_errors = &std::cerr;
};

}  // namespace decoder::protocol::lrpt::msumr
