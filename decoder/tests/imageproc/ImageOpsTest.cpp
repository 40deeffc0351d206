// Image operations and the night test.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <sstream>

#include "TestSupport.h"
#include "imageproc/ImageOps.h"
#include "imageproc/Products.h"

using namespace imaging;

namespace {

// Size and type are compared first, because cv::norm raises an error for images that differ in
// either. NORM_INF is the largest single channel difference, so zero means exact equality, with no
// tolerance.
bool sameImage(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// The three channels follow different formulas, so a wrong index or swapped channels show up.
// Entry 200, for instance, is (200, 55, 100).
cv::Mat ramp256() {
    cv::Mat table(1, 256, CV_8UC3);
    for (int v = 0; v < 256; ++v) table.at<cv::Vec3b>(0, v) = cv::Vec3b(v, 255 - v, v / 2);
    return table;
}

}  // namespace

TEST(NightTest, Thresholds) {
    const cv::Mat dark(16, 16, CV_8UC3, cv::Scalar(4, 6, 8));
    const cv::Mat bright(16, 16, CV_8UC3, cv::Scalar(255, 255, 255));
    const cv::Mat mixed(16, 16, CV_8UC3, cv::Scalar(4, 6, 200));
    // Each case holds only a pointer to its image, so the images must outlive the loop.
    struct Case {
        const cv::Mat* image;
        float threshold;
        bool night;
    };
    // Every channel mean has to lie strictly below the threshold. The dark image has means 4, 6
    // and 8: a threshold of 8 fails because 8 is not below 8, while 8.5 passes. In the mixed image
    // the one channel at 200 is enough to make it a day pass.
    for (const Case& c : {Case{&dark, 10, true}, Case{&dark, 8, false}, Case{&dark, 8.5f, true},
                          Case{&mixed, 10, false}, Case{&dark, 0, false}, Case{&bright, 256, true},
                          Case{&bright, 255, false}}) {
        std::ostringstream console;
        EXPECT_EQ(isNightPass(*c.image, c.threshold, console), c.night) << c.threshold;
        const std::string out = console.str();
        // The line of means has to open the output of a night pass and must not open that of a day
        // pass.
        EXPECT_EQ(out.find("Night pass mean calculation, CH1:") == 0, c.night) << out;
    }
    std::ostringstream console;
    EXPECT_EQ(isNightPass(dark, 10, console), true);
    EXPECT_EQ(console.str(), "Night pass mean calculation, CH1:4 CH2:6 CH3:8\n");
    // An empty image is not a night pass, even at 256, the threshold that an all-white image
    // passes.
    EXPECT_FALSE(isNightPass(cv::Mat(), 256, console));
}

TEST(ImageOps, FillMaskFillsHolesButNotMargins) {
    cv::Mat image = cv::Mat::zeros(60, 60, CV_8UC3);
    image(cv::Rect(10, 10, 40, 40)).setTo(cv::Scalar(100, 100, 100));
    image(cv::Rect(20, 20, 10, 10)).setTo(0);  // a hole inside the content
    // The content covers rows and columns 10 to 49 and its hole 20 to 29. Black at (25, 25) must
    // therefore count as content, while the equally black (5, 5) and (55, 30) must not.
    const cv::Mat mask = fillMask(image);
    ASSERT_EQ(mask.type(), CV_8U);
    EXPECT_EQ(mask.at<uint8_t>(25, 25), 255);
    EXPECT_EQ(mask.at<uint8_t>(15, 15), 255);
    EXPECT_EQ(mask.at<uint8_t>(5, 5), 0);
    EXPECT_EQ(mask.at<uint8_t>(55, 30), 0);

    // Inside the mask each channel v becomes 255 - v: the content goes from 100 to 155 and the
    // hole from 0 to 255. The margin stays black instead of turning white.
    const cv::Mat inverted = invertMasked(image);
    EXPECT_EQ(inverted.at<cv::Vec3b>(15, 15), cv::Vec3b(155, 155, 155));
    EXPECT_EQ(inverted.at<cv::Vec3b>(25, 25), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(inverted.at<cv::Vec3b>(5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(15, 15), cv::Vec3b(100, 100, 100)) << "input unchanged";
}

TEST(ImageOps, PointOperations) {
    cv::Mat s(1, 6, CV_8UC3);
    const uint8_t values[6] = {0, 1, 3, 5, 128, 255};
    for (int i = 0; i < 6; ++i) s.at<cv::Vec3b>(0, i) = cv::Vec3b(values[i], values[i], values[i]);
    const cv::Mat half = adjustContrast(s, 0.5, 0);  // ties go to even: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2
    const uint8_t expectedHalf[6] = {0, 0, 2, 2, 64, 128};
    // Results are clamped to 0..255: 5 gives 6.5 - 40 = -33.5 and so 0, 128 gives 126.4 and so
    // 126, and 255 gives 291.5 and so 255.
    const cv::Mat shifted = adjustContrast(s, 1.3, -40);
    const uint8_t expectedShifted[6] = {0, 0, 0, 0, 126, 255};
    const cv::Mat squared = gammaCorrect(s, 2.0);  // 255 (i/255)^2
    const uint8_t expectedSquared[6] = {0, 0, 0, 0, 64, 255};
    const cv::Mat same = gammaCorrect(s, 1.0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(half.at<cv::Vec3b>(0, i)[1], expectedHalf[i]) << i;
        EXPECT_EQ(shifted.at<cv::Vec3b>(0, i)[1], expectedShifted[i]) << i;
        EXPECT_EQ(squared.at<cv::Vec3b>(0, i)[2], expectedSquared[i]) << i;
        EXPECT_EQ(same.at<cv::Vec3b>(0, i)[0], values[i]) << i;
    }
}

TEST(ImageOps, SharpenKeepsFlatAreasAndSteepensEdges) {
    cv::Mat s(100, 100, CV_8UC3, cv::Scalar(60, 60, 60));
    s.colRange(50, 100).setTo(cv::Scalar(160, 160, 160));
    // The step lies between columns 49 and 50. Sharpening overshoots on both sides of it, darker
    // than 60 on the left and brighter than 160 on the right, while column 2 is too far away to
    // change.
    const cv::Mat sharp = sharpen(s);
    EXPECT_EQ(sharp.at<cv::Vec3b>(50, 2), cv::Vec3b(60, 60, 60));
    EXPECT_LT(sharp.at<cv::Vec3b>(50, 48)[0], 60);
    EXPECT_GT(sharp.at<cv::Vec3b>(50, 51)[0], 160);
    EXPECT_EQ(s.at<cv::Vec3b>(50, 48), cv::Vec3b(60, 60, 60)) << "input unchanged";
}

TEST(ImageOps, LargeImagesComputedInRowBandsEqualTheWholeImageOperations) {
    // Large and of an odd height, so that the work is split into bands.
    cv::Mat s(1999, 731, CV_8UC3);
    cv::randu(s, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat blurred, expectedSharp, expectedContrast;
    // With a size of (0, 0) OpenCV derives the kernel from the sigma. A band blurred without the
    // rows of its neighbours would differ from this result along the seams.
    cv::GaussianBlur(s, blurred, cv::Size(0, 0), 11.0, 11.0, cv::BORDER_REFLECT_101);
    // The blur has already been rounded to 8 bits here, and the exact comparison below depends on
    // that intermediate rounding too.
    cv::addWeighted(s, 1.5, blurred, -0.5, 0.0, expectedSharp);
    s.convertTo(expectedContrast, -1, 1.3, -40.0);
    EXPECT_TRUE(sameImage(sharpen(s), expectedSharp));
    EXPECT_TRUE(sameImage(adjustContrast(s, 1.3, -40.0), expectedContrast));
}

TEST(ImageOps, ColouriseByTheBlueByte) {
    cv::Mat s = cv::Mat::zeros(20, 20, CV_8UC3);
    s(cv::Rect(5, 5, 10, 10)).setTo(cv::Scalar(200, 7, 7));
    const cv::Mat table = ramp256();
    // Blue 200 selects entry 200 of the table; the 7 in green and red would have selected (7, 248,
    // 3). Black selects entry 0, which is green in this table, so only the masked variant leaves
    // the surroundings black.
    const cv::Mat coloured = colourise(s, table);
    EXPECT_EQ(coloured.at<cv::Vec3b>(8, 8), cv::Vec3b(200, 55, 100));
    EXPECT_EQ(coloured.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 255, 0));
    const cv::Mat masked = colouriseMasked(s, table);
    EXPECT_EQ(masked.at<cv::Vec3b>(8, 8), cv::Vec3b(200, 55, 100));
    EXPECT_EQ(masked.at<cv::Vec3b>(1, 1), cv::Vec3b(0, 0, 0));

    // The end of colRange is exclusive, which leaves 255 columns and no entry for the byte 255.
    // Such a table is refused with an empty result.
    const cv::Mat narrow = ramp256().colRange(0, 255).clone();
    EXPECT_TRUE(colourise(s, narrow).empty());
    EXPECT_TRUE(colouriseMasked(s, narrow).empty());
    EXPECT_TRUE(colourise(s, cv::Mat()).empty());
}

TEST(ImageOps, ColourTableFiles) {
    testsupport::TempDir dir;
    cv::Mat tall(3, 256, CV_8UC3, cv::Scalar(1, 2, 3));
    // The row already has the size and type of the ramp, so copyTo writes into the pixels of the
    // tall image instead of allocating new ones.
    ramp256().copyTo(tall.row(0));
    cv::imwrite(dir.file("tall.bmp"), tall);
    cv::imwrite(dir.file("narrow.bmp"), cv::Mat(1, 128, CV_8UC3, cv::Scalar(5, 5, 5)));
    // Only the top row holds the ramp. Entry 10 would read (1, 2, 3) if another row were taken,
    // and BMP stores the bytes without loss, so exact values can be expected.
    const cv::Mat table = loadColourTable(dir.file("tall.bmp"));
    ASSERT_EQ(table.size(), cv::Size(256, 1));
    EXPECT_EQ(table.at<cv::Vec3b>(0, 10), cv::Vec3b(10, 245, 5));
    EXPECT_TRUE(loadColourTable(dir.file("narrow.bmp")).empty());
    EXPECT_TRUE(loadColourTable(dir.file("missing.bmp")).empty());
    for (const char* shipped : {"rain.bmp", "thermal_ref.bmp"})
        EXPECT_FALSE(loadColourTable(std::string(SKYVANE_SOURCE_DIR) + "/decoder/resources/" + shipped).empty());
}

TEST(ImageOps, OverlayTakesTheTopWhereItIsNotBlack) {
    const cv::Mat base(10, 10, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat top = cv::Mat::zeros(10, 10, CV_8UC3);
    EXPECT_TRUE(sameImage(overlay(base, top), base));
    // Two of the three channels are zero, yet the pixel is not black. It replaces the base pixel
    // whole, so blue and green become 0 and do not keep the 1 and 2 beneath.
    top.at<cv::Vec3b>(4, 4) = cv::Vec3b(0, 0, 90);
    const cv::Mat out = overlay(base, top);
    EXPECT_EQ(out.at<cv::Vec3b>(4, 4), cv::Vec3b(0, 0, 90));
    EXPECT_EQ(out.at<cv::Vec3b>(4, 5), cv::Vec3b(1, 2, 3));
}

TEST(ImageOps, EqualizeLumaSpreadsTheHistogram) {
    cv::Mat s(64, 64, CV_8UC3);
    // The integer division gives eight bands of eight rows, with the narrow range of levels 100 to
    // 107.
    for (int r = 0; r < 64; ++r) s.row(r).setTo(cv::Scalar(100 + r / 8, 100 + r / 8, 100 + r / 8));
    const cv::Mat out = equalizeLuma(s);
    double low, high;
    cv::minMaxLoc(out.reshape(1), &low, &high);
    EXPECT_LT(low, 40);
    EXPECT_GT(high, 250);
    const cv::Mat enhanced = enhance67(s);
    // Row 40 lies inside the mask and is the inverse of the equalised image. The input has no
    // black pixel, so row 2 can only fall outside the mask once equalisation has darkened it.
    EXPECT_EQ(enhanced.at<cv::Vec3b>(40, 0)[0], 255 - out.at<cv::Vec3b>(40, 0)[0]);
    EXPECT_EQ(enhanced.at<cv::Vec3b>(2, 0)[0], 0) << "black border rows stay outside the mask";
}

TEST(ImageOps, FillMaskEqualsFillingEveryContour) {
    // Against the plain definition (every contour of the full hierarchy
    // filled, one by one) on speckled images with holes, islands in holes
    // and content touching the border.
    std::mt19937 random(9);
    for (int round = 0; round < 6; ++round) {
        cv::Mat grey(120, 160, CV_8U);
        cv::randu(grey, 0, 255);
        // The comparison yields 0 or 255. Above 20 about 92% of the pixels stay white, above 235
        // about 7%.
        grey = grey > (round < 3 ? 20 : 235);  // dense content with pinholes, or sparse specks
        cv::rectangle(grey, cv::Rect(30 + round, 20, 60, 50), cv::Scalar(255), 3);
        cv::rectangle(grey, cv::Rect(50, 35, 10, 10), cv::Scalar(0), cv::FILLED);
        cv::Mat image;
        cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);

        // Starting from the content itself keeps each white pixel set; the filled contours can
        // only add to it.
        cv::Mat reference = grey.clone();
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        // RETR_TREE also returns the outlines of holes and of islands within them. Each is then
        // filled on its own, so nothing nested in an outer contour stays open.
        cv::findContours(grey.clone(), contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
        for (int i = 0; i < static_cast<int>(contours.size()); ++i)
            cv::drawContours(reference, contours, i, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        EXPECT_EQ(cv::countNonZero(fillMask(image) != (reference > 0)), 0) << round << ": " << contours.size();
    }
}
