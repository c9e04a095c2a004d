#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "FakeWorkloads.hpp"
#include "ZelkorTest/CpuQuotaGroup.hpp"
#include "ZelkorTest/HangBound.hpp"
#include "ZelkorTest/WithoutThreads.hpp"

using namespace BenchmarkKit;
using namespace BenchmarkTest;

namespace {

using C = WorkloadCategory;

std::shared_ptr<ScriptedWorkload> scripted(std::shared_ptr<FakeClock> clock, std::deque<Step> steps,
                                           C category = C::integer, std::string name = "W", bool valid = true) {
    return std::make_shared<ScriptedWorkload>(std::move(name), category, 100, std::move(clock), std::move(steps),
                                              valid);
}

WorkloadResult resultWith(C category, std::int64_t score) {
    WorkloadResult r;
    r.category = category;
    r.score = score;
    return r;
}

/// Five raws around 100 whose population coefficient of variation is `cv`.
std::deque<Step> stepsWithCV(double cv) {
    const double d = cv * std::sqrt(5.0) / 2 * 100;
    return {{1, 100 - d}, {1, 100 + d}, {1, 100 - d}, {1, 100 + d}, {1, 100}};
}

}  // namespace

// A machine that gives no more threads (its process numbers or the user's limit used up)
// fails the workloads that needed them, and the pass goes on: a team or a group of
// copies cut short never ended the process.
TEST(BenchmarkRunner, AWorkloadTheMachineGivesNoThreadsForFailsAndThePassGoesOn) {
    ZelkorTest::inChildWithoutThreads([] {
        EXPECT_THROW(ParallelTeam team(4), std::system_error);
        auto clock = std::make_shared<FakeClock>();
        Benchmark bench({scripted(clock, {{1, 50}}, C::integer, "A"), scripted(clock, {{1, 50}}, C::float_, "B")}, 2,
                        fakeHooks(clock));
        const auto results = bench.runPass(BenchmarkPhase::multiCore, 2);
        ASSERT_EQ(results.size(), 2u);
        for (const auto& r : results) {
            EXPECT_EQ(r.status, WorkloadStatus::failed) << r.name;
            EXPECT_EQ(r.score, 0) << r.name;
        }
    });
}

TEST(BenchmarkRunner, FirstSampleDurationFixesTheBatchSize) {
    struct Case {
        double first;
        std::size_t samples;
    };
    for (const Case c : {Case{0.29, 7}, Case{0.3, 5}, Case{3.0, 5}, Case{3.01, 3}}) {
        auto clock = std::make_shared<FakeClock>();
        auto w = scripted(clock, {{c.first, 50}});
        Benchmark bench({w}, 1, fakeHooks(clock));
        const auto results = bench.runPass(BenchmarkPhase::singleCore, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].samples.size(), c.samples) << c.first;
        EXPECT_DOUBLE_EQ(results[0].samples[0].elapsedSeconds, c.first);
        EXPECT_EQ(results[0].score, 50);
        EXPECT_EQ(results[0].status, WorkloadStatus::success);
        EXPECT_TRUE(results[0].isOfficial);
    }
}

TEST(BenchmarkRunner, ScatteredFirstBatchIsReplacedOnceByFiveFreshSamples) {
    for (const double cv : {0.0499, 0.0501}) {
        auto clock = std::make_shared<FakeClock>();
        auto steps = stepsWithCV(cv);
        // The second batch scatters even more; it is kept all the same.
        for (const Step s : {Step{1, 10}, Step{1, 200}, Step{1, 10}, Step{1, 200}, Step{1, 10}}) steps.push_back(s);
        auto w = scripted(clock, steps);
        Benchmark bench({w}, 1, fakeHooks(clock));
        const auto result = bench.runPass(BenchmarkPhase::singleCore, 1).at(0);
        ASSERT_EQ(result.samples.size(), 5u);
        if (cv < 0.05) {
            EXPECT_EQ(w->calls.load(), 5);
            EXPECT_NEAR(result.sampleCV, 0.0499, 1e-9);
            EXPECT_TRUE(result.isOfficial);
        } else {
            EXPECT_EQ(w->calls.load(), 10);
            EXPECT_DOUBLE_EQ(result.samples[0].raw, 10);
            EXPECT_GT(result.sampleCV, 0.05);
            EXPECT_FALSE(result.isOfficial);
        }
    }
}

