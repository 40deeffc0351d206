#include "imageproc/ImageOps.h"

#include <cmath>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace imaging {

namespace {

constexpr int kTableSize = 256;

bool usableTable(const cv::Mat& table) { return !table.empty() && table.cols == kTableSize && table.type() == CV_8UC3; }

// out = op(in) computed over bands of rows on all cores, for the library's
// per-pixel operations that run on one thread (the same result: each band
// is written by op into its part of out, allocated here).
template <typename Op>
cv::Mat inRowBands(const cv::Mat& in, int type, Op op) {
    cv::Mat out(in.size(), type);
    cv::parallel_for_(cv::Range(0, in.rows), [&](const cv::Range& rows) {
        cv::Mat band = out.rowRange(rows.start, rows.end);
        op(rows, band);
    });
    return out;
}

}  // namespace

cv::Mat sharpen(const cv::Mat& s) {
    cv::Mat blurred;
    cv::GaussianBlur(s, blurred, cv::Size(0, 0), 11.0, 11.0, cv::BORDER_REFLECT_101);
    return inRowBands(s, s.type(), [&](const cv::Range& rows, cv::Mat& band) {
        cv::addWeighted(s.rowRange(rows.start, rows.end), 1.5, blurred.rowRange(rows.start, rows.end), -0.5, 0.0, band);
    });
}

cv::Mat fillMask(const cv::Mat& s) {
    cv::Mat grey;
    cv::cvtColor(s, grey, cv::COLOR_BGR2GRAY);
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(grey.clone(), contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_SIMPLE);
    // Every contour filled is the union of the outermost ones filled: holes
    // and what lies in them are inside their outer contour. Drawn together
    // in one call (drawing each contour on its own costs time quadratic in
    // their number; drawing all of them at once would cut the holes out).
    std::vector<std::vector<cv::Point>> outer;
    for (size_t i = 0; i < contours.size(); ++i)
        if (hierarchy[i][3] < 0) outer.push_back(std::move(contours[i]));
    cv::drawContours(grey, outer, -1, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    return grey > 0;
}

cv::Mat invertMasked(const cv::Mat& s) {
    cv::Mat out = cv::Mat::zeros(s.size(), s.type());
    cv::bitwise_not(s, out, fillMask(s));
    return out;
}

cv::Mat gammaCorrect(const cv::Mat& s, double power) {
    cv::Mat table(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) table.at<uint8_t>(i) = cv::saturate_cast<uint8_t>(std::nearbyint(255.0 * std::pow(i / 255.0, power)));
    cv::Mat out;
    cv::LUT(s, table, out);
    return out;
}

cv::Mat adjustContrast(const cv::Mat& s, double alpha, double beta) {
    return inRowBands(s, s.type(), [&](const cv::Range& rows, cv::Mat& band) {
        s.rowRange(rows.start, rows.end).convertTo(band, -1, alpha, beta);
    });
}

cv::Mat equalizeLuma(const cv::Mat& s) {
    cv::Mat ycrcb;
    cv::cvtColor(s, ycrcb, cv::COLOR_BGR2YCrCb);
    std::vector<cv::Mat> planes;
    cv::split(ycrcb, planes);
    cv::equalizeHist(planes[0], planes[0]);
    cv::merge(planes, ycrcb);
    cv::Mat out;
    cv::cvtColor(ycrcb, out, cv::COLOR_YCrCb2BGR);
    return out;
}

cv::Mat loadColourTable(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return {};
    cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
    if (!usableTable(image)) return {};
    return image.row(0).clone();
}

cv::Mat colourise(const cv::Mat& s, const cv::Mat& table) {
    if (!usableTable(table) || s.empty()) return {};
    const cv::Vec3b* colours = table.ptr<cv::Vec3b>(0);
    cv::Mat out(s.size(), CV_8UC3);
    out.forEach<cv::Vec3b>([&](cv::Vec3b& pixel, const int* position) {
        pixel = colours[s.at<cv::Vec3b>(position[0], position[1])[0]];
    });
    return out;
}

cv::Mat colouriseMasked(const cv::Mat& s, const cv::Mat& table) {
    const cv::Mat coloured = colourise(s, table);
    if (coloured.empty()) return {};
    cv::Mat out = cv::Mat::zeros(s.size(), CV_8UC3);
    coloured.copyTo(out, fillMask(s));
    return out;
}

cv::Mat overlay(const cv::Mat& base, const cv::Mat& top) {
    cv::Mat grey;
    cv::cvtColor(top, grey, cv::COLOR_BGR2GRAY);
    cv::Mat out = base.clone();
    top.copyTo(out, grey > 0);
    return out;
}

cv::Mat enhance68(const cv::Mat& s) { return sharpen(adjustContrast(gammaCorrect(invertMasked(s), 1.4), 1.3, -40.0)); }

cv::Mat enhance67(const cv::Mat& s) { return invertMasked(equalizeLuma(s)); }

}  // namespace imaging
