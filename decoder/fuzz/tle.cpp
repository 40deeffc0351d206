// The TLE file: its records, their element sets, the orbit model at times
// around the epoch and far from it, and the geometry of a short pass and
// its map frame, as the projection stage builds them.
//
// Input: a TLE file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "FuzzSupport.h"
#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "orbit/Sgp4Propagator.h"
#include "orbit/TleReader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TleReader reader(fuzzsupport::scratchFile("elements.tle", data, size));
    reader.parse(std::cout);
    int visited = 0;
    for (const auto& [name, record] : reader.records()) {
        if (++visited > 4) break;
        try {
            Sgp4Propagator orbit(record);
            const TimePoint epoch = orbit.elements().epoch;
            for (const int64_t minutes : {0L, -90L, 100L, 1440L, 43200L}) {
                try {
                    (void)orbit.positionAt(epoch + TimeInterval(minutes * 60'000'000)).toGeodetic();
                } catch (const std::exception&) {
                    // a decayed orbit or one outside the model: the next time may still be fine
                }
            }
            const imaging::PassGeometry pass(record, epoch + TimeInterval(3'600'000'000), TimeInterval(0), 110.8, 0,
                                             0, 0, 200, 250, 6378, 825);
            imaging::ProjectImage::checkPropagation(pass);
            for (const auto type : {imaging::ProjectImage::AzimuthalEquidistant, imaging::ProjectImage::Mercator})
                (void)imaging::ProjectImage::makeCompositeProjectors(type, {&pass}, 0.75f);
        } catch (const std::exception&) {
            // malformed lines, elements out of range, a frame refused
        }
    }
    return 0;
}