TEST(BenchmarkRunner, SampleScoreTruncatesAndNeverDropsAWorkingSampleToZero) {
    auto clock = std::make_shared<FakeClock>();
    ScriptedWorkload ref100("W", C::integer, 100, clock, {{1, 1}});
    ScriptedWorkload ref0("W", C::integer, 0, clock, {{1, 1}});
    EXPECT_EQ(Benchmark::sampleScore(0.4, 1, ref100), 1);
    EXPECT_EQ(Benchmark::sampleScore(250, 1, ref100), 250);
    EXPECT_EQ(Benchmark::sampleScore(100.999, 1, ref100), 100);
    EXPECT_EQ(Benchmark::sampleScore(100, 0, ref100), 0);
    EXPECT_EQ(Benchmark::sampleScore(0, 1, ref100), 0);
    EXPECT_EQ(Benchmark::sampleScore(std::nan(""), 1, ref100), 0);
    EXPECT_EQ(Benchmark::sampleScore(100, 1, ref0), 0);
}

TEST(BenchmarkRunner, RepresentativeSampleIsTheUpperMiddleByScore) {
    auto clock = std::make_shared<FakeClock>();
    ScriptedWorkload w("W", C::integer, 100, clock, {{1, 1}});
    Benchmark bench({}, 1, fakeHooks(clock));
    auto samples = [](std::vector<std::int64_t> scores) {
        std::vector<MeasuredSample> out;
        for (std::size_t i = 0; i < scores.size(); ++i)
            out.push_back({{static_cast<double>(scores[i]), 0.1 * static_cast<double>(i + 1), scores[i],
                            WorkloadStatus::success},
                           i == 0 ? "first" : "other", std::nullopt});
        return out;
    };
    const auto r = bench.makeWorkloadResult(w, samples({5, 3, 9, 1}));
    EXPECT_EQ(r.score, 5);
    EXPECT_DOUBLE_EQ(r.elapsedSeconds, 0.1);
    EXPECT_EQ(r.unit, "first");
    EXPECT_EQ(r.samples.size(), 4u);
    EXPECT_DOUBLE_EQ(r.medianRaw, 4);
    EXPECT_DOUBLE_EQ(r.p10Raw, 1.6);
    EXPECT_EQ(bench.makeWorkloadResult(w, samples({4, 4, 2})).score, 4);

    const auto none = bench.makeWorkloadResult(w, {});
    EXPECT_EQ(none.status, WorkloadStatus::failed);
    EXPECT_TRUE(none.isOfficial);
    EXPECT_EQ(none.unit, "");

    // All samples failed: rate 0 everywhere, so the spread is 0 and the result stays official.
    const auto failed = bench.makeWorkloadResult(w, samples({0, 0, 0}));
    EXPECT_EQ(failed.status, WorkloadStatus::failed);
    EXPECT_TRUE(failed.isOfficial);
}

TEST(BenchmarkRunner, BreakdownCombinesCategoriesByGeometricMeanAndWeights) {
    EXPECT_NEAR(Benchmark::geometricMean({64, 1}), 8, 1e-9);
    EXPECT_NEAR(Benchmark::geometricMean({2, 3}), 2.449489743, 1e-9);
    EXPECT_EQ(Benchmark::geometricMean({0, 500}), 0);
    EXPECT_EQ(Benchmark::geometricMean({}), 0);

    auto b = Benchmark::makeBreakdown({resultWith(C::integer, 100), resultWith(C::float_, 200),
                                       resultWith(C::memory, 50), resultWith(C::systemLibrary, 80),
                                       resultWith(C::media, 0)});
    EXPECT_EQ(b.totalScore, 125);
    EXPECT_EQ(b.perCategory.at(C::media), 0);
    EXPECT_EQ(b.workloads.size(), 5u);

    auto twoInteger = Benchmark::makeBreakdown({resultWith(C::integer, 2), resultWith(C::integer, 3),
                                                resultWith(C::float_, 10), resultWith(C::memory, 10)});
    EXPECT_EQ(twoInteger.perCategory.at(C::integer), 2);

    EXPECT_EQ(Benchmark::makeBreakdown({resultWith(C::integer, 0), resultWith(C::float_, 200),
                                        resultWith(C::memory, 50)})
                  .totalScore,
              0);
    EXPECT_EQ(Benchmark::makeBreakdown({resultWith(C::systemLibrary, 80), resultWith(C::media, 9)}).totalScore, 0);
    // A weighted category without any result is left out and the others
    // reweighted: (0.45 x 100 + 0.35 x 200) / 0.8 = 143.75.
    auto partial = Benchmark::makeBreakdown({resultWith(C::integer, 100), resultWith(C::float_, 200)});
    EXPECT_EQ(partial.totalScore, 144);
    EXPECT_EQ(partial.perCategory.size(), 2u);
    EXPECT_EQ(Benchmark::makeBreakdown({resultWith(C::memory, 50), resultWith(C::media, 9)}).totalScore, 50);
    EXPECT_EQ(Benchmark::makeBreakdown({}).totalScore, 0);
}

