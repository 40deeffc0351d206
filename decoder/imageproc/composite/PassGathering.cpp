#include "imageproc/composite/PassGathering.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <opencv2/imgcodecs.hpp>
#include <optional>

#include "frontend/DecoderSettings.h"
#include "orbit/TleReader.h"

namespace imaging {

namespace {

namespace fs = std::filesystem;

constexpr int32_t kEarthRadiusKm = 6378;
constexpr int32_t kAltitudeKm = 825;

struct PassInformation {
    std::string satellite;
    int64_t start = 0;
    int64_t length = 0;
};

std::optional<int64_t> decimal64(const std::string& word) {
    if (word.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(word.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') return std::nullopt;
    return static_cast<int64_t>(value);
}

// .dat files of the folder by modification second; a later file of the same second replaces an earlier one.
std::map<std::time_t, fs::path> passFilesByTime(const std::string& folder) {
    std::map<std::time_t, fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".dat") continue;
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0) continue;
        files[info.st_mtime] = entry.path();
    }
    return files;
}

std::array<cv::Mat, kSourceCount> readProductImages(const std::string& base) {
    std::array<cv::Mat, kSourceCount> images;
    for (size_t s = 0; s < kSourceCount; ++s) {
        const std::string path = base + sourceSuffix(static_cast<CompositeSource>(s));
        std::error_code ec;
        if (fs::exists(path, ec)) images[s] = cv::imread(path, cv::IMREAD_COLOR);
    }
    return images;
}

enum class ReadResult { Ok, Unopened, Malformed };

ReadResult readPassInformation(const fs::path& path, PassInformation& pass) {
    std::ifstream in(path);
    if (!in.is_open()) return ReadResult::Unopened;
    std::string start;
    std::string length;
    in >> pass.satellite >> start >> length;
    const std::optional<int64_t> startValue = decimal64(start);
    const std::optional<int64_t> lengthValue = decimal64(length);
    if (!startValue || !lengthValue) return ReadResult::Malformed;
    pass.start = *startValue;
    pass.length = *lengthValue;
    return ReadResult::Ok;
}

}  // namespace

const char* sourceSuffix(CompositeSource source) {
    static const char* const kSuffixes[kSourceCount] = {"_221.bmp", "_321.bmp", "_125.bmp",
                                                        "_224.bmp", "_67.bmp",  "_68.bmp"};
    return kSuffixes[source];
}

CompositeInput gatherPasses(const std::string& folder, const std::string& tlePath, int maxAgeHours,
                            std::time_t now, const SatelliteLookup& satellites) {
    TleReader tle(tlePath);
    tle.parse();
    CompositeInput input;
    for (const auto& [modified, path] : passFilesByTime(folder)) {
        if (static_cast<int64_t>(now) - modified >= int64_t{maxAgeHours} * 3600) continue;

        const std::string base = (path.parent_path() / path.stem()).string();
        const std::array<cv::Mat, kSourceCount> images = readProductImages(base);
        const cv::Mat* first = nullptr;
        for (const cv::Mat& image : images) {
            if (!image.empty() && first == nullptr) first = &image;
        }
        if (first == nullptr) continue;

        PassInformation pass;
        const ReadResult read = readPassInformation(path, pass);
        if (read == ReadResult::Unopened) continue;
        if (read == ReadResult::Malformed) {
            std::cout << "Pass information file " << path.string() << " is malformed, pass skipped" << std::endl;
            continue;
        }

        const SatelliteSettings satellite = satellites(pass.satellite);
        TleRecord record;
        if (!tle.findTle(satellite.satNameInTle, record)) {
            std::cout << "TLE data not found in TLE file, unable to create composite images..." << std::endl;
            break;
        }
        try {
            input.geometries.emplace_back(record, TimePoint(pass.start), TimeInterval(pass.length),
                                          satellite.scanAngle, satellite.roll, satellite.pitch, satellite.yaw,
                                          first->cols, first->rows, kEarthRadiusKm, kAltitudeKm);
        } catch (const std::exception& e) {
            // Elements that cannot be propagated to this pass: the pass cannot be placed.
            std::cout << e.what() << std::endl;
            continue;
        }
        input.sizes.push_back(first->size());
        const size_t index = input.geometries.size() - 1;
        for (size_t s = 0; s < kSourceCount; ++s) {
            if (!images[s].empty()) input.products[s].push_back({images[s], index});
        }
    }
    return input;
}

CompositeInput gatherPasses(const std::string& folder, const std::string& tlePath, int maxAgeHours) {
    const DecoderSettings& settings = DecoderSettings::instance();
    return gatherPasses(folder, tlePath, maxAgeHours, std::time(nullptr),
                        [&settings](const std::string& name) { return settings.satelliteSettings(name); });
}

}  // namespace imaging
