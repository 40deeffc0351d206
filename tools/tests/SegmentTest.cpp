// Image segments: the Huffman stream decodes back, with the reference
// decoder of the tests, to the coefficients that went in; the reconstruction
// a decoder makes (its single-precision inverse DCT) gives the pixels the
// generator expects.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "JpegTables.h"
#include "ReferenceDecoding.h"
#include "SegmentEncoder.h"

using namespace synth;
using reference::decodeBlocks;
using reference::decoderPixels;

namespace {

std::array<CoefficientBlock, kBlocksPerSegment> randomBlocks(std::mt19937& rng, int density) {
    std::array<CoefficientBlock, kBlocksPerSegment> blocks{};
    std::uniform_int_distribution<int> pick(0, 99), small(-40, 40), dc(-kMaxDc, kMaxDc), big(-kMaxAc, kMaxAc);
    for (auto& b : blocks) {
        b[0] = dc(rng);
        for (int k = 1; k < 64; ++k)
            if (pick(rng) < density) b[k] = pick(rng) < 10 ? big(rng) : small(rng);
    }
    return blocks;
}

}  // namespace

TEST(SynthSegmentHuffman, StandardCodesOfKnownSymbols) {
    struct Case { bool dc; int symbol; uint16_t bits; int length; };
    const Case cases[] = {
        {true, 0, 0b00, 2},       {true, 1, 0b010, 3},   {true, 5, 0b110, 3},
        {true, 11, 0b111111110, 9}, {false, 0x00, 0b1010, 4}, {false, 0x01, 0b00, 2},
        {false, 0x03, 0b100, 3},  {false, 0x11, 0b1100, 4}, {false, 0xF0, 0b11111111001, 11},
        {false, 0xFA, 0b1111111111111110, 16},
    };
    for (const auto& c : cases) {
        const HuffmanCode code = c.dc ? dcLuminanceCodes()[c.symbol] : acLuminanceCodes()[c.symbol];
        EXPECT_EQ(code.bits, c.bits) << (c.dc ? "DC " : "AC ") << c.symbol;
        EXPECT_EQ(code.length, c.length) << (c.dc ? "DC " : "AC ") << c.symbol;
    }
}

TEST(SynthSegmentHuffman, StreamDecodesBackToTheCoefficients) {
    std::mt19937 rng(3);
    // Sparse to dense blocks: long zero runs (sixteen-zero codes), a last
    // coefficient at 63 (no end-of-block code), extreme values.
    for (int density : {0, 2, 10, 40, 100}) {
        auto blocks = randomBlocks(rng, density);
        blocks[0][63] = -1;
        blocks[1].fill(0);
        blocks[1][0] = kMaxDc;
        blocks[2][0] = -kMaxDc;  // DC difference -2046
        blocks[3][40] = kMaxAc;  // after a run of 39 zeros
        const auto data = huffmanEncode(blocks);
        size_t used = 0;
        const auto decoded = decodeBlocks(data, kBlocksPerSegment, &used);
        ASSERT_EQ(decoded.size(), blocks.size()) << "density " << density;
        for (int b = 0; b < kBlocksPerSegment; ++b) EXPECT_EQ(decoded[b], blocks[b]) << "density " << density << " block " << b;
        // Whole bytes; padding bits are ones.
        ASSERT_LE(used, data.size() * 8);
        EXPECT_LT(data.size() * 8 - used, 8u);
        for (size_t bit = used; bit < data.size() * 8; ++bit) EXPECT_EQ((data[bit / 8] >> (7 - bit % 8)) & 1, 1);
    }
}

TEST(SynthSegmentEncoder, HeaderAndBlocksRoundTripThroughADecoder) {
    // A strip with structure in both directions and edges.
    std::vector<uint8_t> strip(8 * kLineWidth);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kLineWidth; ++x)
            strip[y * kLineWidth + x] = static_cast<uint8_t>(16 + (x * 3 + y * 17 + ((x / 5) % 2) * 60) % 225);
    for (int quality : {10, 25, 50, 80, 95}) {
        const SegmentEncoder encoder(quality);
        const SegmentTime time{4321, 45'296'789, 250};
        const EncodedSegment seg = encoder.encode(strip.data(), 28, time);
        const uint8_t header[14] = {0x10, 0xE1, 0x02, 0xB3, 0x2C, 0x95, 0x00, 0xFA, 28, 0, 0, 0xFF, 0xF0,
                                    static_cast<uint8_t>(quality)};
        ASSERT_GT(seg.bytes.size(), 14u);
        EXPECT_TRUE(std::equal(header, header + 14, seg.bytes.begin())) << "quality " << quality;

        const std::vector<uint8_t> data(seg.bytes.begin() + kSegmentHeaderSize, seg.bytes.end());
        const auto decoded = decodeBlocks(data, kBlocksPerSegment);
        ASSERT_EQ(decoded.size(), 14u);
        for (int b = 0; b < kBlocksPerSegment; ++b) {
            EXPECT_EQ(decoded[b], seg.coefficients[b]) << "quality " << quality << " block " << b;
            EXPECT_EQ(decoderPixels(decoded[b], encoder.quantisation()), seg.decoded[b])
                << "quality " << quality << " block " << b;
        }
        EXPECT_EQ(seg.residualTies, 0);
    }
}

TEST(SynthSegmentEncoder, FineQuantisationReproducesThePictureInItsOrientation) {
    // With an all-ones table the only loss is rounding: a picture that varies
    // along x only must come back along x (a transposed transform would not).
    std::vector<uint8_t> strip(8 * kLineWidth);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < kLineWidth; ++x) strip[y * kLineWidth + x] = static_cast<uint8_t>(20 + (x % 8) * 25 + y);
    const SegmentEncoder encoder(200);
    const EncodedSegment seg = encoder.encode(strip.data(), 0, {});
    for (int b = 0; b < kBlocksPerSegment; ++b)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_NEAR(seg.decoded[b][y * 8 + x], strip[y * kLineWidth + b * 8 + x], 1) << "block " << b;
}

TEST(SynthQuantisationTable, QualityScaling) {
    struct Case { int quality; double scale; };
    // Entries: the standard table x scale, rounded half away from zero, at least 1.
    const Case cases[] = {{50, 1.0}, {80, 0.4}, {25, 2.0}, {10, 1.8}, {75, 0.5}, {99, 0.02}, {0, 2.0}};
    for (const auto& c : cases) {
        const auto table = quantisationTable(c.quality);
        for (int k = 0; k < 64; ++k) {
            const double expected = std::max(1.0, std::floor(kLuminanceQuant[k] * c.scale + 0.5));
            EXPECT_EQ(table[k], expected) << "quality " << c.quality << " entry " << k;
        }
    }
    const auto ones = quantisationTable(120);
    EXPECT_TRUE(std::all_of(ones.begin(), ones.end(), [](int q) { return q == 1; }));
    EXPECT_EQ(quantisationTable(50)[0], 16);
    EXPECT_EQ(quantisationTable(50)[7], 61);
}
