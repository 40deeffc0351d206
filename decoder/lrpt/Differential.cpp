#include "lrpt/Differential.h"

namespace decoder::protocol::lrpt {

void differentialDecode(uint8_t* data, size_t length) {
    unsigned previous = 0;  // last coded bit of the byte before
    for (size_t i = 0; i < length; ++i) {
        const unsigned coded = data[i];
        data[i] = static_cast<uint8_t>(coded ^ ((coded >> 1) | (previous << 7)));
        previous = coded & 1u;
    }
}

}  // namespace decoder::protocol::lrpt
