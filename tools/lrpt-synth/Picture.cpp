/*
 * Produces one grey plane per requested channel, either computed from a named pattern or cut from
 * a colour picture. Both paths work in whole lines of 8 rows and give every plane the same size. A
 * channel's position in the APID list, its slot, selects the pattern variant or the colour plane,
 * so the order of the list matters; only the text pattern uses the APID itself.
 */
#include "Picture.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <stdexcept>

#include "SegmentEncoder.h"

namespace synth {

namespace {

constexpr int kDefaultPatternLines = 16;

// Eight grey bars, shifted by one bar per channel.
cv::Mat bars(int rows, int slot) {
    cv::Mat m(rows, kLineWidth, CV_8UC1);
    for (int x = 0; x < kLineWidth; ++x) {
        // Each bar is 196 columns wide. Column 200 in slot 1 gives bar 200 / 196 + 1 = 2, grey
        // level 2 * 255 / 7 = 72.
        const int bar = (x / (kLineWidth / 8) + slot) % 8;
        m.col(x).setTo(static_cast<uint8_t>(bar * 255 / 7));
    }
    return m;
}

// Diagonal ramps, a different slope per channel.
cv::Mat gradient(int rows, int slot) {
    cv::Mat m(rows, kLineWidth, CV_8UC1);
    // The level rises by one per row and wraps from 255 to 0, which leaves sharp edges in the
    // ramp.
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kLineWidth; ++x)
            m.at<uint8_t>(y, x) = static_cast<uint8_t>((x * (slot + 1) / 6 + y) % 256);
    return m;
}

// 16-pixel squares, sharp edges for the entropy coder.
cv::Mat checker(int rows, int slot) {
    cv::Mat m(rows, kLineWidth, CV_8UC1);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kLineWidth; ++x)
            m.at<uint8_t>(y, x) = ((x / 16 + y / 16 + slot) % 2) ? 230 : 30;
    return m;
}

// Smooth random cloud field, similar in detail to a real scene.
cv::Mat clouds(int rows, int slot, uint64_t seed) {
    // Each slot gets its own seed, so the channels differ while the same seed and slot repeat the
    // same field: seed 1, slot 1 gives 7920.
    std::mt19937_64 rng(seed * 7919 + static_cast<uint64_t>(slot));
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    struct Wave { double fx, fy, phase, amp; };
    std::vector<Wave> waves;
    // Later waves may have higher frequencies but weigh less: scale runs from 1 to 6.75 and the
    // amplitude is its inverse.
    for (int i = 0; i < 24; ++i) {
        const double scale = 1.0 + i / 4.0;
        waves.push_back({(uni(rng) - 0.5) * 0.02 * scale, (uni(rng) - 0.5) * 0.02 * scale, uni(rng) * 2 * M_PI,
                         1.0 / scale});
    }
    // Evaluated on a 4x coarser grid, then interpolated.
    constexpr int kStep = 4;
    // The two extra grid points make the enlarged field cover the crop even when rows is no
    // multiple of 4: 128 rows give 34 grid rows, hence 136 fine ones.
    const int smallRows = rows / kStep + 2, smallCols = kLineWidth / kStep + 2;
    cv::Mat coarse(smallRows, smallCols, CV_32FC1);
    for (int y = 0; y < smallRows; ++y)
        for (int x = 0; x < smallCols; ++x) {
            double v = 0;
            for (const auto& w : waves) v += w.amp * std::sin(w.fx * x * kStep + w.fy * y * kStep + w.phase);
            coarse.at<float>(y, x) = static_cast<float>(128 + 60 * v);
        }
    cv::Mat fine;
    cv::resize(coarse, fine, {smallCols * kStep, smallRows * kStep}, 0, 0, cv::INTER_LINEAR);
    cv::Mat m;
    // convertTo rounds and saturates, so wave sums outside 0..255 end as plain black or white and
    // do not wrap.
    fine(cv::Rect(0, 0, kLineWidth, rows)).convertTo(m, CV_8UC1);
    return m;
}

// Grey background, the channel's APID in large type and row numbers.
cv::Mat text(int rows, int apid) {
    cv::Mat m(rows, kLineWidth, CV_8UC1, cv::Scalar(90));
    for (int y = 0; y < rows; y += 64)
        cv::putText(m, std::to_string(y), {8, y + 40}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(230), 2);
    // The baseline moves up in a low image to stay 8 rows above the bottom: 64 rows put it at 56.
    cv::putText(m, "SKYVANE APID " + std::to_string(apid), {200, std::min(rows - 8, 120)},
                cv::FONT_HERSHEY_SIMPLEX, 3.0, cv::Scalar(240), 6);
    return m;
}

cv::Mat pattern(const std::string& name, int rows, int slot, int apid, uint64_t seed) {
    if (name == "bars") return bars(rows, slot);
    if (name == "gradient") return gradient(rows, slot);
    if (name == "checker") return checker(rows, slot);
    if (name == "clouds") return clouds(rows, slot, seed);
    if (name == "text") return text(rows, apid);
    throw std::runtime_error("unknown pattern '" + name + "'");
}

// Resized to the line width, then cropped or repeated to `rows`.
cv::Mat fitPicture(const cv::Mat& picture, int rows) {
    cv::Mat resized;
    // At least one row, since a very wide picture could round to height 0, which resize rejects.
    const int height = std::max(1, static_cast<int>(std::lround(picture.rows * double(kLineWidth) / picture.cols)));
    cv::resize(picture, resized, {kLineWidth, height}, 0, 0, cv::INTER_AREA);
    cv::Mat out(rows, kLineWidth, resized.type());
    // A short picture starts again from its top row; a tall one loses the rows below the requested
    // count.
    for (int y = 0; y < rows; ++y) resized.row(y % resized.rows).copyTo(out.row(y));
    return out;
}

}  // namespace

std::vector<std::string> patternNames() { return {"clouds", "bars", "gradient", "checker", "text"}; }

std::vector<cv::Mat> makeChannelPlanes(const PictureRequest& request) {
    std::vector<cv::Mat> planes;
    if (!request.file.empty()) {
        // IMREAD_COLOR gives three channels even for a grey file, so the split below has three
        // planes to choose from.
        const cv::Mat picture = cv::imread(request.file, cv::IMREAD_COLOR);
        if (picture.empty()) throw std::runtime_error("cannot read picture '" + request.file + "'");
        int lines = request.lines;
        if (lines <= 0) {
            const double height = picture.rows * double(kLineWidth) / picture.cols;
            // Only whole lines count: a scaled height of 1005 rows gives 125 lines, 1000 rows.
            lines = std::max(1, static_cast<int>(height / 8));
        }
        const cv::Mat fitted = fitPicture(picture, lines * 8);
        std::vector<cv::Mat> bgr;
        cv::split(fitted, bgr);
        // OpenCV keeps the order blue, green, red, so slot 0 takes index 2, red, and slot 3 starts
        // again at red.
        for (size_t slot = 0; slot < request.apids.size(); ++slot) planes.push_back(bgr[2 - slot % 3]);
    } else {
        const int rows = (request.lines > 0 ? request.lines : kDefaultPatternLines) * 8;
        for (size_t slot = 0; slot < request.apids.size(); ++slot)
            planes.push_back(pattern(request.pattern, rows, static_cast<int>(slot), request.apids[slot], request.seed));
    }
    if (!request.fullRange)
        for (auto& p : planes) p.convertTo(p, CV_8UC1, 224.0 / 255.0, 16.0);
    return planes;
}

}  // namespace synth
