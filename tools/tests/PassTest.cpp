// The packet and frame level of a pass: packet headers, telemetry and idle
// packets, pacing, frame headers and counters, and the model of what a
// decoder's pixel store holds after losses, wraps and partial channel sets.

#include <gtest/gtest.h>

extern "C" {
#include <fec.h>
}

#include "ImagerPass.h"
#include "Packets.h"
#include "SegmentEncoder.h"

using namespace synth;

namespace {

// Builds one test picture per channel, eight rows per line. Values run from 40 to 199 and are
// never 0, so a block that is all zero in the expected picture can only be one that was not
// received. The step of 37 per channel makes a mix-up of channels visible: the top left pixel is
// 40 in the first and 77 in the second.
std::vector<cv::Mat> planes(int lines, size_t channels) {
    std::vector<cv::Mat> out;
    for (size_t c = 0; c < channels; ++c) {
        // The matrix is created anew for each channel because push_back copies only the header of
        // a cv::Mat and shares its pixels. One matrix reused for all channels would leave every
        // entry showing the last one.
        cv::Mat m(lines * 8, kLineWidth, CV_8UC1);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < kLineWidth; ++x)
                m.at<uint8_t>(y, x) = static_cast<uint8_t>(40 + (x / 8 + y + 37 * static_cast<int>(c)) % 160);
        out.push_back(m);
    }
    return out;
}

// The pointer to the first packet has 11 bits: the low three of byte 12, then byte 13. Its largest
// value, 2047, is what fill frames carry.
uint16_t pointerOf(const Frame& f) { return static_cast<uint16_t>((f[12] & 7) * 256 + f[13]); }
// The frame counter is 24 bits wide, most significant byte first.
uint32_t counterOf(const Frame& f) { return static_cast<uint32_t>(f[6] << 16 | f[7] << 8 | f[8]); }

// Rows [from, from + count) of a plane.
std::vector<uint8_t> rowsOf(const std::vector<uint8_t>& plane, int from, int count) {
    return {plane.begin() + static_cast<long>(from) * kLineWidth, plane.begin() + static_cast<long>(from + count) * kLineWidth};
}

// The units differ: row is a pixel row, while block counts 8-pixel blocks across the line, so
// block 2 begins at column 16.
bool blockIsZero(const std::vector<uint8_t>& plane, int row, int block) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (plane[static_cast<size_t>(row + y) * kLineWidth + block * 8 + x] != 0) return false;
    return true;
}

}  // namespace

