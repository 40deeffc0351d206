/*
 * Repairs runs of black rows in a colour image, one strip of columns at a time. The entry point
 * checks the format and cuts the strips, a scan down one probe column finds the runs, and each
 * accepted run is blended from the rows on both sides. Everything happens in place from top to
 * bottom, so rows filled earlier can feed a later gap.
 */
#include "lrpt/msumr/BlackLines.h"

#include <algorithm>

namespace decoder::protocol::lrpt::msumr {

namespace {

bool hasZeroByte(const cv::Vec3b& p) { return p[0] == 0 || p[1] == 0 || p[2] == 0; }

// Blends rows start .. end of the columns [first, last) from the rows that
// mirror them outside the gap; row `end` is rewritten too.
void fillGap(cv::Mat& image, int first, int last, int start, int end) {
    // With start 10 and end 14, rows 10 and 14 copy rows 9 and 15, rows 11 and 13 mix rows 8 and
    // 16 at 3:1 and 1:3, and row 12 is written twice with the same even mix.
    const int length = end - start;
    for (int i = 0; i <= length / 2; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(length);
        const cv::Vec3b* above = image.ptr<cv::Vec3b>(start - 1 - i);
        const cv::Vec3b* below = image.ptr<cv::Vec3b>(end + 1 + i);
        cv::Vec3b* upper = image.ptr<cv::Vec3b>(start + i);
        cv::Vec3b* lower = image.ptr<cv::Vec3b>(end - i);
        for (int x = first; x < last; ++x) {
            const cv::Vec3b a = above[x];
            const cv::Vec3b b = below[x];
            for (int c = 0; c < 3; ++c) upper[x][c] = static_cast<uint8_t>(a[c] * (1.0f - g) + b[c] * g);
            for (int c = 0; c < 3; ++c) lower[x][c] = static_cast<uint8_t>(a[c] * g + b[c] * (1.0f - g));
        }
    }
}

void fillStrip(cv::Mat& image, int first, int last, int minGap, int maxGap) {
    const int probe = first + 4;
    const int rows = image.rows;
    bool open = false;
    int start = 0;
    for (int row = 0; row < rows; ++row) {
        const bool black = hasZeroByte(image.at<cv::Vec3b>(row, probe));
        if (!open) {
            if (black) {
                open = true;
                start = row;
            }
            continue;
        }
        if (black) continue;
        open = false;
        const int end = row;
        const int length = end - start;
        // The blend reads up to length / 2 + 1 rows beyond each end, so gaps too near the top or
        // bottom stay untouched, as does a run still open at the last row.
        if (length >= minGap && length <= maxGap && start - length / 2 - 1 > 0 && end + length / 2 + 1 < rows)
            fillGap(image, first, last, start, end);
    }
}

}  // namespace

void fillBlackLines(cv::Mat& image, int minGap, int maxGap) {
    if (image.empty() || image.type() != CV_8UC3) return;
    // The probe is the fifth column of a strip, so a remainder of four columns or fewer is
    // skipped.
    for (int first = 0; first + 4 < image.cols; first += kStripWidth)
        fillStrip(image, first, std::min(first + kStripWidth, image.cols), minGap, maxGap);
}

}  // namespace decoder::protocol::lrpt::msumr
