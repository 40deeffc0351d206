// Transfer frames to packets: reassembly across frames, counter gaps,
// pointers, telemetry time and satellite number.
#include <gtest/gtest.h>

#include <random>

#include "LrptStream.h"
#include "lrpt/Decoder.h"

using decoder::protocol::lrpt::Decoder;
using namespace testsupport;

namespace {

constexpr uint16_t kMarkedApid = 100;

// Records every marked packet the frame layer completes (the zero padding
// of the test zones reads as packets of APID 0), then handles it as usual.
class RecordingDecoder : public Decoder {
public:
    std::vector<Bytes> packets;
    void feed(const Bytes& frame) { processCadu(frame.data()); }

protected:
    void handlePacket(const uint8_t* p, size_t size) override {
        if ((((p[0] & 7) << 8) | p[1]) == kMarkedApid) packets.emplace_back(p, p + size);
        Decoder::handlePacket(p, size);
    }
};

// A packet of an APID nobody uses, with a recognisable data field.
Bytes markedPacket(uint8_t mark, size_t dataSize) {
    Bytes data(dataSize);
    for (size_t i = 0; i < dataSize; ++i) data[i] = static_cast<uint8_t>(mark + i);
    return packet(kMarkedApid, mark, data);
}

// Puts packets into a data zone from `offset` on; returns the zone.
Bytes zoneWith(size_t offset, const std::vector<Bytes>& packets) {
    Bytes zone(882, 0);
    for (const Bytes& p : packets) {
        for (size_t i = 0; i < p.size() && offset < 882; ++i) zone[offset++] = p[i];
    }
    return zone;
}

Bytes tail(const Bytes& p, size_t from) { return Bytes(p.begin() + static_cast<long>(from), p.end()); }

}  // namespace

TEST(PacketLayer, PacketSpanningTwoFramesIsHandledOnce) {
    const Bytes first = markedPacket(1, 862);   // fills the zone up to 10 bytes before its end
    const Bytes spanning = markedPacket(2, 40);  // 46 bytes: 10 in frame 1, 36 in frame 2
    const Bytes after = markedPacket(3, 20);
    RecordingDecoder d;
    d.feed(cadu(7, 4, zoneWith(4, {first, spanning})));
    d.feed(cadu(8, 36, zoneWith(0, {tail(spanning, 10), after})));
    ASSERT_EQ(d.packets.size(), 3u);
    EXPECT_EQ(d.packets[0], first);
    EXPECT_EQ(d.packets[1], spanning);
    EXPECT_EQ(d.packets[2], after);
}

TEST(PacketLayer, MissingFrameDropsThePartialPacket) {
    // The packet begun in frame 7 is lost with frame 8; frame 9's pointer
    // designates the next packet, and a packet spanning frames 9 and 10 is
    // reassembled without any byte of the lost one.
    const Bytes spanning = markedPacket(2, 40);
    const Bytes designated = markedPacket(3, 20);
    const Bytes filler = packet(0, 0, Bytes(872 - 36 - designated.size() - 6, 0));
    const Bytes next = markedPacket(4, 40);
    RecordingDecoder d;
    d.feed(cadu(7, 872, zoneWith(872, {spanning})));
    d.feed(cadu(9, 36, zoneWith(0, {tail(spanning, 10), designated, filler, next})));
    d.feed(cadu(10, 36, zoneWith(0, {tail(next, 10)})));
    ASSERT_EQ(d.packets.size(), 2u);
    EXPECT_EQ(d.packets[0], designated);
    EXPECT_EQ(d.packets[1], next);
}

