/*
 * Reads the system's monotonic and real-time clocks unless a fixed value has been set, which then
 * answers instead.
 */
#include "platform/Clock.h"

#include <ctime>

namespace skyvane::platform {
namespace {
// Negative means not fixed, so zero is still a usable fixed time.
int64_t fixedMonotonic = -1;
int64_t fixedUtc = -1;
}  // namespace

int64_t MonotonicMs() {
  if (fixedMonotonic >= 0) return fixedMonotonic;
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Rounds down: 5 s and 1,999,999 ns give 5001.
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int64_t UtcSeconds() {
  if (fixedUtc >= 0) return fixedUtc;
  return int64_t(time(nullptr));
}

double UtcSecondsFractional() {
  if (fixedUtc >= 0) return double(fixedUtc);
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

void FixMonotonicMs(int64_t ms) { fixedMonotonic = ms; }
void FixUtcSeconds(int64_t seconds) { fixedUtc = seconds; }

}  // namespace skyvane::platform
