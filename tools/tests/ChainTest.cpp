// End to end through independent decoding: the softbits of a generated pass
// go through libfec's Viterbi decoder and Reed-Solomon decoder the way a
// receiver processes each block (phase as found by the sync word, zero start
// state, derandomisation, inversion test), and must give the frames of the
// .cadu file; the packets of those frames, decoded with the reference
// decoder, must give the expected PGM pictures and the telemetry times.

#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ChannelCoding.h"
#include "JpegTables.h"
#include "Randomiser.h"
#include "ReferenceDecoding.h"
#include "Synthesis.h"
#include "TestSupport.h"

using namespace synth;
using testsupport::TempDir;

namespace {

// Soft values per frame: 1024 bytes of 8 bits, each bit coded as two values.
constexpr int kBlockValues = 16384;

struct Variant {
    const char* name;
    std::vector<std::string> args;
};

// Runs the generator in process through its own option parser, always with 5 lines and with both
// the frame file and the softbit file. The pointers are collected only once args is complete,
// because a later insertion could move the strings they point to.
nlohmann::json generate(const TempDir& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"lrpt-synth", "--output", dir.file("p"), "--write", "cadu,s", "--lines", "5"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return synthesise(parseOptions(static_cast<int>(argv.size()), argv.data()));
}

// Reinterprets each byte as signed: 200 becomes -56.
std::vector<int8_t> readSoft(const std::string& path) {
    const auto bytes = testsupport::readBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The deinterleaver of the 80 000 symbol/s format, for a stream whose first
// group starts at value 0: markers stripped (the last group is left, as the
// receiver leaves it), then value j moved to j + 1398784 - 73728 (j mod 36).
std::vector<int8_t> deinterleave(const std::vector<int8_t>& in) {
    // Packs the signs of 8 values into one number, value k in bit k, negative as 1, so that two
    // markers can be compared with a single test.
    auto hard = [&](size_t q) {
        int h = 0;
        for (int k = 0; k < 8; ++k) h |= (in[q + k] < 0) << k;
        return h;
    };
    std::vector<int8_t> stripped;
    const int marker = hard(0);
    // The strict comparison leaves the last group out: 240 values hold groups at 0, 80 and 160,
    // and only the first two are used. Each contributes the 72 values behind its 8 marker values.
    for (size_t m = 0; m + 80 < in.size(); m += 80) {
        EXPECT_EQ(hard(m), marker) << "group at " << m;
        stripped.insert(stripped.end(), in.begin() + m + 8, in.begin() + m + 80);
    }
    std::vector<int8_t> out(stripped.size(), 0);
    const int64_t n = static_cast<int64_t>(stripped.size());
    for (int64_t j = 0; j < n; ++j) {
        // The shift differs by branch: value 0 moves to 1398784, value 18 to 71698, while value 35
        // would land at -1181661. Targets outside the stream are dropped, and places that receive
        // nothing keep 0, which is close to no decision for the decoder.
        const int64_t pos = j + 1398784 - 73728 * (j % 36);
        if (pos >= 0 && pos < n) out[pos] = stripped[j];
    }
    return out;
}

// Counts agreements between the first 64 values and the word, most significant bit first, with
// negative values read as 1. A count near 64 means a match and one near 0 the inverted word, so
// one call serves both phases.
int correlation(const int8_t* values, uint64_t word) {
    int matches = 0;
    for (int k = 0; k < 64; ++k) {
        const int bit = static_cast<uint8_t>(values[k]) >= 127;
        matches += bit == static_cast<int>((word >> (63 - k)) & 1);
    }
    return matches;
}

// One block as a receiver decodes it after the sync word hit pattern 0
// (values kept) or pattern 2 (values inverted).
Frame decodeBlock(const int8_t* values, bool differential, std::array<int, 4>& rs, bool inverted = false) {
    // libfec wants unsigned values, 0 for a certain 0 and 255 for a certain 1. Kept values map
    // -128 to 255 and 127 to 0; the inverted mapping is the exact complement, so -100 gives 227 or
    // 28.
    std::vector<uint8_t> soft(kBlockValues);
    for (int k = 0; k < kBlockValues; ++k)
        soft[k] = static_cast<uint8_t>(inverted ? values[k] + 128 : 127 - values[k]);
    // The order of the two polynomials has to match the order of the two values of each bit in the
    // stream.
    int polys[2] = {0x4F, 0x6D};
    set_viterbi27_polynomial(polys);
    // The code has constraint length 7, so libfec treats the last 6 of the 8192 bits as a tail:
    // 8186 + 6. The frame has no such tail, and its last bits are lost.
    void* vp = create_viterbi27(8186);
    init_viterbi27(vp, 0);
    update_viterbi27_blk(vp, soft.data(), 8192);
    Frame f{};
    // Traces back from state 0 although the block may end in another state, so bits near the end
    // can come out wrong. Reed-Solomon decoding has to repair them.
    chainback_viterbi27(vp, f.data(), 8186, 0);
    delete_viterbi27(vp);
    // Chainback yields only 2 bits of this byte; a fixed value makes the result repeatable. The
    // byte is the last one of codeword 3: 4 + 3 + 4 * 254 = 1023.
    f[1023] = 0;
    if (differential) {
        int previous = 0;
        for (int bit = 0; bit < 8 * kFrameSize; ++bit) {
            // Each bit becomes its difference from the bit received before it: 1 1 0 gives 1 0 1.
            // The received value is saved before the byte is changed in place, since the next step
            // needs it and not the decoded one.
            const int v = (f[bit / 8] >> (7 - bit % 8)) & 1;
            f[bit / 8] ^= static_cast<uint8_t>(previous << (7 - bit % 8));
            previous = v;
        }
    }
    // The same XOR sequence removes the randomisation. It comes after the differential step, which
    // works on the bits as sent, and before the header and codewords are read.
    randomise(f.data());
    // buildFrame sets the signalling byte to 0, so 0xFF here means that the whole frame arrived
    // inverted. The XOR above leaves an inversion intact, so complementing all bytes undoes it.
    if (f[9] == 0xFF)
        for (auto& b : f) b = static_cast<uint8_t>(~b);
    // The four codewords are interleaved byte by byte behind the marker: codeword 1 takes bytes 5,
    // 9, 13 and so on. decode_rs_8 corrects cw in place and returns the number of corrected bytes,
    // or -1 when it gives up.
    for (int i = 0; i < 4; ++i) {
        uint8_t cw[255];
        for (int k = 0; k < 255; ++k) cw[k] = f[4 + i + 4 * k];
        rs[i] = decode_rs_8(cw, nullptr, 0, 0);
        for (int k = 0; k < 255; ++k) f[4 + i + 4 * k] = cw[k];
    }
    return f;
}

struct Packet {
    int apid, count;
    std::vector<uint8_t> bytes;
};

// Packets of the image channel's frames, which follow without a gap.
std::vector<Packet> reassemble(const std::vector<Frame>& frames) {
    std::vector<uint8_t> zone;
    size_t start = 0;
    bool first = true;
    for (const auto& f : frames) {
        if ((f[5] & 0x3F) != kImageVirtualChannel) continue;
        // The first header pointer has 11 bits: the low 3 of byte 12 and all of byte 13.
        const int pointer = (f[12] & 7) * 256 + f[13];
        if (first) {
            EXPECT_NE(pointer, 2047);
            // Only the first frame's pointer is needed: it skips the rest of a packet begun
            // earlier. From there each packet's length leads to the next, which holds only while
            // no frame of this channel is missing.
            start = pointer;
            first = false;
        }
        zone.insert(zone.end(), f.begin() + 14, f.begin() + 896);
    }
    std::vector<Packet> packets;
    for (size_t p = start; p + 6 <= zone.size();) {
        // The length field holds one less than the bytes after the 6-byte header: a field of 1
        // means 2 bytes, 8 in all.
        const size_t size = static_cast<size_t>(zone[p + 4] * 256 + zone[p + 5]) + 7;
        // The last packet may run on past the last frame; a partial one is not returned.
        if (p + size > zone.size()) break;
        packets.push_back({(zone[p] & 7) * 256 + zone[p + 1], (zone[p + 2] & 0x3F) * 256 + zone[p + 3],
                           {zone.begin() + p, zone.begin() + p + size}});
        p += size;
    }
    return packets;
}

std::vector<uint8_t> readPgm(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Skips exactly the one whitespace byte that ends the header. Skipping all whitespace would
    // also swallow first pixels with values such as 10 or 32.
    in.get();
    std::vector<uint8_t> px(static_cast<size_t>(width) * height);
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    EXPECT_EQ(magic, "P5");
    return px;
}

}  // namespace

TEST(SynthChain, SoftbitsDecodeToTheCaduFramesAndThePictures) {
    // The variants cover the branches of the decoding: differential bits, noise with fill frames
    // in between, interleaving, and a code that does not restart with each frame.
    const Variant variants[] = {
        {"plain", {}},
        {"differential", {"--diff"}},
        {"noisy, fill frames, other quality", {"--esn0", "8", "--fill-frames", "4", "--preamble", "0.5", "--quality", "60", "--pattern", "checker"}},
        {"interleaved", {"--interleave", "--pattern", "text"}},
        {"continuous code", {"--continuous-code", "--diff"}},
    };
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        TempDir dir;
        const auto manifest = generate(dir, v.args);
        const bool diff = manifest["parameters"]["diff"];
        std::vector<int8_t> soft = readSoft(dir.file("p.s"));
        ASSERT_EQ(soft.size(), manifest["softbit_bytes"].get<size_t>());
        size_t first = 0;
        if (manifest["parameters"]["interleave"]) {
            soft = deinterleave(soft);
            // Deinterleaving delays the data, so the first frame begins this many values into the
            // stream.
            first = manifest["interleave_lead_values"];
        }

        const auto caduBytes = testsupport::readBytes(dir.file("p.cadu"));
        const size_t frameCount = caduBytes.size() / kFrameSize;
        ASSERT_EQ(frameCount, manifest["frames"]["transmitted"].get<size_t>());
        // Guards the pointer arithmetic below, where every block is read without a further bounds
        // check.
        ASSERT_GE(soft.size(), first + frameCount * kBlockValues);
        std::vector<Frame> frames(frameCount);
        for (size_t k = 0; k < frameCount; ++k) {
            Frame expected;
            std::copy_n(caduBytes.begin() + k * kFrameSize, kFrameSize, expected.begin());
            const int8_t* block = soft.data() + first + k * kBlockValues;
            // A continuous differential code inverts a frame whose predecessor
            // ended on a 1: the sync word then reads inverted (pattern 2).
            const int matches = correlation(block, diff ? 0xFC4EF4FD0CC2DF89ull : 0xFCA2B63DB00D9794ull);
            // The same threshold serves both phases: at least 54 of 64 agreements for the word as
            // it is, at most 10 for its inverse.
            const bool inverted = manifest["parameters"]["continuous_code"] && diff && matches <= 64 - 54;
            EXPECT_GE(inverted ? 64 - matches : matches, 54) << "frame " << k;
            std::array<int, 4> rs{};
            frames[k] = decodeBlock(block, diff, rs, inverted);
            // An assertion, because a frame that could not be corrected would only cause
            // misleading failures in the packet checks.
            for (int i = 0; i < 4; ++i) ASSERT_GE(rs[i], 0) << "frame " << k << " codeword " << i;
            // Covers header and data zone, bytes 4 to 895. The marker lies outside the codewords
            // and is checked separately.
            EXPECT_TRUE(std::equal(frames[k].begin() + 4, frames[k].begin() + 896, expected.begin() + 4)) << "frame " << k;
            // Frames coded from the zero state: without differential coding the
            // marker comes through whole; with it the block's first bit is
            // differenced against 0 and so inverted. A continuous code leaves
            // the first decoded bits to the previous frame's tail.
            if (!manifest["parameters"]["continuous_code"]) {
                const uint8_t marker0 = diff ? 0x9A : 0x1A;
                EXPECT_EQ(frames[k][0], marker0) << "frame " << k;
                EXPECT_TRUE(std::equal(frames[k].begin() + 1, frames[k].begin() + 4, expected.begin() + 1));
            }
            EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 4, kSyncMarker.begin()));
        }

        // Packets: 14 segments of each channel in turn and a telemetry packet per
        // line, the sequence count shared; idle packets between.
        const auto packets = reassemble(frames);
        const std::vector<int> apids = manifest["channels"];
        const int lines = manifest["lines"];
        const int rows = manifest["rows"];
        std::map<int, std::vector<uint8_t>> pictures;
        // Starts at 0 so that a segment that never arrives stays visible as black in the
        // comparison at the end.
        for (int apid : apids) pictures[apid].assign(static_cast<size_t>(rows) * 1568, 0);
        const auto quant = quantisationTable(manifest["parameters"]["quality"]);
        int line = 0, inLine = 0;
        for (const auto& p : packets) {
            // Idle packets have a sequence count of their own and would upset the shared count
            // checked below.
            if (p.apid == 2047) continue;
            ASSERT_LT(line, lines);
            EXPECT_EQ(p.count, line * 43 + (inLine < 42 ? inLine : 42));
            if (inLine < 42) {
                const int apid = apids[inLine / 14];
                EXPECT_EQ(p.apid, apid);
                const std::vector<uint8_t> segment(p.bytes.begin() + 6, p.bytes.end());
                EXPECT_EQ(segment[8], (inLine % 14) * 14);
                EXPECT_EQ(segment[9], 0);
                EXPECT_EQ(segment[10] & 0x0F, 0);
                EXPECT_EQ(segment[11], 0xFF);
                EXPECT_EQ(segment[12], 0xF0);
                EXPECT_EQ(segment[13], manifest["parameters"]["quality"].get<int>());
                const auto blocks = reference::decodeBlocks({segment.begin() + 14, segment.end()}, 14);
                ASSERT_EQ(blocks.size(), 14u);
                for (int b = 0; b < 14; ++b) {
                    const auto px = reference::decoderPixels(blocks[b], quant);
                    // The segment's block number plus b gives the block column. The last is 182 +
                    // 13 = 195, whose pixels end at column 1567.
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            pictures[apid][static_cast<size_t>(line * 8 + y) * 1568 + (segment[8] + b) * 8 + x] = px[y * 8 + x];
                }
                ++inLine;
            } else {
                EXPECT_EQ(p.apid, 70);
                ASSERT_GE(p.bytes.size(), 27u);
                // The packet carries the time in steps of 4 ms, so a byte of 31 stands for .124.
                // Only the first 12 characters of the manifest's time are compared, which cuts it
                // at milliseconds.
                const std::string onboard = manifest["line_times"][line]["onboard"];
                char text[32];
                std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", p.bytes[22], p.bytes[23], p.bytes[24],
                              p.bytes[25] * 4);
                EXPECT_EQ(onboard.substr(0, 12), text);
                EXPECT_EQ(p.bytes[26] >> 4, manifest["onboard"]["satellite"].get<int>());
                ++line;
                inLine = 0;
            }
        }
        // The counter moves on only at a telemetry packet, so this also shows that the last line
        // was complete.
        EXPECT_EQ(line, lines);
        for (int apid : apids) {
            int w = 0, h = 0;
            const auto expected = readPgm(manifest["outputs"]["pgm"][std::to_string(apid)], w, h);
            ASSERT_EQ(w, 1568);
            ASSERT_EQ(h, rows);
            EXPECT_TRUE(expected == pictures[apid]) << "APID " << apid;
            // With no black in the expected picture, a 0 in the decoded one can only come from
            // missing data.
            EXPECT_GT(*std::min_element(expected.begin(), expected.end()), 0) << "pixels stay clear of black";
        }
    }
}

