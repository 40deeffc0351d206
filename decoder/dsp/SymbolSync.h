#pragma once
// Symbol timing recovery: a polyphase interpolator steered by a decision-
// directed timing loop, one output per symbol.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/PhaseControlLoop.h"

class SymbolSync {
public:
    static constexpr size_t Phases = 128;
    static constexpr size_t TapsPerPhase = 8;
    static constexpr size_t MaxBlock = 8192;

    explicit SymbolSync(float samplesPerSymbol);

    // Interpolates every symbol whose position falls in this block of
    // count ≤ MaxBlock samples and calls emit(symbol) for each, in order.
    template <typename Emit>
    void process(const std::complex<float>* samples, size_t count, Emit&& emit);

    // Prototype low-pass filter: a Nuttall-windowed sinc of 1024 taps.
    static std::vector<float> prototype();

    const DSP::PhaseControlLoop& timingLoop() const { return m_loop; }

private:
    std::complex<float> interpolate(size_t position, size_t phase) const;
    void updateTiming(const std::complex<float>& symbol);

    std::array<std::array<float, TapsPerPhase>, Phases> m_taps{};
    DSP::PhaseControlLoop m_loop;
    // The last TapsPerPhase − 1 samples of the previous block, then this block.
    std::vector<std::complex<float>> m_history;
    size_t m_index = 0;  // position of the next symbol within the block
    std::array<std::complex<float>, 3> m_values{};     // this symbol and the two before
    std::array<std::complex<float>, 3> m_decisions{};  // their sign decisions
};

template <typename Emit>
void SymbolSync::process(const std::complex<float>* samples, size_t count, Emit&& emit) {
    constexpr size_t kept = TapsPerPhase - 1;
    std::copy(samples, samples + count, m_history.begin() + kept);
    while (m_index < count) {
        float position = static_cast<float>(Phases) * m_loop.phase();
        size_t phase = position < 0.0f ? 0 : static_cast<size_t>(position);
        if (phase > Phases - 1) {
            phase = Phases - 1;
        }
        const std::complex<float> symbol = interpolate(m_index, phase);
        emit(symbol);
        updateTiming(symbol);
        const float whole = std::floor(m_loop.phase());
        m_index += static_cast<size_t>(whole);
        m_loop.setPhase(m_loop.phase() - whole);
    }
    m_index -= count;
    std::copy(m_history.begin() + count, m_history.begin() + count + TapsPerPhase, m_history.begin());
}
