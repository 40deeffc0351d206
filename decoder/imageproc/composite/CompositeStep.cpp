/*
 * Blends recent satellite passes into composite images, one for each enabled product and
 * projection that has enough usable passes. runCompositeStep gathers the passes, builds one
 * projector set per projection and then hands both to makeProduct, product by product. The sets
 * are shared by the products, so their transformations are calculated once, before the first
 * product. A pass number ties the data together: it indexes the geometries, the sizes and the
 * projectors, so these lists must keep the same order.
 */
#include "imageproc/composite/CompositeStep.h"

#include "imageproc/ImageOps.h"
#include "imageproc/composite/Blend.h"

namespace imaging {

namespace {

// An empty projectors list marks a projection that could not be built; makeProduct skips it.
struct ProjectionRun {
    CompositeProjection type;
    const char* fileStart;
    const char* name;
    CompositeProjectors projectors;
};

std::vector<ProjectionRun> prepareProjections(const CompositeStepSettings& settings, const CompositeInput& input,
                                              const MakeCompositeProjectors& makeProjectors, std::ostream& console) {
    std::vector<const PassGeometry*> geometries;
    // The pointers lead into input.geometries, which runCompositeStep keeps as a constant local
    // for longer than the projections.
    for (const PassGeometry& g : input.geometries) geometries.push_back(&g);

    std::vector<ProjectionRun> runs;
    if (settings.azimuthal) runs.push_back({CompositeProjection::AzimuthalEquidistant, "equidistant_", "Equidistant", {}});
    if (settings.mercator) runs.push_back({CompositeProjection::Mercator, "mercator_", "Mercator", {}});
    for (ProjectionRun& run : runs) {
        try {
            run.projectors = makeProjectors(run.type, geometries, settings.scale);
            // Projector i gets the image size of pass i; the double bound keeps both lists from
            // being read past their ends.
            for (size_t i = 0; i < run.projectors.size() && i < input.sizes.size(); ++i) {
                console << "Calculate Composite " << run.name << " TPS" << std::endl;
                run.projectors[i]->calculateTransformation(input.sizes[i].width, input.sizes[i].height);
                console << "Calculate Composite " << run.name << " TPS done" << std::endl;
            }
        } catch (const std::exception& e) {
            // A frame too large to build, say: this projection makes no
            // composite, the other one still does.
            console << e.what() << std::endl;
            // Projectors finished before the exception go too: makeProduct takes only an empty
            // list as the sign to skip.
            run.projectors.clear();
        }
    }
    return runs;
}

ColourTables colourTablesOf(const std::string& resources) {
    // The folder is captured by copy, so a loader does not depend on the argument's lifetime. A
    // table is loaded only when its loader is called.
    return {[resources] { return loadColourTable(resources + "thermal_ref.bmp"); },
            [resources] { return loadColourTable(resources + "rain.bmp"); }};
}

void makeProduct(const CompositeProduct& product, const std::vector<PassImage>& sources,
                 const std::vector<ProjectionRun>& projections, const CompositeStepSettings& settings,
                 const std::string& timeText, std::ostream& console) {
    const CompositeProcessing process = product.makeProcessing(colourTablesOf(settings.resourcesFolder));
    std::vector<PassImage> processed;
    for (const PassImage& source : sources) {
        cv::Mat image = process(source.image);
        // An unusable colour table gives no image: that pass cannot take part.
        if (!image.empty()) processed.push_back({std::move(image), source.pass});
    }
    // Counted again because processing can lose images: two sources with one failure leave nothing
    // to blend.
    if (processed.size() < 2) return;

    for (const ProjectionRun& projection : projections) {
        if (projection.projectors.empty()) continue;
        std::vector<cv::Mat> projected;
        for (const PassImage& image : processed) {
            // The lookup goes by pass number, not by position in processed: if passes 0 and 2
            // remain, the second image still needs projector 2.
            projected.push_back(projection.projectors.at(image.pass)->project(image.image));
        }
        cv::Mat composite;
        // convertTo changes only the depth, rounding and saturating to 0 … 255; the channel count
        // stays that of the blend.
        blend(projected).convertTo(composite, CV_8UC3);
        const std::string path = settings.outputFolder + projection.fileStart + timeText + product.suffix +
                                 settings.imageFormat;
        console << "Saving composite: " << path << std::endl;
        saveImage(path, composite, settings.writer, console);
    }
}

}  // namespace

std::string compositeTimeText(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // Nineteen characters for a four-digit year plus the NUL fit easily.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d-%H-%M-%S", &local);
    return text;
}

void runCompositeStep(const CompositeStepSettings& settings, std::time_t now, const SatelliteLookup& satellites,
                      const MakeCompositeProjectors& makeProjectors, std::ostream& console) {
    console << "Generate composite images" << std::endl;
    // Formatted once, so that all files of a step carry the same time.
    const std::string timeText = compositeTimeText(now);
    const CompositeInput input =
        gatherPasses(settings.outputFolder, settings.tlePath, settings.maxAgeHours, now, satellites, console);
    // With fewer than two passes or no projection switched on, the costly transformations are not
    // started.
    if (input.geometries.size() >= 2 && (settings.azimuthal || settings.mercator)) {
        const std::vector<ProjectionRun> projections = prepareProjections(settings, input, makeProjectors, console);
        for (const CompositeProduct& product : enabledCompositeProducts(settings.products)) {
            const std::vector<PassImage>& sources = input.products[product.source];
            if (sources.size() > 1) makeProduct(product, sources, projections, settings, timeText, console);
        }
    }
    console << "Generate composite images done" << std::endl;
}

}  // namespace imaging
