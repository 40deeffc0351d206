#include "imageproc/overlay/OverlayStamp.h"

#include <cstring>
#include <vector>

namespace imaging {

OverlayStamp::OverlayStamp(cv::Size size, int type, const std::function<void(cv::Mat&)>& draw)
    : m_size(size), m_type(type) {
    cv::Mat onBlack(size, type, cv::Scalar::all(0)), onWhite(size, type, cv::Scalar::all(255));
    draw(onBlack);
    draw(onWhite);
    cv::Mat alike;
    cv::compare(onBlack.reshape(1), onWhite.reshape(1), alike, cv::CMP_EQ);
    std::vector<cv::Mat> channels;
    cv::split(alike.reshape(onBlack.channels()), channels);
    cv::Mat covered = channels[0];
    for (size_t c = 1; c < channels.size(); ++c) covered &= channels[c];

    // Strokes cover a small part of an image: keep just those pixels.
    cv::findNonZero(covered, m_covered);
    const size_t pixelBytes = onBlack.elemSize();
    m_values.resize(m_covered.size() * pixelBytes);
    for (size_t i = 0; i < m_covered.size(); ++i)
        std::memcpy(&m_values[i * pixelBytes], onBlack.ptr(m_covered[i].y, m_covered[i].x), pixelBytes);
}

void OverlayStamp::applyTo(cv::Mat& image) const {
    CV_Assert(image.size() == m_size && image.type() == m_type);
    const size_t pixelBytes = image.elemSize();
    for (size_t i = 0; i < m_covered.size(); ++i)
        std::memcpy(image.ptr(m_covered[i].y, m_covered[i].x), &m_values[i * pixelBytes], pixelBytes);
}

}  // namespace imaging