TEST(SynthPackets, HeadersTelemetryAndIdle) {
    // 16388 modulo 16384 is 4, which appears in the fourth header byte. The length field holds the
    // number of data bytes less one, so three bytes give 2.
    const auto p = makePacket(65, 16383 + 5, {1, 2, 3});
    const std::vector<uint8_t> header = {0x08, 65, 0xC0 | 0x00, 4, 0x00, 0x02};
    EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 6), header) << "count wraps at 16384";
    EXPECT_EQ(p.size(), 9u);

    // The time is 13:45:07.123456 in microseconds. The LL suffix is needed because 49507 seconds
    // times a million does not fit in 32 bits.
    const auto t = makeTelemetryPacket(0x1234, {(((13 * 60 + 45) * 60 + 7) * 1000000LL) + 123'456}, 5);
    ASSERT_EQ(t.size(), static_cast<size_t>(kTelemetryPacketSize));
    EXPECT_EQ((t[0] & 7) * 256 + t[1], 70);
    // The mask removes the two sequence flag bits that share this byte with the 14-bit count.
    EXPECT_EQ((t[2] & 0x3F) * 256 + t[3], 0x1234);
    // The length field leaves out the 6 header bytes and is one less than the rest, hence the 7.
    EXPECT_EQ(t[4] * 256 + t[5] + 7, kTelemetryPacketSize);
    EXPECT_EQ(t[22], 13);
    EXPECT_EQ(t[23], 45);
    EXPECT_EQ(t[24], 7);
    EXPECT_EQ(t[25], 30) << "123.456 ms in 4 ms units";
    // The last argument, 5, ends up in the upper four bits of this byte.
    EXPECT_EQ(t[26], 0x50);

    const auto idle = makeIdlePacket(7, 3);
    // Seven bytes is the smallest packet: 6 of header and one of data, since a length field of 0
    // already means one byte. A request for 6 has to throw.
    EXPECT_EQ(idle.size(), 7u);
    EXPECT_EQ((idle[0] & 7) * 256 + idle[1], 2047);
    EXPECT_EQ(idle[0] & 0x08, 0) << "no secondary header";
    EXPECT_THROW(makeIdlePacket(6, 0), std::invalid_argument);
}

TEST(SynthPackets, FillEndsOnADataZoneBoundary) {
    struct Case { size_t used, target, expectedEnd; };
    // A gap of 1 to 6 bytes cannot hold a packet, so the fill runs on to the end of the following
    // zone. With 878 bytes used and a target of 882, the stream ends at 1764.
    const Case cases[] = {
        {0, 882, 882},          // one idle packet for a whole zone
        {100, 882 * 3, 882 * 3},
        {878, 882, 882 * 2},    // 4 bytes left: too few for a packet, one zone more
        {876, 882, 882 * 2},    // 6 bytes left: still too few
        {875, 882, 882},        // 7 bytes: exactly a minimal packet
        {2000, 882, 2000},      // already past: nothing
    };
    for (const auto& c : cases) {
        PacketStream s;
        // With nothing used, no packet is appended at all, so fillTo starts on an empty stream.
        if (c.used) s.append(std::vector<uint8_t>(c.used, 0xAA), {});
        s.fillTo(c.target);
        EXPECT_EQ(s.size(), c.expectedEnd) << "used " << c.used;
        for (const auto& r : s.packets()) {
            if (r.apid == kIdleApid) {
                EXPECT_GE(r.size, 7u);
            }
        }
    }
}

TEST(SynthPass, PacingPutsEachLineAtItsFrameSlot) {
    PassConfig config;
    // A frame of 16384 code bits takes 8192 symbols at two bits each, so 72000 symbols per second
    // carry about 8.79 frames per second.
    config.framesPerSecond = 72000.0 / 8192.0;
    const Pass pass = buildPass(planes(4, 3), config);
    ASSERT_EQ(pass.lines.size(), 4u);
    for (const auto& line : pass.lines) {
        // A line lasts about 10.83 frames and its slot is rounded down from the start of the pass,
        // so the four lines begin at frames 0, 10, 21 and 32. Rounding each line's length instead
        // would let the error add up.
        const long slot = static_cast<long>(std::floor(line.line * 1.232 * config.framesPerSecond));
        EXPECT_EQ(line.firstFrame, slot) << "line " << line.line;
        EXPECT_EQ(pointerOf(pass.imageFrames[slot]), 0) << "a line starts a data zone";
    }
    // The pass is filled up to where a fifth line would begin, frame 43.
    EXPECT_EQ(pass.imageFrames.size(), static_cast<size_t>(std::floor(4 * 1.232 * config.framesPerSecond)));
    // Between lines only idle packets.
    size_t idle = 0;
    for (const auto& r : pass.stream.packets()) idle += r.apid == kIdleApid;
    EXPECT_GT(idle, 0u);

    // A rate of 0 turns pacing off.
    config.framesPerSecond = 0;
    const Pass dense = buildPass(planes(4, 3), config);
    EXPECT_LT(dense.imageFrames.size(), pass.imageFrames.size());
    // Back to back: idle packets only complete the last data zone.
    bool telemetrySeen = false;
    int lastTelemetryLine = -1;
    for (const auto& r : dense.stream.packets()) {
        if (r.apid == kTelemetryApid) {
            lastTelemetryLine = r.line;
            telemetrySeen = true;
        }
        if (r.apid == kIdleApid) {
            EXPECT_EQ(lastTelemetryLine, 3);
        }
    }
    // Without this, a stream holding neither telemetry nor idle packets would pass the loop
    // unnoticed.
    EXPECT_TRUE(telemetrySeen);
}

TEST(SynthPass, FrameHeadersCountersAndCheckBytes) {
    PassConfig config;
    // The first three image frames are then counted 0xFFFFFE, 0xFFFFFF and 0.
    config.firstFrameCounter = (1u << 24) - 2;
    config.fillFrameInterval = 3;
    config.spacecraftId = 0x8D;
    const Pass pass = buildPass(planes(2, 3), config);
    // Frames up to index 4 are read by number below, so a shorter pass has to stop here.
    ASSERT_GT(pass.imageFrames.size(), 4u);
    for (size_t k = 0; k < pass.imageFrames.size(); ++k) {
        const Frame& f = pass.imageFrames[k];
        // 0x8D is split over two bytes: its upper six bits give 0x40 | 0x23 = 0x63, and its lower
        // two go above channel 5 in the next byte, giving 0x45.
        EXPECT_EQ(f[4], 0x40 | (0x8D >> 2));
        EXPECT_EQ(f[5], ((0x8D & 3) << 6) | 5);
        // The counter follows the index among image frames alone, so the fill frames sent in
        // between do not use up counts.
        EXPECT_EQ(counterOf(f), (config.firstFrameCounter + k) % (1u << 24)) << "frame " << k;
        EXPECT_EQ(f[9], 0x00);
        // pointerOf masks these five bits away, so they are checked separately.
        EXPECT_EQ(f[12] & 0xF8, 0);
        // Four codewords are interleaved behind the 4-byte marker. Codeword i takes every fourth
        // byte from 4 + i, and the last one ends at 4 + 3 + 4 x 254 = 1023, the end of the frame.
        // A result of 0 means the decoder had nothing to correct.
        for (int i = 0; i < 4; ++i) {
            uint8_t cw[255];
            for (int j = 0; j < 255; ++j) cw[j] = f[4 + i + 4 * j];
            EXPECT_EQ(decode_rs_8(cw, nullptr, 0, 0), 0);
        }
    }
    EXPECT_EQ(counterOf(pass.imageFrames[2]), 0u) << "24-bit wrap";
    // One fill frame of channel 63 after every third image frame.
    ASSERT_EQ(pass.transmitted.size(), pass.imageFrames.size() + pass.imageFrames.size() / 3);
    EXPECT_EQ(pass.stats.fillFramesSent, static_cast<long>(pass.imageFrames.size() / 3));
    EXPECT_EQ(pass.stats.imageFramesSent, static_cast<long>(pass.imageFrames.size()));
    EXPECT_EQ(pass.delivered, pass.transmitted);
    // Image frames 0 to 2 come first, so the fill frame is at index 3 and image frame 3 moves to
    // index 4.
    EXPECT_EQ(pass.transmitted[3][5] & 0x3F, 63);
    EXPECT_EQ(pointerOf(pass.transmitted[3]), 2047);
    EXPECT_EQ(pass.transmitted[4], pass.imageFrames[3]);
}

TEST(SynthExpectedImage, PlacementFollowsTheSequenceCounts) {
    // Block b is filled with 100 + b, so a pixel tells which block it came from and cannot be
    // taken for an empty one.
    std::array<PixelBlock, 14> blocks;
    for (int b = 0; b < 14; ++b) blocks[b].fill(static_cast<uint8_t>(100 + b));

    ExpectedImage first65;
    first65.placeSegment(65, 101, 14, blocks);  // not MCU 0: rejected
    EXPECT_EQ(first65.rows(), 0);
    // A line uses 43 counts: 14 for each of three channels and one for telemetry. The first
    // segment of 65 is 14 counts into its line, hence the start at 100 - 14 = 86.
    first65.placeSegment(65, 100, 0, blocks);    // line start at count 86
    first65.placeSegment(64, 129, 0, blocks);    // 86 + 43: row 8
    EXPECT_EQ(first65.rows(), 16);
    EXPECT_TRUE(first65.hasChannel(64));
    EXPECT_EQ(first65.pixels(64)[8 * kLineWidth], 100);
    // Channel 64 sent nothing for the first line, so its row 0 stays 0 although channel 65 made
    // the row exist.
    EXPECT_EQ(first65.pixels(64)[0], 0);

    ExpectedImage wrap;
    wrap.placeSegment(64, 16380, 0, blocks);
    // The count here is 39. Taken without the wrap it would lie before the first line instead of
    // one line after it.
    wrap.placeSegment(64, 16380 + 43 - 16384, 0, blocks);  // counter wrapped: next line
    EXPECT_EQ(wrap.rows(), 16);

    ExpectedImage times;
    times.placeSegment(64, 0, 0, blocks);
    // Telemetry has no row argument: it dates the line of the segment placed last, so the order of
    // these calls matters.
    times.telemetry(43'200'000'000);           // 12:00:00 at row 0
    for (int line = 1; line <= 10; ++line) times.placeSegment(64, 43 * line, 0, blocks);
    times.telemetry(43'212'000'000);           // 12:00:12 at row 80
    times.placeSegment(64, 43 * 12, 0, blocks);  // row 96
    EXPECT_EQ(times.rowPeriod(), 150'000);
    EXPECT_EQ(times.firstRowTime(), 43'200'000'000);
    EXPECT_EQ(times.endTime(), 43'212'000'000 + 150'000 * 24);

    ExpectedImage lonely;
    lonely.placeSegment(64, 0, 0, blocks);
    lonely.telemetry(1000);
    EXPECT_EQ(lonely.rowPeriod(), 0) << "one telemetry row: no period";
}

TEST(SynthPass, LossesAndTheirEffectOnTheExpectedPictures) {
    const auto source = planes(4, 3);
    PassConfig base;
    const Pass full = buildPass(source, base);
    const int rows = full.expected.rows();
    ASSERT_EQ(rows, 32);
    EXPECT_EQ(full.expected.firstRowTime(), base.startUs);
    EXPECT_EQ(full.expected.endTime(), base.startUs + 4 * kLinePeriodUs);

    {   // A dropped frame loses every packet with a byte in it: their blocks stay 0.
        PassConfig c = base;
        c.droppedFrames = {3};
        const Pass p = buildPass(source, c);
        EXPECT_EQ(p.transmitted.size(), p.imageFrames.size() - 1);
        EXPECT_EQ(p.stats.imageFramesSent, static_cast<long>(p.imageFrames.size()) - 1);
        EXPECT_GT(p.stats.lostPackets, 0);
        long zeroBlocks = 0;
        for (const auto& r : p.stream.packets()) {
            if (r.segment < 0) continue;
            // Frame k carries the data zone that starts at k x 882, so a packet is lost if its
            // bytes touch zone 3. One of 100 bytes at offset 2600 begins in zone 2 and ends in
            // zone 3, so it is lost too.
            const bool lost = r.offset / kDataZoneSize <= 3 && (r.offset + r.size - 1) / kDataZoneSize >= 3;
            const int mcu = r.segment * 14;
            for (int b = 0; b < 14; ++b) {
                const bool zero = blockIsZero(p.expected.pixels(r.apid), r.line * 8, mcu + b);
                EXPECT_EQ(zero, lost) << "APID " << r.apid << " line " << r.line << " segment " << r.segment;
                zeroBlocks += zero;
            }
        }
        // Each lost image packet leaves 14 empty blocks. A lost telemetry packet is counted as
        // well but has no blocks, so one is taken off when fewer than the four telemetry packets
        // arrived.
        EXPECT_EQ(zeroBlocks, 14 * (p.stats.lostPackets - (p.expected.telemetryCount() < 4)));
    }
    {   // An uncorrectable frame is sent but not delivered and loses the same
        // packets as a dropped one; a correctable one changes nothing.
        PassConfig c = base;
        c.droppedFrames = {3};
        const Pass dropped = buildPass(source, c);
        // The same configuration is reused, so the dropped frame has to be cleared or it would be
        // missing here as well.
        c.droppedFrames.clear();
        c.corruptedFrames = {3};
        const Pass bad = buildPass(source, c);
        EXPECT_EQ(bad.transmitted.size(), bad.imageFrames.size());
        EXPECT_EQ(bad.delivered.size(), bad.imageFrames.size() - 1);
        EXPECT_NE(bad.transmitted[3], bad.imageFrames[3]);
        EXPECT_EQ(bad.stats.uncorrectableFrames, 1);
        for (int apid : {64, 65, 68}) EXPECT_EQ(bad.expected.pixels(apid), dropped.expected.pixels(apid));
        // Sixteen wrong bytes are the most that a codeword with 32 check bytes can correct, so the
        // delivered frame equals the one built.
        c.corruptBytes = 16;
        const Pass fixable = buildPass(source, c);
        EXPECT_EQ(fixable.delivered, fixable.imageFrames);
        for (int apid : {64, 65, 68}) EXPECT_EQ(fixable.expected.pixels(apid), full.expected.pixels(apid));
    }
    {   // Without the first segment the store starts at the next MCU-0 segment
        // (APID 65), whose count still puts line 0 on row 0.
        PassConfig c = base;
        c.droppedPackets = {{0, 64, 0}};
        const Pass p = buildPass(source, c);
        EXPECT_EQ(p.expected.rows(), rows);
        // All eight rows are empty, not just the first 14 blocks: segments 1 to 13 of channel 64
        // arrive before the store has started and are rejected.
        EXPECT_EQ(rowsOf(p.expected.pixels(64), 0, 8), std::vector<uint8_t>(8 * kLineWidth, 0));
        EXPECT_EQ(rowsOf(p.expected.pixels(64), 8, 24), rowsOf(full.expected.pixels(64), 8, 24));
        EXPECT_EQ(p.expected.pixels(65), full.expected.pixels(65));
    }
    {   // Without line 0 the picture starts with line 1; the telemetry still
        // dates row 0 correctly.
        PassConfig c = base;
        c.droppedLines = {0};
        const Pass p = buildPass(source, c);
        EXPECT_EQ(p.expected.rows(), rows - 8);
        EXPECT_EQ(p.expected.pixels(68), rowsOf(full.expected.pixels(68), 8, 24));
        EXPECT_EQ(p.expected.firstRowTime(), base.startUs + kLinePeriodUs);
        // The dropped line keeps its entry in the list, marked as not sent and with -1 for its
        // frame.
        EXPECT_FALSE(p.lines[0].sent);
        EXPECT_EQ(p.lines[0].firstFrame, -1);
    }
    {   // A sequence count that wraps within the pass changes nothing visible.
        PassConfig c = base;
        c.firstSequenceCount = 16384 - 50;
        const Pass p = buildPass(source, c);
        for (int apid : {64, 65, 68}) EXPECT_EQ(p.expected.pixels(apid), full.expected.pixels(apid)) << apid;
    }
    {   // Two channels: the third slot's counts are skipped, rows unchanged.
        PassConfig c = base;
        c.apids = {64, 65};
        const Pass p = buildPass(planes(4, 2), c);
        EXPECT_EQ(p.expected.rows(), rows);
        EXPECT_FALSE(p.expected.hasChannel(68));
        const auto& packets = p.stream.packets();
        // The 28 image packets have indices 0 to 27, but telemetry keeps count 42 = 3 x 14 as if a
        // third channel had been sent. The next line therefore still starts at 43.
        EXPECT_EQ(packets[28].apid, kTelemetryApid);
        EXPECT_EQ(packets[28].sequenceCount, 42);
        EXPECT_EQ(packets[29].sequenceCount, 43);
    }
}

TEST(SynthPass, RejectsImpossibleConfigurations) {
    PassConfig c;
    // In the first three cases the number of planes matches the number of channels, so the channel
    // list alone is at fault: too many, a duplicate, then one outside 64 to 69.
    c.apids = {64, 65, 66, 67};
    EXPECT_THROW(buildPass(planes(1, 4), c), std::invalid_argument);
    c.apids = {64, 64};
    EXPECT_THROW(buildPass(planes(1, 2), c), std::invalid_argument);
    c.apids = {70};
    EXPECT_THROW(buildPass(planes(1, 1), c), std::invalid_argument);
    // Here the channel is valid but two planes are given for it.
    c.apids = {64};
    EXPECT_THROW(buildPass(planes(1, 2), c), std::invalid_argument);
}
