// OpenBLAS keeps one thread count per process. The CPU benchmark's perceptron
// runs its products on one thread per copy, the AI benchmark on the whole
// machine; neither may leave the count to the other. These run the real CPU
// workload before the AI runner, as a Run All does, and read the count each
// workload sees.
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/MediaWorkloads.hpp"

#include <cblas.h>

using namespace AIBenchmarkKit;
using BenchmarkKit::BlasThreadScope;

namespace {

/// Sets the process's count for the test's span, as another part of the
/// program might have, and puts the count it found back afterwards.
class ForeignBlasCount {
  public:
    explicit ForeignBlasCount(int threads) : m_before(openblas_get_num_threads()) { openblas_set_num_threads(threads); }
    ~ForeignBlasCount() { openblas_set_num_threads(m_before); }

  private:
    int m_before;
};

int foreignCount() { return BlasThreadScope::machineThreads() > 2 ? 2 : 1; }

}  // namespace

TEST(BlasThreads, ScopesOnSeveralThreadsSetOnceAndTheLastOneOutRestores) {
    const ForeignBlasCount foreign(foreignCount());
    constexpr int copies = 4;
    std::latch inside(copies);
    std::latch leave(1);
    std::vector<int> seen(copies);
    std::vector<std::thread> threads;
    for (int c = 0; c < copies; ++c)
        threads.emplace_back([&, c] {
            const BlasThreadScope scope(1);
            inside.count_down();
            leave.wait();
            seen[c] = BlasThreadScope::currentThreads();
        });
    inside.wait();
    EXPECT_EQ(BlasThreadScope::currentThreads(), 1);
    leave.count_down();
    for (auto& t : threads) t.join();
    for (int s : seen) EXPECT_EQ(s, 1);
    EXPECT_EQ(BlasThreadScope::currentThreads(), foreignCount());
}

// Scopes of other threads open and close in any order: the newest open scope's count
// holds, whoever closes, and the count from before comes back with the last one.
TEST(BlasThreads, OverlappingScopesClosingInAnyOrderKeepTheNewestOpenCount) {
    const ForeignBlasCount foreign(foreignCount());
    const int wide = BlasThreadScope::machineThreads() > 3 ? 3 : BlasThreadScope::machineThreads();
    struct Case {
        bool olderClosesFirst;
        int countAfterFirstClose;
    };
    for (const Case c : {Case{true, wide}, Case{false, 1}}) {
        std::optional<BlasThreadScope> older(std::in_place, 1);
        std::optional<BlasThreadScope> newer(std::in_place, wide);
        EXPECT_EQ(BlasThreadScope::currentThreads(), wide);
        (c.olderClosesFirst ? older : newer).reset();
        EXPECT_EQ(BlasThreadScope::currentThreads(), c.countAfterFirstClose) << c.olderClosesFirst;
        (c.olderClosesFirst ? newer : older).reset();
        EXPECT_EQ(BlasThreadScope::currentThreads(), foreignCount()) << c.olderClosesFirst;
    }
}

TEST(BlasThreads, RunAllGivesTheAIStepTheMachinesThreadsAfterTheCpuPerceptron) {
    const ForeignBlasCount foreign(foreignCount());
    // The CPU step first: its perceptron at a small share, single- and multi-core,
    // through the real runner.
    const auto mlp = std::make_shared<BenchmarkKit::ObjectDetectionWorkload>(
        "MLP Inference", BenchmarkKit::WorkloadCategory::systemLibrary, "M-inf/s", 10.0,
        BenchmarkKit::WorkloadScale{0.02});
    BenchmarkKit::Benchmark cpu({mlp}, 3);
    const auto single = cpu.runPass(BenchmarkKit::BenchmarkPhase::singleCore, 1);
    const auto multi = cpu.runPass(BenchmarkKit::BenchmarkPhase::multiCore, 3);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_GT(single[0].score, 0);
    EXPECT_GT(multi[0].score, 0);
    EXPECT_EQ(BlasThreadScope::currentThreads(), foreignCount());

    // Then the AI step: every workload sees the machine's count.
    std::vector<int> seen;
    std::mutex seenMutex;
    AIBenchmark::Hooks hooks = AIBenchmark::liveHooks();
    hooks.workloadTable = [&] {
        std::vector<AIBenchmark::Entry> table;
        for (const char* name : {"LLM Prefill", "Conv2D (BNNS)"})
            table.push_back({name, [&, name] {
                                 {
                                     std::lock_guard lock(seenMutex);
                                     seen.push_back(BlasThreadScope::currentThreads());
                                 }
                                 AIWorkloadResult r;
                                 r.name = name;
                                 r.raw = 10;
                                 r.score = 100;
                                 return r;
                             }});
        return table;
    };
    AIBenchmark ai(hooks);
    ai.run();
    ASSERT_FALSE(seen.empty());
    for (int s : seen) EXPECT_EQ(s, BlasThreadScope::machineThreads());
    EXPECT_EQ(BlasThreadScope::currentThreads(), foreignCount());
}
