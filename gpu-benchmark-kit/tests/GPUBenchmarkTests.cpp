/*
 * Checks how a benchmark run samples, repeats, cancels, scores and judges its workloads, using
 * scripted rates in place of a device. A fake supplies the workloads, counts the calls and can act
 * in the middle of a sample through a hook, and the tests then compare the counts with the
 * published states and results. The workloads keep a pointer to the fake, so it must outlive the
 * run. The conversion from work and time to a score is the one piece of the OpenCL runner tested
 * here, and it needs no device.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <limits>
#include <thread>

#include "ZelkorTest/BusyNeighbours.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "OpenCLRunner.hpp"

using namespace GpuBenchmarkKit;
using BenchmarkKit::WorkloadStatus;

namespace {

// The type matters: a result measured on a CPU device is not official, so tests in which the load
// or the processors decide must allow for that.
const GPUDeviceInfo cpuDevice{"pthread-test", "CPU"};

// The order must match allGPUWorkloadCategories, because sampleOf looks up both with the same
// index.
const char* const names[] = {"GPU Matrix Multiply", "GPU Image Blur", "GPU N-Body Gravity", "GPU Texture Sampling"};

// A raw rate of 0 plays the part of a failed sample. The cast cuts the fraction, so 99.7 scores
// 99.
GPUWorkloadResult sampleOf(std::size_t index, double raw) {
    GPUWorkloadResult r;
    r.name = names[index];
    r.category = allGPUWorkloadCategories[index];
    r.unit = "GFLOPS";
    r.raw = raw;
    r.score = static_cast<std::int64_t>(raw);
    return r;
}

/// Four workloads that hand out scripted raw rates (score = whole part of the
/// rate); a workload whose script ran out repeats 100.
struct ScriptedWorkloads {
    std::vector<std::deque<double>> scripts = std::vector<std::deque<double>>(4);
    // Counts over the whole life of the fake, not per run, so a test with a second run has to
    // reset it.
    std::vector<int> calls = std::vector<int>(4, 0);
    // Runs inside the sample, before its rate is taken, with the call number starting at 1.
    std::function<void(std::size_t index, int call)> onSample;

    // The returned function captures this, so the fake must neither move nor be destroyed while a
    // benchmark can still use it.
    GPUWorkloadFactory factory() {
        return [this] {
            std::vector<GPUWorkload> list;
            for (std::size_t i = 0; i < 4; ++i)
                list.push_back({names[i], allGPUWorkloadCategories[i], [this, i] {
                                    const int call = ++calls[i];
                                    if (onSample) onSample(i, call);
                                    double raw = 100;
                                    if (!scripts[i].empty()) {
                                        raw = scripts[i].front();
                                        scripts[i].pop_front();
                                    }
                                    return sampleOf(i, raw);
                                }});
            return list;
        };
    }
};

}  // namespace

TEST(GPUBenchmark, WithoutADeviceEveryRunFailsAtOnce) {
    ScriptedWorkloads fake;
    GPUBenchmark bench(std::nullopt, fake.factory());
    EXPECT_FALSE(bench.isAvailable());
    bench.run();
    EXPECT_EQ(bench.state(), GPUBenchmarkState::failed(GPUBenchmark::unavailableMessage));
    // The reason names the interface this machine lacks and what to install for it.
    const std::string reason = GPUBenchmark::unavailableMessage;
    EXPECT_NE(reason.find("OpenCL is not available"), std::string::npos);
    EXPECT_NE(reason.find("Install"), std::string::npos);
    EXPECT_EQ(reason.find("Metal"), std::string::npos);
    EXPECT_FALSE(bench.lastResult());
    // No workload was called, so the failure came before any sampling.
    EXPECT_EQ(fake.calls, std::vector<int>(4, 0));
}

TEST(GPUBenchmark, SteadyRunPublishesProgressAndAScoredResult) {
    ScriptedWorkloads fake;
    fake.scripts = {{100, 101, 99}, {200, 200, 200}, {300, 300, 300}, {400, 400, 400}};
    GPUBenchmark bench(cpuDevice, fake.factory());
    std::vector<GPUBenchmarkState> seen;
    bench.setStateObserver([&](const GPUBenchmarkState& s) { seen.push_back(s); });
    bench.run();

    // One running state before each workload, at 0, 0.25, 0.5 and 0.75, and then the completed
    // state.
    ASSERT_EQ(seen.size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(seen[i], GPUBenchmarkState::running(names[i], 0.25 * i));
    const auto* done = seen[4].as<GPUBenchmarkState::Completed>();
    ASSERT_TRUE(done);
    EXPECT_EQ(bench.lastResult(), done->result);
    EXPECT_EQ(fake.calls, std::vector<int>(4, 3));

    const auto& r = done->result;
    EXPECT_EQ(r.totalScore, 215);  // 0.35·100 + 0.3·200 + 0.2·300 + 0.15·400
    EXPECT_EQ(r.breakdown.perCategory.at(GPUWorkloadCategory::rendering), 400);
    EXPECT_EQ(r.workloads, r.breakdown.workloads);
    EXPECT_EQ(r.benchmarkVersion, "4.1");
    EXPECT_EQ(r.thermalState, r.environment.thermalState);
    EXPECT_EQ(r.deviceName, "pthread-test");
    EXPECT_TRUE(r.failedWorkloadNames.empty());
    // Measured on the processor: complete and steady, yet never an official GPU score.
    EXPECT_TRUE(r.breakdown.isStable());
    EXPECT_FALSE(r.isOfficial());
    const auto& first = r.workloads[0];
    EXPECT_EQ(first.score, 100);  // middle score of 99, 100, 101
    ASSERT_EQ(first.samples.size(), 3u);
    EXPECT_EQ(first.samples[1], (BenchmarkKit::BenchmarkSample{101, 0, 101, WorkloadStatus::success}));
    // The distances from the median 100 are 0, 1 and 1, and their median is 1.
    EXPECT_DOUBLE_EQ(first.sampleMAD, 1);
    // Interpolated between the sorted samples 99, 100 and 101: the tenth percentile is at position
    // 0.1 · 2 = 0.2, giving 99.2, and the ninetieth at 1.8, giving 100.8.
    EXPECT_DOUBLE_EQ(first.sampleP10, 99.2);
    EXPECT_DOUBLE_EQ(first.sampleP90, 100.8);
}

TEST(GPUBenchmark, UnsteadyFirstSetIsReplacedOnceByASecondSet) {
    struct Case {
        const char* what;
        std::deque<double> script;
        int calls;
        std::int64_t score;
        bool official;
    };
    // The first three rates form the first set and the next three the second. In the second case
    // the 0 brings on a new set, whose middle rate is 120. In the last case both sets scatter
    // widely, so the middle rate 50 stands but is not official.
    const Case cases[] = {
        {"steady first set stands", {100, 104, 98}, 3, 100, true},
        {"one failed sample forces a second set", {100, 100, 0, 120, 121, 119}, 6, 120, true},
        {"second set stands though unsteady", {100, 200, 300, 10, 50, 90}, 6, 50, false},
    };
    for (const auto& c : cases) {
        ScriptedWorkloads fake;
        // Only the first workload is scripted. The others repeat 100, stay steady and cannot
        // disturb the case.
        fake.scripts[0] = c.script;
        GPUBenchmark bench(cpuDevice, fake.factory());
        bench.run();
        const auto result = bench.lastResult();
        ASSERT_TRUE(result) << c.what;
        const auto& w = result->workloads[0];
        EXPECT_EQ(fake.calls[0], c.calls) << c.what;
        // Still three samples after six calls: the second set replaces the first and is not added
        // to it.
        EXPECT_EQ(w.samples.size(), 3u) << c.what;
        EXPECT_EQ(w.score, c.score) << c.what;
        EXPECT_EQ(w.isOfficial, c.official) << c.what;
        EXPECT_EQ(w.status, WorkloadStatus::success) << c.what;
    }
}

TEST(GPUBenchmark, FailedWorkloadsZeroTheTotalButTheRunCompletes) {
    ScriptedWorkloads fake;
    for (auto& s : fake.scripts) s = {0, 0, 0};
    GPUBenchmark bench(cpuDevice, fake.factory());
    bench.run();
    const auto r = bench.lastResult();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->totalScore, 0);
    EXPECT_EQ(r->failedWorkloadNames, std::vector<std::string>(std::begin(names), std::end(names)));
    for (const auto category : allGPUWorkloadCategories) EXPECT_EQ(r->breakdown.perCategory.at(category), 0);
    // All-zero rates are perfectly steady: no second set, yet the status is failed.
    EXPECT_EQ(fake.calls, std::vector<int>(4, 3));
    EXPECT_EQ(r->workloads[0].status, WorkloadStatus::failed);
    EXPECT_EQ(r->workloads[0].samples[0].status, WorkloadStatus::failed);
    // The flag of a single workload speaks of steadiness, not success, so it stays true beside a
    // failed status.
    EXPECT_TRUE(r->workloads[0].isOfficial);
}

// Every sample says how much other work shared the processors with it; the workload
// keeps the highest, and a result above the limit or unmeasured is not official.
TEST(GPUBenchmark, TheLoadAroundEverySampleIsKeptPerWorkload) {
    // A GPU type, so that being a CPU device cannot be what makes these results unofficial.
    const GPUDeviceInfo graphics{"Radeon", "GPU"};
    struct Case {
        const char* what;
        std::vector<std::optional<double>> loads;  // by sample, in run order
        std::vector<std::optional<double>> kept;   // by workload
    };
    const std::optional<double> none;
    // Twelve loads are four workloads of three samples each. The 0.3 at index 4 falls to the
    // second workload (4 / 3 = 1) and the missing one at index 8 to the third (8 / 3 = 2). One
    // missing value leaves the whole workload unmeasured, even beside two measured ones.
    const Case cases[] = {
        {"quiet", std::vector<std::optional<double>>(12, 0.02), std::vector<std::optional<double>>(4, 0.02)},
        {"a busy sample of the second workload",
         {0.0, 0.0, 0.0, 0.0, 0.3, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
         {0.0, 0.3, 0.0, 0.0}},
        {"one sample unmeasured",
         {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, none, 0.0, 0.0, 0.0},
         {0.0, 0.0, none, 0.0}},
    };
    for (const auto& c : cases) {
        ScriptedWorkloads fake;
        std::size_t next = 0;
        // The outer function is called once as each sample begins, and the function it returns
        // later reports the load. Using at() makes a call beyond the twelve throw instead of
        // reading past the end.
        GPUBenchmark bench(graphics, fake.factory(), [&] {
            const auto load = c.loads.at(next++);
            return std::function<std::optional<double>()>([load] { return load; });
        });
        bench.run();
        const auto r = bench.lastResult();
        ASSERT_TRUE(r) << c.what;
        // Shows that the load was asked for exactly once per sample.
        EXPECT_EQ(next, c.loads.size()) << c.what;
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(r->workloads[i].otherLoad, c.kept[i]) << c.what << " " << i;
        const bool within = BenchmarkKit::loadWithin(r->highestOtherLoad());
        EXPECT_EQ(within, std::string(c.what) == "quiet") << c.what;
        if (!within) {
            EXPECT_FALSE(r->isOfficial()) << c.what;
        }
    }
}

// Real neighbours: processes spinning on a quarter of the processors (well above the
// limit) while the samples run show as other work on every workload.
TEST(GPUBenchmark, BusyNeighboursShowOnEveryWorkload) {
    // Rounds up, so at least one process spins even on a small machine: 8 processors give 2 and 2
    // give 1.
    ZelkorTest::BusyNeighbours neighbours((BenchmarkKit::activeProcessorCount() + 3) / 4);
    ASSERT_TRUE(neighbours.started());
    ScriptedWorkloads fake;
    // The sample has to last long enough for the other work to show. Sleeping uses next to no
    // processor time, so the load seen comes from the neighbours.
    fake.onSample = [](std::size_t, int) { std::this_thread::sleep_for(std::chrono::milliseconds(60)); };
    GPUBenchmark bench(GPUDeviceInfo{"Radeon", "GPU"}, fake.factory());
    bench.run();
    // Ended before the checks, so a failing assertion does not leave the processes spinning until
    // the test returns.
    neighbours.end();
    const auto r = bench.lastResult();
    ASSERT_TRUE(r);
    for (const auto& w : r->workloads) {
        ASSERT_TRUE(w.otherLoad) << w.name;
        EXPECT_GT(*w.otherLoad, BenchmarkKit::officialLoadLimit) << w.name;
    }
    EXPECT_FALSE(r->isOfficial());
}

TEST(GPUBenchmark, CancelEndsTheRunAfterTheSampleInFlightAndKeepsThePreviousResult) {
    ScriptedWorkloads fake;
    GPUBenchmark bench(cpuDevice, fake.factory());
    bench.cancel();  // no run in progress: the next run clears it
    bench.run();
    const auto previous = bench.lastResult();
    ASSERT_TRUE(previous);

    // The counters start again so that call 2 below means the second sample of the second run.
    fake.calls.assign(4, 0);
    fake.onSample = [&](std::size_t index, int call) {
        if (index == 0 && call == 2) bench.cancel();
    };
    std::vector<GPUBenchmarkState> seen;
    // Set after the first run, so the completed state of that run is not among those seen.
    bench.setStateObserver([&](const GPUBenchmarkState& s) { seen.push_back(s); });
    bench.run();
    // The sample that cancelled still finished and was counted, but neither the third sample nor
    // another workload began.
    EXPECT_EQ(fake.calls, (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(bench.state(), GPUBenchmarkState::idle());
    EXPECT_EQ(bench.lastResult(), previous);
    for (const auto& s : seen) EXPECT_FALSE(s.as<GPUBenchmarkState::Completed>());
}

TEST(GPUBenchmark, BreakdownAndSampleScoring) {
    // Geometric mean within a category, rounded halves away from zero.
    std::vector<GPUWorkloadResult> results = {sampleOf(0, 100), sampleOf(0, 400), sampleOf(3, 50)};
    auto b = makeGPUBreakdown(results);
    EXPECT_EQ(b.perCategory.size(), 2u);
    // The two compute scores combine as the square root of 100 · 400 = 200.
    EXPECT_EQ(b.perCategory.at(GPUWorkloadCategory::compute), 200);
    EXPECT_EQ(b.totalScore, 155);  // (0.35·200 + 0.15·50) / (0.35 + 0.15): present categories only
    EXPECT_EQ(gpuGeometricMean({}), 0);
    // A single zero makes the whole mean zero, so a failed workload cannot be hidden by a good one
    // in its category.
    EXPECT_EQ(gpuGeometricMean({5, 0}), 0);

    struct Case {
        double work, elapsed;
        bool ok;
        double raw;
        std::int64_t score;
    };
    const Case cases[] = {
        {2080, 1, true, 2080, 100},   // reference rate
        {1, 1, true, 1, 1},           // far below 1 % still scores 1
        {1, 0, true, 1e6, 48076},     // elapsed floored at one microsecond
        {1, -3, true, 1e6, 48076},
        {2080, 1, false, 0, 0},       // failure
        {1e300, 1, true, 1e300, std::numeric_limits<std::int64_t>::max()},  // no wrap past the largest score
    };
    for (const auto& c : cases) {
        const auto s = gpuSample("GPU Matrix Multiply", GPUWorkloadCategory::compute, "GFLOPS", matrixReferenceRate,
                                 c.work, c.elapsed, c.ok);
        EXPECT_DOUBLE_EQ(s.raw, c.raw);
        EXPECT_EQ(s.score, c.score);
        EXPECT_TRUE(s.samples.empty());
        // True even for the failed sample, since one sample says nothing yet about steadiness.
        EXPECT_TRUE(s.isOfficial);
    }
}

// A run narrowed to one processor for some of its samples and widened again before it
// ends records the one processor it measured on, not the whole machine of its end. The
// test narrows the run's own thread itself (sched_setaffinity of the calling thread), as
// taskset does to a process.
TEST(GPUBenchmark, AnAllowanceNarrowedForSomeSamplesIsTheOneRecorded) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(sched_getaffinity(0, sizeof(whole), &whole), 0);
    // With only one processor allowed, narrowing would change nothing and the test would prove
    // nothing.
    if (CPU_COUNT(&whole) < 2) GTEST_SKIP() << "needs two processors to narrow from";
    // Takes the first processor in the allowed set, because processor 0 need not belong to it.
    int first = 0;
    while (!CPU_ISSET(first, &whole)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);

    ScriptedWorkloads fake;
    fake.onSample = [&](std::size_t index, int call) {
        // Acts on the first sample of a workload only. The second workload narrows the thread and
        // the third widens it again, so the run both starts and ends with the whole set.
        if (call != 1) return;
        if (index == 1) sched_setaffinity(0, sizeof(one), &one);
        if (index == 2) sched_setaffinity(0, sizeof(whole), &whole);
    };
    GPUBenchmark bench(cpuDevice, fake.factory());
    bench.run();
    // Restores the full set before the other checks, so that later tests in this process do not
    // inherit a narrowed thread if the run stopped early.
    ASSERT_EQ(sched_setaffinity(0, sizeof(whole), &whole), 0);
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->environment.activeProcessorCount, 1);
    EXPECT_EQ(result->environment.processorLimit, BenchmarkKit::processorLimitAffinity);
    EXPECT_FALSE(result->environment.isOfficial());
}
