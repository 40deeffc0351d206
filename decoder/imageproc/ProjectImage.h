#pragma once
// Map projection of pass images: the azimuthal view centred on the pass,
// Mercator, and the spread image (scan lines kept, each stretched towards
// its ends). For the first two a thin-plate spline fitted on a coarse grid
// of geolocated pixels maps every output pixel back to the input pixel it
// samples; the resulting pair of tables then serves every image of the pass.

#include <iostream>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "imageproc/MapDecorations.h"
#include "imageproc/PassGeometry.h"

namespace cv {
class ThinPlateSplineShapeTransformerImpl;
}

namespace imaging {

// A frame that a projection does not build: empty, or with remapping tables
// beyond ProjectImage::kTableMemoryLimit. The text names the projection and
// says why it is skipped.
class FrameRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a projector draws on each image besides the pass, the kernel file
// its spline runs on a GPU (none: always the processor), and where the
// spline's and the overlays' console lines go.
struct ProjectorOptions {
    MapOverlayStyle overlays;
    std::string kernelPath;
    std::ostream* console = &std::cout;
};

class ProjectImage {
public:
    enum Type : int32_t { AzimuthalEquidistant = 0, Mercator = 1, Spread = 2 };

    // Control points are taken every this many input pixels along both axes.
    static constexpr int kControlStep = 100;
    // The most the remapping tables of one frame may take: map x and map y,
    // two floats per output pixel, for every pass of a composite set. A
    // frame past it (a pass stretched round the world by corrupted data, an
    // absurd scale) is refused rather than allocated.
    static constexpr int64_t kTableMemoryLimit = int64_t{1} << 30;
    static constexpr int64_t kTableBytesPerPixel = 2 * sizeof(float);

    // The geometry is not owned and must outlive the projector.
    ProjectImage(Type type, const PassGeometry& geometry, float scale, int32_t earthRadius = 6378,
                 int32_t altitude = 825, ProjectorOptions options = {});
    // A copy would share the spline and see the other's refits.
    ProjectImage(const ProjectImage&) = delete;
    ProjectImage& operator=(const ProjectImage&) = delete;
    ProjectImage(ProjectImage&&) = default;
    ProjectImage& operator=(ProjectImage&&) = default;

    // Fixes the output frame (unless already given), fits the spline and
    // builds the remapping tables for input images of this size. Raises
    // FrameRefused, before allocating anything, when the frame is empty or
    // its tables would pass the limit, and the orbit's exceptions when the
    // pass cannot be propagated.
    void calculateTransformation(int32_t width, int32_t height);

    // A new output-sized image: the input sampled bilinearly through the
    // tables, black outside the input, with the map overlays and the
    // receiver marker drawn on it. The map overlays are worked out at the
    // first image of a fit and reused for the later ones, so a projector
    // must not project from several threads at once.
    cv::Mat project(const cv::Mat& image) const;
    // Works the map overlays of the current fit out now rather than at the
    // first image. Projectors of one pass do not share anything here, so
    // several may do this on different threads at once.
    void prepareOverlays() const;

    // Latitude and longitude in degrees to output pixel coordinates, in
    // place; returns whether the point is visible.
    bool latLonToImage(double& latitude, double& longitude) const;
    // The same for a whole list, the spread's spline evaluated for all
    // points at once: identical results, far faster for long lists.
    std::vector<MapPixel> latLonToImage(const std::vector<LatLon>& points) const;
    // Both forms, for the overlays.
    LatLonToImage toImage() const;

    // Propagates the pass's orbit at every row a projection of it looks at
    // (the control rows, the last row, the flight direction); raises the
    // orbit's exception (a decayed satellite, elements out of range) when one
    // cannot be, so that a pass is refused before any projector is made.
    static void checkPropagation(const PassGeometry& geometry);

