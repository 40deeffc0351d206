#pragma once
// IQ WAV recordings: a source of complex float samples.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>

namespace DSP {

class IQSoruce {
public:
    virtual ~IQSoruce() = default;
    virtual bool open(const std::string& path) = 0;
    // Fills up to count samples; returns how many were read (0 at the end).
    virtual size_t read(std::complex<float>* buffer, size_t count) = 0;
};

}  // namespace DSP

class Wavreader : public DSP::IQSoruce {
public:
    bool open(const std::string& path) override;
    size_t read(std::complex<float>* buffer, size_t count) override;
};
