#pragma once
// Which symbol rates a recording can be demodulated at.

#include <cstdint>

namespace frontend {

// Samples per symbol the demodulator works with: at least one, since its
// symbol synchroniser steps from symbol to symbol through the samples, and
// at most one of its blocks of samples, far beyond any real recording.
inline constexpr double kMinSamplesPerSymbol = 1.0;
inline constexpr double kMaxSamplesPerSymbol = 8192.0;

// Throws std::runtime_error with the run's message when the symbol rate
// gives too few or too many samples per symbol at this sample rate (or is
// no positive number at all).
void checkSymbolRate(uint32_t sampleRate, float symbolRate);

}  // namespace frontend
