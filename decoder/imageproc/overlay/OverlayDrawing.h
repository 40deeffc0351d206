#pragma once
// What an overlay layer draws, worked out once and drawn on any number of
// images: its visible line chains, dots and labels in drawing order, and
// the notices its drawing prints. Working it out reads the layer's files
// and converts its points; drawing it only rasterises (and prints the
// notices again, so that every image reports what it could not draw).

#include <functional>
#include <opencv2/core.hpp>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

class OverlayDrawing {
public:
    // An open polyline of 8-connected lines; chains of fewer than two
    // points and thicknesses the library refuses draw nothing and are not kept.
    void addChain(std::vector<cv::Point> chain, const cv::Scalar& colour, int thickness);
    // A filled circle in the colour with a black rim one pixel thick; a
    // negative radius draws nothing.
    void addDot(cv::Point centre, int radius, const cv::Scalar& colour);
    // An antialiased text, origin at the left end of its baseline, stroked
    // in black with width + 1 and then in the colour with width. The size
    // and baseline are the library's measure of the text (to skip labels
    // wholly off an image).
    struct Label {
        std::string text;
        cv::Point origin;
        int font;
        double scale;
        int width;
        cv::Size size;
        int baseline;
        cv::Scalar colour;
    };
    void addLabel(Label label);
    // A line printed on the console each time the drawing is drawn.
    void addNotice(std::string line);
    void append(const OverlayDrawing& other);

    // True when every step replaces the pixels it covers with a solid colour
    // (no antialiased label) and prints nothing, so that the covered
    // pixels, once found, can be copied instead of drawn.
    bool isOpaque() const;
    // The distinct colours of the opaque steps (black of the dots' rims
    // included), in order of first use.
    std::vector<cv::Scalar> colours() const;

    // Draws every step and prints the notices on the console. With many labels, steps
    // whose ink cannot meet are drawn on worker threads: steps that may
    // touch the same pixels stay in drawing order on one thread, so the
    // image comes out as drawOnInOrder draws it.
    void drawOn(cv::Mat& image, std::ostream& console) const;
    void drawOnInOrder(cv::Mat& image, std::ostream& console) const;
    // The opaque steps with every colour replaced by ink(colour); labels
    // and notices are left out.
    using Ink = std::function<cv::Scalar(const cv::Scalar&)>;
    void drawOpaqueOn(cv::Mat& image, const Ink& ink) const;

private:
    struct Chain {
        std::vector<cv::Point> points;
        cv::Scalar colour;
        int thickness;
    };
    struct Dot {
        cv::Point centre;
        int radius;
        cv::Scalar colour;
    };
    struct Notice {
        std::string line;
    };
    using Step = std::variant<Chain, Dot, Label, Notice>;

    // Below this many labels drawing on one thread costs less than sharing it out.
    static constexpr long kLabelsWorthThreads = 8;

    static cv::Scalar sameColour(const cv::Scalar& colour);
    // Without a console, labels and notices are left out.
    void drawSteps(cv::Mat& image, const Ink& ink, std::ostream* console) const;
    static void drawStep(cv::Mat& image, const Step& step, const Ink& ink, bool withLabels);
    static void drawLabel(cv::Mat& image, const Label& label);
    static InkBox inkBox(const Step& step);
    // The steps that may ink an image of this size, in groups whose boxes
    // meet no other group's; each group in drawing order.
    std::vector<std::vector<size_t>> separateGroups(cv::Size image) const;

    std::vector<Step> m_steps;
};

}  // namespace imaging