    // One projector per geometry (in order) with a common centre and one
    // common output frame, so that every pass lands in the same picture.
    // Raises FrameRefused when that frame is empty or the tables of all the
    // passes would pass the table limit.
    static std::vector<ProjectImage> makeCompositeProjectors(Type type,
                                                             const std::vector<const PassGeometry*>& geometries,
                                                             float scale, int32_t earthRadius = 6378,
                                                             int32_t altitude = 825,
                                                             const ProjectorOptions& options = {});

    // "equidistant_", "mercator_" or "spread_".
    static std::string filePrefix(Type type);
    // "Equidistant", "Mercator" or "Spread".
    static std::string projectionName(Type type);
    // Raises FrameRefused for the named projection ("Mercator projection")
    // when a frame of this size, with tables for that many passes, is empty
    // or would pass the table limit.
    static void checkFrame(const std::string& projection, double width, double height, int passes = 1);

    Type type() const { return m_type; }
    float scale() const { return m_scale; }
    int32_t outputWidth() const { return m_outputWidth; }
    int32_t outputHeight() const { return m_outputHeight; }
    int32_t offsetX() const { return m_offsetX; }
    int32_t offsetY() const { return m_offsetY; }
    const GeodeticPoint& centre() const { return m_centre; }
    const cv::Mat& mapX() const { return m_mapX; }
    const cv::Mat& mapY() const { return m_mapY; }
    // The spline of the last fit, for inspection.
    const cv::ThinPlateSplineShapeTransformerImpl& spline() const { return *m_spline; }
    bool isNorthbound() const { return m_northbound; }
    // Spread constants: half widths D (output) and S (input) and the column
    // offsets A[0 … D − 1].
    int32_t halfOutputWidth() const { return m_halfOutputWidth; }
    int32_t halfInputWidth() const { return m_halfInputWidth; }
    const std::vector<int32_t>& spreadOffsets() const { return m_spreadOffsets; }

private:
    struct Projected {
        float x;
        float y;
    };
    // Map coordinates (before the offsets) of a ground point in radians.
    Projected projectPoint(double latitude, double longitude) const;
    Projected orthographic(double latitude, double longitude) const;
    Projected mercator(double latitude, double longitude) const;
    bool facesCentre(double latitude, double longitude) const;
    void fixFrame();
    double edgeSine() const;  // sin θ, through a float as the spread's formulas take it
    cv::Size spreadSize(int32_t width, int32_t height) const;
    void fitSpline(int32_t width, int32_t height);
    void buildSplineTables();
    void buildSpreadTables(int32_t width, int32_t height);
    bool spreadLatLonToImage(double& latitude, double& longitude) const;
    // The spread's steps: a ground point (radians) on the fitted map, and
    // the input pixel the spline finds for it stretched to the output
    // (false, x and y untouched, when it lies outside the input's columns).
    cv::Point2f spreadMapPoint(double latitude, double longitude) const;
    bool stretchToOutput(const cv::Point2f& source, double& x, double& y) const;

    Type m_type;
    const PassGeometry* m_geometry;
    float m_scale;
    int32_t m_altitude;
    float m_arc;
    int32_t m_sagitta;
    int32_t m_chord;
    float m_edgeAngle;
    int32_t m_halfOutputWidth = 0;
    int32_t m_halfInputWidth = 0;
    GeodeticPoint m_centre;
    int32_t m_outputWidth = 0;
    int32_t m_outputHeight = 0;
    int32_t m_offsetX = 0;
    int32_t m_offsetY = 0;
    bool m_boundsPending = true;
    cv::Mat m_mapX;
    cv::Mat m_mapY;
    bool m_northbound = false;
    std::shared_ptr<cv::ThinPlateSplineShapeTransformerImpl> m_spline;
    MapOverlayStyle m_overlayStyle;
    std::ostream* m_console;  // of the spline and the overlays
    std::vector<int32_t> m_spreadOffsets;
    // The map overlays of the current fit.
    mutable std::optional<PreparedMapOverlays> m_overlays;
};

}  // namespace imaging
