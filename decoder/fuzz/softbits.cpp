// Frame decoding of a softbit file: sync search, deinterleaving,
// differential decoding, Viterbi, derandomisation and Reed–Solomon, the
// corrected frames then given to the packet layer.
//
// Input: one byte of options (bit 0 deinterleave, bit 1 OQPSK, bit 2
// differential), then the softbits, two signed bytes per symbol.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "lrpt/Decoder.h"
#include "lrpt/FrameDecoder.h"

using decoder::protocol::lrpt::Decoder;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    std::vector<int8_t> softbits(data + 1, data + size);
    FrameDecoder frames((options & 1) != 0, (options & 2) != 0, (options & 4) != 0);
    Decoder decoder;
    frames.decode(softbits.data(), softbits.size(), [&](const uint8_t* frame, size_t length) {
        if (length == Decoder::kCaduSize) decoder.processCadu(frame);
    });
    if (decoder.rows() > Decoder::kMaxRows) std::abort();
    return 0;
}
