/*
 * Asks an x86 processor once which features it has and tests later requirements against that bit
 * mask. On other architectures the mask stays empty, so has() accepts only a requirement of 0.
 */
#include "dsp/InstructionSets.h"

namespace cpu {

namespace {

Features detect() {
    Features found = 0;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    const auto add = [&found](bool present, Feature feature) {
        if (present) found |= feature;
    };
    add(__builtin_cpu_supports("popcnt"), kPopcnt);
    add(__builtin_cpu_supports("bmi2"), kBmi2);
    add(__builtin_cpu_supports("avx2"), kAvx2);
    add(__builtin_cpu_supports("fma"), kFma);
    add(__builtin_cpu_supports("avx512f"), kAvx512f);
    add(__builtin_cpu_supports("avx512bw"), kAvx512bw);
    add(__builtin_cpu_supports("avx512vpopcntdq"), kAvx512Vpopcntdq);
#endif
    return found;
}

}  // namespace

bool has(Features required) {
    static const Features detected = detect();
    // Every required bit must be present: needing kAvx2 | kFma (12) with only kAvx2 (4) detected
    // leaves 4, not 12, so false.
    return (detected & required) == required;
}

const char* name(InstructionSet set) {
    switch (set) {
        case InstructionSet::Scalar: return "scalar";
        case InstructionSet::Popcnt: return "popcnt";
        case InstructionSet::Bmi2: return "bmi2";
        case InstructionSet::Avx2: return "avx2";
        case InstructionSet::Avx512: return "avx512";
    }
    return "scalar";
}

}  // namespace cpu
