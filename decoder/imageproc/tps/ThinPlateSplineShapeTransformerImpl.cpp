/*
 * Fits a thin-plate spline to matched point pairs and then applies it to point lists or images.
 * estimateTransformation solves one linear system and stores the control points, the parameters
 * and the cost; the other operations read that fit and assert that it exists. The evaluation
 * itself lies in the tps functions, which see the matrices through plain pointers.
 * applyTransformation picks its path by list length and falls back to the processor when the GPU
 * path throws.
 */
#include "imageproc/tps/ThinPlateSplineShapeTransformerImpl.h"

#include <iostream>
#include <opencv2/imgproc.hpp>

#include "imageproc/tps/OpenClApply.h"
#include "imageproc/tps/TpsBasis.h"
#include "imageproc/tps/TpsEvaluation.h"

namespace cv {

namespace {

// A two-channel float point list as a contiguous n × 1 array of pairs; a
// list that already is one is used in place rather than copied.
Mat asPointList(const Mat& points) {
    // This copies only the matrix header, so for continuous float input the result shares the
    // caller's data. Changing the row count with reshape requires continuous data, hence the
    // clone.
    Mat converted = points;
    if (points.depth() != CV_32F) points.convertTo(converted, CV_32F);
    if (!converted.isContinuous()) converted = converted.clone();
    return converted.reshape(2, static_cast<int>(converted.total()));
}

const tps::Point2f* pointData(const Mat& list) { return reinterpret_cast<const tps::Point2f*>(list.ptr<float>()); }
tps::Point2f* pointData(Mat& list) { return reinterpret_cast<tps::Point2f*>(list.ptr<float>()); }

// The view holds bare pointers: both matrices must be continuous, outlive it and not be refitted
// while it is in use.
tps::SplineView viewOf(const Mat& control, const Mat& parameters) {
    return {control.ptr<float>(), parameters.ptr<float>(), control.rows};
}

}  // namespace

// The stream is not owned and must outlive the object; applyTransformation dereferences it when
// the GPU path fails.
ThinPlateSplineShapeTransformerImpl::ThinPlateSplineShapeTransformerImpl(double regularization, std::string kernelPath,
                                                                         std::ostream* console)
    : regularizationParameter(regularization), kernelFilePath(std::move(kernelPath)), console(console) {}

ThinPlateSplineShapeTransformerImpl::~ThinPlateSplineShapeTransformerImpl() = default;

// Only the regularization is stored, not the fit, so an object restored from a file has to be
// fitted before use.
void ThinPlateSplineShapeTransformerImpl::write(FileStorage& fs) const {
    fs << "name" << name_ << "regularization" << regularizationParameter;
}

void ThinPlateSplineShapeTransformerImpl::read(const FileNode& fn) {
    CV_Assert((String)fn["name"] == name_);
    regularizationParameter = (double)fn["regularization"];
}

void ThinPlateSplineShapeTransformerImpl::estimateTransformation(InputArray _pts1, InputArray _pts2,
                                                                 std::vector<DMatch>& _matches) {
    Mat pts1 = _pts1.getMat();
    Mat pts2 = _pts2.getMat();
    CV_Assert((pts1.channels() == 2) && (pts1.cols > 0) && (pts2.channels() == 2) && (pts2.cols > 0));
    CV_Assert(_matches.size() > 1);

    const Mat transforming = asPointList(pts1);
    const Mat target = asPointList(pts2);

    std::vector<Point2f> sources, targets;
    for (const DMatch& match : _matches) {
        if (match.queryIdx < 0 || match.trainIdx < 0) continue;
        // Matches that point outside either list are skipped silently, so n can be smaller than
        // the number of matches.
        if (match.queryIdx >= transforming.rows || match.trainIdx >= target.rows) continue;
        sources.push_back(transforming.at<Point2f>(match.queryIdx));
        targets.push_back(target.at<Point2f>(match.trainIdx));
    }
    const int n = static_cast<int>(sources.size());

    // Kernel matrix of the bases between control points, regularised diagonal.
    Mat K(n, n, CV_32F);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            K.at<float>(i, j) =
                i == j ? static_cast<float>(regularizationParameter)
                       : tps::radialBasis(tps::squaredDistance(sources[i].x, sources[i].y, sources[j].x, sources[j].y));

    // L holds K with the columns 1, x, y to its right and their transpose below; 4 pairs give a 7
    // × 7 system. The last three rows of B stay zero, which makes the weights sum to zero, also
    // when multiplied by the x or y of their control points.
    Mat L = Mat::zeros(n + 3, n + 3, CV_32F);
    Mat B = Mat::zeros(n + 3, 2, CV_32F);
    K.copyTo(L(Rect(0, 0, n, n)));
    for (int i = 0; i < n; ++i) {
        // This order makes the last three parameter rows a0, ax, ay, as evaluatePoint reads them.
        const float row[3] = {1.0f, sources[i].x, sources[i].y};
        for (int k = 0; k < 3; ++k) {
            L.at<float>(i, n + k) = row[k];
            L.at<float>(n + k, i) = row[k];
        }
        B.at<float>(i, 0) = targets[i].x;
        B.at<float>(i, 1) = targets[i].y;
    }
    // The zero block in L rules out a Cholesky solve, which needs a positive definite matrix.
    solve(L, B, tpsParameters, DECOMP_LU);

    const Mat W = tpsParameters(Rect(0, 0, 2, n));
    const Mat Q = W.t() * K * W;
    // The diagonal of Q holds one bending term for x and one for y; the cost is the magnitude of
    // their product. K includes the regularised diagonal here.
    transformCost = std::fabs(Q.at<float>(0, 0) * Q.at<float>(1, 1));

    // Control point i must stay in the same row as weight i, so the filtered sources are stored in
    // the order used for the system.
    shapeReference.create(n, 2, CV_32F);
    for (int i = 0; i < n; ++i) {
        shapeReference.at<float>(i, 0) = sources[i].x;
        shapeReference.at<float>(i, 1) = sources[i].y;
    }
    // Set last, so a first fit that throws leaves the object unfitted.
    tpsComputed = true;
}

float ThinPlateSplineShapeTransformerImpl::applyTransformation(InputArray inPts, OutputArray outPts) {
    CV_Assert(tpsComputed);
    Mat pts1 = inPts.getMat();
    CV_Assert((pts1.channels() == 2) && (pts1.cols > 0));
    if (!outPts.needed()) return transformCost;

    // Every path reads a point before it writes its result, so the output
    // may be the input list itself.
    const Mat input = asPointList(pts1);
    const size_t n = input.total();
    // If the output is the input matrix in another shape, this allocates new data, while the input
    // header keeps the old points alive.
    outPts.create(1, static_cast<int>(n), CV_32FC2);
    Mat output = outPts.getMat();
    const tps::SplineView spline = viewOf(shapeReference, tpsParameters);
    const tps::Point2f* in = pointData(input);
    tps::Point2f* out = pointData(output);

    // 100 points are still evaluated inline; 101 try the GPU.
    if (n <= static_cast<size_t>(kSerialLimit)) {
        for (size_t i = 0; i < n; ++i) out[i] = tps::evaluatePoint(spline, in[i].x, in[i].y);
        return transformCost;
    }
    try {
        tps::evaluateOnGpu(spline, in, out, n, kernelFilePath);
    } catch (const std::exception& e) {
        *console << "Failed to run Opencl, error: " << e.what() << std::endl;
        // Computes the whole list again from the input, whichever step of the GPU path failed.
        tps::evaluateOnAllCores(spline, in, out, n, *console);
    }
    return transformCost;
}

std::vector<Point2f> ThinPlateSplineShapeTransformerImpl::transformPoints(const std::vector<Point2f>& points) const {
    CV_Assert(tpsComputed);
    static_assert(sizeof(Point2f) == sizeof(tps::Point2f));
    constexpr size_t kChunk = 1024;
    std::vector<Point2f> result(points.size());
    const tps::PreparedSpline spline(viewOf(shapeReference, tpsParameters));
    const auto* in = reinterpret_cast<const tps::Point2f*>(points.data());
    auto* out = reinterpret_cast<tps::Point2f*>(result.data());
    const size_t n = points.size();
    // Rounding up covers the rest: 2500 points make 3 chunks, the last ending at 2500 instead of
    // 3072. Chunks write separate parts of the result and need no lock; an empty list makes none.
    parallel_for_(Range(0, static_cast<int>((n + kChunk - 1) / kChunk)), [&](const Range& chunks) {
        tps::evaluateRange(spline, in, out, static_cast<size_t>(chunks.start) * kChunk,
                           std::min(n, static_cast<size_t>(chunks.end) * kChunk));
    });
    return result;
}

void ThinPlateSplineShapeTransformerImpl::warpImage(InputArray transformingImage, OutputArray output, int flags,
                                                    int borderMode, const Scalar& borderValue) const {
    CV_Assert(tpsComputed == true);
    const Mat image = transformingImage.getMat();
    const tps::SplineView spline = viewOf(shapeReference, tpsParameters);
    Mat mapX(image.size(), CV_32F), mapY(image.size(), CV_32F);
    for (int y = 0; y < image.rows; ++y) {
        for (int x = 0; x < image.cols; ++x) {
            // remap looks up, for each output pixel, the place to read in the source. The spline
            // must therefore map output positions to input positions, the reverse of the direction
            // in which the content moves.
            const tps::Point2f p = tps::evaluatePoint(spline, static_cast<float>(x), static_cast<float>(y));
            mapX.at<float>(y, x) = p.x;
            mapY.at<float>(y, x) = p.y;
        }
    }
    remap(image, output, mapX, mapY, flags, borderMode, borderValue);
}

}  // namespace cv
