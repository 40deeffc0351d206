// Orbit propagation and pixel geolocation: each ground point of a pass costs
// two propagations, and a projector's spline samples about 850 of them.

#include <benchmark/benchmark.h>

#include "imageproc/PassGeometry.h"
#include "orbit/Sgp4Propagator.h"

namespace {

const TleRecord kMeteor{"METEOR-M 2", "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996",
                        "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567"};
// A half-day resonant orbit: the deep-space branch with its integrator.
const TleRecord kMolniya{"MOLNIYA 2-14", "1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
                         "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"};

void propagate(benchmark::State& state, const TleRecord& tle) {
    Sgp4Propagator p(tle);
    const TimePoint epoch = p.elements().epoch;
    int64_t step = 0;
    for (auto _ : state) {
        // Successive rows of a pass, a day after epoch.
        const TimePoint t = epoch + TimeInterval(86'400'000'000LL + (step++ % 5000) * 154'000);
        benchmark::DoNotOptimize(p.positionAt(t));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PositionAtNearEarth(benchmark::State& state) { propagate(state, kMeteor); }
void BM_PositionAtDeepSpaceResonant(benchmark::State& state) { propagate(state, kMolniya); }

void BM_ToGeodetic(benchmark::State& state) {
    Sgp4Propagator p(kMeteor);
    const EciState s = p.positionAt(p.elements().epoch);
    for (auto _ : state) benchmark::DoNotOptimize(s.toGeodetic());
    state.SetItemsProcessed(state.iterations());
}

void BM_GeodeticAtPixel(benchmark::State& state) {
    Sgp4Propagator p(kMeteor);
    const imaging::PassGeometry g(kMeteor, p.elements().epoch, TimeInterval(0), 110.8, 0, 0, 0, 1568, 5000);
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(g.geodeticAt((i * 100) % 1600, (i / 16 * 100) % 5000));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PositionAtNearEarth);
BENCHMARK(BM_PositionAtDeepSpaceResonant);
BENCHMARK(BM_ToGeodetic);
BENCHMARK(BM_GeodeticAtPixel);

}  // namespace