TEST(PacketLayer, PacketOverThreeFrames) {
    const Bytes lead = markedPacket(1, 94);    // 100 bytes
    const Bytes longOne = markedPacket(2, 1700);  // 1706 bytes: 782 + 882 (pointer 2047) + 42
    const Bytes after = markedPacket(3, 10);
    RecordingDecoder d;
    d.feed(cadu(1, 0, zoneWith(0, {lead, longOne})));
    d.feed(cadu(2, 2047, Bytes(longOne.begin() + 782, longOne.begin() + 782 + 882)));
    d.feed(cadu(3, 42, zoneWith(0, {tail(longOne, 782 + 882), after})));
    ASSERT_EQ(d.packets.size(), 3u);
    EXPECT_EQ(d.packets[1], longOne);
    EXPECT_EQ(d.packets[2], after);
}

TEST(PacketLayer, CounterWrapIsAGap) {
    const Bytes spanning = markedPacket(2, 40);
    const Bytes next = markedPacket(3, 20);
    for (const auto& [firstCounter, secondCounter, completes] :
         std::vector<std::tuple<uint32_t, uint32_t, bool>>{{0xFFFFFE, 0xFFFFFF, true}, {0xFFFFFF, 0, false}}) {
        RecordingDecoder d;
        d.feed(cadu(firstCounter, 872, zoneWith(872, {spanning})));
        d.feed(cadu(secondCounter, 36, zoneWith(0, {tail(spanning, 10), next})));
        ASSERT_EQ(d.packets.size(), completes ? 2u : 1u) << firstCounter;
        EXPECT_EQ(d.packets.back(), next);
    }
}

TEST(PacketLayer, PointerAtLastByteLeavesOneBytePending) {
    const Bytes spanning = markedPacket(2, 40);
    RecordingDecoder d;
    d.feed(cadu(1, 881, zoneWith(881, {spanning})));
    EXPECT_TRUE(d.packets.empty());
    d.feed(cadu(2, 45, zoneWith(0, {tail(spanning, 1)})));
    ASSERT_EQ(d.packets.size(), 1u);
    EXPECT_EQ(d.packets[0], spanning);
}

TEST(PacketLayer, FramesThatAreNotImagingDataAreIgnored) {
    struct Case {
        const char* what;
        uint8_t byte4;
        uint8_t virtualChannel;
        uint16_t pointer;
    };
    for (const Case& c : {Case{"version 0", 0x3F, 5, 0}, Case{"virtual channel 6", 0x40, 6, 0},
                          Case{"pointer 882", 0x40, 5, 882}, Case{"pointer 2046", 0x40, 5, 2046}}) {
        RecordingDecoder d;
        Bytes frame = cadu(1, c.pointer, zoneWith(0, {markedPacket(1, 20)}), c.virtualChannel);
        frame[4] = c.byte4;
        d.feed(frame);
        EXPECT_TRUE(d.packets.empty()) << c.what;
    }
}

TEST(PacketLayer, TelemetryGivesRowPeriodAndPassTimes) {
    // Telemetry at 12:00:00 (row 0) and 12:00:12 (row 80), last segment at row 96.
    Decoder d;
    SegmentEncoder encoder;
    const Bytes segment = encoder.segment(0, 50, {flatBlock(0)});
    FrameStream stream;
    stream.add(packet(64, 0, segment));  // row 0
    stream.add(telemetryPacket(1, 15, 0, 0, 0, 2));  // onboard clock is UTC+3: any hour serves
    stream.add(packet(64, 10 * 43, segment));  // row 80
    stream.add(telemetryPacket(10 * 43 + 1, 15, 0, 12, 0, 3));
    stream.add(packet(64, 12 * 43, segment));  // row 96
    for (const Bytes& f : stream.frames()) d.processCadu(f.data());

    const int64_t twelveOClock = 15LL * 3600 * 1000000;
    EXPECT_EQ(d.currentRow(), 96);
    EXPECT_EQ(d.rowPeriod(), 150000);
    EXPECT_EQ(d.firstRowTime(), twelveOClock);
    EXPECT_EQ(d.endTime(), twelveOClock + 15600000);
    EXPECT_EQ(d.satelliteId(), 3) << "from the latest telemetry packet";
}

