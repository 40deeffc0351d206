#pragma once
// The processor's features, detected once, and the one vocabulary in which
// the hot kernels name their variants. Each kernel family keeps its own
// table of variants, best first and scalar last; a variant names the
// instruction set it is written for and the features it needs.

#include <cstdint>
#include <iterator>

namespace cpu {

enum Feature : uint32_t {
    kPopcnt = 1u << 0,
    kBmi2 = 1u << 1,
    kAvx2 = 1u << 2,
    kFma = 1u << 3,
    kAvx512f = 1u << 4,
    kAvx512bw = 1u << 5,
    kAvx512Vpopcntdq = 1u << 6,
};
using Features = uint32_t;

// Whether this processor has every feature of `required` (none: always).
bool has(Features required);

// What a variant is written for, from the portable code up.
enum class InstructionSet { Scalar, Popcnt, Bmi2, Avx2, Avx512 };

// "scalar", "popcnt", "bmi2", "avx2", "avx512".
const char* name(InstructionSet set);

// One entry of a kernel family's table.
template <typename Function>
struct Variant {
    InstructionSet set;
    Features needs;
    Function function;
};

// The first variant of a table this processor runs; the table ends with
// one that needs nothing.
template <typename Table>
const auto& best(const Table& table) {
    for (const auto& variant : table)
        if (has(variant.needs)) return variant;
    return *(std::end(table) - 1);
}

// The variant written for `set`, when the table has one and the processor
// runs it; null otherwise.
template <typename Table>
auto find(const Table& table, InstructionSet set) -> decltype(&*std::begin(table)) {
    for (const auto& variant : table)
        if (variant.set == set) return has(variant.needs) ? &variant : nullptr;
    return nullptr;
}

}  // namespace cpu
