// Repair of short runs of missing rows in rendered pass images.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "lrpt/msumr/BlackLines.h"

using decoder::protocol::lrpt::msumr::fillBlackLines;

namespace {

// A strip image whose rows carry their own number (kept away from 0).
cv::Mat rowNumbered(int rows, int cols = 224) {
    cv::Mat image(rows, cols, CV_8UC3);
    for (int r = 0; r < rows; ++r) image.row(r).setTo(cv::Scalar(10 + r % 200, 20 + r % 200, 30 + r % 200));
    return image;
}

bool sameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace

TEST(BlackLines, GapLengthsAndPositions) {
    struct Case {
        int start;
        int length;
        int rows;
        bool filled;
    };
    for (const Case& c : {Case{40, 7, 200, false}, Case{40, 8, 200, true}, Case{40, 64, 200, true},
                          Case{40, 65, 200, false}, Case{3, 8, 200, false}, Case{6, 8, 200, true},
                          Case{5, 8, 200, false}, Case{180, 8, 194, true}, Case{180, 8, 193, false}}) {
        cv::Mat image = rowNumbered(c.rows);
        image.rowRange(c.start, c.start + c.length).colRange(0, 112).setTo(0);
        const cv::Mat before = image.clone();
        fillBlackLines(image, 8, 64);
        const bool changed = !sameImage(image, before);
        EXPECT_EQ(changed, c.filled) << "start " << c.start << " length " << c.length << " rows " << c.rows;
        if (c.filled) {
            EXPECT_EQ(cv::countNonZero(image.reshape(1).colRange(0, 112 * 3) == 0), 0) << c.start;
        }
        EXPECT_TRUE(sameImage(image.colRange(112, 224), before.colRange(112, 224))) << "other strip untouched";
    }
}

TEST(BlackLines, BlendsTheMirroredRows) {
    // Gap rows 20..27 (L = 8, end = 28): row 20 + i = a (1 - g) + b g with
    // a = row 19 - i, b = row 29 + i, g = i / 8; row 28 - i the mirror blend.
    cv::Mat image = rowNumbered(100, 112);
    const cv::Mat original = image.clone();
    image.rowRange(20, 28).setTo(0);
    fillBlackLines(image, 8, 64);
    for (int i = 0; i <= 4; ++i) {
        const float g = i / 8.0f;
        const cv::Vec3b a = original.at<cv::Vec3b>(19 - i, 50), b = original.at<cv::Vec3b>(29 + i, 50);
        cv::Vec3b lower;
        for (int k = 0; k < 3; ++k) lower[k] = static_cast<uint8_t>(a[k] * g + b[k] * (1.0f - g));
        EXPECT_EQ(image.at<cv::Vec3b>(28 - i, 50), lower) << i;
        if (i < 4) {
            cv::Vec3b upper;
            for (int k = 0; k < 3; ++k) upper[k] = static_cast<uint8_t>(a[k] * (1.0f - g) + b[k] * g);
            EXPECT_EQ(image.at<cv::Vec3b>(20 + i, 50), upper) << i;
        }
    }
    EXPECT_EQ(image.at<cv::Vec3b>(28, 50), original.at<cv::Vec3b>(29, 50)) << "first good row rewritten from below";
}

TEST(BlackLines, ProbeColumnAndOpenGaps) {
    // Only the probe column (strip start + 4) opens and closes gaps; one byte
    // of 0 is enough. A gap open at the bottom of strip 0 leaves strip 1 alone.
    cv::Mat image = rowNumbered(120, 224);
    image.rowRange(30, 40).colRange(0, 112).setTo(cv::Scalar(0, 50, 50));
    image.rowRange(30, 40).colRange(112, 224).setTo(0);
    image.rowRange(30, 40).col(112 + 4).setTo(cv::Scalar(9, 9, 9));
    image.rowRange(100, 120).colRange(0, 112).setTo(0);
    fillBlackLines(image, 8, 64);
    EXPECT_NE(image.at<cv::Vec3b>(35, 10), cv::Vec3b(0, 50, 50));
    EXPECT_EQ(image.at<cv::Vec3b>(35, 150), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(110, 10), cv::Vec3b(0, 0, 0));
}
