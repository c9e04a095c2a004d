// The AI benchmark's matrix-product workloads against bare OpenBLAS products of
// the same shapes, on the same OpenBLAS threads, in the same process. The
// counters give GFLOPS of the matrix products alone, so the ratio of the two
// rows is the share of the machine's product speed the workload keeps.
// "Full/<workload>" runs each of the nine workloads once at its benchmark counts,
// as the runner calls it (minutes for all nine on PoCL; the tests run them at a
// few iterations): bench_ai --benchmark_filter=Full/

#include <benchmark/benchmark.h>

#include <vector>

#include <cblas.h>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "ComputeWorkloads.hpp"

using namespace AIBenchmarkKit;

namespace {

std::vector<float> seeded(std::size_t count, std::uint64_t seed) {
    BenchmarkKit::BenchmarkRandom random(seed);
    std::vector<float> values(count);
    for (auto& v : values) v = aiUniformDraw(random, -0.05f, 0.05f);
    return values;
}

void setThreadCounter(benchmark::State& state) { state.counters["threads"] = openblas_get_num_threads(); }

// The "LLM Prefill" workload: 20 passes of 16 heads, each two products and a softmax.
void BM_PrefillWorkload(benchmark::State& state) {
    double gflops = 0;
    for (auto _ : state) {
        const auto r = llmPrefillWorkload();
        gflops = r.raw / 512.0 * prefillProductFlopsPerPass / 1e9;
        benchmark::DoNotOptimize(r.raw);
    }
    state.counters["GFLOPS"] = gflops;
    setThreadCounter(state);
}
BENCHMARK(BM_PrefillWorkload)->Unit(benchmark::kMillisecond)->Iterations(5);

// The same 20 x 16 pairs of products with nothing between them.
void BM_PrefillBareSgemm(benchmark::State& state) {
    constexpr int tokens = 512, width = 1024, heads = 16, headWidth = 64;
    const auto q = seeded(std::size_t{tokens} * width, prefillQuerySeed);
    const auto k = seeded(std::size_t{tokens} * width, prefillKeySeed);
    const auto v = seeded(std::size_t{tokens} * width, prefillValueSeed);
    std::vector<float> s(std::size_t{tokens} * tokens), o(std::size_t{tokens} * width);
    for (auto _ : state) {
        for (int pass = 0; pass < 20; ++pass)
            for (int h = 0; h < heads; ++h) {
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, tokens, tokens, headWidth, 0.125f,
                            q.data() + h * headWidth, width, k.data() + h * headWidth, width, 0.0f, s.data(), tokens);
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, tokens, headWidth, tokens, 1.0f, s.data(),
                            tokens, v.data() + h * headWidth, width, 0.0f, o.data() + h * headWidth, width);
            }
        benchmark::DoNotOptimize(o.data());
        benchmark::ClobberMemory();
    }
    state.counters["GFLOPS"] = benchmark::Counter(20.0 * prefillProductFlopsPerPass / 1e9 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    setThreadCounter(state);
}
BENCHMARK(BM_PrefillBareSgemm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The "Conv2D (BNNS)" workload: 100 images of im2col and one product each.
constexpr double convolutionFlops = 2.0 * 32 * 27 * 224 * 224;

void BM_ConvolutionWorkload(benchmark::State& state) {
    double gflops = 0;
    for (auto _ : state) {
        const auto r = convolutionWorkload();
        gflops = r.raw * convolutionFlops / 1e9;
        benchmark::DoNotOptimize(r.raw);
    }
    state.counters["GFLOPS"] = gflops;
    setThreadCounter(state);
}
BENCHMARK(BM_ConvolutionWorkload)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvolutionBareSgemm(benchmark::State& state) {
    const auto w = seeded(32 * 27, convolutionSeed);
    const auto columns = seeded(std::size_t{27} * 224 * 224, convolutionSeed + 1);
    std::vector<float> out(std::size_t{32} * 224 * 224);
    for (auto _ : state) {
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 32, 224 * 224, 27, 1.0f, w.data(), 27, columns.data(),
                    224 * 224, 0.0f, out.data(), 224 * 224);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["GFLOPS"] =
        benchmark::Counter(convolutionFlops / 1e9 * double(state.iterations()), benchmark::Counter::kIsRate);
    setThreadCounter(state);
}
BENCHMARK(BM_ConvolutionBareSgemm)->Unit(benchmark::kMillisecond)->UseRealTime();

void fullWorkload(benchmark::State& state, const AIBenchmark::WorkloadFunction& workload) {
    aiBenchCancellation.store(false);
    AIWorkloadResult r;
    for (auto _ : state) r = workload();
    if (r.score == 0) {
        state.SkipWithError("the workload failed");
        return;
    }
    state.counters["score"] = static_cast<double>(r.score);
    state.counters["raw"] = r.raw;
    state.counters["p50_ms"] = r.p50Latency;
    state.SetLabel(r.unit + " on " + r.backend);
}

const bool fullRegistered = [] {
    for (const auto& entry : AIBenchmark::defaultWorkloadTable())
        benchmark::RegisterBenchmark(("Full/" + entry.label).c_str(), fullWorkload, entry.workload)
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
