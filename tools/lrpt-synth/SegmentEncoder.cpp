#include "SegmentEncoder.h"

#include <cstdlib>

#include "BitWriter.h"
#include "JpegTables.h"

namespace synth {

namespace {

// JPEG magnitude category: number of bits of |v|.
int category(int v) {
    int a = std::abs(v), n = 0;
    while (a) {
        ++n;
        a >>= 1;
    }
    return n;
}

// Value bits of a coefficient: v itself when positive, v + 2^size - 1 when negative.
uint32_t valueBits(int v, int size) { return static_cast<uint32_t>(v < 0 ? v + (1 << size) - 1 : v); }

void putCode(BitWriter& w, const HuffmanCode& code) { w.put(code.bits, code.length); }

// Coefficient moves (zigzag index, step) tried in order when a block
// reconstructs onto a rounding tie. The DC moves every pixel alike, which
// does not help when its quantiser step is a multiple of 8; the highest
// frequencies move the pixels unevenly.
struct Nudge {
    int index;
    int step;
};
constexpr Nudge kNudges[] = {{0, 1},  {0, -1},  {63, 1}, {63, -1}, {62, 1}, {62, -1}, {61, 1},
                             {61, -1}, {60, 1}, {60, -1}, {0, 2},   {0, -2}, {59, 1},  {59, -1}};

}  // namespace

std::vector<uint8_t> huffmanEncode(const std::array<CoefficientBlock, kBlocksPerSegment>& blocks) {
    const auto& dc = dcLuminanceCodes();
    const auto& ac = acLuminanceCodes();
    std::vector<uint8_t> out;
    BitWriter w(out);
    int predictor = 0;
    for (const auto& block : blocks) {
        const int diff = block[0] - predictor;
        predictor = block[0];
        const int dcSize = category(diff);
        putCode(w, dc[dcSize]);
        w.put(valueBits(diff, dcSize), dcSize);

        int run = 0;
        for (int k = 1; k < 64; ++k) {
            const int v = block[k];
            if (v == 0) {
                ++run;
                continue;
            }
            while (run > 15) {
                putCode(w, ac[0xF0]);  // sixteen zeros
                run -= 16;
            }
            const int size = category(v);
            putCode(w, ac[(run << 4) | size]);
            w.put(valueBits(v, size), size);
            run = 0;
        }
        if (run > 0) putCode(w, ac[0x00]);  // end of block
    }
    w.padWithOnes();
    return out;
}

SegmentEncoder::SegmentEncoder(int quality) : m_quality(quality), m_quant(quantisationTable(quality)) {}

EncodedSegment SegmentEncoder::encode(const uint8_t* strip, int mcu, const SegmentTime& time) const {
    EncodedSegment seg;
    for (int i = 0; i < kBlocksPerSegment; ++i) {
        PixelBlock pixels;
        const int x0 = (mcu + i) * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = strip[y * kLineWidth + x0 + x];
        CoefficientBlock coef = quantiseBlock(pixels, m_quant);
        int ties = 0;
        PixelBlock decoded = reconstructBlock(coef, m_quant, &ties);
        // Move a coefficient by a step when a pixel would land on a rounding
        // boundary, so that every correct decoder rounds it the same way.
        if (ties > 0) {
            for (const Nudge& nudge : kNudges) {
                CoefficientBlock trial = coef;
                trial[nudge.index] += nudge.step;
                if (std::abs(trial[nudge.index]) > (nudge.index == 0 ? kMaxDc : kMaxAc)) continue;
                int trialTies = 0;
                PixelBlock trialDecoded = reconstructBlock(trial, m_quant, &trialTies);
                if (trialTies == 0) {
                    coef = trial;
                    decoded = trialDecoded;
                    ties = 0;
                    ++seg.adjustedBlocks;
                    break;
                }
            }
            seg.residualTies += ties;
        }
        seg.coefficients[i] = coef;
        seg.decoded[i] = decoded;
    }

    seg.bytes = {static_cast<uint8_t>(time.day >> 8),
                 static_cast<uint8_t>(time.day),
                 static_cast<uint8_t>(time.millisecondOfDay >> 24),
                 static_cast<uint8_t>(time.millisecondOfDay >> 16),
                 static_cast<uint8_t>(time.millisecondOfDay >> 8),
                 static_cast<uint8_t>(time.millisecondOfDay),
                 static_cast<uint8_t>(time.microsecond >> 8),
                 static_cast<uint8_t>(time.microsecond),
                 static_cast<uint8_t>(mcu),
                 0x00,  // must be 0
                 0x00,  // low 4 bits must be 0
                 0xFF,
                 0xF0,
                 static_cast<uint8_t>(m_quality)};
    const auto data = huffmanEncode(seg.coefficients);
    seg.bytes.insert(seg.bytes.end(), data.begin(), data.end());
    return seg;
}

}  // namespace synth
