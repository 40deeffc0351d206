/*
 * Wraps ProjectImage in the CompositeProjector interface, so that the composite step can fit and
 * use map projectors without knowing their type. The set has one projector per geometry, in the
 * same order, and the geometries must outlive it because the projectors only point to them.
 */
#include "imageproc/composite/CompositeProjectors.h"

namespace imaging {

namespace {

constexpr int32_t kEarthRadiusKm = 6378;
constexpr int32_t kAltitudeKm = 825;

class MapCompositeProjector : public CompositeProjector {
public:
    explicit MapCompositeProjector(ProjectImage projector) : m_projector(std::move(projector)) {}
    void calculateTransformation(int32_t width, int32_t height) override {
        m_projector.calculateTransformation(width, height);
    }
    cv::Mat project(const cv::Mat& image) const override { return m_projector.project(image); }

private:
    ProjectImage m_projector;
};

}  // namespace

CompositeProjectors makeMapCompositeProjectors(CompositeProjection type,
                                               const std::vector<const PassGeometry*>& geometries, float scale,
                                               const ProjectorOptions& options) {
    // Any type other than Mercator gives the azimuthal projection.
    const ProjectImage::Type projection = type == CompositeProjection::Mercator ? ProjectImage::Mercator
                                                                                 : ProjectImage::AzimuthalEquidistant;
    CompositeProjectors set;
    // The returned vector lives until the loop ends, so its projectors can be moved out one by
    // one. A FrameRefused raised here passes to the caller.
    for (ProjectImage& projector :
         ProjectImage::makeCompositeProjectors(projection, geometries, scale, kEarthRadiusKm, kAltitudeKm, options)) {
        set.push_back(std::make_unique<MapCompositeProjector>(std::move(projector)));
    }
    return set;
}

MakeCompositeProjectors mapCompositeProjectors(ProjectorOptions options) {
    // The options are held by value, so the returned function can outlive this call; the console
    // they point to must still exist.
    return [options = std::move(options)](CompositeProjection type, const std::vector<const PassGeometry*>& geometries,
                                          float scale) {
        return makeMapCompositeProjectors(type, geometries, scale, options);
    };
}

}  // namespace imaging
