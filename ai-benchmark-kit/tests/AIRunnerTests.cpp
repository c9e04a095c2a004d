/*
 * Drives the benchmark runner with scripted workloads in place of real ones, and checks what it
 * publishes and records. hooksFor() replaces the workload table, thermal reading, environment and
 * clock, so a run is quick and mostly repeatable. The runner calls each workload three times,
 * samples again if the scores scatter too much, reduces the batch to one representative through
 * reduceRuns, and then builds the result from the reduced workloads. Cancelling goes through a
 * library-wide flag that a new run clears, so runs in one process share that state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "ModelWorkloads.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace AIBenchmarkKit;
using BenchmarkKit::WorkloadStatus;

namespace {

constexpr std::uint64_t GiB = 1024ULL * 1024 * 1024;

// The score is 100 times raw over reference, cut to a whole number, so a raw of 91 scores 9100.
// Any positive raw scores at least 1, because a score of 0 means failure and must come only from a
// raw of 0 or less. The load is set to 0.0 since an unmeasured one would make the result
// unofficial.
AIWorkloadResult fakeResult(const std::string& name, const std::string& unit, double raw, double reference = 1) {
    AIWorkloadResult r;
    r.name = name;
    r.computeUnit = unit;
    r.unit = "tok/s";
    r.backend = "fake";
    r.precision = "FP32";
    r.raw = raw;
    r.score = raw > 0 ? std::max<std::int64_t>(1, std::int64_t(raw / reference * 100)) : 0;
    r.firstLatency = raw;  // marks which run was taken as the representative
    r.otherLoad = 0.0;
    return r;
}

/// A workload that returns the given raws in turn, remembering the thread it ran on.
struct Scripted {
    std::string name;
    std::string unit;
    std::vector<double> raws;
    // The counter and the thread id sit behind shared pointers because entry() copies the whole
    // script into its closure. The test's own object then still sees what the copies inside the
    // runner did.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::thread::id> lastThread = std::make_shared<std::thread::id>();

    AIBenchmark::Entry entry() const {
        return {name, [s = *this] {
                    *s.lastThread = std::this_thread::get_id();
                    // fetch_add returns the count before this call, so the first run takes the
                    // first raw. Once the list is used up the last raw repeats, which lets a
                    // script with one value serve any number of runs.
                    const int i = s.calls->fetch_add(1);
                    return fakeResult(s.name, s.unit, s.raws[std::min<std::size_t>(i, s.raws.size() - 1)]);
                }};
    }
};

// Each call of the table hook hands out a fresh copy of the entries, so one runner can run the
// same table several times. Tests that need another reading replace single hooks in the returned
// object.
AIBenchmark::Hooks hooksFor(std::vector<AIBenchmark::Entry> table, std::function<std::string()> thermal = [] {
    return std::string("nominal");
}) {
    AIBenchmark::Hooks h;
    h.workloadTable = [table] { return table; };
    h.thermalState = std::move(thermal);
    h.captureEnvironment = [] {
        BenchmarkKit::BenchmarkEnvironment e;
        e.activeProcessorCount = 4;
        e.physicalMemory = 16 * GiB;
        return e;
    };
    h.now = [] { return BenchmarkKit::dateFromSecondsSince2001(1000); };
    h.physicalMemory = 16 * GiB;
    // The watch on the thermal state polls this often, so a short test still sees several
    // readings.
    h.thermalPollInterval = std::chrono::milliseconds(1);
    return h;
}


}  // namespace

TEST(AIRunner, DefaultTableListsTheNineWorkloadsInOrder) {
    // Only the labels are read; no workload of the real table is started.
    std::vector<std::string> labels;
    for (const auto& e : AIBenchmark::defaultWorkloadTable()) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"LLM Prefill", "LLM Decode", "Conv2D (BNNS)", "Core ML (CPU)",
                                                "Core ML (GPU)", "Core ML (ANE)", "Transformer (CPU)",
                                                "Transformer (GPU)", "Transformer (ANE)"}));
}

TEST(AIRunner, ASteadyRunPublishesEveryStepAndBuildsTheResult) {
    std::vector<AIBenchmark::Entry> table;
    const char* names[] = {"LLM Prefill", "LLM Decode", "Conv2D (BNNS)", "Core ML (CPU)", "Core ML (GPU)",
                           "Core ML (ANE)", "Transformer (CPU)", "Transformer (GPU)", "Transformer (ANE)"};
    const char* units[] = {"CPU", "CPU", "CPU", "CPU", "GPU", "ANE", "CPU", "GPU", "ANE"};
    std::vector<Scripted> scripts;
    // Raws climb from 100 to 900 in table order, so each workload has its own score and a mix-up
    // between them would show. Each script repeats its one raw, which means no scatter and no
    // second batch.
    for (int i = 0; i < 9; ++i) scripts.push_back({names[i], units[i], {100.0 * (i + 1)}});
    for (const auto& s : scripts) table.push_back(s.entry());

    AIBenchmark bench(hooksFor(table));
    std::vector<AIBenchmarkState> states;
    std::vector<std::optional<AIBenchmarkResult>> results;
    // Setting an observer does not report the current state: the first state recorded below is
    // already the first workload's Running.
    bench.setStateObserver([&](const AIBenchmarkState& s) { states.push_back(s); });
    bench.setLastResultObserver([&](const std::optional<AIBenchmarkResult>& r) { results.push_back(r); });
    bench.run();

    // Nine workloads, one estimating step and the completed state make 11.
    ASSERT_EQ(states.size(), 11u);
    for (int i = 0; i < 9; ++i) {
        const auto* running = std::get_if<AIBenchmarkState::Running>(&states[i].value);
        ASSERT_TRUE(running);
        EXPECT_EQ(running->workloadName, names[i]);
        // The share counts workloads already finished, so it starts at 0 and the ninth is
        // announced at 8/9, just under the fixed 0.9 of the estimating step.
        EXPECT_DOUBLE_EQ(running->percent, i / 9.0);
    }
    EXPECT_EQ(states[9], (AIBenchmarkState{AIBenchmarkState::Running{"Estimating", 0.9}}));
    const auto* completed = std::get_if<AIBenchmarkState::Completed>(&states[10].value);
    ASSERT_TRUE(completed);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], completed->result);
    EXPECT_EQ(bench.lastResult(), completed->result);

    const auto& r = completed->result;
    ASSERT_EQ(r.workloads.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        const auto& w = r.workloads[i];
        EXPECT_EQ(w.name, names[i]);
        ASSERT_EQ(w.samples.size(), 3u);
        for (const auto& s : w.samples) {
            EXPECT_EQ(s.elapsedSeconds, 0);
            EXPECT_EQ(s.status, WorkloadStatus::success);
        }
        EXPECT_EQ(w.status, WorkloadStatus::success);
        EXPECT_TRUE(w.isOfficial);
        EXPECT_EQ(*scripts[i].calls, 3);
        // Workloads run on a thread other than the one that called run(), even though run()
        // returns only when they are done.
        EXPECT_NE(*scripts[i].lastThread, std::this_thread::get_id());
    }
    EXPECT_TRUE(r.isComplete());
    // The GPU entries are the fifth and eighth, with raws of 500 and 800, hence scores of 50000
    // and 80000.
    EXPECT_EQ(r.gpuScore, geometricMeanScore({50000, 80000}));
    EXPECT_EQ(r.benchmarkVersion, "4.1");
    // The decode rate of 200 tok/s feeds the estimate: 1B at 16 GiB gives 302.4.
    EXPECT_NEAR(r.capability.estimates[0].estimatedTokensPerSec, 302.4, 1e-9);
}

TEST(AIRunner, ScatteredRunsAreSampledOnceMoreAndOnlyTheSecondBatchCounts) {
    // 100, 100, 112 scatter by about 5.5 %; the second batch is steady.
    Scripted scattered{"LLM Decode", "CPU", {100, 100, 112, 90, 91, 92, 500}};
    // A spread within 5 % is kept: 95, 105, 100 have a CV of 0.0408.
    Scripted steady{"LLM Prefill", "CPU", {95, 105, 100, 1}};
    AIBenchmark bench(hooksFor({scattered.entry(), steady.entry()}));
    bench.run();
    const auto r = *bench.lastResult();
    // Two batches of three and no more: the 500 at the end of the script would be drawn only by a
    // third batch. In the same way the trailing 1 of the steady script would show a needless
    // second one.
    EXPECT_EQ(*scattered.calls, 6);
    EXPECT_EQ(*steady.calls, 3);

    const auto& w = r.workloads[0];
    ASSERT_EQ(w.samples.size(), 3u);
    EXPECT_EQ(w.samples[0].raw, 90);
    EXPECT_EQ(w.samples[2].raw, 92);
    EXPECT_EQ(w.raw, 91);  // the middle score of the second batch
    // The percentiles interpolate between sorted raws. With three values the tenth percentile lies
    // at position 0.1 x 2 = 0.2, so it is 90 + 0.2 = 90.2, and the ninetieth at 1.8 gives 91.8.
    EXPECT_DOUBLE_EQ(w.sampleP10, 90.2);
    EXPECT_DOUBLE_EQ(w.sampleP90, 91.8);
    // The distances from the median 91 are 1, 0 and 1, and their median is 1.
    EXPECT_NEAR(w.sampleMAD, 1, 1e-12);
    EXPECT_TRUE(w.isOfficial);
    EXPECT_EQ(r.workloads[1].raw, 100);
    // The whole record of the middle run is kept, not just its raw: the helper put the raw in this
    // field too, and it comes from the same run.
    EXPECT_EQ(r.workloads[1].firstLatency, 100);
}

TEST(AIRunner, RepresentativeIsTheMiddleScoreWithTiesInRunOrder) {
    // The marker tells apart runs with equal scores, since it travels in a field that plays no
    // part in the choice.
    auto run = [](std::int64_t score, double marker) {
        auto r = fakeResult("x", "CPU", 1);
        r.score = score;
        r.firstLatency = marker;
        return r;
    };
    // Sorted by score the runs are 5, 7, 9, so the first run, with 7, is the middle one. When all
    // scores tie, the sort must keep run order for the second run to be chosen.
    EXPECT_EQ(AIBenchmark::reduceRuns({run(7, 1), run(5, 2), run(9, 3)}, 0, false).firstLatency, 1);
    EXPECT_EQ(AIBenchmark::reduceRuns({run(5, 1), run(5, 2), run(5, 3)}, 0, false).firstLatency, 2);

    // Three failed runs: a spread of 0, so official, but failed.
    const auto failed = AIBenchmark::reduceRuns({run(0, 0), run(0, 0), run(0, 0)}, 0, false);
    EXPECT_EQ(failed.status, WorkloadStatus::failed);
    EXPECT_TRUE(failed.isOfficial);
    EXPECT_EQ(failed.samples[1].status, WorkloadStatus::failed);

    // The second argument is the scatter of the scores. The bound of 0.05 is inclusive, and a NaN
    // scatter is not official. The last argument marks the batch as cancelled, whatever its scores
    // are.
    EXPECT_FALSE(AIBenchmark::reduceRuns({run(1, 0)}, std::nan(""), false).isOfficial);
    EXPECT_TRUE(AIBenchmark::reduceRuns({run(1, 0)}, 0.05, false).isOfficial);
    EXPECT_FALSE(AIBenchmark::reduceRuns({run(1, 0)}, 0.0500001, false).isOfficial);
    EXPECT_EQ(AIBenchmark::reduceRuns({run(1, 0)}, 0, true).status, WorkloadStatus::cancelled);
}

TEST(AIRunner, CancelDuringTheFifthWorkloadEndsIdleAndKeepsTheLastResult) {
    std::vector<AIBenchmark::Entry> table;
    std::atomic<int> calls{0};
    // The closures hold a reference to this pointer, so the test can switch the cancelling on and
    // off between runs without building a new table. While it is null the run completes.
    AIBenchmark* self = nullptr;
    for (int i = 0; i < 9; ++i) {
        table.push_back({"W" + std::to_string(i), [i, &calls, &self] {
                             ++calls;
                             if (i == 4 && self) self->cancel();
                             // The workload sees the library flag at its poll.
                             const double raw = aiBenchIsCancelled() ? 0 : 10;
                             return fakeResult("W" + std::to_string(i), "CPU", raw);
                         }});
    }
    AIBenchmark bench(hooksFor(table));
    bench.run();
    const auto previous = bench.lastResult();
    ASSERT_TRUE(previous);

    self = &bench;
    // The first run already made its own calls, so the count starts again for the run that is
    // cancelled.
    calls = 0;
    std::vector<AIBenchmarkState> states;
    bench.setStateObserver([&](const AIBenchmarkState& s) { states.push_back(s); });
    bench.run();
    EXPECT_EQ(bench.state(), AIBenchmarkState{AIBenchmarkState::Idle{}});
    // A cancelled run builds no result and leaves the earlier one in place, rather than clearing
    // it or storing a partial one.
    EXPECT_EQ(bench.lastResult(), previous);
    EXPECT_EQ(calls, 13);  // four workloads of three runs, and the run that cancelled
    // The last state is Idle, so the one before it names the workload in progress when the cancel
    // came.
    EXPECT_EQ(std::get<AIBenchmarkState::Running>(states[states.size() - 2].value).workloadName, "W4");

    // A new run clears both flags and runs normally.
    self = nullptr;
    bench.run();
    ASSERT_TRUE(std::holds_alternative<AIBenchmarkState::Completed>(bench.state().value));
    EXPECT_EQ(bench.lastResult()->workloads.size(), 9u);
    EXPECT_FALSE(aiBenchIsCancelled());
}

TEST(AIRunner, TheWorstThermalStateOfTheRunIsKept) {
    std::atomic<int> reads{0};
    auto thermal = [&reads] {
        // "serious" for a while in the middle of the run, "nominal" at the end.
        const int n = reads.fetch_add(1);
        return std::string(n >= 1 && n <= 3 ? "serious" : "nominal");
    };
    Scripted slow{"LLM Decode", "CPU", {10}};
    AIBenchmark::Entry entry = slow.entry();
    auto inner = entry.workload;
    entry.workload = [inner, &reads] {
        // Runs until the watch has read the state a few times (a minute only a watch
        // that never reads reaches).
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        // Waiting for the fifth reading makes sure all three serious ones were taken during the
        // run. Later runs of this entry do not wait, as the count never goes down.
        while (reads.load() < 5 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inner();
    };
    AIBenchmark bench(hooksFor({entry}, thermal));
    bench.run();
    const auto r = *bench.lastResult();
    EXPECT_EQ(r.thermalState, "serious");
    EXPECT_EQ(r.environment.thermalState, "serious");

    EXPECT_EQ(AIBenchmark::worseThermalState("fair", "fair"), "fair");
    // A name outside the known states loses to a known one on either side, so an odd reading
    // cannot replace a real state.
    EXPECT_EQ(AIBenchmark::worseThermalState("nominal", "hot"), "nominal");
    EXPECT_EQ(AIBenchmark::worseThermalState("hot", "fair"), "fair");
    EXPECT_EQ(AIBenchmark::worseThermalState("critical", "serious"), "critical");
}

TEST(AIRunner, AFailedDecodeGivesAnEstimateForARateOfZero) {
    // The one raw of 0 repeats for each run, so the representative has a score of 0 and the
    // workload fails. That zero makes the total 0, and the estimates use a rate of 0 instead of
    // being left out.
    Scripted decode{"LLM Decode", "CPU", {0}};
    Scripted prefill{"LLM Prefill", "CPU", {50}};
    AIBenchmark bench(hooksFor({prefill.entry(), decode.entry()}));
    bench.run();
    const auto r = *bench.lastResult();
    EXPECT_EQ(r.failedWorkloadNames, std::vector<std::string>{"LLM Decode"});
    EXPECT_EQ(r.workloads[1].status, WorkloadStatus::failed);
    EXPECT_EQ(r.totalScore, 0);
    for (const auto& m : r.capability.estimates) EXPECT_EQ(m.estimatedTokensPerSec, 0.0);
    EXPECT_FALSE(r.isOfficial());
}

// The two GPU networks on a machine without an OpenCL device: the run names them failed,
// the GPU score and the total are 0, the result is not official, and the stored record
// keeps why.
TEST(AIRunner, NetworksForAnAbsentDeviceFailTheRunInsteadOfScoringTheProcessor) {
    Scripted decode{"LLM Decode", "CPU", {50}};
    // Builds an entry around the real network workloads with a target that has no device. The name
    // is captured as a string of its own, since the closure is called only later, when the runner
    // reaches it.
    auto absentGpu = [](const char* name, bool classifier) {
        return AIBenchmark::Entry{
            name, [name = std::string(name), classifier] {
                return agreeingTake([&] {
                    return classifier
                               ? imageClassifier(name, "GPU", deviceTarget(nullptr), {1, 2})
                               : transformerEncoder(name, "GPU", deviceTarget(nullptr), {1, 2, 3, 0.0});
                });
            }};
    };
    AIBenchmark bench(
        hooksFor({decode.entry(), absentGpu("Core ML (GPU)", true), absentGpu("Transformer (GPU)", false)}));
    bench.run();
    const auto r = *bench.lastResult();
    EXPECT_EQ(r.failedWorkloadNames, (std::vector<std::string>{"Core ML (GPU)", "Transformer (GPU)"}));
    EXPECT_EQ(r.gpuScore, 0);
    EXPECT_EQ(r.totalScore, 0);
    // The processor's own score stands; only the GPU score and the total are pulled to 0 by the
    // failures.
    EXPECT_GT(r.cpuScore, 0);
    EXPECT_FALSE(r.isOfficial());
    // Starts at 1 because the first workload is the decode, which succeeds.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(r.workloads[i].status, WorkloadStatus::failed);
        EXPECT_EQ(r.workloads[i].failureReason, noComputeDeviceReason);
    }
    const auto back = aiBenchmarkResultFromJson(toJson(r));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->workloads[2].failureReason, noComputeDeviceReason);
    EXPECT_FALSE(back->isOfficial());
}

// The reduced workload answers for every run it kept.
TEST(AIRunner, TheWidestSpreadAndHighestLoadOfTheRunsStayWithTheResult) {
    auto run = [](double raw, double spread, std::optional<double> load) {
        auto r = fakeResult("Transformer (CPU)", "CPU", raw);
        r.takeSpread = spread;
        r.otherLoad = load;
        return r;
    };
    // Raws of 10, 11 and 12 score 1000, 1100 and 1200, so the second run represents the batch. The
    // spread and the load are the largest of the three runs.
    const auto steady =
        AIBenchmark::reduceRuns({run(10, 0.02, 0.0), run(11, 0.3, 0.25), run(12, 0.05, 0.1)}, 0.04, false);
    EXPECT_EQ(steady.raw, 11);
    EXPECT_DOUBLE_EQ(steady.takeSpread, 0.3);
    EXPECT_EQ(steady.otherLoad, 0.25);
    // One run without a measured load leaves the reduced load unknown, even beside a run that
    // measured 0.0. Reporting 0.0 would let the result pass as official.
    const auto unmeasured = AIBenchmark::reduceRuns({run(10, 0, 0.0), run(10, 0, std::nullopt)}, 0, false);
    EXPECT_FALSE(unmeasured.otherLoad);
    auto failed = fakeResult("Core ML (GPU)", "GPU", 0);
    failed.failureReason = std::string(noComputeDeviceReason);
    EXPECT_EQ(AIBenchmark::reduceRuns({failed, failed, failed}, 0, false).failureReason,
              noComputeDeviceReason);
}

// The processors read as the run starts size its workloads' threads, and the record keeps
// the narrowest the run was given: an allowance that widens before the end is recorded as
// the narrower start, one that narrows as the end, one narrowed for its samples and widened
// again before the end as the samples had it.
TEST(AIRunner, TheRecordKeepsTheNarrowestProcessorsTheRunWasGiven) {
    // Makes a reading whose worth equals its count on a machine of 15 processors, so the count,
    // the worth and the limit's name can be checked as one set.
    const auto processors = [](std::int64_t count, const char* limit) {
        BenchmarkKit::BenchmarkEnvironment e;
        e.activeProcessorCount = count;
        e.machineProcessorCount = 15;
        e.processorsWorth = static_cast<double>(count);
        e.processorLimit = limit;
        return e;
    };
    struct Case {
        const char* what;
        BenchmarkKit::BenchmarkEnvironment start, during, end;
        std::int64_t recorded;
        const char* limit;
    };
    // In each case the smallest of the three counts is expected, along with the limit that came
    // with it. In the third case only a reading taken while the workload is measured can find the
    // 4, as start and end both say 15.
    const Case cases[] = {
        {"widened", processors(2, BenchmarkKit::processorLimitAffinity), processors(15, ""), processors(15, ""), 2,
         BenchmarkKit::processorLimitAffinity},
        {"narrowed", processors(15, ""), processors(3, BenchmarkKit::processorLimitQuota),
         processors(3, BenchmarkKit::processorLimitQuota), 3, BenchmarkKit::processorLimitQuota},
        {"narrowed for its samples, widened before the end", processors(15, ""),
         processors(4, BenchmarkKit::processorLimitCpuset), processors(15, ""), 4, BenchmarkKit::processorLimitCpuset},
        {"unchanged", processors(15, ""), processors(15, ""), processors(15, ""), 15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scripted script{"Core ML (CPU)", "CPU", {100.0}};
        auto hooks = hooksFor({script.entry()});
        // The first reading is the start's; every later one is taken while the run measures.
        hooks.captureProcessors = [start = c.start, during = c.during, calls = std::make_shared<int>(0)] {
            return (*calls)++ == 0 ? start : during;
        };
        // Replaces the helper's environment of 4 processors, which would otherwise be narrower
        // than most readings in these cases.
        hooks.captureEnvironment = [end = c.end] { return end; };
        AIBenchmark bench(hooks);
        bench.run();
        const auto result = bench.lastResult();
        ASSERT_TRUE(result);
        const auto& e = result->environment;
        EXPECT_EQ(e.activeProcessorCount, c.recorded);
        EXPECT_DOUBLE_EQ(e.processorsWorth, static_cast<double>(c.recorded));
        EXPECT_EQ(e.processorLimit, c.limit);
    }
}
