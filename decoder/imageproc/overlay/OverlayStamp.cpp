#include "imageproc/overlay/OverlayStamp.h"

#include <vector>

namespace imaging {

OverlayStamp::OverlayStamp(cv::Size size, int type, const std::function<void(cv::Mat&)>& draw)
    : m_pixels(size, type, cv::Scalar::all(0)) {
    cv::Mat onWhite(size, type, cv::Scalar::all(255));
    draw(m_pixels);
    draw(onWhite);
    cv::Mat alike;
    cv::compare(m_pixels.reshape(1), onWhite.reshape(1), alike, cv::CMP_EQ);
    std::vector<cv::Mat> channels;
    cv::split(alike.reshape(m_pixels.channels()), channels);
    m_covered = channels[0];
    for (size_t c = 1; c < channels.size(); ++c) m_covered &= channels[c];
}

void OverlayStamp::applyTo(cv::Mat& image) const {
    CV_Assert(image.size() == m_pixels.size() && image.type() == m_pixels.type());
    m_pixels.copyTo(image, m_covered);
}

}  // namespace imaging
