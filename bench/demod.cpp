// Complex samples per second through the demodulator chain and its stages.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <sstream>
#include <vector>

#include "dsp/Agc.h"
#include "dsp/Demodulator.h"
#include "dsp/MemorySource.h"
#include "dsp/Filter.h"
#include "dsp/MeteorCostas.h"
#include "dsp/SymbolSync.h"

namespace {

// Measures the demodulator as a whole and then its AGC, RRC filter, Costas loop and symbol
// synchroniser separately, all on the same kind of synthetic signal. recording builds that signal
// before timing starts. BM_DemodulatorChain replays it through a fresh Demodulator in each
// iteration, while runStage feeds it block by block to one long-lived stage. The stages get the
// raw recording, not the output of the stage before them.
constexpr double SymbolRate = 72000.0;
constexpr size_t SampleCount = 1 << 20;

// Noisy RRC-shaped QPSK at the given rate with a 1.5 kHz carrier offset,
// scaled like a 16-bit recording.
std::vector<std::complex<float>> recording(double sampleRate) {
    // Samples per symbol: 2 at 144000 and 4 at 288000. The rate must be at least SymbolRate, since
    // a step of 0 would keep the loop below from ever advancing.
    const size_t sps = static_cast<size_t>(sampleRate / SymbolRate);
    std::mt19937 rng(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<std::complex<float>> x(SampleCount);
    // One impulse per symbol with zeros between; the filter then spreads each impulse into a
    // pulse.
    for (size_t n = 0; n < x.size(); n += sps) {
        x[n] = {(rng() & 1) ? 1.0f : -1.0f, (rng() & 1) ? 1.0f : -1.0f};
    }
    dsp::RRCFilter shape(64, 0.6, static_cast<double>(sps));
    shape.process(x.data(), x.data(), x.size());
    for (size_t n = 0; n < x.size(); ++n) {
        // Computed from n rather than accumulated, so rounding errors do not build up. At 144000
        // samples/s the carrier turns once every 96 samples.
        const double phase = 2.0 * std::numbers::pi * 1500.0 * static_cast<double>(n) / sampleRate;
        // The noise is added before the scaling, so its deviation of 0.1 becomes 800 per
        // component.
        x[n] = (x[n] * std::complex<float>(std::polar(1.0, phase)) +
                std::complex<float>(noise(rng), noise(rng))) * 8000.0f;
    }
    return x;
}

void BM_DemodulatorChain(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const bool pipelined = state.range(1) != 0;
    dsp::MemorySource source(recording(rate), static_cast<uint32_t>(rate));
    size_t symbols = 0;
    for (auto _ : state) {
        // Rewinding and building a new Demodulator make every iteration process the same samples
        // from the same starting state.
        source.rewind();
        Demodulator demod(false, static_cast<float>(SymbolRate), 50.0f, 64, true, false);
        std::ostringstream console;
        // Collects the console text in memory, so that terminal output does not enter the timing.
        demod.setConsole(console);
        demod.setPipelined(pipelined);
        demod.run(source, [&](const std::complex<float>&, float) { ++symbols; });
    }
    benchmark::DoNotOptimize(symbols);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * source.totalSamples()));
}

// Pipelined runs use four threads: items per second are of wall-clock time.
BENCHMARK(BM_DemodulatorChain)
    ->ArgNames({"rate", "pipelined"})
    ->ArgsProduct({{144000, 288000}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One stage over 8192-sample blocks of the recording.
template <typename Stage>
void runStage(benchmark::State& state, Stage&& stage) {
    auto x = recording(144000.0);
    std::vector<std::complex<float>> out(Demodulator::BlockSize);
    for (auto _ : state) {
        // The 2^20 samples divide into 128 blocks of 8192 with no tail, so counting x.size() items
        // per iteration is exact.
        for (size_t i = 0; i + Demodulator::BlockSize <= x.size(); i += Demodulator::BlockSize) {
            stage(x.data() + i, out.data(), Demodulator::BlockSize);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * x.size()));
}

void BM_Agc(benchmark::State& state) {
    Agc agc;
    runStage(state, [&](auto* in, auto* out, size_t n) { agc.process(in, out, n); });
}
BENCHMARK(BM_Agc);

void BM_RRCFilter64(benchmark::State& state) {
    // 2.0 samples per symbol matches the 144000 samples/s that runStage generates; the SymbolSync
    // below relies on the same ratio.
    dsp::RRCFilter rrc(64, 0.6, 2.0);
    runStage(state, [&](auto* in, auto* out, size_t n) { rrc.process(in, out, n); });
}
BENCHMARK(BM_RRCFilter64);

void BM_Costas(benchmark::State& state) {
    dsp::MeteorCostas costas(0.0043633f, 0.436f, false, state.range(0) != 0);
    runStage(state, [&](auto* in, auto* out, size_t n) { costas.processBlock(in, out, n); });
}
BENCHMARK(BM_Costas)->ArgName("brokenM2")->Arg(0)->Arg(1);

void BM_SymbolSync(benchmark::State& state) {
    SymbolSync sync(2.0f);
    std::complex<float> last;
    // This stage delivers symbols through a callback and leaves the output block untouched.
    // Keeping the last symbol gives the work a visible result that cannot be optimised away.
    runStage(state, [&](auto* in, auto*, size_t n) { sync.process(in, n, [&](const auto& z) { last = z; }); });
    benchmark::DoNotOptimize(last);
}
BENCHMARK(BM_SymbolSync);

}  // namespace
