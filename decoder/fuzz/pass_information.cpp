// The pass information file (.dat) of an earlier pass, as the composite
// step reads it back, and what it places on the map: the pass geometry of
// the bundled elements at that time and a composite frame shared with a
// sound pass.
//
// Input: a .dat file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "FuzzSupport.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/composite/PassInformation.h"
#include "orbit/TleReader.h"

namespace {

TleRecord bundledElements() {
    TleReader reader(std::string(SKYVANE_SOURCE_DIR) + "/tools/lrpt-view/meteor-m2-3.tle");
    reader.parse(std::cout);
    TleRecord record;
    if (!reader.findTle("METEOR-M2 3", record)) std::abort();
    return record;
}

const TleRecord& elements() {
    static const TleRecord record = bundledElements();
    return record;
}

const imaging::PassGeometry& soundPass() {
    static const imaging::PassGeometry pass(elements(), TimePoint(2023, 5, 7, 9, 3, 12), TimeInterval(120 * 154'000),
                                            110.8, 0, 0, 0, 160, 120, 6378, 825);
    return pass;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    (void)soundPass();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const imaging::PassInformationFile read =
        imaging::readPassInformation(fuzzsupport::scratchFile("pass.dat", data, size));
    if (read.status != imaging::PassInformationFile::Read) return 0;
    const imaging::PassInformation& pass = read.pass;
    if (!imaging::isPlausiblePass(pass.start, pass.length)) std::abort();
    const int64_t rows = std::clamp<int64_t>(pass.length.microseconds() / 154'000, 1, 8192);
    try {
        const imaging::PassGeometry geometry(elements(), pass.start, pass.length, 110.8, 0, 0, 0, 160,
                                             static_cast<int32_t>(rows), 6378, 825);
        imaging::ProjectImage::checkPropagation(geometry);
        for (const auto type : {imaging::ProjectImage::AzimuthalEquidistant, imaging::ProjectImage::Mercator})
            (void)imaging::ProjectImage::makeCompositeProjectors(type, {&soundPass(), &geometry}, 0.75f);
    } catch (const std::exception&) {
        // an orbit that cannot be propagated to the pass, a frame refused
    }
    return 0;
}
