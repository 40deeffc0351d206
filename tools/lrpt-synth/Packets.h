#pragma once
// CCSDS source packets of the imager's virtual channel: image segments
// (APIDs 64..69), the per-line telemetry packet (APID 70) and idle packets
// (APID 2047).

#include <cstdint>
#include <vector>

namespace synth {

constexpr uint16_t kTelemetryApid = 70;
constexpr uint16_t kIdleApid = 2047;
constexpr int kPacketHeaderSize = 6;
constexpr int kSequenceCountModulo = 16384;
constexpr int kTelemetryPacketSize = 64;  // whole packet, header included

// Header (6 bytes) + data field. Version 0, type 0, secondary header flag
// set for image and telemetry packets, sequence flags 11 (unsegmented).
std::vector<uint8_t> makePacket(uint16_t apid, uint16_t sequenceCount, const std::vector<uint8_t>& data);

// Onboard time of the telemetry packet (the onboard clock runs at UTC+3).
struct OnboardTime {
    int64_t microsecondOfDay = 0;
};

// The time a telemetry packet carries: the time of day, truncated to 4 ms.
int64_t telemetryMicroseconds(OnboardTime time);

// Telemetry packet: hour, minute, second and fraction (4 ms units) at packet
// bytes 22..25, satellite number in the high 4 bits of byte 26; the time is
// truncated to a whole 4 ms.
std::vector<uint8_t> makeTelemetryPacket(uint16_t sequenceCount, OnboardTime time, int satellite);

// An idle packet of exactly `size` bytes (at least the 7 of a packet with a
// one-byte data field).
std::vector<uint8_t> makeIdlePacket(int size, uint16_t sequenceCount);

}  // namespace synth
