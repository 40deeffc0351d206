/*
 * Scales and saturates before narrowing, since an out-of-range cast is undefined: 2.0 becomes 254,
 * then 127.
 */
#include "dsp/Softbits.h"

namespace DSP {

int8_t softbit(float component) {
    float t = component * 127.0f;
    if (t < -128.0f) {
        t = -128.0f;
    }
    if (t > 127.0f) {
        t = 127.0f;
    }
    return static_cast<int8_t>(t);
}

}  // namespace DSP
