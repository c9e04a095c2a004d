// The AI benchmark's matrix-product workloads against bare OpenBLAS products of
// the same shapes on the machine's OpenBLAS threads, in the same process, in
// interleaved rounds. The counters give GFLOPS of the matrix products alone
// (minimum and median of each side), so ratio_med is the share of the machine's
// product speed the workload keeps (goal: 0.9 or more).
// "CpuThreading/<workload>" runs "Core ML (CPU)" and "Transformer (CPU)" as the
// runner does (OpenBLAS at the machine's count around them) at the threading each
// uses and at the other one, in turns, three rounds: raw rates of every round, the
// median ratio chosen / other, and the spread (cv) of the three runs at the chosen
// threading in this one process:
//   bench_ai --benchmark_filter=CpuThreading/
// "Full/<workload>" runs each of the nine workloads once at its benchmark counts,
// as the runner calls it (minutes for all nine on PoCL; the tests run them at a
// few iterations): bench_ai --benchmark_filter=Full/
// "Runs/three" runs the AI runner itself three times in this one process, as the
// screen does, and gives for each workload the raw rate of every run and the spread
// (cv) of the three, with the spread and other work's load each run recorded, beside
// the machine's load average before and after (goal: cv
// 0.1 or less for every CPU workload, quiet and beside other load; see
// bench/ai-runs-under-load.sh). ZELKOR_AI_RUN_WORKLOADS, a comma-separated list of
// labels, keeps only those workloads in the table (all nine when unset):
//   bench_ai --benchmark_filter=Runs/

#include <benchmark/benchmark.h>
#include <cblas.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/SampleStatistics.hpp"
#include "ComputeWorkloads.hpp"
#include "ModelWorkloads.hpp"

using namespace AIBenchmarkKit;

namespace {

std::vector<float> seeded(std::size_t count, std::uint64_t seed) {
    BenchmarkKit::BenchmarkRandom random(seed);
    std::vector<float> values(count);
    for (auto& v : values) v = aiUniformDraw(random, -0.05f, 0.05f);
    return values;
}

void setThreadCounter(benchmark::State& state) { state.counters["threads"] = openblas_get_num_threads(); }

double seconds(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Rounds of the workload and of its bare products in turn, so that a change in
/// the machine's load reaches both; the minimum and the median GFLOPS of each
/// side and the ratio of the medians.
void interleaved(benchmark::State& state, const std::function<double()>& workloadGflops,
                 const std::function<double()>& bareGflops) {
    std::vector<double> ours, bare;
    for (auto _ : state) {
        ours.push_back(workloadGflops());
        bare.push_back(bareGflops());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const auto n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    state.counters["ours_min"] = *std::min_element(ours.begin(), ours.end());
    state.counters["ours_med"] = median(ours);
    state.counters["bare_min"] = *std::min_element(bare.begin(), bare.end());
    state.counters["bare_med"] = median(bare);
    state.counters["ratio_med"] = median(ours) / median(bare);
    setThreadCounter(state);
}

// "LLM Prefill": 20 passes of 16 heads, each two products and a softmax, beside
// the same 20 x 16 pairs of products with nothing between them.
void BM_Prefill(benchmark::State& state) {
    constexpr int tokens = 512, width = 1024, heads = 16, headWidth = 64;
    const auto q = seeded(std::size_t{tokens} * width, prefillQuerySeed);
    const auto k = seeded(std::size_t{tokens} * width, prefillKeySeed);
    const auto v = seeded(std::size_t{tokens} * width, prefillValueSeed);
    std::vector<float> s(std::size_t{tokens} * tokens), o(std::size_t{tokens} * width);
    const double passFlops = 20.0 * prefillProductFlopsPerPass;
    interleaved(
        state, [] { return llmPrefillWorkload().raw / 512.0 * prefillProductFlopsPerPass / 1e9; },
        [&] {
            const double t = seconds([&] {
                for (int pass = 0; pass < 20; ++pass)
                    for (int h = 0; h < heads; ++h) {
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, tokens, tokens, headWidth, 0.125f,
                                    q.data() + h * headWidth, width, k.data() + h * headWidth, width, 0.0f, s.data(),
                                    tokens);
                        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, tokens, headWidth, tokens, 1.0f,
                                    s.data(), tokens, v.data() + h * headWidth, width, 0.0f, o.data() + h * headWidth,
                                    width);
                    }
                benchmark::DoNotOptimize(o.data());
            });
            return passFlops / t / 1e9;
        });
}
BENCHMARK(BM_Prefill)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

// "Conv2D (BNNS)": 100 images of im2col, products, bias and activation, beside
// one product of the whole image's columns per image.
constexpr double convolutionFlops = 2.0 * 32 * 27 * 224 * 224;

void BM_Convolution(benchmark::State& state) {
    const auto w = seeded(32 * 27, convolutionSeed);
    const auto columns = seeded(std::size_t{27} * 224 * 224, convolutionSeed + 1);
    std::vector<float> out(std::size_t{32} * 224 * 224);
    interleaved(
        state, [] { return convolutionWorkload().raw * convolutionFlops / 1e9; },
        [&] {
            const double t = seconds([&] {
                for (int image = 0; image < 100; ++image)
                    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 32, 224 * 224, 27, 1.0f, w.data(), 27,
                                columns.data(), 224 * 224, 0.0f, out.data(), 224 * 224);
                benchmark::DoNotOptimize(out.data());
            });
            return 100 * convolutionFlops / t / 1e9;
        });
}
BENCHMARK(BM_Convolution)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

