#pragma once
// Samples held in memory as a sample source, for tests and benchmarks of the
// demodulator: reads deliver whatever size is asked, rewind starts again.

#include <algorithm>
#include <complex>
#include <string>
#include <utility>
#include <vector>

#include "dsp/WavReader.h"

namespace dsp {

class MemorySource : public IQSource {
public:
    MemorySource(std::vector<std::complex<float>> samples, uint32_t sampleRate) : m_samples(std::move(samples)) {
        m_sampleRate = sampleRate;
        m_bitsPerSample = 32;
        m_totalSamples = static_cast<uint32_t>(m_samples.size());
    }
    bool open(const std::string&) override { return true; }
    size_t read(std::complex<float>* buffer, size_t count) override {
        const size_t n = std::min(count, m_samples.size() - m_samplesRead);
        std::copy_n(m_samples.begin() + m_samplesRead, n, buffer);
        m_samplesRead += static_cast<uint32_t>(n);
        return n;
    }
    void rewind() { m_samplesRead = 0; }

private:
    std::vector<std::complex<float>> m_samples;
};

}  // namespace dsp
