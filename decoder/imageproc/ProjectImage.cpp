/*
 * Resamples the image of a pass onto an orthographic map, a Mercator map or a copy of the scan
 * with its edges stretched. Centre, size and offsets are fixed first, by fixFrame for one pass or
 * by makeCompositeProjectors for a set, because the projections read them. calculateTransformation
 * then fits a spline from map to image positions and fills m_mapX and m_mapY, the tables through
 * which project samples the image before drawing overlays and receiver marker. latLonToImage takes
 * degrees to output pixels for that drawing and must agree with the tables, or the lines would
 * drift off the ground they mark.
 */
#include "imageproc/ProjectImage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <opencv2/imgproc.hpp>

#include "imageproc/overlay/ReceiverMarker.h"
#include "imageproc/tps/ThinPlateSplineShapeTransformerImpl.h"

namespace imaging {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
// At this latitude the logarithm in mercator() equals π, so y runs from 0 at the northern limit to
// 2π · rho at the southern one, as far as x does, and the world map is square.
constexpr double kMercatorLatitudeLimit = 1.4844222510417249;  // 85.05113°
// Table entries that must sample nothing: far enough outside any input
// for the bilinear sampler to see only the black border.
constexpr float kOutsideInput = -10.0f;

// Ellipsoid of the pass geometry's Earth-fixed positions.
constexpr double kA = 6378.137;
constexpr double kB = 6356.752314245179;

// Asks for a buffer of hundreds of megabytes to be backed by 2 MiB pages:
// far fewer page faults when it is first written, and a much cheaper
// release. Only a hint; where it is not taken nothing else changes.
void preferHugePages(const cv::Mat& m) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHugePage = uintptr_t{2} << 20;
    // The start is rounded up and the end down, so only whole huge pages inside the buffer are
    // named: a buffer from 3 MiB to 9 MiB gives 4 MiB to 8 MiB. A small buffer leaves end at or
    // below begin and is passed over. The result of madvise is ignored because it is only a hint.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(m.datastart) + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(m.dataend) & ~(kHugePage - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)m;
#endif
}

// Kilometres from the Earth's centre, with n the ellipsoid's radius of curvature across the
// meridian. At altitude 0 the equator gives n = kA and a distance of 6378.137; at the pole n is
// kA² / kB, and z comes to kB, 6356.752.
cv::Vec3d earthFixed(const GeodeticPoint& g) {
    const double cosLat = std::cos(g.latitude), sinLat = std::sin(g.latitude);
    const double n = kA * kA / std::sqrt(kA * kA * cosLat * cosLat + kB * kB * sinLat * sinLat);
    return {(n + g.altitude) * cosLat * std::cos(g.longitude), (n + g.altitude) * cosLat * std::sin(g.longitude),
            (kB * kB / (kA * kA) * n + g.altitude) * sinLat};
}

// Latitude and longitude of an Earth-fixed point (Bowring), altitude 0.
GeodeticPoint bowring(const cv::Vec3d& p) {
    const double e2 = (kA * kA - kB * kB) / (kA * kA);
    const double ep2 = (kA * kA - kB * kB) / (kB * kB);
    const double rho = std::sqrt(p[0] * p[0] + p[1] * p[1]);
    // atan2 here and below copes with rho = 0 at the poles and puts the longitude in the right
    // quadrant.
    const double psi = std::atan2(p[2] * kA, rho * kB);
    const double s = std::sin(psi), c = std::cos(psi);
    return {std::atan2(p[2] + ep2 * kB * s * s * s, rho - e2 * kA * c * c * c), std::atan2(p[1], p[0]), 0.0};
}

// Column w and row h lie one past the last pixel; geodeticAt takes them at the image's edge.
std::vector<GeodeticPoint> cornersOf(const PassGeometry& g) {
    const auto w = static_cast<uint32_t>(g.width()), h = static_cast<uint32_t>(g.height());
    return {g.geodeticAt(0, 0), g.geodeticAt(w, 0), g.geodeticAt(0, h), g.geodeticAt(w, h)};
}

