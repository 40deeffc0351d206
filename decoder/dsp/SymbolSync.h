#pragma once
// Symbol timing recovery: a polyphase interpolator steered by a decision-
// directed timing loop, one output per symbol.

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "dsp/Decision.h"
#include "dsp/PhaseControlLoop.h"

class SymbolSync {
public:
    static constexpr size_t Phases = 128;
    static constexpr size_t TapsPerPhase = 8;
    static constexpr size_t MaxBlock = 8192;

    explicit SymbolSync(float samplesPerSymbol);

    // Interpolates every symbol whose position falls in this block and calls
    // emit(symbol) for each, in order. Longer blocks than MaxBlock are taken
    // in parts, which gives the same symbols.
    template <typename Emit>
    void process(const std::complex<float>* samples, size_t count, Emit&& emit);

    // Prototype low-pass filter: a Nuttall-windowed sinc of 1024 taps.
    static std::vector<float> prototype();

    const dsp::PhaseControlLoop& timingLoop() const { return m_loop; }

private:
    // The last three interpolated values (0 the newest) and their decisions.
    struct Recent {
        std::complex<float> z0, z1, z2;
        std::complex<float> d0, d1, d2;
        // Shifts the symbol in; returns the clamped timing error.
        float timingError(const std::complex<float>& symbol);
    };

    std::complex<float> interpolate(size_t position, size_t phase) const;
    // floor() without a library call (the baseline instruction set has no
    // rounding instruction); v is far within the int range here.
    static int floorToInt(float v) {
        const int t = static_cast<int>(v);
        return static_cast<float>(t) > v ? t - 1 : t;
    }

    std::array<std::array<float, TapsPerPhase>, Phases> m_taps{};
    dsp::PhaseControlLoop m_loop;
    // The last TapsPerPhase − 1 samples of the previous block, then this block.
    std::vector<std::complex<float>> m_history;
    size_t m_index = 0;  // position of the next symbol within the block
    Recent m_recent{};
};

template <typename Emit>
void SymbolSync::process(const std::complex<float>* samples, size_t count, Emit&& emit) {
    for (; count > MaxBlock; samples += MaxBlock, count -= MaxBlock) {
        process(samples, MaxBlock, emit);
    }
    constexpr size_t kept = TapsPerPhase - 1;
    std::copy(samples, samples + count, m_history.begin() + kept);
    // The loop state on local copies, so that it stays in registers.
    dsp::PhaseControlLoop loop = m_loop;
    size_t index = m_index;
    Recent recent = m_recent;
    while (index < count) {
        const int phase = std::clamp(floorToInt(static_cast<float>(Phases) * loop.phase()), 0, int{Phases} - 1);
        const std::complex<float> symbol = interpolate(index, static_cast<size_t>(phase));
        emit(symbol);
        loop.advance(recent.timingError(symbol));
        // The phase has grown by about one symbol period, in samples.
        const int whole = floorToInt(loop.phase());
        index += static_cast<size_t>(whole);
        loop.setPhase(loop.phase() - static_cast<float>(whole));
    }
    m_loop = loop;
    m_recent = recent;
    m_index = index - count;
    std::copy(m_history.begin() + count, m_history.begin() + count + TapsPerPhase, m_history.begin());
}

inline std::complex<float> SymbolSync::interpolate(size_t position, size_t phase) const {
    const float* taps = m_taps[phase].data();
    const std::complex<float>* x = m_history.data() + position;
    // Summed pairwise: the four partial sums do not wait for each other.
    auto pair = [&](size_t t) { return taps[t] * x[t] + taps[t + 1] * x[t + 1]; };
    return (pair(0) + pair(2)) + (pair(4) + pair(6));
}

inline float SymbolSync::Recent::timingError(const std::complex<float>& symbol) {
    z2 = z1;
    z1 = z0;
    z0 = symbol;
    d2 = d1;
    d1 = d0;
    d0 = {dsp::decision(symbol.real()), dsp::decision(symbol.imag())};
    // dx1·(zx0 − zx2) + dy1·(zy0 − zy2) − zx1·(dx0 − dx2) − zy1·(dy0 − dy2), within ±1
    const float e = d1.real() * (z0.real() - z2.real()) + d1.imag() * (z0.imag() - z2.imag()) -
                    z1.real() * (d0.real() - d2.real()) - z1.imag() * (d0.imag() - d2.imag());
    return e < -1.0f ? -1.0f : (e > 1.0f ? 1.0f : e);
}
