#pragma once
// The Earth as the imager sees it: an equirectangular picture of a
// latitude/longitude box, or, without a picture, a drawn graticule whose
// lines and shaded cells show the geography of any projection.

#include <opencv2/core.hpp>

namespace view {

struct GeoBounds {
    double south = -90.0, west = -180.0, north = 90.0, east = 180.0;  // degrees
};

class EarthPicture {
public:
    // An empty picture means the drawn graticule.
    EarthPicture(cv::Mat picture, GeoBounds bounds);

    // Colour (blue, green, red) at a latitude and longitude in degrees.
    cv::Vec3b colourAt(double latitude, double longitude) const;

private:
    cv::Vec3b graticuleAt(double latitude, double longitude) const;

    cv::Mat m_picture;
    GeoBounds m_bounds;
};

}  // namespace view
