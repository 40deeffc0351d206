#include "imageproc/composite/Blend.h"

#include <opencv2/imgproc.hpp>

namespace imaging {

namespace {

// Where the 5 × 5 median of the image has a grey level above zero.
cv::Mat contentMask(const cv::Mat& image) {
    cv::Mat median;
    cv::medianBlur(image, median, 5);
    cv::Mat grey;
    cv::cvtColor(median, grey, cv::COLOR_BGR2GRAY);
    return grey > 0;
}

// The first column holding a pixel that is not black, or the width.
int leftmostContentColumn(const cv::Mat& image) {
    cv::Mat channels[3];
    cv::split(image, channels);
    cv::Mat any = (channels[0] != 0) | (channels[1] != 0) | (channels[2] != 0);
    cv::Mat columns;
    cv::reduce(any, columns, 0, cv::REDUCE_MAX);
    for (int x = 0; x < columns.cols; ++x) {
        if (columns.at<uint8_t>(0, x) != 0) return x;
    }
    return image.cols;
}

// acc × (1 − rA) + c × (1 − rB) with the ramps of every overlap run; both
// weights are 1 outside the overlap.
void fadeInto(cv::Mat& acc, const cv::Mat& c, const cv::Mat& overlap, bool accStartsLeft) {
    const int width = acc.cols;
    for (int y = 0; y < acc.rows; ++y) {
        cv::Vec3f* a = acc.ptr<cv::Vec3f>(y);
        const cv::Vec3f* b = c.ptr<cv::Vec3f>(y);
        const uint8_t* inOverlap = overlap.ptr<uint8_t>(y);
        int x = 0;
        while (x < width) {
            if (!inOverlap[x]) {
                a[x] += b[x];
                ++x;
                continue;
            }
            const int s = x;
            int e = s;
            while (e < width && inOverlap[e]) ++e;
            const float runLength = static_cast<float>(e - s);
            for (int j = s; j < e; ++j) {
                const float o = static_cast<float>(j - s) / runLength;
                const float rampA = accStartsLeft ? o : 1.0f - o;
                const float rampB = 1.0f - rampA;
                a[j] = a[j] * (1.0f - rampA) + b[j] * (1.0f - rampB);
            }
            x = e;
        }
    }
}

}  // namespace

cv::Mat blend(const std::vector<cv::Mat>& images) {
    if (images.empty()) return {};
    cv::Mat acc;
    images.front().convertTo(acc, CV_32FC3);
    for (size_t i = 1; i < images.size(); ++i) {
        cv::Mat c;
        images[i].convertTo(c, CV_32FC3);
        const cv::Mat overlap = contentMask(acc) & contentMask(c);
        const bool accStartsLeft = leftmostContentColumn(acc) < leftmostContentColumn(c);
        fadeInto(acc, c, overlap, accStartsLeft);
    }
    return acc;
}

}  // namespace imaging
