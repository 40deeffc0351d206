#pragma once
// Image operations of the channel and colour products. Every operation takes
// 8-bit, 3-channel images (blue, green, red) and returns a new image of the
// same size and type; none changes its inputs.

#include <opencv2/core.hpp>
#include <string>

namespace imaging {

// 1.5 s - 0.5 blur(s), Gaussian blur of sigma 11.
cv::Mat sharpen(const cv::Mat& s);
// 255 - s inside fillMask(s), 0 outside.
cv::Mat invertMasked(const cv::Mat& s);
cv::Mat gammaCorrect(const cv::Mat& s, double power);
// alpha s + beta, rounded to nearest even and saturated.
cv::Mat adjustContrast(const cv::Mat& s, double alpha, double beta);
// Histogram equalisation of the luma plane (YCrCb).
cv::Mat equalizeLuma(const cv::Mat& s);

// A colour table: the first row of a 256-pixel-wide image, indexed by value.
// Empty when the file is missing or not 256 pixels wide.
cv::Mat loadColourTable(const std::string& path);
// The table's colour at every pixel's blue byte; empty when the table is not
// 256 pixels wide.
cv::Mat colourise(const cv::Mat& s, const cv::Mat& table);
// colourise inside fillMask(s), 0 outside; empty when the table is not usable.
cv::Mat colouriseMasked(const cv::Mat& s, const cv::Mat& table);
// The pixel of top wherever top is not black, of base elsewhere.
cv::Mat overlay(const cv::Mat& base, const cv::Mat& top);

// Enhanced infrared channel 5 and water-vapour channel 4 images.
cv::Mat enhance68(const cv::Mat& s);
cv::Mat enhance67(const cv::Mat& s);

// One-channel mask of the image area of s with its holes filled: black
// regions enclosed by content belong to it, black margins at the border do not.
cv::Mat fillMask(const cv::Mat& s);

}  // namespace imaging
