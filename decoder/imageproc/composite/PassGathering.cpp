/*
 * Collects the recent passes of a folder into lists that share one index: a geometry and an image
 * size per accepted pass, and per product the images with the number of their pass. gatherPasses
 * walks the .dat files from oldest to newest and checks age, product images, pass information, TLE
 * record and orbit in turn. A pass enters the lists only after these checks, so a rejected one
 * leaves no gap in the numbering.
 */
#include "imageproc/composite/PassGathering.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <optional>

#include "imageproc/ProjectImage.h"
#include "imageproc/composite/PassInformation.h"
#include "orbit/TleReader.h"

namespace imaging {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kEarthRadiusKm = 6378;
constexpr int32_t kAltitudeKm = 825;

// .dat files of the folder by modification second; a later file of the same second replaces an earlier one.
std::map<std::time_t, fs::path> passFilesByTime(const std::string& folder) {
    std::map<std::time_t, fs::path> files;
    std::error_code ec;
    // With the error code given, a folder that cannot be opened yields no entries instead of an
    // exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".dat") continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0) continue;
        // The map sorts by this key, which is what brings the passes out oldest first.
        files[info.st_mtime] = entry.path();
    }
    return files;
}

std::array<cv::Mat, kSourceCount> readProductImages(const std::string& base) {
    std::array<cv::Mat, kSourceCount> images;
    for (size_t s = 0; s < kSourceCount; ++s) {
        const std::string path = base + sourceSuffix(static_cast<CompositeSource>(s));
        std::error_code ec;
        // A missing or undecodable image leaves its slot empty, so gatherPasses tests the slots
        // with empty(). IMREAD_COLOR gives three channels for grey files too.
        if (fs::exists(path, ec)) images[s] = cv::imread(path, cv::IMREAD_COLOR);
    }
    return images;
}

}  // namespace

const char* sourceSuffix(CompositeSource source) {
    // Indexed by the enum value, so the order must follow CompositeSource; kSourceCount itself is
    // out of range.
    static const char* const kSuffixes[kSourceCount] = {"_221.bmp", "_321.bmp", "_125.bmp",
                                                        "_224.bmp", "_67.bmp",  "_68.bmp"};
    return kSuffixes[source];
}

CompositeInput gatherPasses(const std::string& folder, const std::string& tlePath, int maxAgeHours, std::time_t now,
                            const SatelliteLookup& satellites, std::ostream& console) {
    TleReader tle(tlePath);
    tle.parse(console);
    CompositeInput input;
    for (const auto& [modified, path] : passFilesByTime(folder)) {
        // With 6 hours the limit is 21600 seconds: a file 21599 seconds old is taken, one of 21600
        // is not. A modification time after `now` gives a negative age and is taken.
        if (static_cast<int64_t>(now) - modified >= int64_t{maxAgeHours} * 3600) continue;

        // "out/a.dat" becomes "out/a", to which the suffixes are added, as in "out/a_221.bmp".
        const std::string base = (path.parent_path() / path.stem()).string();
        const std::array<cv::Mat, kSourceCount> images = readProductImages(base);
        const cv::Mat* first = nullptr;
        for (const cv::Mat& image : images) {
            // The first image present, in source order, sets the width and height for the whole
            // pass.
            if (!image.empty() && first == nullptr) first = &image;
        }
        if (first == nullptr) continue;

        const PassInformationFile read = readPassInformation(path.string());
        if (read.status == PassInformationFile::Unopened) continue;
        if (read.status == PassInformationFile::Malformed) {
            console << "Pass information file " << path.string() << " is malformed, pass skipped" << std::endl;
            continue;
        }
        if (read.status == PassInformationFile::Implausible) {
            console << "Pass information file " << path.string()
                    << " holds no plausible pass (a start from 2000 to 2100 and a length up to 2 hours), pass skipped"
                    << std::endl;
            continue;
        }
        const PassInformation& pass = read.pass;

        const SatelliteSettings satellite = satellites(pass.satellite);
        TleRecord record;
        if (!tle.findTle(satellite.satNameInTle, record)) {
            console << "TLE data not found in TLE file, unable to create composite images..." << std::endl;
            // Passes gathered so far stay in the result; newer ones are not looked at.
            break;
        }
        try {
            const PassGeometry geometry(record, pass.start, pass.length, satellite.scanAngle,
                                        satellite.roll, satellite.pitch, satellite.yaw, first->cols, first->rows,
                                        kEarthRadiusKm, kAltitudeKm);
            // Runs before the geometry is stored, so that an exception leaves geometries and sizes
            // equally long.
            ProjectImage::checkPropagation(geometry);
            input.geometries.push_back(geometry);
        } catch (const std::exception& e) {
            // Elements that cannot be propagated over this pass: it cannot be placed.
            console << "Pass " << path.string() << " skipped, its orbit cannot be propagated: " << e.what()
                    << std::endl;
            continue;
        }
        input.sizes.push_back(first->size());
        const size_t index = input.geometries.size() - 1;
        for (size_t s = 0; s < kSourceCount; ++s) {
            // Copying a cv::Mat shares its pixels, which therefore outlive the local array.
            if (!images[s].empty()) input.products[s].push_back({images[s], index});
        }
    }
    return input;
}

}  // namespace imaging