// Bounding box of projected points, truncated toward zero.
struct Frame {
    // The box of a composite set starts its maxima at the smallest positive
    // float, so that it always reaches x = 0 and y = 0; a single pass's box
    // is that of its corners alone.
    enum Start { Corners, CompositeSet };
    // maxY copies maxX, so maxX has to stay declared before it: members are initialised in the
    // order of declaration.
    explicit Frame(Start start)
        : maxX(start == CompositeSet ? std::numeric_limits<float>::min() : std::numeric_limits<float>::lowest()),
          maxY(maxX) {}

    float minX = std::numeric_limits<float>::max();
    float minY = std::numeric_limits<float>::max();
    float maxX;
    float maxY;

    // A NaN coordinate fails the comparisons inside std::min and std::max and leaves the box as it
    // was.
    void add(float x, float y) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    // Whole pixels; not a number when a corner is not.
    double width() const { return std::trunc(double{std::fabs(maxX - minX)}); }
    // Kept as a double so that a frame too large for int32 reaches checkFrame before anything is
    // converted.
    double height() const { return std::trunc(double{std::fabs(maxY - minY)}); }

    // Checks the frame, then fixes it on the projector's fields.
    void applyTo(const std::string& projection, int passes, int32_t& outputWidth, int32_t& outputHeight,
                 int32_t& offsetX, int32_t& offsetY) const {
        // Both checks come before the conversions, since a float outside the int32 range has no
        // defined integer value. A refusal throws before any of the four outputs is written.
        ProjectImage::checkFrame(projection, width(), height(), passes);
        constexpr float kOffsetLimit = 2e9f;  // whole int32 values, well within their range
        if (!(std::fabs(minX) < kOffsetLimit && std::fabs(minY) < kOffsetLimit))
            throw FrameRefused(projection + " skipped: its frame lies outside any map");
        outputWidth = static_cast<int32_t>(width());
        outputHeight = static_cast<int32_t>(height());
        // Truncation moves a negative offset up: a minX of -812.9 gives -812, so the leftmost
        // corner lands at -0.9.
        offsetX = static_cast<int32_t>(minX);
        offsetY = static_cast<int32_t>(minY);
    }
};

std::string megabytes(double bytes) { return std::to_string(static_cast<int64_t>(std::ceil(bytes / (1 << 20)))); }

}  // namespace

// Stores a pointer to the geometry, which must outlive the projector. The initialisers build on
// each other, so m_arc, m_sagitta, m_chord and m_edgeAngle must be declared in that order. With
// radius 6378 and altitude 825, the arc is 1400 / 6378 = 0.2195 rad, the sagitta 6378 - 6224 =
// 154, the chord 1388, and the edge angle atan(1388 / 979), about 0.9565 rad or 54.8°.
ProjectImage::ProjectImage(Type type, const PassGeometry& geometry, float scale, int32_t earthRadius, int32_t altitude,
                           ProjectorOptions options)
    : m_type(type),
      m_geometry(&geometry),
      m_scale(scale),
      m_altitude(altitude),
      m_arc(1400.0f / static_cast<float>(earthRadius)),
      m_sagitta(earthRadius -
                static_cast<int32_t>(static_cast<float>(std::cos(m_arc)) * static_cast<float>(earthRadius))),
      m_chord(static_cast<int32_t>(static_cast<float>(std::sin(m_arc)) * static_cast<float>(earthRadius))),
      m_edgeAngle(static_cast<float>(std::atan(static_cast<double>(m_chord) / (m_sagitta + m_altitude)))),
      m_spline(std::make_shared<cv::ThinPlateSplineShapeTransformerImpl>(0.0, std::move(options.kernelPath),
                                                                         options.console)),
      m_overlayStyle(std::move(options.overlays)),
      m_console(options.console) {}

std::string ProjectImage::projectionName(Type type) {
    switch (type) {
        case AzimuthalEquidistant: return "Equidistant";
        case Mercator: return "Mercator";
        case Spread: return "Spread";
    }
    return {};
}