TEST(BenchmarkRunner, FailedSelfCheckIsRecordedAndThePassGoesOn) {
    auto clock = std::make_shared<FakeClock>();
    std::vector<Benchmark::WorkloadPtr> list;
    for (int i = 0; i < 5; ++i)
        list.push_back(scripted(clock, {{1, 100}}, C::integer, "W" + std::to_string(i), i != 2));
    Benchmark bench(list, 1, fakeHooks(clock));
    const auto results = bench.runPass(BenchmarkPhase::singleCore, 1);
    ASSERT_EQ(results.size(), 5u);
    EXPECT_EQ(results[2].status, WorkloadStatus::failed);
    EXPECT_TRUE(results[2].samples.empty());
    EXPECT_EQ(results[2].score, 0);
    EXPECT_EQ(results[4].status, WorkloadStatus::success);
    EXPECT_EQ(results[4].score, 100);
}

TEST(BenchmarkRunner, CancellingMidSampleKeepsThatSampleAndEndsWithoutAResult) {
    auto clock = std::make_shared<FakeClock>();
    auto w = scripted(clock, {{1, 100}}, C::integer, "A");
    auto later = scripted(clock, {{1, 100}}, C::integer, "B");
    Benchmark bench({w, later}, 1, fakeHooks(clock));

    bench.run();
    ASSERT_TRUE(bench.lastResult());
    const auto previous = *bench.lastResult();

    std::vector<BenchmarkState> states;
    bench.setStateObserver([&](const BenchmarkState& s) { states.push_back(s); });
    const int before = w->calls.load();
    bool sawCancelledFlag = false;
    w->onMeasure = [&](int call) {
        if (call == before + 2) {
            bench.cancel();
            sawCancelledFlag = benchmarkIsCancelled();
        }
    };
    bench.run();
    EXPECT_TRUE(sawCancelledFlag);
    EXPECT_EQ(w->calls.load(), before + 2);
    EXPECT_EQ(later->calls.load(), 10);  // only from the first, complete run
    EXPECT_EQ(bench.state(), BenchmarkState{BenchmarkState::Cancelled{}});
    EXPECT_EQ(*bench.lastResult(), previous);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), BenchmarkState{BenchmarkState::Cancelled{}});

    // The partial workload result carries its two samples and the cancelled status.
    w->onMeasure = nullptr;
    const auto partial = [&] {
        Benchmark probe({}, 1, fakeHooks(clock));
        std::vector<MeasuredSample> two(2, MeasuredSample{{100, 1, 100, WorkloadStatus::success}, "u/s", std::nullopt});
        probe.cancel();
        return probe.makeWorkloadResult(*w, two);
    }();
    EXPECT_EQ(partial.status, WorkloadStatus::cancelled);
    EXPECT_EQ(partial.samples.size(), 2u);

    bench.run();
    EXPECT_FALSE(bench.isCancelled());
    EXPECT_FALSE(benchmarkIsCancelled());
    ASSERT_TRUE(std::holds_alternative<BenchmarkState::Completed>(bench.state().value));
}

