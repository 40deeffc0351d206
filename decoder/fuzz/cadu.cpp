// The packet layer and the pixel store: a CADU file, its 1024-byte frames
// taken as corrected ones (as drovix reads them, with no Reed–Solomon check),
// then what the run derives from them: the pass time and the images.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "FuzzSupport.h"
#include "frontend/PassTime.h"
#include "lrpt/Decoder.h"

using decoder::protocol::lrpt::Decoder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Decoder decoder;
    for (size_t at = 0; at + Decoder::kCaduSize <= size; at += Decoder::kCaduSize) decoder.processCadu(data + at);
    if (decoder.rows() > Decoder::kMaxRows) std::abort();  // the store must stay bounded

    const frontend::PassTime pass =
        frontend::computePassTime(TimePoint(2023, 5, 7, 12), decoder.firstRowTime(), decoder.endTime(), 0.0f);
    (void)frontend::fileNameBase(pass.start);
    (void)Decoder::satelliteName(decoder.satelliteId());
    for (uint16_t apid = 64; apid <= 69; ++apid)
        if (decoder.hasChannel(apid)) (void)decoder.renderChannel(apid, true);
    (void)decoder.renderRgb(66, 65, 64, true, false, false, true);
    return 0;
}