void ProjectImage::checkFrame(const std::string& projection, double width, double height, int passes) {
    // The clamp keeps even an infinite size within int64 for the message.
    const std::string size = std::to_string(static_cast<int64_t>(std::clamp(width, 0.0, 1e15))) + " x " +
                             std::to_string(static_cast<int64_t>(std::clamp(height, 0.0, 1e15))) + " pixels";
    // Both tests are written as negations so that a NaN, for which every comparison is false, is
    // refused too.
    if (!(width >= 1.0 && height >= 1.0))
        throw FrameRefused(projection + " skipped: its frame is empty (" + size + ")");
    // Worked out in double, where a huge frame cannot overflow. The limit covers the tables of all
    // passes together.
    const double bytes = width * height * static_cast<double>(kTableBytesPerPixel) * passes;
    if (!(bytes <= static_cast<double>(kTableMemoryLimit)))
        throw FrameRefused(projection + " skipped: its frame of " + size + " needs " + megabytes(bytes) +
                           " MB of tables, more than the " + megabytes(kTableMemoryLimit) + " MB allowed");
}

std::string ProjectImage::filePrefix(Type type) {
    switch (type) {
        case AzimuthalEquidistant: return "equidistant_";
        case Mercator: return "mercator_";
        case Spread: return "spread_";
    }
    return {};
}

// Needs m_centre, which lands at (0, 0). The radius is that of the orbit, from the geometry and
// not the constructor's arguments: with 6378 + 825 and scale 1, a point 90° east of a centre on
// the equator lies at x = 7203. y is negated because image rows grow downward. Points of the far
// hemisphere fold onto the near one, which facesCentre has to tell apart.
ProjectImage::Projected ProjectImage::orthographic(double latitude, double longitude) const {
    const double rho = m_geometry->earthRadius() + m_geometry->altitude();
    const double dLon = longitude - m_centre.longitude;
    const auto x = static_cast<float>(std::cos(latitude) * std::sin(dLon) * rho);
    const auto y = static_cast<float>((std::cos(m_centre.latitude) * std::sin(latitude) -
                                       std::sin(m_centre.latitude) * std::cos(latitude) * std::cos(dLon)) *
                                      rho);
    return {x * m_scale, -(y * m_scale)};
}

// Independent of m_centre. std::remainder brings any longitude into -π to π, so 190° becomes -170°
// and lies 10° from the left edge. Ground on both sides of the antimeridian therefore falls at
// opposite ends of the map. The latitude clamp keeps the logarithm finite at the poles.
ProjectImage::Projected ProjectImage::mercator(double latitude, double longitude) const {
    const double rho = m_geometry->earthRadius() + m_geometry->altitude();
    latitude = std::clamp(latitude, -kMercatorLatitudeLimit, kMercatorLatitudeLimit);
    const auto x = static_cast<float>((std::remainder(longitude, 2.0 * kPi) + kPi) * rho);
    const auto y = static_cast<float>((kPi - std::log(std::tan(latitude / 2.0 + kPi / 4.0))) * rho);
    return {x * m_scale, y * m_scale};
}

// Spread shares the orthographic plane; its stretching is applied later, in image coordinates.
ProjectImage::Projected ProjectImage::projectPoint(double latitude, double longitude) const {
    return m_type == Mercator ? mercator(latitude, longitude) : orthographic(latitude, longitude);
}

// The cosine of the angle between the point and the centre: with the centre at (0, 0), a point on
// the equator at 60° gives 0.5 and faces it, one at 120° gives -0.5 and does not.
bool ProjectImage::facesCentre(double latitude, double longitude) const {
    const double dLon = longitude - m_centre.longitude;
    const float cosine = static_cast<float>(std::cos(m_centre.latitude)) * static_cast<float>(std::cos(latitude)) *
                             static_cast<float>(std::cos(dLon)) +
                         static_cast<float>(std::sin(m_centre.latitude)) * static_cast<float>(std::sin(latitude));
    return cosine >= 0.0f;
}

