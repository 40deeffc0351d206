/*
 * Lays packets end to end in one byte stream, pads it with idle packets to a whole number of data
 * zones, and wraps a zone in a frame with header and check bytes. Each append records the packet's
 * offset, and the first header pointers are computed from those records alone. The stream has to
 * be padded before it is cut, because buildFrame copies a full 882 bytes from the pointer it is
 * given.
 */
#include "TransferFrames.h"

#include <algorithm>

#include "Packets.h"
#include "ReedSolomon.h"

namespace synth {

namespace {
constexpr int kMinPacketSize = kPacketHeaderSize + 1;
}

void PacketStream::append(const std::vector<uint8_t>& packet, PacketRecord record) {
    record.offset = m_bytes.size();
    record.size = packet.size();
    m_bytes.insert(m_bytes.end(), packet.begin(), packet.end());
    m_packets.push_back(record);
}

void PacketStream::fillTo(size_t target) {
    target = (target + kDataZoneSize - 1) / kDataZoneSize * kDataZoneSize;
    if (size() >= target) return;
    if (target - size() < kMinPacketSize) target += kDataZoneSize;
    while (size() < target) {
        size_t piece = kDataZoneSize - size() % kDataZoneSize;
        // A rest too small for a packet is merged with the next zone: at size 880 two bytes are
        // left, so one idle packet of 884 bytes runs to 1764.
        if (piece < kMinPacketSize) piece += kDataZoneSize;
        PacketRecord idle;
        idle.apid = kIdleApid;
        idle.sequenceCount = m_idleCount;
        append(makeIdlePacket(static_cast<int>(piece), m_idleCount), idle);
        m_idleCount = static_cast<uint16_t>((m_idleCount + 1) % kSequenceCountModulo);
    }
}

void PacketStream::fillToZoneEnd() { fillTo(size()); }

Frame buildFrame(const FrameHeader& header, const uint8_t* dataZone) {
    Frame f{};
    std::copy(kSyncMarker.begin(), kSyncMarker.end(), f.begin());
    f[4] = static_cast<uint8_t>(0x40 | ((header.spacecraftId >> 2) & 0x3F));
    f[5] = static_cast<uint8_t>(((header.spacecraftId & 0x03) << 6) | (header.virtualChannel & 0x3F));
    const uint32_t c = header.counter % kFrameCounterModulo;
    f[6] = static_cast<uint8_t>(c >> 16);
    f[7] = static_cast<uint8_t>(c >> 8);
    f[8] = static_cast<uint8_t>(c);
    f[9] = 0x00;   // signalling
    f[10] = 0x00;  // insert zone
    f[11] = 0x00;
    f[12] = static_cast<uint8_t>((header.firstHeaderPointer >> 8) & 0x07);
    f[13] = static_cast<uint8_t>(header.firstHeaderPointer & 0xFF);
    std::copy(dataZone, dataZone + kDataZoneSize, f.begin() + kDataZoneOffset);
    // Comes last, since the check bytes depend on the header and data zone already in place.
    addReedSolomon(f.data());
    return f;
}

std::vector<uint16_t> firstHeaderPointers(const PacketStream& stream) {
    const size_t zones = (stream.size() + kDataZoneSize - 1) / kDataZoneSize;
    std::vector<uint16_t> pointers(zones, kNoPacketStart);
    // Backwards, so that the earliest packet of a zone is written last and wins: offsets 0, 500
    // and 900 give the pointers 0 and 18.
    for (auto it = stream.packets().rbegin(); it != stream.packets().rend(); ++it) {
        pointers[it->offset / kDataZoneSize] = static_cast<uint16_t>(it->offset % kDataZoneSize);
    }
    return pointers;
}

}  // namespace synth