TEST(PacketLayer, TelemetryEdgeCases) {
    // Fraction units of 4 ms, first row before any segment (-1), a single
    // telemetry packet (period 0), and a packet too short to hold the time.
    Decoder d;
    FrameStream stream;
    stream.add(telemetryPacket(0, 1, 2, 3, 249, 5));
    Bytes shortTelemetry = telemetryPacket(1, 9, 9, 9, 0, 1);
    shortTelemetry.resize(26);
    shortTelemetry[5] = 19;  // length field: 26 bytes in all
    stream.add(shortTelemetry);
    for (const Bytes& f : stream.frames()) d.processCadu(f.data());
    const int64_t expected = ((1LL * 60 + 2) * 60 + 3) * 1000000 + 249 * 4000;
    EXPECT_EQ(d.rowPeriod(), 0);
    EXPECT_EQ(d.firstRowTime(), expected);
    EXPECT_EQ(d.endTime(), expected);
    EXPECT_EQ(d.satelliteId(), 5);
    EXPECT_EQ(Decoder::satelliteName(d.satelliteId()), "METEOR M2-5");
}

TEST(PacketLayer, SatelliteNames) {
    const std::vector<std::pair<int, std::string>> names = {
        {0, "METEOR M2"}, {1, "METEOR M2-1"}, {3, "METEOR M2-3"}, {5, "METEOR M2-5"}, {6, "METEOR M2"}, {15, "METEOR M2"}};
    for (const auto& [id, name] : names) EXPECT_EQ(Decoder::satelliteName(id), name) << id;
}

TEST(PacketLayer, ImagePacketsReachTheSegmentDecoder) {
    Decoder d;
    FlatPass pass({64, 65, 68}, [](uint16_t apid, int line, int block) { return 40 + 2 * ((apid + line + block) % 80); });
    FrameStream stream;
    for (int line = 0; line < 3; ++line) pass.addLine(stream, line);
    for (const Bytes& f : stream.frames()) d.processCadu(f.data());
    EXPECT_TRUE(d.hasChannel(64) && d.hasChannel(65) && d.hasChannel(68));
    EXPECT_FALSE(d.hasChannel(66) || d.hasChannel(67) || d.hasChannel(69));
    ASSERT_EQ(d.rows(), 24);
    for (int line = 0; line < 3; ++line)
        for (uint16_t apid : {64, 65, 68})
            for (int block : {0, 13, 14, 100, 195})
                EXPECT_EQ(d.pixel(apid, line * 8 + 3, block * 8 + 5), 40 + 2 * ((apid + line + block) % 80));
}

TEST(PacketLayer, RandomFramesNeverCrash) {
    // Random data zones, pointers and counters, mixed with valid frames.
    std::mt19937 random(5);
    Decoder d;
    FlatPass pass({64, 65, 68}, [](uint16_t, int, int) { return 100; });
    FrameStream stream;
    for (int line = 0; line < 4; ++line) pass.addLine(stream, line);
    std::vector<Bytes> frames = stream.frames();
    for (int i = 0; i < 3000; ++i) {
        Bytes f = frames[static_cast<size_t>(i) % frames.size()];
        const int kind = i % 4;
        if (kind == 1) {
            for (size_t k = 14; k < 896; ++k) f[k] = static_cast<uint8_t>(random());
        } else if (kind == 2) {
            for (int k = 0; k < 20; ++k) f[14 + random() % 882] = static_cast<uint8_t>(random());
            f[12] = static_cast<uint8_t>(random() & 7);
            f[13] = static_cast<uint8_t>(random());
        } else if (kind == 3) {
            f[6] = static_cast<uint8_t>(random()), f[8] = static_cast<uint8_t>(random());
        }
        d.processCadu(f.data());
    }
    EXPECT_LE(d.rows(), Decoder::kMaxRows);
    EXPECT_EQ(d.rows() == 0, d.currentRow() == -1);
    if (d.rows() > 0) {
        EXPECT_EQ(d.rows(), d.currentRow() + 8);
    }
}
