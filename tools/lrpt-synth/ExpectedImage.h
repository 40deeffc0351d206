#pragma once
// What a correct decoder's pixel store holds after the received segments:
// the store starts with the first segment of MCU 0, places each segment by
// its sequence count (43 counts per line, the counter base fixed by the
// first segment's APID, a backward step taken for a wrap), and grows or
// shrinks to the current row + 8. The pass times follow from the telemetry
// packets and the rows current when they arrived.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockTransform.h"

namespace synth {

constexpr int kPacketsPerLine = 43;
constexpr int kFirstImageApid = 64;
constexpr int kImageApids = 6;

class ExpectedImage {
public:
    // One received image segment and the 14 blocks a decoder reconstructs.
    void placeSegment(int apid, int sequenceCount, int mcu, const std::array<PixelBlock, 14>& blocks);
    // One received telemetry packet with its time in microseconds of the day.
    void telemetry(int64_t microsecondOfDay);

    // Rows of the store: the current row + 8, none before a segment is accepted.
    int rows() const { return m_currentRow < 0 ? 0 : m_currentRow + 8; }
    bool hasChannel(int apid) const { return m_has[apid - kFirstImageApid]; }
    // kLineWidth x rows() bytes, row-major, 0 where nothing was decoded.
    const std::vector<uint8_t>& pixels(int apid) const { return m_planes[apid - kFirstImageApid]; }

    // Integer arithmetic of the row period; a period of 0 without two
    // telemetry rows to tell it.
    int64_t rowPeriod() const;
    int64_t firstRowTime() const;
    int64_t endTime() const;
    int telemetryCount() const { return m_telemetryCount; }

private:
    void resize(int rows);

    bool m_started = false;
    int m_currentRow = -1;
    int m_counterBase = 0;
    int m_lastCounter = 0;
    std::array<bool, kImageApids> m_has{};
    std::array<std::vector<uint8_t>, kImageApids> m_planes;

    bool m_firstPending = true;
    int64_t m_firstTime = 0, m_lastTime = 0;
    int m_firstRow = 0, m_lastRow = 0;
    int m_telemetryCount = 0;
};

}  // namespace synth
