#include "imageproc/composite/Blend.h"

#include <algorithm>
#include <atomic>
#include <opencv2/imgproc.hpp>

namespace imaging {

namespace {

// The content mask of an image is where the grey level of its 5 × 5 median
// is above zero. The values are never negative, so the grey level is above
// zero exactly when one channel is; and the median commutes with the
// per-channel threshold "above zero". So the median runs on 8-bit
// per-channel flags (255 where the channel is above zero) and a pixel of the
// filtered flags is content when any of its channels is set.
// The filter runs on bands of rows in parallel, each band read with the two
// rows above and below it that the 5 × 5 window reaches (the image's own
// edges are replicated as for the whole image).
cv::Mat medianOfFlags(const cv::Mat& flags) {
    constexpr int kReach = 2;
    constexpr int kBandRows = 256;
    cv::Mat median(flags.size(), flags.type());
    const int bands = (flags.rows + kBandRows - 1) / kBandRows;
    cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
        for (int band = range.start; band < range.end; ++band) {
            const int top = band * kBandRows;
            const int bottom = std::min(flags.rows, top + kBandRows);
            const int readTop = std::max(0, top - kReach);
            const int readBottom = std::min(flags.rows, bottom + kReach);
            cv::Mat filtered;
            cv::medianBlur(flags.rowRange(readTop, readBottom).clone(), filtered, 5);
            filtered.rowRange(top - readTop, bottom - readTop).copyTo(median.rowRange(top, bottom));
        }
    });
    return median;
}

bool isSet(const cv::Vec3b& flags) { return (flags[0] | flags[1] | flags[2]) != 0; }

// The first column holding a pixel that is not black, or the width.
int leftmostContentColumn(const cv::Mat& flags) {
    std::atomic<int> leftmost = flags.cols;
    cv::parallel_for_(cv::Range(0, flags.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const cv::Vec3b* row = flags.ptr<cv::Vec3b>(y);
            const int limit = leftmost.load();
            for (int x = 0; x < limit; ++x) {
                if (isSet(row[x])) {
                    int current = leftmost.load();
                    while (x < current && !leftmost.compare_exchange_weak(current, x)) {
                    }
                    break;
                }
            }
        }
    });
    return leftmost.load();
}

cv::Vec3b flagsOf(const cv::Vec3f& v) {
    return {static_cast<uint8_t>(v[0] > 0 ? 255 : 0), static_cast<uint8_t>(v[1] > 0 ? 255 : 0),
            static_cast<uint8_t>(v[2] > 0 ? 255 : 0)};
}

// acc = acc × (1 − rA) + c × (1 − rB), the ramps running over every row's
// runs of overlap pixels (both weights 1 outside the overlap); the flags of
// acc are renewed on the way.
void fadeInto(cv::Mat& acc, cv::Mat& accFlags, const cv::Mat& c, const cv::Mat& accMedian, const cv::Mat& cMedian,
              bool accStartsLeft) {
    const int width = acc.cols;
    cv::parallel_for_(cv::Range(0, acc.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            cv::Vec3f* a = acc.ptr<cv::Vec3f>(y);
            cv::Vec3b* flags = accFlags.ptr<cv::Vec3b>(y);
            const cv::Vec3b* b = c.ptr<cv::Vec3b>(y);
            const cv::Vec3b* ma = accMedian.ptr<cv::Vec3b>(y);
            const cv::Vec3b* mb = cMedian.ptr<cv::Vec3b>(y);
            const auto inOverlap = [&](int x) { return isSet(ma[x]) && isSet(mb[x]); };
            int x = 0;
            while (x < width) {
                if (!inOverlap(x)) {
                    a[x] += cv::Vec3f(b[x][0], b[x][1], b[x][2]);
                    flags[x] = flagsOf(a[x]);
                    ++x;
                    continue;
                }
                const int s = x;
                int e = s;
                while (e < width && inOverlap(e)) ++e;
                const float runLength = static_cast<float>(e - s);
                for (int j = s; j < e; ++j) {
                    const float o = static_cast<float>(j - s) / runLength;
                    const float rampA = accStartsLeft ? o : 1.0f - o;
                    const float rampB = 1.0f - rampA;
                    a[j] = a[j] * (1.0f - rampA) + cv::Vec3f(b[j][0], b[j][1], b[j][2]) * (1.0f - rampB);
                    flags[j] = flagsOf(a[j]);
                }
                x = e;
            }
        }
    });
}

}  // namespace

cv::Mat blend(const std::vector<cv::Mat>& images) {
    if (images.empty()) return {};
    cv::Mat acc;
    images.front().convertTo(acc, CV_32FC3);
    cv::Mat accFlags;
    cv::compare(images.front(), cv::Scalar::all(0), accFlags, cv::CMP_GT);
    for (size_t i = 1; i < images.size(); ++i) {
        const cv::Mat& c = images[i];
        cv::Mat cFlags;
        cv::compare(c, cv::Scalar::all(0), cFlags, cv::CMP_GT);
        const bool accStartsLeft = leftmostContentColumn(accFlags) < leftmostContentColumn(cFlags);
        fadeInto(acc, accFlags, c, medianOfFlags(accFlags), medianOfFlags(cFlags), accStartsLeft);
    }
    return acc;
}

}  // namespace imaging