const char* threadingName(CpuThreading threading) { return threading == CpuThreading::team ? "team" : "blas"; }

void cpuThreading(benchmark::State& state, bool classifier) {
    aiBenchCancellation.store(false);
    const BenchmarkKit::BlasThreadScope machine(BenchmarkKit::BlasThreadScope::machineThreads());
    const CpuThreading chosen = classifier ? classifierThreading : encoderThreading;
    const CpuThreading other = chosen == CpuThreading::team ? CpuThreading::blas : CpuThreading::team;
    const auto run = [&](CpuThreading threading) {
        const auto r = classifier
                           ? imageClassifier("Core ML (CPU)", "CPU", processorTarget(), classifierCounts, threading)
                           : transformerEncoder("Transformer (CPU)", "CPU", processorTarget(), {}, threading);
        return r.raw;
    };
    std::vector<double> ours, theirs, ratios;
    for (auto _ : state) {
        ours.push_back(run(chosen));
        theirs.push_back(run(other));
        ratios.push_back(ours.back() / theirs.back());
    }
    for (std::size_t i = 0; i < ours.size(); ++i) {
        state.counters["r" + std::to_string(i + 1) + "_chosen"] = ours[i];
        state.counters["r" + std::to_string(i + 1) + "_other"] = theirs[i];
    }
    state.counters["ratio_med"] = BenchmarkKit::benchmarkMedian(ratios);
    state.counters["cv_chosen"] = BenchmarkKit::benchmarkSampleCV(ours);
    state.counters["cv_other"] = BenchmarkKit::benchmarkSampleCV(theirs);
    state.SetLabel(std::string(classifier ? "pred/s" : "tok/s") + ", chosen " + threadingName(chosen) + ", other " +
                   threadingName(other));
}
BENCHMARK_CAPTURE(cpuThreading, CoreML_CPU, true)->Name("CpuThreading/Core ML (CPU)")->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_CAPTURE(cpuThreading, Transformer_CPU, false)->Name("CpuThreading/Transformer (CPU)")->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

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

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

std::vector<AIBenchmark::Entry> chosenTable() {
    auto table = AIBenchmark::defaultWorkloadTable();
    const char* only = std::getenv("ZELKOR_AI_RUN_WORKLOADS");
    if (only == nullptr || *only == '\0') return table;
    std::vector<std::string> labels;
    std::stringstream list(only);
    for (std::string label; std::getline(list, label, ',');) labels.push_back(label);
    std::erase_if(table, [&](const AIBenchmark::Entry& e) {
        return std::find(labels.begin(), labels.end(), e.label) == labels.end();
    });
    return table;
}

void threeRuns(benchmark::State& state) {
    auto hooks = AIBenchmark::liveHooks();
    hooks.workloadTable = chosenTable;
    AIBenchmark runner(hooks);
    std::map<std::string, std::vector<double>> raws;
    std::vector<std::string> order;
    const std::string before = loadAverage();
    // Times this process's threads went to sleep during each run: a team that waits
    // for its next step by sleeping hands its processors to whatever else can run.
    const auto sleeps = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return static_cast<double>(usage.ru_nvcsw);
    };
    int runs = 0;
    for (auto _ : state) {
        const double sleptBefore = sleeps();
        runner.run();
        state.counters["sleeps" + std::to_string(++runs)] = sleeps() - sleptBefore;
        const auto result = runner.lastResult();
        if (!result) {
            state.SkipWithError("a run ended without a result");
            return;
        }
        for (const auto& w : result->workloads) {
            if (!raws.count(w.name)) order.push_back(w.name);
            raws[w.name].push_back(w.raw);
            // What the card would say of this run: the spread it shows, and the load it met
            // (-1: not measured).
            const std::string run = std::to_string(raws[w.name].size());
            state.counters[w.name + " spread" + run] = std::max(w.takeSpread, w.sampleCV);
            state.counters[w.name + " load" + run] = w.otherLoad ? *w.otherLoad : -1.0;
        }
    }
    for (const auto& name : order) {
        const auto& values = raws[name];
        for (std::size_t i = 0; i < values.size(); ++i)
            state.counters[name + " r" + std::to_string(i + 1)] = values[i];
        state.counters[name + " cv"] = BenchmarkKit::benchmarkSampleCV(values);
    }
    // The processors the runs were allowed, as their records say.
    std::string processors;
    if (const auto result = runner.lastResult()) {
        const auto& e = result->environment;
        std::ostringstream text;
        text << e.activeProcessorCount << " of " << e.machineProcessorCount << " processors";
        if (!e.processorLimit.empty()) text << " (" << e.processorLimit << ", worth " << e.processorsWorth << ")";
        processors = ", " + text.str();
    }
    state.SetLabel("load " + before + " -> " + loadAverage() + processors);
}
BENCHMARK(threeRuns)->Name("Runs/three")->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
