#include "dsp/Demodulator.h"

#include <cmath>
#include <iomanip>
#include <iostream>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "dsp/Agc.h"
#include "dsp/Filter.h"
#include "dsp/MeteorCostas.h"
#include "dsp/SymbolSync.h"

namespace {

constexpr float TwoPi = 2.0f * std::numbers::pi_v<float>;

void printProgress(std::ostream& out, const DSP::MeteorCostas& costas, float sampleRate, uint64_t outputBytes,
                   const DSP::IQSoruce& source) {
    const double progress =
        source.totalSamples() > 0 ? static_cast<double>(source.samplesRead()) / source.totalSamples() * 100.0 : 0.0;
    out << std::fixed << std::setprecision(2) << " Carrier: " << costas.frequency() / TwoPi * sampleRate
        << "Hz\t Lock detector: " << costas.lockDetector() << "\t isLocked: " << (costas.isLocked() ? 1 : 0)
        << "\t OutputSize: " << static_cast<double>(outputBytes) / 1048576.0 << "Mb Progress: " << progress
        << "% \t\t\r" << std::flush;
}

}  // namespace

Demodulator::Demodulator(bool oqpsk, float symbolRate, float costasBandwidth, uint16_t rrcFilterOrder,
                         bool waitForLock, bool brokenM2)
    : m_oqpsk(oqpsk),
      m_symbolRate(symbolRate),
      m_costasBandwidth(costasBandwidth),
      m_rrcFilterOrder(rrcFilterOrder),
      m_waitForLock(waitForLock),
      m_brokenM2(brokenM2),
      m_console(&std::cout) {}

void Demodulator::run(DSP::IQSoruce& source, const SymbolCallback& onSymbol) {
    std::ostream& out = *m_console;
    const float sampleRate = static_cast<float>(source.sampleRate());
    const float sps = sampleRate / m_symbolRate;
    if (!std::isfinite(sps) || !(sps >= 1.0f)) {
        throw std::runtime_error("Sample rate too low for the symbol rate, demodulating aborted");
    }

    DSP::MeteorCostas costas(m_costasBandwidth * TwoPi / m_symbolRate, TwoPi * MaxCarrierOffsetHz / sampleRate,
                             m_oqpsk, m_brokenM2);
    DSP::RRCFilter rrc(m_rrcFilterOrder, RollOff, sps);
    SymbolSync sync(sps);
    Agc agc;

    std::vector<std::complex<float>> input;
    std::vector<std::complex<float>> work;
    try {
        input.resize(BlockSize);
        work.resize(std::max<size_t>(BlockSize, m_rrcFilterOrder));
    } catch (const std::bad_alloc&) {
        out << "MeteorDecoder memory allocation is failed, skipping process" << std::endl;
        return;
    }

    // Priming: fill the filter's delay line, discard what comes out.
    std::vector<std::complex<float>> priming(m_rrcFilterOrder);
    const size_t primed = source.read(priming.data(), priming.size());
    agc.process(priming.data(), priming.data(), primed);
    rrc.process(priming.data(), work.data(), primed);

    uint64_t outputBytes = 0;
    auto gate = [&](const std::complex<float>& symbol) {
        if (!m_waitForLock || costas.hasLocked()) {
            onSymbol(symbol, 0.0f);
        }
        outputBytes += 2;
    };

    while (const size_t n = source.read(input.data(), BlockSize)) {
        agc.process(input.data(), input.data(), n);
        rrc.process(input.data(), work.data(), n);
        costas.processBlock(work.data(), work.data(), n);
        sync.process(work.data(), n, gate);
        printProgress(out, costas, sampleRate, outputBytes, source);
    }
    out << std::endl;
}
