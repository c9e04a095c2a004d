// Multi-core scaling of the CPU benchmark's Matrix multiply beside a bare parallel
// loop of the same 256 x 256 products, to tell where the workload's multi-core
// pass loses time: thread start-up and wake-up inside its short timed span, the
// shared row queue, or the cores themselves (cache, memory bandwidth, frequency).
//
//   bench_cpu_matrix [--benchmark_filter=...]
//
// Every case reports GFLOPS (the workload's unit) over its own timed span, and the
// bare loops also "perThread": the mean rate of one thread over its own span, which
// stays at the single-thread rate when the cores are not the limit.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/FloatWorkloads.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

using namespace BenchmarkKit;

namespace {

constexpr int n = 256;
constexpr double productGigaflop = 2.0 * n * n * n / 1e9;

struct Operands {
    std::vector<double> a, b;
    Operands() : a(static_cast<std::size_t>(n) * n), b(static_cast<std::size_t>(n) * n) {
        BenchmarkRandom random(cpuWorkloadSeed);
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = random.nextDouble(-1, 1);
            b[i] = random.nextDouble(-1, 1);
        }
    }
};

const Operands& operands() {
    static const Operands o;
    return o;
}

void oneProduct(double* c) { multiplyMatrixRows(operands().a.data(), operands().b.data(), c, n, 0, n); }

int machineThreads() { return activeProcessorCount(); }

// One product on the calling thread, what a single-core sample times, with the
// three matrices `offset` bytes past a 4 KiB page: the workload leaves the
// placement to the allocator.
void BM_OneThread(benchmark::State& state) {
    const auto offset = static_cast<std::size_t>(state.range(0));
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    const std::size_t stride = cells + 4096 / sizeof(double);
    std::vector<double> block(3 * stride + 1024);
    auto* base = reinterpret_cast<double*>(
        ((reinterpret_cast<std::uintptr_t>(block.data()) + 4095) & ~std::uintptr_t{4095}) + offset);
    double* a = base;
    double* b = base + stride;
    double* c = base + 2 * stride;
    std::copy(operands().a.begin(), operands().a.end(), a);
    std::copy(operands().b.begin(), operands().b.end(), b);
    for (auto _ : state) {
        std::fill(c, c + cells, 0.0);
        const double t0 = monotonicSeconds();
        multiplyMatrixRows(a, b, c, n, 0, n);
        const double t1 = monotonicSeconds();
        state.SetIterationTime(t1 - t0);
        benchmark::DoNotOptimize(c);
    }
    state.counters["GFLOPS"] = benchmark::Counter(productGigaflop, benchmark::Counter::kIsIterationInvariantRate);
}

