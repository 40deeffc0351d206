#pragma once
// A two-dimensional thin-plate spline behind the image library's
// shape-transformer interface: fitted to matched point pairs with a dense
// linear solve, evaluated serially for short point lists and on an OpenCL
// GPU, else on every processor core, for long ones.

#include <iostream>
#include <opencv2/core.hpp>
#include <opencv2/shape/shape_transformer.hpp>
#include <string>
#include <vector>

namespace cv {

class ThinPlateSplineShapeTransformerImpl : public ThinPlateSplineShapeTransformer {
public:
    // Point lists up to this length are evaluated inline, without threads or OpenCL.
    static constexpr int kSerialLimit = 100;

    // The processor path's lines, and a failure of the GPU path, go to the console.
    explicit ThinPlateSplineShapeTransformerImpl(double regularization = 0.0, std::string kernelPath = {},
                                                 std::ostream* console = &std::cout);
    ~ThinPlateSplineShapeTransformerImpl() override;

    void clear() override {}
    void write(FileStorage& fs) const override;
    void read(const FileNode& fn) override;
    bool empty() const override { return false; }
    using Algorithm::write;

    // Fits the spline that maps transformingShape onto targetShape (two-channel
    // float point lists) through the matched pairs.
    void estimateTransformation(InputArray transformingShape, InputArray targetShape,
                                std::vector<DMatch>& matches) override;
    // The transformed points (1 × n, two-channel float) when output is wanted;
    // returns the transform cost of the fit.
    float applyTransformation(InputArray input, OutputArray output = noArray()) override;
    // The transformed points on every processor core, bit for bit as the
    // short-list path and without console lines: for callers that transform
    // many lists of any length, such as the map overlays of each image.
    std::vector<Point2f> transformPoints(const std::vector<Point2f>& points) const;
    // Remaps an image through the spline evaluated at each of its pixels.
    void warpImage(InputArray transformingImage, OutputArray output, int flags = INTER_LINEAR,
                   int borderMode = BORDER_CONSTANT, const Scalar& borderValue = Scalar()) const override;

    void setRegularizationParameter(double beta) override { regularizationParameter = beta; }
    double getRegularizationParameter() const override { return regularizationParameter; }

    // The fit, for inspection: n × 2 control points and (n + 3) × 2 parameters.
    const Mat& controlPoints() const { return shapeReference; }
    const Mat& parameters() const { return tpsParameters; }

private:
    bool tpsComputed = false;
    double regularizationParameter;
    float transformCost = 0.0f;
    Mat tpsParameters;   // CV_32F, (n + 3) × 2
    Mat shapeReference;  // CV_32F, n × 2
    std::string kernelFilePath;
    std::ostream* console;
    String name_ = "ShapeTransformer.TPS";
};

}  // namespace cv
