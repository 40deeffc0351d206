#include "imageproc/overlay/OverlayStamp.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace imaging {

std::optional<OverlayStamp> OverlayStamp::of(cv::Size size, const OverlayDrawing& drawing) {
    if (!drawing.isOpaque()) return std::nullopt;
    std::vector<cv::Scalar> colours = drawing.colours();
    // Ink 0 is the untouched background.
    if (colours.size() > std::numeric_limits<uint8_t>::max()) return std::nullopt;
    if (colours.empty()) return OverlayStamp(size, {}, cv::Mat());  // nothing drawn: nothing to find
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    drawing.drawOpaqueOn(mask, [&colours](const cv::Scalar& colour) {
        const auto at = std::find(colours.begin(), colours.end(), colour);
        return cv::Scalar(static_cast<double>(at - colours.begin() + 1));
    });
    return OverlayStamp(size, std::move(colours), mask);
}

OverlayStamp::OverlayStamp(cv::Size size, std::vector<cv::Scalar> colours, const cv::Mat& mask)
    : m_size(size), m_colours(std::move(colours)) {
    // Strokes cover a small part of an image: keep just those pixels, as
    // runs along the rows, skipping untouched stretches a word at a time.
    for (int y = 0; y < mask.rows; ++y) {
        const uint8_t* row = mask.ptr<uint8_t>(y);
        int x = 0;
        while (x < mask.cols) {
            if (x + 8 <= mask.cols) {
                uint64_t word;
                std::memcpy(&word, row + x, sizeof word);
                if (word == 0) {
                    x += 8;
                    continue;
                }
            }
            if (row[x] == 0) {
                ++x;
                continue;
            }
            const uint8_t ink = row[x];
            const int start = x;
            while (x < mask.cols && row[x] == ink) ++x;
            m_runs.push_back({y, start, x - start, static_cast<uint8_t>(ink - 1)});
        }
    }
}

void OverlayStamp::applyTo(cv::Mat& image) const {
    CV_Assert(image.size() == m_size);
    // Each colour as the image's pixel bytes, converted as the drawing
    // routines convert a colour for an image of this type.
    const size_t pixelBytes = image.elemSize();
    std::vector<uchar> pixels(m_colours.size() * pixelBytes);
    for (size_t i = 0; i < m_colours.size(); ++i) {
        cv::Mat pixel(1, 1, image.type(), &pixels[i * pixelBytes]);
        pixel.setTo(m_colours[i]);
    }
    for (const Run& run : m_runs) {
        const uchar* value = &pixels[run.colour * pixelBytes];
        uchar* out = image.ptr(run.y, run.x);
        switch (pixelBytes) {
            case 1: std::memset(out, *value, static_cast<size_t>(run.length)); break;
            case 3:  // the common colour image, copied without a call per pixel
                for (int i = 0; i < run.length; ++i, out += 3) {
                    out[0] = value[0];
                    out[1] = value[1];
                    out[2] = value[2];
                }
                break;
            default:
                for (int i = 0; i < run.length; ++i, out += pixelBytes) std::memcpy(out, value, pixelBytes);
        }
    }
}

}  // namespace imaging
