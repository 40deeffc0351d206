#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "imageproc/composite/Blend.h"

namespace {

using imaging::blend;

// A 40 × 10 image, black but for columns [from, to) of one grey level.
cv::Mat band(int from, int to, uint8_t level) {
    cv::Mat image(10, 40, CV_8UC3, cv::Scalar::all(0));
    image.colRange(from, to).setTo(cv::Scalar::all(level));
    return image;
}

float at(const cv::Mat& blended, int x, int y = 5) { return blended.at<cv::Vec3f>(y, x)[0]; }

TEST(Blend, EachImageShowsUnchangedWhereItAloneHasContent) {
    const cv::Mat result = blend({band(0, 15, 100), band(25, 40, 200)});
    ASSERT_EQ(result.type(), CV_32FC3);
    EXPECT_FLOAT_EQ(at(result, 5), 100);
    EXPECT_FLOAT_EQ(at(result, 20), 0);
    EXPECT_FLOAT_EQ(at(result, 30), 200);
}

TEST(Blend, OverlapFadesFromTheLeftImageToTheOther) {
    // Overlap columns 10 … 19: o = (j − 10) / 10 across the run.
    struct Case {
        const char* name;
        cv::Mat first;
        cv::Mat second;
        float at10, at15, at19;
    };
    const std::vector<Case> cases = {
        {"first starts left", band(0, 20, 100), band(10, 40, 200), 100, 150, 190},
        {"second starts left", band(10, 40, 200), band(0, 20, 100), 100, 150, 190},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat result = blend({c.first, c.second});
        EXPECT_FLOAT_EQ(at(result, 10), c.at10);
        EXPECT_FLOAT_EQ(at(result, 15), c.at15);
        EXPECT_NEAR(at(result, 19), c.at19, 1e-3);
        EXPECT_FLOAT_EQ(at(result, 5), 100);
        EXPECT_FLOAT_EQ(at(result, 30), 200);
    }
}

TEST(Blend, ThinLinesOnBlackAreNoContentAndAdd) {
    // A one-pixel overlay line of the second image inside the first one's
    // content is removed by the median filter: no overlap, the values add.
    cv::Mat line(10, 40, CV_8UC3, cv::Scalar::all(0));
    line.col(5).setTo(cv::Scalar::all(30));
    const cv::Mat result = blend({band(0, 15, 100), line});
    EXPECT_FLOAT_EQ(at(result, 5), 130);
    EXPECT_FLOAT_EQ(at(result, 6), 100);
}

TEST(Blend, ThreeImagesBlendInOrderAndAnEmptyListGivesNothing) {
    const cv::Mat result = blend({band(0, 10, 50), band(15, 25, 60), band(30, 40, 70)});
    EXPECT_FLOAT_EQ(at(result, 5), 50);
    EXPECT_FLOAT_EQ(at(result, 20), 60);
    EXPECT_FLOAT_EQ(at(result, 35), 70);
    EXPECT_TRUE(blend({}).empty());
}

}  // namespace