// The centre is set first because projectPoint measures from it. If applyTo throws,
// m_boundsPending stays true and a later call starts over.
void ProjectImage::fixFrame() {
    m_centre = m_geometry->centre();
    Frame frame(Frame::Corners);
    for (const GeodeticPoint& corner : cornersOf(*m_geometry)) {
        const Projected p = projectPoint(corner.latitude, corner.longitude);
        frame.add(p.x, p.y);
    }
    frame.applyTo(projectionName(m_type) + " projection", 1, m_outputWidth, m_outputHeight, m_offsetX, m_offsetY);
    m_boundsPending = false;
}

// Rounded to float and shared by the size, the tables and stretchToOutput, so that all of them use
// the same edge.
double ProjectImage::edgeSine() const { return static_cast<float>(std::sin(static_cast<double>(m_edgeAngle))); }

// With the edge angle of 54.8° the factor is 0.8172 + 0.902, so a width of 1568 becomes 2695. The
// height is unchanged.
cv::Size ProjectImage::spreadSize(int32_t width, int32_t height) const {
    return {static_cast<int32_t>((edgeSine() + 0.902) * width), height};
}

// Called only for the exceptions these calls can raise; the results are dropped. It visits the
// control rows of fitSpline and the edge row of cornersOf. Column 0 is enough because the orbit
// depends on the row alone.
void ProjectImage::checkPropagation(const PassGeometry& geometry) {
    const auto last = static_cast<uint32_t>(geometry.height());
    for (uint32_t y = 0; y < last; y += kControlStep) geometry.geodeticAt(0, y);
    geometry.geodeticAt(0, last);
    geometry.isNorthbound();
}

// Pairs a grid of image pixels with their map positions and fits the spline from map to image, the
// direction that resampling needs. Centre and offsets must be fixed before.
void ProjectImage::fitSpline(int32_t width, int32_t height) {
    std::vector<cv::Point2f> mapPoints, sourcePoints;
    auto addControlPoint = [&](int32_t x, int32_t y) {
        const GeodeticPoint g = m_geometry->geodeticAt(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
        const Projected p = projectPoint(g.latitude, g.longitude);
        sourcePoints.emplace_back(static_cast<float>(x), static_cast<float>(y));
        mapPoints.emplace_back(p.x - static_cast<float>(m_offsetX), p.y - static_cast<float>(m_offsetY));
    };
    for (int32_t y = 0; y < height; y += kControlStep) {
        for (int32_t x = 0; x < width; x += kControlStep) addControlPoint(x, y);
        // The loop stops short of width, so this adds the right edge without repeating a control
        // point.
        addControlPoint(width, y);
    }
    std::vector<cv::DMatch> matches;
    matches.reserve(mapPoints.size());
    // Control points are paired by index, point i of one list with point i of the other.
    for (int i = 0; i < static_cast<int>(mapPoints.size()); ++i) matches.emplace_back(i, i, 0.0f);
    m_spline->estimateTransformation(cv::Mat(mapPoints).reshape(2, 1), cv::Mat(sourcePoints).reshape(2, 1), matches);
}

void ProjectImage::buildSplineTables() {
    const int32_t width = m_outputWidth, height = m_outputHeight;
    // One buffer first holds the list of every output pixel, row by row and
    // x fastest, and then the two tables, map x in its upper half and map y
    // in its lower half. Rows are filled in parallel: for tables of tens of
    // millions of entries the copying would otherwise cost a noticeable
    // share of the evaluation time.
    cv::Mat storage(2 * height, width, CV_32F);
    preferHugePages(storage);
    // A view of the same memory: width · height points of two floats fill exactly the 2 · height
    // rows.
    cv::Mat pixels = storage.reshape(2, 1);
    auto* list = pixels.ptr<cv::Point2f>();
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int32_t y = rows.start; y < rows.end; ++y) {
            cv::Point2f* row = list + static_cast<size_t>(y) * width;
            for (int32_t x = 0; x < width; ++x) row[x] = {static_cast<float>(x), static_cast<float>(y)};
        }
    });
    cv::Mat transformed(1, width * height, CV_32FC2);  // taken over by the transformation
    preferHugePages(transformed);
    m_spline->applyTransformation(pixels, transformed);
    const auto* result = transformed.ptr<cv::Point2f>();
    // Starts only after the whole transformation is done, because the tables overwrite the pixel
    // list it reads. Each row has its own place in both halves, so the threads need no lock.
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        for (int32_t y = rows.start; y < rows.end; ++y) {
            const cv::Point2f* source = result + static_cast<size_t>(y) * width;
            float* mapX = storage.ptr<float>(y);
            float* mapY = storage.ptr<float>(height + y);
            for (int32_t x = 0; x < width; ++x) {
                mapX[x] = source[x].x;
                mapY[x] = source[x].y;
            }
        }
    });
    // Both tables are views that keep the shared buffer alive.
    m_mapX = storage.rowRange(0, height);
    m_mapY = storage.rowRange(height, 2 * height);
}

