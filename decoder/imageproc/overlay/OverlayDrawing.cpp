#include "imageproc/overlay/OverlayDrawing.h"

#include <algorithm>
#include <iostream>
#include <opencv2/imgproc.hpp>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

namespace {

const cv::Scalar kBlack(0, 0, 0, 0);

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

void OverlayDrawing::addChain(std::vector<cv::Point> chain, const cv::Scalar& colour, int thickness) {
    if (chain.size() < 2 || !isDrawableThickness(thickness)) return;
    m_steps.emplace_back(std::in_place_type<Chain>, Chain{std::move(chain), colour, thickness});
}

void OverlayDrawing::addDot(cv::Point centre, int radius, const cv::Scalar& colour) {
    if (radius < 0) return;
    m_steps.emplace_back(std::in_place_type<Dot>, Dot{centre, radius, colour});
}

void OverlayDrawing::addLabel(Label label) {
    if (!isDrawableThickness(label.width + 1)) return;
    m_steps.emplace_back(std::in_place_type<Label>, std::move(label));
}

void OverlayDrawing::addNotice(std::string line) { m_steps.emplace_back(std::in_place_type<Notice>, Notice{std::move(line)}); }

void OverlayDrawing::append(const OverlayDrawing& other) {
    m_steps.insert(m_steps.end(), other.m_steps.begin(), other.m_steps.end());
}

bool OverlayDrawing::isOpaque() const {
    return std::all_of(m_steps.begin(), m_steps.end(), [](const Step& step) {
        return std::holds_alternative<Chain>(step) || std::holds_alternative<Dot>(step);
    });
}

std::vector<cv::Scalar> OverlayDrawing::colours() const {
    std::vector<cv::Scalar> found;
    auto note = [&found](const cv::Scalar& c) {
        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    };
    for (const Step& step : m_steps)
        std::visit(Overloaded{[&](const Chain& c) { note(c.colour); },
                              [&](const Dot& d) {
                                  note(d.colour);
                                  note(kBlack);
                              },
                              [](const Label&) {}, [](const Notice&) {}},
                   step);
    return found;
}

void OverlayDrawing::drawOn(cv::Mat& image) const {
    drawSteps(image, [](const cv::Scalar& colour) { return colour; }, true);
}

void OverlayDrawing::drawOpaqueOn(cv::Mat& image, const std::function<cv::Scalar(const cv::Scalar&)>& ink) const {
    drawSteps(image, ink, false);
}

void OverlayDrawing::drawSteps(cv::Mat& image, const std::function<cv::Scalar(const cv::Scalar&)>& ink,
                               bool withLabelsAndNotices) const {
    const cv::Scalar rim = ink(kBlack);
    for (const Step& step : m_steps)
        std::visit(Overloaded{[&](const Chain& c) {
                                  cv::polylines(image, c.points, false, ink(c.colour), c.thickness, cv::LINE_8);
                              },
                              [&](const Dot& d) {
                                  cv::circle(image, d.centre, d.radius, ink(d.colour), cv::FILLED, cv::LINE_8);
                                  cv::circle(image, d.centre, d.radius, rim, 1, cv::LINE_8);
                              },
                              [&](const Label& l) {
                                  if (withLabelsAndNotices) drawLabel(image, l);
                              },
                              [&](const Notice& n) {
                                  if (withLabelsAndNotices) std::cout << n.line << std::endl;
                              }},
                   step);
}

void OverlayDrawing::drawLabel(cv::Mat& image, const Label& l) {
    // Most labels of a world-wide layer lie off the image, and the library
    // strokes every glyph even then.
    if (!textMayReach(image.size(), l.origin, l.size, l.baseline, l.width + 1)) return;
    cv::putText(image, l.text, l.origin, l.font, l.scale, kBlack, l.width + 1, cv::LINE_AA);
    if (isDrawableThickness(l.width)) cv::putText(image, l.text, l.origin, l.font, l.scale, l.colour, l.width, cv::LINE_AA);
}

}  // namespace imaging
