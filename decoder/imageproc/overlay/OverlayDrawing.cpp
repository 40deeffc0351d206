/*
 * Records drawing steps (line chains, dots, labels and console notices) and replays them on
 * images. The add methods drop steps that cannot be drawn, so the replay hands them to the image
 * library without checking again. drawOn replays in order, or, when there are many labels, sorts
 * the steps into groups whose ink cannot touch and draws the groups in parallel. Order matters
 * within a group, since later steps cover earlier ones.
 */
#include "imageproc/overlay/OverlayDrawing.h"

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <ostream>

#include "imageproc/overlay/DrawingLimits.h"

namespace imaging {

namespace {

const cv::Scalar kBlack(0, 0, 0, 0);

// Joins several lambdas into one object, so that std::visit picks the one matching the step's
// type.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Spelt out for compilers without deduction from aggregate initialisation (clang 14).
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void OverlayDrawing::addChain(std::vector<cv::Point> chain, const cv::Scalar& colour, int thickness) {
    // A single point makes no line, and a thickness out of range would abort the library's drawing
    // call.
    if (chain.size() < 2 || !isDrawableThickness(thickness)) return;
    m_steps.emplace_back(std::in_place_type<Chain>, Chain{std::move(chain), colour, thickness});
}

void OverlayDrawing::addDot(cv::Point centre, int radius, const cv::Scalar& colour) {
    // Zero is kept, as it still marks the centre; a negative radius is an error for the library.
    if (radius < 0) return;
    m_steps.emplace_back(std::in_place_type<Dot>, Dot{centre, radius, colour});
}

void OverlayDrawing::addLabel(Label label) {
    // The outline is drawn one wider than the text, so that is the width to test: 0 is accepted,
    // 32767 is not.
    if (!isDrawableThickness(label.width + 1)) return;
    m_steps.emplace_back(std::in_place_type<Label>, std::move(label));
}

void OverlayDrawing::addNotice(std::string line) {
    m_steps.emplace_back(std::in_place_type<Notice>, Notice{std::move(line)});
}

void OverlayDrawing::append(const OverlayDrawing& other) {
    // The other drawing must not be this one, as a vector cannot insert a range of its own
    // elements.
    m_steps.insert(m_steps.end(), other.m_steps.begin(), other.m_steps.end());
}

bool OverlayDrawing::isOpaque() const {
    // Chains and dots replace pixels outright. Labels blend with what is beneath, and a notice has
    // no ink to carry it, so either makes the answer false. An empty drawing counts as opaque.
    return std::all_of(m_steps.begin(), m_steps.end(), [](const Step& step) {
        return std::holds_alternative<Chain>(step) || std::holds_alternative<Dot>(step);
    });
}

std::vector<cv::Scalar> OverlayDrawing::colours() const {
    std::vector<cv::Scalar> found;
    auto note = [&found](const cv::Scalar& c) {
        // A linear search keeps each colour once, in order of first use; a drawing has few
        // distinct colours compared with its steps.
        if (std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    };
    for (const Step& step : m_steps)
        std::visit(Overloaded{[&](const Chain& c) { note(c.colour); },
                              [&](const Dot& d) {
                                  note(d.colour);
                                  // The dot's outline is black whatever its own colour.
                                  note(kBlack);
                              },
                              [](const Label&) {}, [](const Notice&) {}},
                   step);
    return found;
}

void OverlayDrawing::drawOn(cv::Mat& image, std::ostream& console) const {
    const auto labels = std::count_if(m_steps.begin(), m_steps.end(),
                                      [](const Step& step) { return std::holds_alternative<Label>(step); });
    // Below this number of labels, grouping the steps and starting threads is not considered worth
    // it.
    if (labels < kLabelsWorthThreads) {
        drawOnInOrder(image, console);
        return;
    }
    // Printed here, before the threads start, so that the notices keep their order; drawStep
    // ignores them.
    for (const Step& step : m_steps)
        if (const auto* notice = std::get_if<Notice>(&step)) console << notice->line << std::endl;
    const std::vector<std::vector<size_t>> groups = separateGroups(image.size());
    // Boxes of different groups do not meet, so no two threads ink the same pixel, and each group
    // is drawn in step order. The image therefore matches that of drawOnInOrder.
    cv::parallel_for_(cv::Range(0, static_cast<int>(groups.size())), [&](const cv::Range& range) {
        for (int g = range.start; g < range.end; ++g)
            for (const size_t i : groups[g]) drawStep(image, m_steps[i], sameColour, true);
    });
}

void OverlayDrawing::drawOnInOrder(cv::Mat& image, std::ostream& console) const {
    drawSteps(image, sameColour, &console);
}

// Without a console, labels and notices are left out; ink can exchange each colour for another
// value, such as one for a mask.
void OverlayDrawing::drawOpaqueOn(cv::Mat& image, const Ink& ink) const { drawSteps(image, ink, nullptr); }

cv::Scalar OverlayDrawing::sameColour(const cv::Scalar& colour) { return colour; }

void OverlayDrawing::drawSteps(cv::Mat& image, const Ink& ink, std::ostream* console) const {
    for (const Step& step : m_steps) {
        if (const auto* notice = std::get_if<Notice>(&step)) {
            if (console) *console << notice->line << std::endl;
            continue;
        }
        // The console pointer also decides about the labels: null means chains and dots only.
        drawStep(image, step, ink, console != nullptr);
    }
}

void OverlayDrawing::drawStep(cv::Mat& image, const Step& step, const Ink& ink, bool withLabels) {
    std::visit(Overloaded{[&](const Chain& c) {
                              cv::polylines(image, c.points, false, ink(c.colour), c.thickness, cv::LINE_8);
                          },
                          [&](const Dot& d) {
                              cv::circle(image, d.centre, d.radius, ink(d.colour), cv::FILLED, cv::LINE_8);
                              // Drawn after the filling, which would otherwise cover it.
                              cv::circle(image, d.centre, d.radius, ink(kBlack), 1, cv::LINE_8);
                          },
                          [&](const Label& l) {
                              if (withLabels) drawLabel(image, l);
                          },
                          [](const Notice&) {}},
               step);
}

void OverlayDrawing::drawLabel(cv::Mat& image, const Label& l) {
    // Most labels of a world-wide layer lie off the image, and the library
    // strokes every glyph even then.
    if (!textMayReach(image.size(), l.origin, l.size, l.baseline, l.width + 1)) return;
    // Black strokes one wider go beneath the coloured text and show as an outline around it.
    cv::putText(image, l.text, l.origin, l.font, l.scale, kBlack, l.width + 1, cv::LINE_AA);
    // Width 0 passes addLabel for its outline of 1 but is no valid thickness itself, so only the
    // black text appears.
    if (isDrawableThickness(l.width))
        cv::putText(image, l.text, l.origin, l.font, l.scale, l.colour, l.width, cv::LINE_AA);
}

InkBox OverlayDrawing::inkBox(const Step& step) {
    return std::visit(
        Overloaded{[](const Chain& c) {
                       const cv::Rect r = cv::boundingRect(c.points);
                       // Thickness 3 gives a margin of 5: a line from (10, 10) to (20, 10) has the
                       // box 5 … 26 by 5 … 16. The sums are 64-bit, so they cannot overflow.
                       const int64_t margin = int64_t{c.thickness} + 2;
                       return InkBox{r.x - margin, r.y - margin, int64_t{r.x} + r.width + margin,
                                     int64_t{r.y} + r.height + margin};
                   },
                   [](const Dot& d) {
                       const int64_t reach = int64_t{d.radius} + 2;
                       return InkBox{d.centre.x - reach, d.centre.y - reach, d.centre.x + reach, d.centre.y + reach};
                   },
                   [](const Label& l) { return textInkBox(l.origin, l.size, l.baseline, l.width + 1); },
                   [](const Notice&) { return InkBox{1, 1, 0, 0}; }},  // empty: meets nothing
        step);
}

std::vector<std::vector<size_t>> OverlayDrawing::separateGroups(cv::Size image) const {
    // The steps that may ink the image, by the left end of their boxes.
    std::vector<size_t> steps;
    // steps and boxes run in parallel: position k below stands for the step steps[k] with the box
    // boxes[k].
    std::vector<InkBox> boxes;
    for (size_t i = 0; i < m_steps.size(); ++i) {
        const InkBox box = inkBox(m_steps[i]);
        if (!box.meets(image)) continue;
        steps.push_back(i);
        boxes.push_back(box);
    }
    std::vector<size_t> byLeft(steps.size());
    for (size_t k = 0; k < byLeft.size(); ++k) byLeft[k] = k;
    // Sorting positions by left end lets the search for meeting boxes stop early.
    std::sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });

