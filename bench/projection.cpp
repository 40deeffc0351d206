// The spline evaluation, the most expensive step of drovix: basis function
// evaluations per second on one core, the scaling of the processor path
// over cores, and the Mercator plus azimuthal tables of a full
// 1568 × 5000 pass (targets: ≥ 1.5 billion evaluations per second per core;
// both tables in ≤ 3 s).

#include <benchmark/benchmark.h>

#include <iostream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "imageproc/PassGeometry.h"
#include "imageproc/ProjectImage.h"
#include "imageproc/tps/TpsBasis.h"
#include "imageproc/tps/TpsEvaluation.h"

namespace {

const TleRecord kMeteor{"METEOR-M 2", "1 40069U 14037A   23127.37547419  .00000072  00000-0  51646-4 0  9996",
                        "2 40069  98.5867 166.8046 0002466 107.3573 252.7887 14.24034766200567"};

// A spline of the size a full pass fits (17 × 50 control points) with
// weights of realistic magnitude.
struct SyntheticSpline {
    std::vector<float> control, parameters;
    tps::SplineView view() const { return {control.data(), parameters.data(), static_cast<int>(control.size() / 2)}; }
};

SyntheticSpline makeSpline(int count) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0.0f, 2000.0f), weight(-1e-3f, 1e-3f);
    SyntheticSpline s;
    for (int i = 0; i < count; ++i) {
        s.control.push_back(pos(rng));
        s.control.push_back(pos(rng));
        s.parameters.push_back(weight(rng));
        s.parameters.push_back(weight(rng));
    }
    for (float a : {10.0f, -5.0f, 0.9f, 0.1f, -0.1f, 1.1f}) s.parameters.push_back(a);
    return s;
}

std::vector<tps::Point2f> outputPixels(size_t n) {
    std::vector<tps::Point2f> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = {static_cast<float>(i % 2000), static_cast<float>(i / 2000)};
    return points;
}

constexpr int kControlPoints = 850;

// One core, output pixels listed row by row; argument 0 is the best
// instruction set of this processor, the others the fallbacks.
void BM_BasisEvaluationsOneCore(benchmark::State& state) {
    const SyntheticSpline s = makeSpline(kControlPoints);
    const tps::PreparedSpline prepared(s.view());
    const std::vector<tps::Point2f> in = outputPixels(16384);
    std::vector<tps::Point2f> out(in.size());
    tps::useSimdLevel(tps::simdLevels().at(static_cast<size_t>(state.range(0))));
    for (auto _ : state) {
        tps::evaluateRange(prepared, in.data(), out.data(), 0, in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()) * kControlPoints);
    state.SetLabel(std::string("basis evaluations, ") + tps::simdLevelName());
    tps::useSimdLevel("");
}
BENCHMARK(BM_BasisEvaluationsOneCore)
    ->Apply([](benchmark::internal::Benchmark* b) {
        for (size_t level = 0; level < tps::simdLevels().size(); ++level) b->Arg(static_cast<int64_t>(level));
    })
    ->Unit(benchmark::kMillisecond);

// The scalar evaluation the serial path uses, for comparison.
void BM_BasisEvaluationsScalar(benchmark::State& state) {
    const SyntheticSpline s = makeSpline(kControlPoints);
    const std::vector<tps::Point2f> in = outputPixels(2048);
    for (auto _ : state)
        for (const auto& p : in) benchmark::DoNotOptimize(tps::evaluatePoint(s.view(), p.x, p.y));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()) * kControlPoints);
}
BENCHMARK(BM_BasisEvaluationsScalar)->Unit(benchmark::kMillisecond);

// The console lines of the processor path would swamp the report.
class QuietConsole {
public:
    QuietConsole() : m_saved(std::cout.rdbuf(m_sink.rdbuf())) {}
    ~QuietConsole() { std::cout.rdbuf(m_saved); }

private:
    std::ostringstream m_sink;
    std::streambuf* m_saved;
};

// The processor path with 1, 2, 4 … tasks: evaluations per second in total.
void BM_ProcessorPathScaling(benchmark::State& state) {
    const SyntheticSpline s = makeSpline(kControlPoints);
    const std::vector<tps::Point2f> in = outputPixels(1'000'000);
    std::vector<tps::Point2f> out(in.size());
    tps::setProcessorTaskCount(static_cast<unsigned>(state.range(0)));
    for (auto _ : state) {
        QuietConsole quiet;
        tps::evaluateOnAllCores(s.view(), in.data(), out.data(), in.size(), std::cout);
        benchmark::DoNotOptimize(out.data());
    }
    tps::setProcessorTaskCount(0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()) * kControlPoints);
    state.SetLabel(std::to_string(state.range(0)) + " tasks");
}

void scalingSteps(benchmark::internal::Benchmark* b) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int k = 1; k < cores; k *= 2) b->Arg(k);
    b->Arg(cores);
}
BENCHMARK(BM_ProcessorPathScaling)->Apply(scalingSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

// Both map tables of a full pass over Europe, as the projection stage builds them.
void BM_MercatorAndAzimuthalTablesOfAFullPass(benchmark::State& state) {
    imaging::ProjectorOptions processorPath;  // no kernel file: the processor path
    processorPath.kernelPath = "/nonexistent/kernels/tps.cl";
    const imaging::PassGeometry pass(kMeteor, TimePoint(2023, 5, 7, 7, 50, 0), TimeInterval(5000LL * 154'000),
                                     110.8, 0, 0, 0, 1568, 5000);
    int64_t pixels = 0;
    for (auto _ : state) {
        QuietConsole quiet;
        imaging::ProjectImage mercator(imaging::ProjectImage::Mercator, pass, 0.75f, 6378, 825, processorPath);
        imaging::ProjectImage azimuthal(imaging::ProjectImage::AzimuthalEquidistant, pass, 0.75f, 6378, 825,
                                        processorPath);
        mercator.calculateTransformation(1568, 5000);
        azimuthal.calculateTransformation(1568, 5000);
        pixels = int64_t{mercator.outputWidth()} * mercator.outputHeight() +
                 int64_t{azimuthal.outputWidth()} * azimuthal.outputHeight();
    }
    state.counters["output_pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_MercatorAndAzimuthalTablesOfAFullPass)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

}  // namespace