TEST(BenchmarkRunner, ProgressIsPublishedPerWorkloadAndPass) {
    auto clock = std::make_shared<FakeClock>();
    Benchmark bench({scripted(clock, {{1, 100}}, C::integer, "A"), scripted(clock, {{1, 100}}, C::float_, "B")}, 1,
                    fakeHooks(clock));
    std::vector<BenchmarkState> states;
    bench.setStateObserver([&](const BenchmarkState& s) { states.push_back(s); });
    bench.run();
    using R = BenchmarkState::Running;
    const std::vector<BenchmarkState> expected{
        {R{"A", BenchmarkPhase::singleCore, 0}},   {R{"A", BenchmarkPhase::singleCore, 0.5}},
        {R{"B", BenchmarkPhase::singleCore, 0.5}}, {R{"B", BenchmarkPhase::singleCore, 1}},
        {R{"A", BenchmarkPhase::multiCore, 0}},    {R{"A", BenchmarkPhase::multiCore, 0.5}},
        {R{"B", BenchmarkPhase::multiCore, 0.5}},  {R{"B", BenchmarkPhase::multiCore, 1}},
    };
    ASSERT_EQ(states.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(states[i], expected[i]) << i;
    ASSERT_TRUE(std::holds_alternative<BenchmarkState::Completed>(states.back().value));
    EXPECT_FALSE(states.back().isRunning());
    EXPECT_TRUE(states.front().isRunning());
}

TEST(BenchmarkRunner, ZeroThreadsFailsEveryMultiCoreWorkload) {
    auto clock = std::make_shared<FakeClock>();
    Benchmark bench({scripted(clock, {{1, 100}}, C::integer, "B"), scripted(clock, {{1, 100}}, C::float_, "A"),
                     scripted(clock, {{1, 100}}, C::memory, "C")},
                    0, fakeHooks(clock));
    bench.run();
    const auto result = bench.lastResult().value();
    EXPECT_EQ(result.singleCore.totalScore, 100);
    EXPECT_EQ(result.multiCore.totalScore, 0);
    EXPECT_EQ(result.failedWorkloadNames, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(result.isComplete());
    EXPECT_FALSE(result.isOfficial());
    for (const auto& w : result.multiCore.workloads) {
        EXPECT_EQ(w.status, WorkloadStatus::failed);
        EXPECT_EQ(w.unit, "");
    }
}

TEST(BenchmarkRunner, MultiCoreRateIsTotalWorkOverTheGroupSpan) {
    auto clock = std::make_shared<FakeClock>();
    // Each copy reports 100 units/s over 1 s; the copies run one after another on
    // the fake clock, so the group span is 3 s and the group rate 100, not 300.
    auto plain = scripted(clock, {{1, 100}});
    Benchmark bench({}, 3, fakeHooks(clock));
    const auto group = bench.measureSample(*plain, 3);
    EXPECT_EQ(plain->calls.load(), 3);
    EXPECT_NEAR(group.sample.raw, 100, 1e-9);
    EXPECT_NEAR(group.sample.elapsedSeconds, 3, 1e-9);
    EXPECT_EQ(group.unit, "u/s");

    auto cooperative = std::make_shared<ScriptedCooperative>("C", C::float_, 100, clock, std::deque<Step>{{2, 640}});
    const auto spread = bench.measureSample(*cooperative, 3);
    EXPECT_EQ(cooperative->cooperativeThreads.load(), 3);
    EXPECT_DOUBLE_EQ(spread.sample.raw, 640);
    EXPECT_DOUBLE_EQ(spread.sample.elapsedSeconds, 2);
    EXPECT_EQ(spread.sample.score, 640);

    // One thread always takes the plain path, cooperative or not.
    bench.measureSample(*cooperative, 1);
    EXPECT_EQ(cooperative->cooperativeThreads.load(), 3);
    EXPECT_EQ(cooperative->calls.load(), 2);
}

// A group of copies, one for every processor the run may use, holds each copy to a
// processor of its own; a smaller group leaves its copies the whole mask. Each copy reads
// its own mask as it measures.
TEST(BenchmarkRunner, ACopyForEveryProcessorKeepsToAProcessorOfItsOwn) {
    const auto mine = runProcessorAllowance();
    if (mine.processors.size() < 3 || mine.count() != static_cast<int>(mine.processors.size()))
        GTEST_SKIP() << "needs three processors, all of them the run's to use";
    struct MaskReadingCopy : Workload {
        MaskReadingCopy() : Workload("Mask reading copy", WorkloadCategory::integer, "u/s", 100) {}
        Measurement measure() const override {
            const auto processors = Platform::readProcessorAllowance().processors;
            std::lock_guard hold(lock);
            masks.push_back(processors);
            return {1, 100, unit(), 0};
        }
        mutable std::mutex lock;
        mutable std::vector<std::vector<int>> masks;
    };
    auto clock = std::make_shared<FakeClock>();
    Benchmark bench({}, std::nullopt, fakeHooks(clock));

    MaskReadingCopy every;
    bench.measureSample(every, static_cast<int>(mine.processors.size()));
    ASSERT_EQ(every.masks.size(), mine.processors.size());
    std::set<int> held;
    for (const auto& mask : every.masks) {
        ASSERT_EQ(mask.size(), 1u);
        held.insert(mask.front());
    }
    EXPECT_EQ(std::vector<int>(held.begin(), held.end()), mine.processors) << "one copy on each processor";

    MaskReadingCopy two;
    bench.measureSample(two, 2);
    ASSERT_EQ(two.masks.size(), 2u);
    for (const auto& mask : two.masks) EXPECT_EQ(mask, mine.processors);
}

// The processors read where the multi-core team is sized size it, and the record keeps the
// narrowest the run was given: an allowance that widens during the run does not make a
// two-thread pass a full-machine record, one that narrows is recorded narrowed, and so is
// one narrowed for some samples and widened again before the end.
TEST(BenchmarkRunner, TheRecordKeepsTheNarrowestProcessorsTheRunWasGiven) {
    const auto processors = [](std::int64_t count, const char* limit) {
        BenchmarkEnvironment e{false, "nominal", count, 1ULL << 34, "Test OS", false};
        e.machineProcessorCount = 15;
        e.processorsWorth = static_cast<double>(count);
        e.processorLimit = limit;
        return e;
    };
    struct Case {
        const char* what;
        BenchmarkEnvironment start, during, end;
        int threads;
        std::int64_t recorded;
        const char* limit;
    };
    const Case cases[] = {
        {"widened during the run", processors(2, processorLimitAffinity), processors(15, ""), processors(15, ""),
         2, 2, processorLimitAffinity},
        {"narrowed during the run", processors(15, ""), processors(2, processorLimitCpuset),
         processors(2, processorLimitCpuset), 15, 2, processorLimitCpuset},
        {"narrowed for its samples, widened before the end", processors(15, ""), processors(2, processorLimitQuota),
         processors(15, ""), 15, 2, processorLimitQuota},
        {"unchanged", processors(15, ""), processors(15, ""), processors(15, ""), 15, 15, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto clock = std::make_shared<FakeClock>();
        auto hooks = fakeHooks(clock);
        // The first reading is the start's; every later one is taken while the run measures.
        hooks.captureProcessors = [start = c.start, during = c.during, calls = std::make_shared<int>(0)] {
            return (*calls)++ == 0 ? start : during;
        };
        hooks.captureEnvironment = [end = c.end] { return end; };
        auto team = std::make_shared<ScriptedCooperative>("T", C::float_, 100, clock, std::deque<Step>{{1, 100}});
        Benchmark bench({team}, std::nullopt, hooks);
        bench.run();
        const auto result = bench.lastResult().value();
        EXPECT_EQ(team->cooperativeThreads.load(), c.threads);
        EXPECT_EQ(result.environment.activeProcessorCount, c.recorded);
        EXPECT_DOUBLE_EQ(result.environment.processorsWorth, static_cast<double>(c.recorded));
        EXPECT_EQ(result.environment.processorLimit, c.limit);
        EXPECT_EQ(result.environment.limitedBelowMachine(), c.recorded < 15);
    }
}

TEST(BenchmarkRunner, WorstThermalStateOfTheRunIsKept) {
    auto clock = std::make_shared<FakeClock>();
    auto thermal = std::make_shared<std::atomic<int>>(0);
    auto reads = std::make_shared<std::atomic<int>>(0);
    auto w = scripted(clock, {{1, 100}}, C::integer);
    w->onMeasure = [thermal, reads](int call) {
        if (call == 2) {
            // Hot until the watch has read it: a read that began before the store may
            // still see it cool, the one after that cannot.
            thermal->store(2);
            const int seen = reads->load();
            const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
            while (reads->load() < seen + 2 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            thermal->store(0);
        }
    };
    Benchmark bench({w}, 1, fakeHooks(clock, [thermal, reads] {
                        const int level = thermal->load();
                        ++*reads;
                        return thermalStateText(level);
                    }));
    bench.run();
    const auto result = bench.lastResult().value();
    EXPECT_EQ(result.thermalState, "serious");
    EXPECT_EQ(result.environment.thermalState, "serious");
    EXPECT_FALSE(result.isOfficial());
}

TEST(BenchmarkRunner, EmptyListCompletesWithAnOfficialEmptyResult) {
    auto clock = std::make_shared<FakeClock>();
    Benchmark bench({}, std::nullopt, fakeHooks(clock));
    bench.run();
    const auto result = bench.lastResult().value();
    EXPECT_EQ(result.singleCore.totalScore, 0);
    EXPECT_TRUE(result.multiCore.workloads.empty());
    EXPECT_TRUE(result.isComplete());
    EXPECT_TRUE(result.isOfficial());
    EXPECT_EQ(result.benchmarkVersion, "4.1");
    EXPECT_EQ(bench.state(), BenchmarkState{BenchmarkState::Completed{result}});
}

TEST(BenchmarkRunner, DefaultListAndWeights) {
    const auto& weights = Benchmark::categoryWeights();
    EXPECT_DOUBLE_EQ(weights.at(C::integer), 0.45);
    EXPECT_DOUBLE_EQ(weights.at(C::float_), 0.35);
    EXPECT_DOUBLE_EQ(weights.at(C::memory), 0.2);
    EXPECT_DOUBLE_EQ(weights.at(C::systemLibrary), 0);
    EXPECT_DOUBLE_EQ(weights.at(C::media), 0);
    for (const auto& w : Benchmark::defaultWorkloads()) EXPECT_TRUE(w->validate()) << w->name();
    EXPECT_EQ(benchmarkPhaseFromText("Multi core"), BenchmarkPhase::multiCore);
    EXPECT_EQ(benchmarkPhaseText(BenchmarkPhase::singleCore), "Single core");
}

// Every sample is taken with the load of other work around it; the workload keeps the
// highest, or none when one sample could not be measured, and the live gauge reads the
// machine.
TEST(BenchmarkRunner, EachWorkloadKeepsTheHighestLoadItsSamplesMet) {
    using Loads = std::vector<std::optional<double>>;
    struct Case {
        Loads loads;
        std::optional<double> kept;
    };
    for (const Case& c : {Case{{0.0, 0.3, 0.05, 0.0, 0.1}, 0.3}, Case{{0.0, 0.0, std::nullopt, 0.0, 0.0}, std::nullopt}}) {
        auto clock = std::make_shared<FakeClock>();
        auto w = scripted(clock, {{1, 50}});
        auto hooks = fakeHooks(clock);
        auto next = std::make_shared<std::size_t>(0);
        hooks.loadGauge = [loads = c.loads, next] {
            const auto load = loads[(*next)++ % loads.size()];
            return std::function<std::optional<double>()>([load] { return load; });
        };
        Benchmark bench({w}, 1, hooks);
        const auto result = bench.runPass(BenchmarkPhase::singleCore, 1).at(0);
        ASSERT_EQ(result.samples.size(), 5u);
        EXPECT_EQ(result.otherLoad, c.kept);
    }
    auto clock = std::make_shared<FakeClock>();
    auto hooks = fakeHooks(clock);
    hooks.loadGauge = Benchmark::liveHooks().loadGauge;
    Benchmark live({scripted(clock, {{1, 50}})}, 1, hooks);
    const auto measured = live.runPass(BenchmarkPhase::singleCore, 1).at(0).otherLoad;
    ASSERT_TRUE(measured);
    EXPECT_GE(*measured, 0.0);
    EXPECT_LE(*measured, 1.0);
}

namespace {

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Keeps the calling thread's processor busy for `seconds` of its own time; the rate is
/// that time over the wall time it took.
Measurement burnFor(double seconds, const std::string& unit) {
    const double start = monotonicSeconds();
    const double end = threadSeconds() + seconds;
    while (threadSeconds() < end) {
    }
    const double elapsed = monotonicSeconds() - start;
    return {elapsed, seconds / elapsed * 100, unit, start};
}

/// The most threads a measurement had registered with the load gauge at once, read by a
/// watcher while the body runs.
template <class Body>
int mostGaugedThreadsDuring(Body body) {
    std::atomic<bool> done{false};
    std::atomic<int> most{0};
    std::thread watcher([&] {
        // Sleeps between looks: a watcher that spun would share the run's processors.
        while (!done.load()) {
            most = std::max(most.load(), gaugedThreadCount());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    body();
    done = true;
    watcher.join();
    return most.load();
}

struct BurningCopy : Workload {
    BurningCopy() : Workload("Burning copy", WorkloadCategory::integer, "u/s", 100) {}
    Measurement measure() const override { return burnFor(0.05, unit()); }
};

struct BurningTeam : CooperativeWorkload {
    BurningTeam() : CooperativeWorkload("Burning team", WorkloadCategory::float_, "u/s", 100) {}
    Measurement measure() const override { return burnFor(0.05, unit()); }
    Measurement runCooperative(int threads) const override {
        asked = threads;
        ParallelTeam team(teamSizeFor(threads));
        const double start = monotonicSeconds();
        team.perform(threads, [&](std::int64_t) { burnFor(0.05, unit()); });
        const double elapsed = monotonicSeconds() - start;
        return {elapsed, threads * 0.05 / elapsed * 100, unit(), start};
    }
    mutable std::atomic<int> asked{0};
};

}  // namespace

// Inside a control group granted two processors' worth of time on a machine of more, a
// run is a two-processor run: it records two processors and the quota, its multi-core
// pass runs two threads on either path (a team, a group of copies), and neither the waits
// its own quota imposes nor a machine busy elsewhere are blamed on other work.
TEST(BenchmarkRunner, ARunInsideATwoProcessorQuotaIsATwoProcessorRun) {
    if (std::thread::hardware_concurrency() < 3) GTEST_SKIP() << "needs three processors to hold a run to two";
    ZelkorTest::CpuQuotaGroup group(2.0);
    if (!group.made()) GTEST_SKIP() << "no control group could be made: " << group.reason();
    EXPECT_EQ(activeProcessorCount(), 2);
    EXPECT_EQ(runProcessorAllowance().limit, Platform::ProcessorLimit::quota);

    auto team = std::make_shared<BurningTeam>();
    auto copies = std::make_shared<BurningCopy>();
    Benchmark bench({team, copies}, std::nullopt, Benchmark::liveHooks());
    int most = 0;
    const double keptWaiting =
        group.waitsBeyondQuotaDuring([&] { most = mostGaugedThreadsDuring([&] { bench.run(); }); });
    const auto result = bench.lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->environment.activeProcessorCount, 2);
    EXPECT_EQ(result->environment.processorLimit, processorLimitQuota);
    EXPECT_DOUBLE_EQ(result->environment.processorsWorth, 2.0);
    EXPECT_GE(result->environment.machineProcessorCount, 3);
    EXPECT_FALSE(result->isOfficial());
    EXPECT_EQ(team->asked.load(), 2);
    // A team of two has one worker besides its caller; a group of two copies, two.
    EXPECT_EQ(most, 2);

    // A machine busy elsewhere takes nothing from a run that gets its quota's time; one
    // too full to give it that kept the run's threads waiting, which the kernel's own
    // counts of the run tell: that is other work for real. Waits under the limit (a quiet
    // machine still shows a few per cent: wake-ups, the quota's own period edges) must not
    // read as other work over it: the rows blame no more than the kernel saw the machine
    // take, give or take what one gauge's sampling of a short run can miss.
    // A workload's figure is the highest of its samples, and the kernel's count is the
    // whole run's mean: where the machine's other work is real it comes and goes over the
    // run, and one sample of a workload meets more of it than the mean says. The two
    // compare only where the kernel saw the machine take no more than the margin.
    constexpr double gaugeMargin = 0.05;
    if (keptWaiting > gaugeMargin)
        GTEST_SKIP() << "the machine kept the run's threads waiting " << keptWaiting * 100
                     << " % of their runnable time beyond the quota's hold: its other work is real";
    for (const auto* pass : {&result->singleCore, &result->multiCore})
        for (const auto& w : pass->workloads) {
            ASSERT_TRUE(w.otherLoad) << w.name;
            EXPECT_LE(*w.otherLoad, keptWaiting + gaugeMargin) << w.name;
        }
}
