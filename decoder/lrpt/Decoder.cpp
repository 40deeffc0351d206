#include "lrpt/Decoder.h"

#include <algorithm>

namespace decoder::protocol::lrpt {

namespace {

// The transfer frame header after the 4-byte sync word: version (2 bits),
// spacecraft (8 bits) and virtual channel (6 bits) in bytes 4 and 5, the
// 24-bit frame counter in bytes 6 to 8, and the first-packet pointer (the
// low 11 bits of bytes 12 and 13) of the data zone that follows.
// Byte 4 of a frame of version 01 or above starts here; version 00 frames are refused.
constexpr uint8_t kLowestVersionOneByte = 0x40;
constexpr uint8_t kVirtualChannelMask = 0x3F;
constexpr uint8_t kImagerVirtualChannel = 5;
constexpr uint8_t kPointerHighMask = 0x07;

// The packet header: APID (low 11 bits of bytes 0 and 1), sequence count
// (low 14 bits of bytes 2 and 3), data length − 1 (bytes 4 and 5).
constexpr size_t kPacketHeaderSize = 6;
constexpr uint8_t kApidHighMask = 0x07;
constexpr uint8_t kSequenceHighMask = 0x3F;
// The length field counts the data bytes less one: with the header, a
// packet is 7 bytes longer than the field says.
constexpr size_t kPacketSizeOverLength = kPacketHeaderSize + 1;
constexpr size_t kMaxPacketSize = 65535 + kPacketSizeOverLength;

// The telemetry packet: onboard time of day as hours, minutes, seconds and
// 4-millisecond steps in bytes 22 to 25, the satellite number in the high
// nibble of byte 26.
constexpr size_t kTelemetrySize = 27;
constexpr size_t kTelemetryTimeOffset = 22;
constexpr size_t kTelemetrySatelliteOffset = 26;
constexpr int64_t kMicrosecondsPerTimeStep = 4000;

// Total size of the packet whose 6-byte header starts at `header`.
size_t packetSize(const uint8_t* header) {
    return ((static_cast<size_t>(header[4]) << 8) | header[5]) + kPacketSizeOverLength;
}

}  // namespace

void Decoder::processCadu(const uint8_t* frame) {
    if (frame == nullptr || frame[4] < kLowestVersionOneByte ||
        (frame[5] & kVirtualChannelMask) != kImagerVirtualChannel)
        return;
    const uint32_t counter = (static_cast<uint32_t>(frame[6]) << 16) | (frame[7] << 8) | frame[8];
    const uint16_t pointer = static_cast<uint16_t>(((frame[12] & kPointerHighMask) << 8) | frame[13]);
    if (pointer != kNoPacketStart && pointer >= kDataZoneSize) return;
    const uint8_t* zone = frame + kDataZoneOffset;

    if (counter != m_lastCounter + 1) {
        m_pending = false;
        m_partial.clear();
        if (pointer == kNoPacketStart) return;
    } else if (m_pending) {
        if (pointer == kNoPacketStart) {
            appendPartial(zone, kDataZoneSize);
            m_lastCounter = counter;
            return;
        }
        appendPartial(zone, pointer);
        completePartial();
    }
    m_lastCounter = counter;
    if (pointer == kNoPacketStart) return;  // a continuation frame with nothing pending
    parsePackets(zone, pointer);
}

void Decoder::appendPartial(const uint8_t* bytes, size_t count) {
    // Bytes past the longest possible packet are never read again.
    const size_t room = kMaxPacketSize > m_partial.size() ? kMaxPacketSize - m_partial.size() : 0;
    m_partial.insert(m_partial.end(), bytes, bytes + std::min(count, room));
}

void Decoder::completePartial() {
    if (m_partial.size() < kPacketHeaderSize || m_partial.size() < packetSize(m_partial.data())) {
        m_pending = true;
    } else {
        handlePacket(m_partial.data(), packetSize(m_partial.data()));
        m_pending = false;
    }
    m_partial.clear();
}

void Decoder::parsePackets(const uint8_t* zone, size_t offset) {
    size_t remaining = kDataZoneSize - offset;
    while (remaining > 0) {
        const uint8_t* packet = zone + offset;
        if (remaining < kPacketHeaderSize || packetSize(packet) > remaining) {
            appendPartial(packet, remaining);
            m_pending = true;
            return;
        }
        const size_t size = packetSize(packet);
        handlePacket(packet, size);
        m_pending = false;
        offset += size;
        remaining -= size;
    }
}

void Decoder::handlePacket(const uint8_t* packet, size_t size) {
    const uint16_t apid = static_cast<uint16_t>(((packet[0] & kApidHighMask) << 8) | packet[1]);
    const uint16_t sequenceCount = static_cast<uint16_t>(((packet[2] & kSequenceHighMask) << 8) | packet[3]);
    if (msumr::Image::isImageApid(apid)) {
        decodeSegment(apid, sequenceCount, packet + kPacketHeaderSize, size - kPacketHeaderSize);
    } else if (apid == kTelemetryApid) {
        handleTelemetry(packet, size);
    }
}

void Decoder::handleTelemetry(const uint8_t* packet, size_t size) {
    if (size < kTelemetrySize) return;
    const uint8_t* clock = packet + kTelemetryTimeOffset;  // hours, minutes, seconds, 4 ms steps
    const int64_t steps = ((static_cast<int64_t>(clock[0]) * 60 + clock[1]) * 60 + clock[2]) * 250 + clock[3];
    const int64_t time = steps * kMicrosecondsPerTimeStep;
    m_satelliteNumber = packet[kTelemetrySatelliteOffset] >> 4;
    m_lastTime = time;
    m_lastRow = currentRow();
    if (m_firstTimePending) {
        m_firstTime = time;
        m_firstRow = currentRow();
        m_firstTimePending = false;
    }
}

int64_t Decoder::rowPeriod() const {
    const int64_t rows = static_cast<int64_t>(m_lastRow) - m_firstRow;
    return rows == 0 ? 0 : (m_lastTime - m_firstTime) / rows;
}

int64_t Decoder::firstRowTime() const { return m_firstTime - rowPeriod() * m_firstRow; }

int64_t Decoder::endTime() const {
    // Just after the last row of the images (the current row + 8 when every count was sound).
    const int64_t bottom = imageRows() > 0 ? imageRows() : int64_t{currentRow()} + 8;
    return m_lastTime + rowPeriod() * (bottom - m_lastRow);
}

int Decoder::satelliteId() const { return m_satelliteNumber; }

std::string Decoder::satelliteName(int id) {
    if (id >= 1 && id <= 5) return "METEOR M2-" + std::to_string(id);
    return "METEOR M2";
}

}  // namespace decoder::protocol::lrpt
