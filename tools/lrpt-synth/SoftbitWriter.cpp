/*
 * Turns pairs of channel values into pairs of signed bytes, collected in a buffer and written out
 * in blocks. The same values and options give the same file, as the noise comes from a seeded
 * generator.
 */
#include "SoftbitWriter.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "Constellation.h"
#include "Gaussian.h"

namespace synth {

namespace {
int8_t softValue(double v) { return static_cast<int8_t>(std::clamp(std::lround(v), -128L, 127L)); }
}  // namespace

void writeSoftbits(const Bits& values, const SoftbitOptions& options, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    Gaussian noise(options.seed ^ 0x5EED'0F'50F7ull);
    // A value left over without a partner is not written.
    const size_t symbols = values.size() / 2;
    std::vector<int8_t> buffer;
    buffer.reserve(1 << 16);
    float previousInPhase = 0;
    for (size_t k = 0; k < symbols; ++k) {
        const Symbol s = rotate(symbolOf(values[2 * k], values[2 * k + 1]), options.rotation);
        float inPhase = s.i;
        // The swap sends the preceding symbol's in-phase part and keeps the current one for the
        // next round; the first pair gets 0 plus noise.
        if (options.skewPairs) std::swap(inPhase, previousInPhase);
        buffer.push_back(softValue(options.amplitude * s.q + options.noiseSigma * noise()));
        buffer.push_back(softValue(options.amplitude * inPhase + options.noiseSigma * noise()));
        // Flushes at 65536 bytes and after the last symbol, so no remainder stays behind.
        if (buffer.size() >= (1 << 16) || k + 1 == symbols) {
            out.write(reinterpret_cast<const char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace synth
