#pragma once
// QPSK/OQPSK demodulator: IQ samples to one complex symbol per call.

#include <complex>
#include <cstdint>
#include <functional>

#include "dsp/WavReader.h"

class Demodulator {
public:
    using SymbolCallback = std::function<void(const std::complex<float>& symbol, float)>;

    Demodulator(bool oqpsk, float symbolRate, float costasBandwidth, uint16_t rrcFilterOrder,
                bool waitForLock, bool brokenM2);

    void run(DSP::IQSoruce& source, const SymbolCallback& onSymbol);
};
