/*
 * Turns a latitude and longitude into a colour, either by bilinear interpolation in a picture or
 * from a computed grid when the picture is empty. Both ways reduce the longitude first, so values
 * beyond 180 degrees are accepted. Lookups change no member, which lets several threads share one
 * object.
 */
#include "EarthPicture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace view {

namespace {

// Outside the picture's box, and where a line of sight misses the Earth.
const cv::Vec3b kBackground(70, 60, 50);
const cv::Vec3b kSpace(0, 0, 0);

double wrapLongitude(double lon) { return std::remainder(lon, 360.0); }

}  // namespace

EarthPicture::EarthPicture(cv::Mat picture, GeoBounds bounds) : m_picture(std::move(picture)), m_bounds(bounds) {}

cv::Vec3b EarthPicture::colourAt(double latitude, double longitude) const {
    // Must precede the rest: a NaN would otherwise reach the conversions to int below, which are
    // undefined for it.
    if (!std::isfinite(latitude) || latitude > 90.0) return kSpace;
    if (m_picture.empty()) return graticuleAt(latitude, longitude);
    double lon = wrapLongitude(longitude - m_bounds.west);
    // Longitude is now degrees east of the west edge, 0 to 360, so a box may cross the date line:
    // with west 170 and east 190, longitude -175 gives 15, inside the width of 20.
    if (lon < 0.0) lon += 360.0;
    const double width = m_bounds.east - m_bounds.west;
    if (latitude < m_bounds.south || latitude > m_bounds.north || lon > width) return kBackground;
    // Pixel centres: row 0 is the north edge, column 0 the west edge.
    const double fx = lon / width * m_picture.cols - 0.5;
    const double fy = (m_bounds.north - latitude) / (m_bounds.north - m_bounds.south) * m_picture.rows - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double ax = fx - x0, ay = fy - y0;
    auto at = [&](int x, int y) {
        // Clamping repeats the edge pixels, since positions within half a pixel of the border have
        // a neighbour outside: at the west edge fx is -0.5 and x0 is -1.
        return cv::Vec3d(m_picture.at<cv::Vec3b>(std::clamp(y, 0, m_picture.rows - 1),
                                                 std::clamp(x, 0, m_picture.cols - 1)));
    };
    const cv::Vec3d c = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                        ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
    return cv::Vec3b(cv::saturate_cast<uchar>(c[0]), cv::saturate_cast<uchar>(c[1]), cv::saturate_cast<uchar>(c[2]));
}

// Bright lines every 5°, thicker every 30°, on cells shaded by latitude
// and longitude so that neighbouring cells differ.
cv::Vec3b EarthPicture::graticuleAt(double latitude, double longitude) const {
    const double lon = wrapLongitude(longitude);
    auto distanceToLine = [](double v, double step) { return std::fabs(v - step * std::round(v / step)); };
    // Meridians converge towards the poles; the cosine turns the longitude difference into a
    // ground distance, so the lines keep their width.
    const double minor = std::min(distanceToLine(latitude, 5.0), distanceToLine(lon, 5.0) * std::cos(latitude * std::numbers::pi / 180.0));
    const double major = std::min(distanceToLine(latitude, 30.0), distanceToLine(lon, 30.0) * std::cos(latitude * std::numbers::pi / 180.0));
    if (major < 0.12 || minor < 0.05) return cv::Vec3b(235, 235, 235);
    // floor rather than truncation, which would join the cells on both sides of zero: -1 degree
    // falls in cell -1, 1 degree in cell 0.
    const int cellLat = static_cast<int>(std::floor(latitude / 5.0));
    const int cellLon = static_cast<int>(std::floor(lon / 5.0));
    const bool odd = ((cellLat + cellLon) & 1) != 0;
    const auto blue = static_cast<uchar>(90 + 60 * std::cos(latitude * std::numbers::pi / 180.0));
    const auto green = static_cast<uchar>(odd ? 150 : 100);
    const auto red = static_cast<uchar>(60 + 40 * (1 + std::sin(lon * std::numbers::pi / 180.0)));
    return cv::Vec3b(blue, green, red);
}

}  // namespace view
