/*
 * Judges a symbol rate by its ratio to the sample rate, returning quietly or throwing.
 */
#include "frontend/SymbolRate.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

namespace frontend {

void checkSymbolRate(uint32_t sampleRate, float symbolRate) {
    const double samplesPerSymbol = static_cast<double>(sampleRate) / symbolRate;
    // A zero rate gives an infinity or NaN and a negative one falls below the minimum, so both are
    // refused; 72000 at 144000 Hz gives 2 and passes.
    if (std::isfinite(samplesPerSymbol) && samplesPerSymbol >= kMinSamplesPerSymbol &&
        samplesPerSymbol <= kMaxSamplesPerSymbol)
        return;
    std::ostringstream message;
    message << "Symbol rate " << symbolRate << " cannot be demodulated at the sample rate of " << sampleRate
            << " Hz (" << kMinSamplesPerSymbol << " to " << kMaxSamplesPerSymbol
            << " samples per symbol needed), demodulating aborted";
    throw std::runtime_error(message.str());
}

}  // namespace frontend
