// The picture source: every built-in pattern gives one distinct plane per
// channel in the requested size, inside 16..240 unless full range is asked.

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include "Picture.h"
#include "SegmentEncoder.h"

using namespace synth;

// Three channel numbers are requested, so three planes must come back in one call. Three lines
// must give 24 rows, that is 8 pixel rows for each line.
TEST(SynthPicture, PatternsGiveDistinctPlanesOfTheRequestedSize) {
    for (const auto& name : patternNames()) {
        SCOPED_TRACE(name);
        PictureRequest request;
        request.pattern = name;
        request.lines = 3;
        request.apids = {64, 65, 68};
        const auto planes = makeChannelPlanes(request);
        ASSERT_EQ(planes.size(), 3u);
        for (const auto& p : planes) {
            EXPECT_EQ(p.type(), CV_8UC1);
            EXPECT_EQ(p.cols, kLineWidth);
            EXPECT_EQ(p.rows, 24);
            double lo = 0, hi = 0;
            cv::minMaxLoc(p, &lo, &hi);
            EXPECT_GE(lo, 16);
            EXPECT_LE(hi, 240);
            // The strict comparison rules out a plane of one constant value, which the two range
            // checks alone would accept.
            EXPECT_LT(lo, hi) << "not flat";
        }
        // The L1 norm sums absolute pixel differences, so it is zero only when two planes match
        // everywhere.
        EXPECT_GT(cv::norm(planes[0], planes[1], cv::NORM_L1), 0) << "channels differ";
        EXPECT_GT(cv::norm(planes[1], planes[2], cv::NORM_L1), 0);
    }
}

TEST(SynthPicture, FullRangeSeedAndUnknownPattern) {
    PictureRequest request;
    request.pattern = "checker";
    request.lines = 2;
    request.apids = {64};
    request.fullRange = true;
    double lo = 0, hi = 0;
    // Both extremes also fit inside 16..240, so exact values are expected here instead of bounds.
    cv::minMaxLoc(makeChannelPlanes(request)[0], &lo, &hi);
    EXPECT_EQ(lo, 30);
    EXPECT_EQ(hi, 230);

    request.pattern = "clouds";
    request.seed = 1;
    // Two separate calls with an unchanged request must agree pixel for pixel, which shows that
    // the seed alone fixes the random content.
    const cv::Mat a = makeChannelPlanes(request)[0];
    const cv::Mat b = makeChannelPlanes(request)[0];
    request.seed = 2;
    const cv::Mat c = makeChannelPlanes(request)[0];
    EXPECT_EQ(cv::norm(a, b, cv::NORM_L1), 0);
    EXPECT_GT(cv::norm(a, c, cv::NORM_L1), 0);

    request.pattern = "plaid";
    EXPECT_THROW(makeChannelPlanes(request), std::runtime_error);
}
