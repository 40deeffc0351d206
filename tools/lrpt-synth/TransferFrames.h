#pragma once
// Packets into transfer frames: the M_PDU byte stream of one virtual
// channel (packets back to back, idle packets where there is nothing to
// send), cut into 882-byte data zones behind the frame header, then
// Reed-Solomon check bytes and the attached sync marker.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace synth {

constexpr int kFrameSize = 1024;
constexpr int kDataZoneOffset = 14;
constexpr int kDataZoneSize = 882;
constexpr uint16_t kNoPacketStart = 2047;
constexpr uint32_t kFrameCounterModulo = 1u << 24;
constexpr std::array<uint8_t, 4> kSyncMarker = {0x1A, 0xCF, 0xFC, 0x1D};
constexpr int kImageVirtualChannel = 5;
constexpr int kFillVirtualChannel = 63;

using Frame = std::array<uint8_t, kFrameSize>;

// A packet's place in the stream.
struct PacketRecord {
    uint16_t apid = 0;
    uint16_t sequenceCount = 0;
    int line = -1;     // image line, -1 for idle packets
    int segment = -1;  // 0..13 for image segments, -1 otherwise
    size_t offset = 0; // first byte in the M_PDU stream
    size_t size = 0;
};

class PacketStream {
public:
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    const std::vector<PacketRecord>& packets() const { return m_packets; }

    void append(const std::vector<uint8_t>& packet, PacketRecord record);

    // Idle packets up to the data-zone boundary at or after `target`; the
    // boundary moves one data zone on when fewer than 7 bytes would be left
    // (too few for a packet). Nothing when the stream is already past it.
    void fillTo(size_t target);

    // Idle packets up to the end of the current data zone.
    void fillToZoneEnd();

private:
    std::vector<uint8_t> m_bytes;
    std::vector<PacketRecord> m_packets;
    uint16_t m_idleCount = 0;
};

struct FrameHeader {
    int spacecraftId = 0;  // 8 bits
    int virtualChannel = kImageVirtualChannel;
    uint32_t counter = 0;  // 24 bits
    uint16_t firstHeaderPointer = kNoPacketStart;
};

// A complete corrected frame: marker, header (version 01, signalling byte
// 0x00, insert zone 0), data zone and Reed-Solomon check bytes.
Frame buildFrame(const FrameHeader& header, const uint8_t* dataZone);

// The first header pointer of every data zone of a stream: the offset of
// the first packet starting in the zone, or 2047 when none does.
std::vector<uint16_t> firstHeaderPointers(const PacketStream& stream);

}  // namespace synth
