#include "lrpt/Decoder.h"

#include <algorithm>

namespace decoder::protocol::lrpt {

namespace {

constexpr size_t kPacketHeaderSize = 6;
constexpr size_t kMaxPacketSize = 65535 + 7;
constexpr size_t kTelemetrySize = 27;

// Total size of the packet whose 6-byte header starts at `header`.
size_t packetSize(const uint8_t* header) { return ((static_cast<size_t>(header[4]) << 8) | header[5]) + 7; }

}  // namespace

void Decoder::processCadu(const uint8_t* frame) {
    if (frame == nullptr || frame[4] < 0x40 || (frame[5] & 0x3F) != 5) return;
    const uint32_t counter = (static_cast<uint32_t>(frame[6]) << 16) | (frame[7] << 8) | frame[8];
    const uint16_t pointer = static_cast<uint16_t>(((frame[12] & 7) << 8) | frame[13]);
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
    const uint16_t apid = static_cast<uint16_t>(((packet[0] & 7) << 8) | packet[1]);
    const uint16_t sequenceCount = static_cast<uint16_t>(((packet[2] & 0x3F) << 8) | packet[3]);
    if (apid >= 64 && apid <= 69) {
        decodeSegment(apid, sequenceCount, packet + kPacketHeaderSize, size - kPacketHeaderSize);
    } else if (apid == kTelemetryApid) {
        handleTelemetry(packet, size);
    }
}

void Decoder::handleTelemetry(const uint8_t* packet, size_t size) {
    if (size < kTelemetrySize) return;
    const int64_t fourMs = ((static_cast<int64_t>(packet[22]) * 60 + packet[23]) * 60 + packet[24]) * 250 + packet[25];
    const int64_t time = fourMs * 4000;
    m_satelliteNumber = packet[26] >> 4;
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
