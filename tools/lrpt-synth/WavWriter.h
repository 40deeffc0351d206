#pragma once
// Two-channel PCM WAV recordings with the canonical 44-byte header: 8-bit
// unsigned (centred on 128) or 16-bit signed, in-phase first.

#include <cstdint>
#include <fstream>
#include <string>

namespace synth {

class WavWriter {
public:
    // `gain` scales the float samples to counts; `dcOffset` (counts) is added
    // to both components. Throws std::runtime_error when the file cannot be
    // created or the sample size is not 8 or 16.
    WavWriter(const std::string& path, uint32_t sampleRate, int bits, uint64_t totalSamples, double gain,
              double dcOffset);

    void write(const float* iq, size_t samples);
    void close();

    uint64_t clippedValues() const { return m_clipped; }

private:
    std::ofstream m_out;
    int m_bits;
    double m_gain, m_dc;
    uint64_t m_clipped = 0;
};

}  // namespace synth