// Fills the tables by formula, without the spline, and sets the half widths and direction that
// stretchToOutput needs for the way back.
void ProjectImage::buildSpreadTables(int32_t width, int32_t height) {
    const double sinEdge = edgeSine();
    const cv::Size size = spreadSize(width, height);
    // Replaces the size that fixFrame set for the orthographic frame; the offsets stay, as the
    // spline still works in that frame.
    m_outputWidth = size.width;
    m_outputHeight = size.height;
    m_halfInputWidth = (width + 1) / 2;
    m_halfOutputWidth = (m_outputWidth + 1) / 2;
    const int32_t S = m_halfInputWidth, D = m_halfOutputWidth;

    m_spreadOffsets.assign(std::max(D, 1), 0);
    for (int32_t m = 0; m + 2 <= D; ++m) {
        // Distance from the middle of the output is proportional to the tangent of the viewing
        // angle, distance in the input to its sine. For an input 1568 wide with the edge above, S
        // is 784 and D is 1348: m = 674 gives tangent 0.709, sine 0.578 and offset 554, so the
        // outer half of each side shares the remaining 230 input columns.
        const double ratio = static_cast<double>(m) / D * m_chord / (m_altitude + m_sagitta);
        const auto angle = static_cast<float>(std::atan(ratio));
        const auto sine = static_cast<float>(std::sin(static_cast<double>(angle)));
        m_spreadOffsets[m] = static_cast<int32_t>(sine / static_cast<float>(sinEdge) * static_cast<float>(S));
    }

    m_northbound = m_geometry->isNorthbound();
    m_mapX.create(m_outputHeight, m_outputWidth, CV_32F);
    m_mapY.create(m_outputHeight, m_outputWidth, CV_32F);
    // Columns that no write reaches, such as column 0, keep this value and come out black.
    m_mapX.setTo(kOutsideInput);
    m_mapY.setTo(kOutsideInput);
    // A northbound pass is turned by half a turn, columns here and rows below. stretchToOutput
    // makes the same turn and must be changed together with this.
    auto column = [&](int32_t c) { return m_northbound ? m_outputWidth - c : c; };
    for (int32_t k = 0; k < height; ++k) {
        float* mapX = m_mapX.ptr<float>(k);
        float* mapY = m_mapY.ptr<float>(k);
        const auto row = static_cast<float>(m_northbound ? height - k : k);
        auto write = [&](int32_t outputColumn, int32_t inputColumn) {
            const int32_t c = column(outputColumn);
            if (c < 0 || c >= m_outputWidth) return;  // a guard only: with D = (width + 1) / 2 all lie inside
            mapX[c] = static_cast<float>(inputColumn);
            mapY[c] = row;
        };
        for (int32_t m = 1; m <= D - 1; ++m) {
            write(D - 1 + m, S - 1 + m_spreadOffsets[m]);
            write(D - m, S - m_spreadOffsets[m]);
        }
    }
}

// Has to run before project. The spread size is checked ahead of everything costly, and the frame
// is fixed before the spline, whose map points are relative to its offsets. Overlays are dropped
// because they were made for the previous tables. Spread needs the spline too, for latLonToImage.
void ProjectImage::calculateTransformation(int32_t width, int32_t height) {
    if (m_type == Spread) {
        const cv::Size size = spreadSize(width, height);
        checkFrame(projectionName(m_type) + " projection", size.width, size.height);
    }
    if (m_boundsPending) fixFrame();
    m_overlays.reset();
    fitSpline(width, height);
    if (m_type == Spread)
        buildSpreadTables(width, height);
    else
        buildSplineTables();
}

