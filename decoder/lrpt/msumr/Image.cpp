#include "lrpt/msumr/Image.h"

#include <opencv2/core/utility.hpp>

#include <cmath>
#include <ostream>

#include "lrpt/msumr/BlackLines.h"

namespace decoder::protocol::lrpt::msumr {

namespace {

// The data field of an image packet: 8 bytes of time, the number of its
// first block (MCU), the scan header (0), the segment header (Huffman table
// ids 0 in the low nibble, the quality map 0xFFF0, the quality factor),
// then the compressed blocks.
constexpr size_t kMcuOffset = 8;
constexpr size_t kScanHeaderOffset = 9;
constexpr size_t kTableIdsOffset = 10;
constexpr size_t kQualityMapOffset = 11;  // two bytes, high first
constexpr size_t kQualityFactorOffset = 13;
constexpr size_t kCompressedOffset = 14;
constexpr uint8_t kTableIdsMask = 0x0F;
constexpr uint8_t kQualityMapHigh = 0xFF;
constexpr uint8_t kQualityMapLow = 0xF0;
constexpr uint16_t kSequenceCountMask = 0x3FFF;

// Runs of missing rows from one lost line (8 rows) to eight lost lines are filled.
constexpr int kShortestFilledGap = 8;
constexpr int kLongestFilledGap = 64;

// Sequence count of the line start, from the first segment of a channel:
// every line carries APID 64 (or 67, 69), then 65, then 66 (or 68).
int lineStartOffset(uint16_t apid) {
    switch (apid) {
        case 65: return 14;
        case 66:
        case 68: return 28;
        default: return 0;
    }
}

// f + 128 rounded half away from zero, clamped to a byte. Written out
// rather than with roundf, which is a library call in the hottest loop.
uint8_t toPixel(float value) {
    const float shifted = value + 128.0f;
    if (shifted <= 0.0f) return 0;
    if (shifted >= 255.0f) return 255;
    const int whole = static_cast<int>(shifted);  // truncates; exact below 2^23
    return static_cast<uint8_t>(shifted - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

// The step from one count to the next, the shorter way round the 14-bit
// counter: a count near the bottom after one near the top is the counter
// wrapping, a count near the top after one near the bottom one from before
// the wrap, and any other backward step a repeat or a corrupted count,
// never hundreds of lines further on. Halfway round counts as forward and
// the longest step back is one less, so that a jump and the step back from
// it always cancel out.
int counterStep(int from, int to) {
    const int step = to - from;
    if (step < 1 - Image::kCounterRange / 2) return step + Image::kCounterRange;
    if (step > Image::kCounterRange / 2) return step - Image::kCounterRange;
    return step;
}

}  // namespace

Image::Image() = default;

void Image::decodeSegment(uint16_t apid, uint16_t sequenceCount, const uint8_t* data, size_t length) {
    if (!isImageApid(apid) || data == nullptr || length <= kCompressedOffset) return;
    if (data[kScanHeaderOffset] != 0 || (data[kTableIdsOffset] & kTableIdsMask) != 0 ||
        data[kQualityMapOffset] != kQualityMapHigh || data[kQualityMapOffset + 1] != kQualityMapLow)
        return;
    const uint8_t mcu = data[kMcuOffset];
    if (!accept(apid, sequenceCount & kSequenceCountMask, mcu)) return;
    decompress(apid - kFirstApid, mcu, data[kQualityFactorOffset], data + kCompressedOffset,
               length - kCompressedOffset);
}

bool Image::accept(uint16_t apid, uint16_t sequenceCount, uint8_t mcu) {
    const int count = sequenceCount;
    if (!m_started && mcu != 0) return false;
    // A short step forward from the last segment follows it: the normal
    // case, and the second segment after a gap. Anything else, a gap or a
    // corrupted count, is counted from the last segment known to be sound,
    // so that one bad count cannot move the sound ones after it. A segment
    // a short step after either is sound itself.
    const int fromLast = counterStep(m_lastCounter, count);
    const int fromReference = counterStep(m_referenceCounter, count);
    auto isShort = [](int step) { return step > 0 && step <= kSoundStep; };
    const int position = !m_started        ? lineStartOffset(apid)
                         : isShort(fromLast) ? m_lastPosition + fromLast
                                             : m_referencePosition + fromReference;
    const int row = (position / kPacketsPerLine) * 8;
    if (row < 0 || row + 8 > kMaxRows) return false;

    if (!m_started || isShort(fromLast) || isShort(fromReference)) {
        m_referenceCounter = count;
        m_referencePosition = position;
        m_soundRows = std::max(m_soundRows, row + 8);
    }
    m_started = true;
    m_lastCounter = count;
    m_lastPosition = position;
    if (row > m_currentRow) m_store.resize(static_cast<size_t>(row + 8) * kWidth * kChannels, 0);
    m_currentRow = row;
    m_hasChannel[apid - kFirstApid] = true;
    return true;
}

void Image::decompress(int channel, uint8_t mcu, int quality, const uint8_t* data, size_t length) {
    const std::array<int, 64> quantisation = quantisationTable(quality);
    BitReader bits(data, length);
    int predictor = 0;
    for (int block = 0; block < kBlocksPerSegment; ++block) {
        int coefficients[64] = {};
        const int category = m_huffman.dcCategory(bits.peek16());
        if (category < 0) {
            *m_errors << "Bad DC Huffman code!" << std::endl;
            return;
        }
        bits.skip(m_huffman.dcCodeLength(category));
        predictor += extendSigned(bits.read(category), category);
        coefficients[0] = predictor;

        for (int m = 1; m < 64;) {
            // One 32-bit look-ahead holds the code (up to 16 bits) and its
            // value bits (up to 10).
            const uint32_t window = bits.peek32();
            const int index = m_huffman.acIndex(window >> 16);
            if (index < 0) {
                *m_errors << "Bad AC Huffman code!" << std::endl;
                return;
            }
            const AcCode& code = m_huffman.acCode(index);
            if (code.run == 0 && code.size == 0) {  // end of block
                bits.skip(code.length);
                break;
            }
            const uint32_t valueBits = code.size ? (window << code.length) >> (32 - code.size) : 0;
            bits.skip(code.length + code.size);
            m += code.run;
            if (m > 63) break;  // corrupted run past the block: cut here
            coefficients[m++] = extendSigned(valueBits, code.size);  // a zero run of 16 stores its 16th zero here
        }

        float dequantised[64];
        for (int n = 0; n < 64; ++n)
            dequantised[n] = static_cast<float>(coefficients[kZigzagOfNatural[n]] * quantisation[n]);
        float pixels[64];
        m_idct.transform(dequantised, pixels);
        storeBlock(channel, mcu + block, pixels);
    }
}

void Image::storeBlock(int channel, int blockColumn, const float* pixels) {
    if (blockColumn >= kBlocksPerLine) return;
    for (int y = 0; y < 8; ++y) {
        const size_t row = static_cast<size_t>(m_currentRow + y);
        uint8_t* out = m_store.data() + (row * kWidth + static_cast<size_t>(blockColumn) * 8) * kChannels + channel;
        for (int x = 0; x < 8; ++x) out[x * kChannels] = toPixel(pixels[8 * y + x]);
    }
}

bool Image::hasChannel(uint16_t apid) const { return isImageApid(apid) && m_hasChannel[apid - kFirstApid]; }

uint8_t Image::pixel(uint16_t apid, int row, int column) const {
    if (!isImageApid(apid) || row < 0 || row >= rows() || column < 0 || column >= kWidth) return 0;
    return m_store[(static_cast<size_t>(row) * kWidth + column) * kChannels + (apid - kFirstApid)];
}

cv::Mat Image::renderChannel(uint16_t apid, bool fillBlackLines) const {
    return renderRgb(apid, apid, apid, fillBlackLines);
}

cv::Mat Image::renderRgb(uint16_t redApid, uint16_t greenApid, uint16_t blueApid, bool fillBlackLines,
                         bool invertRed, bool invertGreen, bool invertBlue) const {
    if (imageRows() == 0 || !isImageApid(redApid) || !isImageApid(greenApid) || !isImageApid(blueApid)) return {};
    cv::Mat image(imageRows(), kWidth, CV_8UC3);
    const int sources[3] = {blueApid - kFirstApid, greenApid - kFirstApid, redApid - kFirstApid};
    const uint8_t flips[3] = {static_cast<uint8_t>(invertBlue ? 255 : 0), static_cast<uint8_t>(invertGreen ? 255 : 0),
                              static_cast<uint8_t>(invertRed ? 255 : 0)};
    // Rows in parallel: a full pass is tens of megabytes, rendered several
    // times at the end of a run.
    cv::parallel_for_(cv::Range(0, image.rows), [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const uint8_t* in = m_store.data() + static_cast<size_t>(row) * kWidth * kChannels;
            uint8_t* out = image.ptr<uint8_t>(row);
            for (int x = 0; x < kWidth; ++x, in += kChannels, out += 3) {
                out[0] = in[sources[0]] ^ flips[0];
                out[1] = in[sources[1]] ^ flips[1];
                out[2] = in[sources[2]] ^ flips[2];
            }
        }
    });
    if (fillBlackLines) msumr::fillBlackLines(image, kShortestFilledGap, kLongestFilledGap);
    return image;
}

}  // namespace decoder::protocol::lrpt::msumr