// The 32 check bytes of a codeword correct up to 16 wrong bytes, so the two runs sit on either
// side of the limit. In the first every frame survives; in the second frame 2 is lost, and the
// frame file, the manifest's counts and the lost packets all have to reflect that.
TEST(SynthChain, SixteenByteErrorsPerCodewordAreCorrectedSeventeenAreNot) {
    for (int errors : {16, 17}) {
        SCOPED_TRACE(errors);
        TempDir dir;
        const auto manifest = generate(dir, {"--corrupt-frames", "2", "--corrupt-bytes", std::to_string(errors)});
        const auto soft = readSoft(dir.file("p.s"));
        const auto cadu = testsupport::readBytes(dir.file("p.cadu"));
        const size_t sent = manifest["frames"]["transmitted"];
        ASSERT_EQ(soft.size(), sent * kBlockValues);
        std::vector<Frame> delivered;
        for (size_t k = 0; k < sent; ++k) {
            std::array<int, 4> rs{};
            const Frame f = decodeBlock(soft.data() + k * kBlockValues, false, rs);
            const bool ok = std::all_of(rs.begin(), rs.end(), [](int r) { return r >= 0; });
            if (k == 2) {
                // Codewords 0 and 1 carry the errors; 2 and 3 only what the
                // block end costs.
                for (int i : {0, 1}) {
                    // Exactly 16 also shows that decoding added no further errors to these two
                    // codewords.
                    if (errors == 16) EXPECT_EQ(rs[i], 16);
                    else EXPECT_LT(rs[i], 0) << "libfec reports a failure as a negative count";
                }
                EXPECT_GE(rs[2], 0);
                EXPECT_GE(rs[3], 0);
            } else {
                EXPECT_TRUE(ok) << "frame " << k;
            }
            // A frame counts as delivered only if all four codewords decode, so one failure
            // discards the whole frame.
            if (ok) delivered.push_back(f);
        }
        // The frame file holds delivered frames only: with 17 errors it is one frame shorter than
        // what was sent.
        ASSERT_EQ(cadu.size(), delivered.size() * kFrameSize);
        EXPECT_EQ(manifest["frames"]["delivered"].get<size_t>(), delivered.size());
        // k counts delivered frames here, not sent ones; after a lost frame 2, entry 2 is sent
        // frame 3 in both lists.
        for (size_t k = 0; k < delivered.size(); ++k)
            EXPECT_TRUE(std::equal(delivered[k].begin() + 4, delivered[k].begin() + 896, cadu.begin() + k * kFrameSize + 4))
                << "delivered frame " << k;
        EXPECT_EQ(manifest["packets"]["lost"].get<int>() > 0, errors == 17);
    }
}
