#pragma once
// Pixel store of the MSU-MR imager: six channels of 1568-pixel rows,
// filled segment by segment.

#include <cstddef>
#include <cstdint>
#include <opencv2/core.hpp>

namespace decoder::protocol::lrpt::msumr {

class Image {
public:
    virtual ~Image() = default;

    void decodeSegment(uint16_t apid, uint16_t sequenceCount, const uint8_t* data, size_t length);
    bool hasChannel(uint16_t apid) const;
    cv::Mat renderChannel(uint16_t apid, bool fillBlackLines) const;
    cv::Mat renderRgb(uint16_t redApid, uint16_t greenApid, uint16_t blueApid, bool fillBlackLines,
                      bool invertRed = false, bool invertGreen = false, bool invertBlue = false) const;
};

}  // namespace decoder::protocol::lrpt::msumr
