#pragma once
// Transfer frames to packets: the one packet decoder of the program, which
// also holds the decoded pixels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lrpt/msumr/Image.h"

namespace decoder::protocol::lrpt {

class Decoder : public msumr::Image {
public:
    static constexpr size_t kCaduSize = 1024;
    static constexpr size_t kDataZoneOffset = 14;
    static constexpr size_t kDataZoneSize = 882;
    static constexpr uint16_t kNoPacketStart = 2047;
    static constexpr uint16_t kTelemetryApid = 70;

    void processCadu(const uint8_t* frame);  // one 1024-byte frame

    int64_t firstRowTime() const;  // microseconds since onboard midnight
    int64_t endTime() const;
    int satelliteId() const;
    static std::string satelliteName(int id);

    // Microseconds per image row from the first and latest telemetry packets;
    // 0 while they do not span two different rows.
    int64_t rowPeriod() const;

protected:
    // One complete packet, reassembled from the data zones.
    virtual void handlePacket(const uint8_t* packet, size_t size);

private:
    void appendPartial(const uint8_t* bytes, size_t count);
    void completePartial();
    void parsePackets(const uint8_t* zone, size_t offset);
    void handleTelemetry(const uint8_t* packet, size_t size);

    bool m_pending = false;
    uint32_t m_lastCounter = 0;
    std::vector<uint8_t> m_partial;
    int64_t m_firstTime = 0;
    int64_t m_lastTime = 0;
    int32_t m_firstRow = 0;
    int32_t m_lastRow = 0;
    bool m_firstTimePending = true;
    uint8_t m_satelliteNumber = 0;
};

}  // namespace decoder::protocol::lrpt
