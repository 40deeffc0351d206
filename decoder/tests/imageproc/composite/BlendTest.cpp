/*
 * Checks how imaging::blend merges a list of equally sized pass images into one float image. The
 * first tests feed it plain grey bands, whose blended values can be worked out by hand: content
 * adds up where images do not overlap and fades linearly where they do. The last test covers noisy
 * input by comparing blend with plainBlend, a slow pixel-by-pixel form of the same rules, so a
 * change to the rules has to be made in both. The tests share no state and touch no files.
 */
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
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

// Channel 0 stands for all three, since the images read through it are grey. It needs a CV_32FC3
// image, and OpenCV takes the row before the column.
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
    // Column 15 has o = 0.5, so 100 × 0.5 + 200 × 0.5 = 150; column 19 has o = 0.9, so 10 + 180 =
    // 190. Swapping the list changes nothing, because the fade follows position and not list
    // order.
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
    // In a 5 × 5 window one column fills 5 of 25 samples, so the median stays 0. At column 5 the
    // sum is 100 + 30 = 130.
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


// The blend written plainly: float median, grey level, full-size ramps.
cv::Mat plainBlend(const std::vector<cv::Mat>& images) {
    // Holds the blend of the images so far, so each new image is masked and faded against the
    // whole result before it. The list must not be empty, as images[0] is read at once.
    cv::Mat acc;
    images[0].convertTo(acc, CV_32FC3);
    for (size_t i = 1; i < images.size(); ++i) {
        cv::Mat c;
        images[i].convertTo(c, CV_32FC3);
        const auto mask = [](const cv::Mat& m) {
            cv::Mat median, grey;
            cv::medianBlur(m, median, 5);
            cv::cvtColor(median, grey, cv::COLOR_BGR2GRAY);
            return cv::Mat(grey > 0);
        };
        // Scans column by column on the unfiltered image, so a thin line that the mask ignores
        // still counts here. A black image gives m.cols, to the right of any content.
        const auto leftmost = [](const cv::Mat& m) {
            for (int x = 0; x < m.cols; ++x)
                for (int y = 0; y < m.rows; ++y)
                    if (m.at<cv::Vec3f>(y, x) != cv::Vec3f(0, 0, 0)) return x;
            return m.cols;
        };
        const cv::Mat overlap = mask(acc) & mask(c);
        // On a tie this is false, and the new image is treated as the left one.
        const bool aLeft = leftmost(acc) < leftmost(c);
        // These are the shares taken away from each image. Left at 0 outside overlaps, they let
        // both images add in full. The clone is needed because assigning a cv::Mat shares its
        // pixels.
        cv::Mat rA(acc.size(), CV_32FC3, cv::Scalar::all(0)), rB = rA.clone();
        for (int y = 0; y < acc.rows; ++y) {
            // Each unbroken run of overlap in a row gets its own ramp. A run from s = 10 to e = 20
            // gives o = 0 at column 10 and 0.9 at column 19, never 1. Pixel s is in the overlap,
            // so e - s is at least 1.
            for (int s = 0; s < acc.cols;) {
                if (!overlap.at<uint8_t>(y, s)) {
                    ++s;
                    continue;
                }
                int e = s;
                while (e < acc.cols && overlap.at<uint8_t>(y, e)) ++e;
                for (int j = s; j < e; ++j) {
                    const float o = static_cast<float>(j - s) / static_cast<float>(e - s);
                    rA.at<cv::Vec3f>(y, j) = cv::Vec3f::all(aLeft ? o : 1 - o);
                    rB.at<cv::Vec3f>(y, j) = cv::Vec3f::all(aLeft ? 1 - o : o);
                }
                s = e;
            }
        }
        cv::Mat ones(acc.size(), CV_32FC3, cv::Scalar::all(1));
        // Inside an overlap rA + rB = 1, so the two weights also sum to 1 and the brightness is
        // kept. mul works element by element.
        acc = acc.mul(ones - rA) + c.mul(ones - rB);
    }
    return acc;
}

TEST(Blend, AgreesWithThePlainFormOnNoisyPasses) {
    // Tall enough for several bands of the parallel median; content with
    // black specks and single dark channels, and thin lines on the black.
    cv::RNG rng(7);
    // The fixed seed makes each run see the same noise.
    std::vector<cv::Mat> passes;
    for (int i = 0; i < 3; ++i) {
        cv::Mat image(700, 90, CV_8UC3, cv::Scalar::all(0));
        // Neighbouring areas share 30 columns and 350 rows. The upper bound of the fill is
        // exclusive, so levels run from 0 to 3 and black specks occur inside the content.
        cv::Mat area = image(cv::Rect(20 * i, 100 * i, 50, 450));
        rng.fill(area, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(4));
        cv::line(image, {0, 30 + 200 * i}, {89, 650 - 100 * i}, cv::Scalar(0, 80, 0), 1);
        passes.push_back(image);
    }
    const cv::Mat fast = blend(passes);
    const cv::Mat plain = plainBlend(passes);
    EXPECT_LT(cv::norm(fast, plain, cv::NORM_INF), 1e-3);
    // Without this, two black results would pass as agreeing.
    EXPECT_GT(cv::norm(plain, cv::NORM_INF), 0);
}

}  // namespace
