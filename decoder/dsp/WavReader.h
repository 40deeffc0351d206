#pragma once
// IQ WAV recordings: a source of complex float samples.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace dsp {

// A source of complex baseband samples with the counters the demodulator
// needs for its progress line.
class IQSource {
public:
    virtual ~IQSource() = default;
    virtual bool open(const std::string& path) = 0;
    // Fills up to count samples; returns how many were read (0 at the end).
    virtual size_t read(std::complex<float>* buffer, size_t count) = 0;

    uint16_t bitsPerSample() const { return m_bitsPerSample; }
    uint32_t sampleRate() const { return m_sampleRate; }
    uint32_t totalSamples() const { return m_totalSamples; }
    uint32_t samplesRead() const { return m_samplesRead; }

protected:
    uint16_t m_bitsPerSample = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_totalSamples = 0;
    uint32_t m_samplesRead = 0;
};

}  // namespace dsp

// A two-channel PCM WAV file with the canonical 44-byte header: first
// channel in-phase, second quadrature, 8-bit unsigned or 16-bit signed.
// Samples are delivered as they are stored, without re-centring or scaling.
class Wavreader : public dsp::IQSource {
public:
    static constexpr size_t HeaderSize = 44;

    // False when the file cannot be read, a tag does not match (the "data"
    // tag must sit at offset 36), or the header has 0 channels or fewer than
    // 8 bits per sample.
    bool open(const std::string& path) override;
    // Reads up to the end of the file; 0 when the sample size is neither 8
    // nor 16 bits.
    size_t read(std::complex<float>* buffer, size_t count) override;

private:
    std::ifstream m_file;
    std::vector<uint8_t> m_raw;  // bytes of the last read
};