    // Steps whose boxes meet, directly or through others, join one group.
    std::vector<size_t> parent(steps.size());
    // Each position starts as its own root, that is, as a group of one.
    for (size_t k = 0; k < parent.size(); ++k) parent[k] = k;
    // Follows the parents up to the group's root and shortens the path on the way, so that later
    // searches are quick.
    auto root = [&parent](size_t k) {
        while (parent[k] != k) k = parent[k] = parent[parent[k]];
        return k;
    };
    // Once a box starts right of the current one's right end, so do all that follow, and the inner
    // loop can end. At equal height, boxes 0 … 10, 5 … 20 and 15 … 30 form one group: the first
    // and third do not meet but both meet the second.
    for (size_t a = 0; a < byLeft.size(); ++a)
        for (size_t b = a + 1; b < byLeft.size() && boxes[byLeft[b]].left <= boxes[byLeft[a]].right; ++b)
            if (boxes[byLeft[a]].meets(boxes[byLeft[b]])) parent[root(byLeft[a])] = root(byLeft[b]);

    // Each group keeps its steps in drawing order.
    std::vector<std::vector<size_t>> groups;
    // SIZE_MAX marks a root that has no group number yet.
    std::vector<size_t> groupOfRoot(steps.size(), SIZE_MAX);
    for (size_t k = 0; k < steps.size(); ++k) {
        // A reference, so the number assigned below is remembered for the other steps with this
        // root.
        size_t& group = groupOfRoot[root(k)];
        if (group == SIZE_MAX) {
            group = groups.size();
            groups.emplace_back();
        }
        groups[group].push_back(steps[k]);
    }
    return groups;
}

}  // namespace imaging
