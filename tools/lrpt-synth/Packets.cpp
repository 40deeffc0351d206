/*
 * Builds whole source packets in memory. The telemetry and idle builders prepare a data field and
 * hand it to makePacket, which puts the header in front. The telemetry time goes through
 * telemetryMicroseconds, so a caller of that function gets the very time the packet carries.
 */
#include "Packets.h"

#include <algorithm>
#include <stdexcept>

namespace synth {

std::vector<uint8_t> makePacket(uint16_t apid, uint16_t sequenceCount, const std::vector<uint8_t>& data) {
    if (data.empty() || data.size() > 65536) throw std::invalid_argument("packet data field must hold 1..65536 bytes");
    const bool secondaryHeader = apid != kIdleApid;
    // Wraps at 16384, which keeps the count to 14 bits and out of the flag bits of p[2].
    const uint16_t count = sequenceCount % kSequenceCountModulo;
    // The length field holds the size less one: 58 data bytes are stored as 57, and 65536 still
    // fit as 0xFFFF.
    const size_t length = data.size() - 1;
    std::vector<uint8_t> p(kPacketHeaderSize + data.size());
    p[0] = static_cast<uint8_t>((secondaryHeader ? 0x08 : 0x00) | ((apid >> 8) & 0x07));
    p[1] = static_cast<uint8_t>(apid & 0xFF);
    p[2] = static_cast<uint8_t>(0xC0 | (count >> 8));  // unsegmented
    p[3] = static_cast<uint8_t>(count & 0xFF);
    p[4] = static_cast<uint8_t>(length >> 8);
    p[5] = static_cast<uint8_t>(length & 0xFF);
    std::copy(data.begin(), data.end(), p.begin() + kPacketHeaderSize);
    return p;
}

int64_t telemetryMicroseconds(OnboardTime time) {
    constexpr int64_t kDay = 86'400'000'000LL;
    // The second modulo brings negative times into the day: -1 becomes 86399999999.
    const int64_t us = ((time.microsecondOfDay % kDay) + kDay) % kDay;
    return us / 4000 * 4000;
}

std::vector<uint8_t> makeTelemetryPacket(uint16_t sequenceCount, OnboardTime time, int satellite) {
    const int64_t ticks = telemetryMicroseconds(time) / 4000;  // 4 ms units
    std::vector<uint8_t> data(kTelemetryPacketSize - kPacketHeaderSize, 0);
    // Offsets below are counted from the packet's first header byte.
    auto at = [&](int packetOffset) -> uint8_t& { return data[packetOffset - kPacketHeaderSize]; };
    // 12:00:00 is 10800000 ticks, and 10800000 / 900000 gives 12.
    at(22) = static_cast<uint8_t>(ticks / (250 * 3600));
    at(23) = static_cast<uint8_t>(ticks / (250 * 60) % 60);
    at(24) = static_cast<uint8_t>(ticks / 250 % 60);
    at(25) = static_cast<uint8_t>(ticks % 250);
    at(26) = static_cast<uint8_t>((satellite & 0x0F) << 4);
    return makePacket(kTelemetryApid, sequenceCount, data);
}

std::vector<uint8_t> makeIdlePacket(int size, uint16_t sequenceCount) {
    if (size < kPacketHeaderSize + 1) throw std::invalid_argument("idle packet too short");
    std::vector<uint8_t> data(static_cast<size_t>(size - kPacketHeaderSize), 0x55);
    return makePacket(kIdleApid, sequenceCount, data);
}

}  // namespace synth
