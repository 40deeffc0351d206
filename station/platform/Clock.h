#pragma once
#include <cstdint>

namespace skyvane::platform {

// Monotonic milliseconds since an arbitrary origin.
int64_t MonotonicMs();
// Whole UTC seconds since 1970-01-01 00:00:00.
int64_t UtcSeconds();
// UTC seconds with their fraction (the fixed clock when one is set).
double UtcSecondsFractional();

// Fixed clocks for tests and the off-screen renderer; a negative value
// returns the clock to the system.
void FixMonotonicMs(int64_t ms);
void FixUtcSeconds(int64_t seconds);

}  // namespace skyvane::platform
