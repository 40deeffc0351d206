/*
 * Chooses between the fused and plain forms of sinCos at run time, testing the processor once. The
 * fused form needs its own function compiled for FMA.
 */
#include "dsp/SinCos.h"

namespace DSP {

bool fusedLikeLibrary() {
#if defined(__x86_64__)
    static const bool fused = __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
    return fused;
#else
    return false;
#endif
}

namespace {

#if defined(__x86_64__)
__attribute__((target("fma,avx2"))) SinCos fusedSinCos(float y) { return sinCos<true>(y); }
#else
SinCos fusedSinCos(float y) { return sinCos<true>(y); }
#endif

}  // namespace

SinCos sinCosLikeLibrary(float y) { return fusedLikeLibrary() ? fusedSinCos(y) : sinCos<false>(y); }

}  // namespace DSP