// The workload's own multi-core sample, as the runner takes it.
void BM_Workload(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    MatrixMultiplyWorkload workload("Matrix multiply", WorkloadCategory::float_, "GFLOPS", 3.5);
    double rateSum = 0;
    double span = 0;
    for (auto _ : state) {
        const Measurement m = workload.runCooperative(threads);
        state.SetIterationTime(m.elapsed);
        rateSum += m.work;
        span += m.elapsed;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["GFLOPS"] = rateSum / iterations;
    state.counters["span_ms"] = span / iterations * 1e3;
}

// The bare loop: `threads` threads, started and parked on a spin flag before the
// clock starts, each computing `products` whole products into its own result.
void BM_Bare(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int products = static_cast<int>(state.range(1));
    double rateSum = 0;
    double perThreadSum = 0;
    double span = 0;
    for (auto _ : state) {
        std::vector<std::vector<double>> results(static_cast<std::size_t>(threads),
                                                 std::vector<double>(static_cast<std::size_t>(n) * n));
        std::vector<double> own(static_cast<std::size_t>(threads));
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> group;
        for (int t = 0; t < threads; ++t) {
            group.emplace_back([&, t] {
                auto& c = results[static_cast<std::size_t>(t)];
                ready.fetch_add(1);
                while (!go.load(std::memory_order_acquire)) {
                }
                const double t0 = monotonicSeconds();
                for (int p = 0; p < products; ++p) oneProduct(c.data());
                own[static_cast<std::size_t>(t)] = monotonicSeconds() - t0;
            });
        }
        while (ready.load() != threads) {
        }
        const double t0 = monotonicSeconds();
        go.store(true, std::memory_order_release);
        for (auto& g : group) g.join();
        const double t1 = monotonicSeconds();
        state.SetIterationTime(t1 - t0);
        span += t1 - t0;
        rateSum += productGigaflop * threads * products / (t1 - t0);
        for (double s : own) perThreadSum += productGigaflop * products / s / threads;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["GFLOPS"] = rateSum / iterations;
    state.counters["perThread"] = perThreadSum / iterations;
    state.counters["span_ms"] = span / iterations * 1e3;
}

// The workload's team, built fresh per sample like the workload's, with
// `products` products per thread, claimed in one of three orders: 0, the rows of
// one product one after the other (the workload's order: neighbouring rows of one
// result are written by different cores at once); 1, consecutive claims going to
// different products; 2, one whole product per claim. The results lie in one
// block at `offset` bytes past a 128-byte boundary, each product on a fresh 4 KiB
// page: glibc gives a 512 KiB vector 16 bytes past a page (mmap) or wherever its
// heap is (after a free raises the mmap threshold), so the offset is set here
// rather than left to the allocator. With `warm`, every thread of the fresh team
// has checked in before the clock starts: the difference is the team's start-up
// inside the workload's timed span.
void BM_Team(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int products = static_cast<int>(state.range(1)) * threads;
    const auto order = state.range(2);
    const auto offset = static_cast<std::size_t>(state.range(3));
    const bool warm = state.range(4) != 0;
    const std::size_t cells = static_cast<std::size_t>(n) * n;
    const std::size_t stride = cells + 4096 / sizeof(double);
    std::vector<double> block(stride * static_cast<std::size_t>(products) + 1024);
    auto* base = reinterpret_cast<double*>(
        ((reinterpret_cast<std::uintptr_t>(block.data()) + 4095) & ~std::uintptr_t{4095}) + offset);
    std::vector<double*> results;
    for (int p = 0; p < products; ++p) results.push_back(base + stride * static_cast<std::size_t>(p));
    double rateSum = 0;
    double span = 0;
    for (auto _ : state) {
        for (double* c : results) std::fill(c, c + cells, 0.0);
        ParallelTeam team(teamSizeFor(threads));
        if (warm) {
            // Every thread of the team checks in once before the clock starts.
            std::atomic<int> arrived{0};
            const int all = team.threadCount();
            team.perform(all, [&](std::int64_t) {
                arrived.fetch_add(1);
                while (arrived.load() < all) {
                }
            });
        }
        const double t0 = monotonicSeconds();
        if (order == 2) {
            team.perform(products, [&](std::int64_t p) { oneProduct(results[static_cast<std::size_t>(p)]); });
        } else {
            team.perform(static_cast<std::int64_t>(n) * products, [&](std::int64_t i) {
                const bool across = order == 1;
                const auto product = static_cast<std::size_t>(across ? i % products : i / n);
                const auto row = static_cast<int>(across ? i / products : i % n);
                multiplyMatrixRows(operands().a.data(), operands().b.data(), results[product], n, row, row + 1);
            });
        }
        const double t1 = monotonicSeconds();
        state.SetIterationTime(t1 - t0);
        span += t1 - t0;
        rateSum += productGigaflop * products / (t1 - t0);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["GFLOPS"] = rateSum / iterations;
    state.counters["span_ms"] = span / iterations * 1e3;
}

void bareArgs(benchmark::internal::Benchmark* b) {
    for (const int products : {1, 4, 16}) b->Args({machineThreads(), products});
    b->Args({1, 1});
}

void teamArgs(benchmark::internal::Benchmark* b) {
    for (const int offset : {16, 0}) {
        b->Args({1, 1, 0, offset, 0});
        for (const int order : {0, 1, 2})
            for (const int products : {1, 4}) b->Args({machineThreads(), products, order, offset, 0});
    }
    for (const int products : {1, 4, 16}) b->Args({machineThreads(), products, 1, 16, 1});
    b->Args({machineThreads(), 16, 1, 16, 0});
}

}  // namespace

BENCHMARK(BM_OneThread)->Arg(0)->Arg(16)->Arg(32)->Arg(48)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_Workload)->Apply([](auto* b) { b->Arg(machineThreads()); })->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_Bare)->Apply(bareArgs)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_Team)->Apply(teamArgs)->UseManualTime()->MinTime(0.5);

BENCHMARK_MAIN();
