/*
 * Rebuilds the picture and pass times a decoder would derive from the packets it receives. Packets
 * must be fed in arrival order: each segment moves the current row, and telemetry ties its time to
 * whatever row is current then.
 */
#include "ExpectedImage.h"

#include "Packets.h"
#include "SegmentEncoder.h"

namespace synth {

namespace {
// Count offset of an APID's first segment within its line.
int lineOffset(int apid) {
    if (apid == 65) return 14;
    if (apid == 66 || apid == 68) return 28;
    return 0;
}
}  // namespace

void ExpectedImage::resize(int rows) {
    for (auto& plane : m_planes) plane.resize(static_cast<size_t>(rows) * kLineWidth, 0);
}

void ExpectedImage::placeSegment(int apid, int c, int mcu, const std::array<PixelBlock, 14>& blocks) {
    if (!m_started) {
        if (mcu != 0) return;
        m_counterBase = c - lineOffset(apid);
        m_lastCounter = c;
        m_started = true;
    }
    if (c < m_lastCounter) m_counterBase -= kSequenceCountModulo;
    m_lastCounter = c;
    const int row = ((c - m_counterBase) / kPacketsPerLine) * 8;
    // The comparison is with the latest row, not the highest, so an advance after a step back can
    // shorten the planes.
    if (row > m_currentRow) resize(row + 8);
    m_currentRow = row;
    m_has[apid - kFirstImageApid] = true;
    if (row < 0) return;
    auto& plane = m_planes[apid - kFirstImageApid];
    for (int i = 0; i < kBlocksPerSegment; ++i) {
        const int column = (mcu + i) * 8;
        if (column + 8 > kLineWidth) break;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                plane[static_cast<size_t>(row + y) * kLineWidth + column + x] = blocks[i][y * 8 + x];
    }
}

void ExpectedImage::telemetry(int64_t t) {
    ++m_telemetryCount;
    m_lastTime = t;
    m_lastRow = m_currentRow;
    if (m_firstPending) {
        m_firstTime = t;
        m_firstRow = m_currentRow;
        m_firstPending = false;
    }
}

int64_t ExpectedImage::rowPeriod() const {
    if (m_lastRow == m_firstRow) return 0;
    // Microseconds per pixel row, truncated to a whole number.
    return (m_lastTime - m_firstTime) / (m_lastRow - m_firstRow);
}

int64_t ExpectedImage::firstRowTime() const { return m_firstTime - rowPeriod() * m_firstRow; }

int64_t ExpectedImage::endTime() const { return m_lastTime + rowPeriod() * (m_currentRow - m_lastRow + 8); }

}  // namespace synth