cv::Mat ProjectImage::project(const cv::Mat& image) const {
    // The image library's remap takes sizes below 32767 only, and a Mercator
    // frame of a pass across the antimeridian spans the whole world: sample
    // through tiles of the tables.
    constexpr int kTile = 16384;
    cv::Mat output(m_mapX.size(), image.type());
    for (int y = 0; y < output.rows; y += kTile)
        for (int x = 0; x < output.cols; x += kTile) {
            const cv::Rect tile(x, y, std::min(kTile, output.cols - x), std::min(kTile, output.rows - y));
            cv::Mat target = output(tile);
            // The target already has the tile's size and type, so remap writes straight into
            // output. Table entries are positions in the whole input, so tiles join without a
            // seam; a width of 40000 is cut into 16384, 16384 and 7232.
            cv::remap(image, target, m_mapX(tile), m_mapY(tile), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                      cv::Scalar::all(0));
        }
    prepareOverlays();
    m_overlays->drawOn(output);
    drawReceiverMarker(output, toImage(), m_overlayStyle.receiver);
    return output;
}

void ProjectImage::prepareOverlays() const {
    // Built at the first use and kept for further images until calculateTransformation runs again.
    if (!m_overlays) m_overlays.emplace(m_mapX.size(), toImage(), m_scale, m_overlayStyle, *m_console);
}

// Both functions capture this, so they must not be called after the projector has been moved or
// destroyed.
LatLonToImage ProjectImage::toImage() const {
    return {[this](double& latitude, double& longitude) { return latLonToImage(latitude, longitude); },
            [this](const std::vector<LatLon>& points) { return latLonToImage(points); }};
}

// The arguments carry degrees in and pixels out: x replaces latitude and y replaces longitude. For
// the orthographic map they are replaced even when the result is false.
bool ProjectImage::latLonToImage(double& latitude, double& longitude) const {
    if (m_type == Spread) return spreadLatLonToImage(latitude, longitude);
    const double lat = latitude * kDegToRad, lon = longitude * kDegToRad;
    const Projected p = projectPoint(lat, lon);
    latitude = p.x - static_cast<float>(m_offsetX);
    longitude = p.y - static_cast<float>(m_offsetY);
    return m_type == Mercator || facesCentre(lat, lon);
}

std::vector<MapPixel> ProjectImage::latLonToImage(const std::vector<LatLon>& points) const {
    std::vector<MapPixel> pixels(points.size(), MapPixel{0.0, 0.0, false});
    if (m_type != Spread) {
        for (size_t i = 0; i < points.size(); ++i) {
            MapPixel& p = pixels[i];
            p.x = points[i].latitude;
            p.y = points[i].longitude;
            p.visible = latLonToImage(p.x, p.y);
        }
        return pixels;
    }
    // Points on the far side never show, so the spline skips them.
    std::vector<size_t> facing;
    // Collects the facing points for a single spline call; facing remembers where each result
    // belongs. Skipped points keep (0, 0) and visible = false.
    std::vector<cv::Point2f> mapPoints;
    for (size_t i = 0; i < points.size(); ++i) {
        const double lat = points[i].latitude * kDegToRad, lon = points[i].longitude * kDegToRad;
        if (!facesCentre(lat, lon)) continue;
        facing.push_back(i);
        mapPoints.push_back(spreadMapPoint(lat, lon));
    }
    const std::vector<cv::Point2f> sources = m_spline->transformPoints(mapPoints);
    for (size_t k = 0; k < facing.size(); ++k) {
        MapPixel& p = pixels[facing[k]];
        p.visible = stretchToOutput(sources[k], p.x, p.y);
    }
    return pixels;
}

// Must give the same coordinates as the map points of fitSpline, or the spline would be read in
// the wrong place.
cv::Point2f ProjectImage::spreadMapPoint(double latitude, double longitude) const {
    const Projected p = orthographic(latitude, longitude);
    return {p.x - static_cast<float>(m_offsetX), p.y - static_cast<float>(m_offsetY)};
}

// Undoes the spread of buildSpreadTables, from input to output position. On false x and y are left
// alone. Only sx is tested, so y may lie outside the output.
bool ProjectImage::stretchToOutput(const cv::Point2f& source, double& x, double& y) const {
    const double sx = source.x;
    const double sy = source.y;
    const int32_t S = m_halfInputWidth, D = m_halfOutputWidth;
    if (sx < 0.0 || sx > 2.0 * S) return false;

    // The range test above keeps k at or below S, so the asin argument stays within the edge's
    // sine. With S = 784 and D = 1348, sx = 1338 gives k = 554 and a stretch of about 672.5, so u
    // is 2020.5, beside output column 2021, which the tables fill from input column 1337.
    const auto k = static_cast<int32_t>(std::fabs(std::floor(sx) - S));
    const double sinEdge = edgeSine();
    const double stretch =
        std::tan(std::asin(static_cast<double>(k) / S * sinEdge)) * (m_altitude + m_sagitta) / m_chord * D;
    double u = sx >= S ? D + stretch : D - stretch;
    double v = sy;
    if (m_northbound) {
        u = m_outputWidth - u;
        v = m_outputHeight - sy;
    }
    x = u;
    y = v;
    return true;
}

bool ProjectImage::spreadLatLonToImage(double& latitude, double& longitude) const {
    const double lat = latitude * kDegToRad, lon = longitude * kDegToRad;
    const bool visible = facesCentre(lat, lon);
    const cv::Point2f m = spreadMapPoint(lat, lon);
    const cv::Mat mapPoint = (cv::Mat_<float>(1, 2) << m.x, m.y);
    cv::Mat source;
    m_spline->applyTransformation(mapPoint.reshape(2, 1), source);
    // stretchToOutput stands first so that the pixel is written for points on the far side as
    // well.
    return stretchToOutput(source.at<cv::Point2f>(0), latitude, longitude) && visible;
}

std::vector<ProjectImage> ProjectImage::makeCompositeProjectors(Type type,
                                                                const std::vector<const PassGeometry*>& geometries,
                                                                float scale, int32_t earthRadius, int32_t altitude,
                                                                const ProjectorOptions& options) {
    std::vector<ProjectImage> projectors;
    if (geometries.empty()) return projectors;

    cv::Vec3d sum(0, 0, 0);
    // Centres are averaged as positions in space, since plain longitudes fail at the antimeridian:
    // 179° and -179° on the equator give 180° this way, not 0°.
    for (const PassGeometry* g : geometries) sum += earthFixed(g->centre());
    const GeodeticPoint centre = bowring(sum);

    for (const PassGeometry* g : geometries) {
        projectors.emplace_back(type, *g, scale, earthRadius, altitude, options);
        // Set before any corner is projected, so that all passes are measured from one centre.
        projectors.back().m_centre = centre;
    }
    Frame frame(Frame::CompositeSet);
    for (const ProjectImage& p : projectors)
        for (const GeodeticPoint& corner : cornersOf(*p.m_geometry)) {
            const Projected q = p.projectPoint(corner.latitude, corner.longitude);
            frame.add(q.x, q.y);
        }
    int32_t width = 0, height = 0, offsetX = 0, offsetY = 0;
    frame.applyTo("Composite " + projectionName(type) + " projection", static_cast<int>(projectors.size()), width,
                  height, offsetX, offsetY);
    // One frame for the whole set makes a pixel mean the same place in every pass. Clearing
    // m_boundsPending stops calculateTransformation from replacing it with the frame of a single
    // pass.
    for (ProjectImage& p : projectors) {
        p.m_outputWidth = width;
        p.m_outputHeight = height;
        p.m_offsetX = offsetX;
        p.m_offsetY = offsetY;
        p.m_boundsPending = false;
    }
    return projectors;
}

}  // namespace imaging
