#include <gtest/gtest.h>

#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <optional>
#include <cstdint>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "ZelkorTest/BusyNeighbours.hpp"
#include "ZelkorTest/HangBound.hpp"
#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

using namespace BenchmarkKit;

TEST(BenchmarkRandom, IsSplitMix64) {
    // The published first outputs of SplitMix64 seeded with 0.
    BenchmarkRandom zero(0);
    EXPECT_EQ(zero.next(), 0xE220A8397B1DCDAFULL);
    EXPECT_EQ(zero.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(zero.next(), 0x06C45D188009454FULL);

    EXPECT_EQ(cpuWorkloadSeed, 0x5A454C4B4F520001ULL);
    BenchmarkRandom a(cpuWorkloadSeed), b(cpuWorkloadSeed);
    for (std::uint64_t k = 1; k <= 1000; ++k) {
        const auto value = a.next();
        ASSERT_EQ(value, b.next());
        ASSERT_EQ(value, BenchmarkRandom::valueAt(cpuWorkloadSeed, k)) << k;
    }
}

TEST(BenchmarkRandom, BoundedDrawThresholds) {
    EXPECT_EQ(BenchmarkRandom::threshold64(10), 6u);
    EXPECT_EQ(BenchmarkRandom::threshold64(20), 16u);
    EXPECT_EQ(BenchmarkRandom::threshold64(100), 16u);
    EXPECT_EQ(BenchmarkRandom::threshold64(10000), 1616u);
    EXPECT_EQ(BenchmarkRandom::threshold64(4096), 0u);
    EXPECT_EQ(BenchmarkRandom::threshold64((1ULL << 53) + 1), 0x1FFFFFFFFFF801ULL);
    EXPECT_EQ(BenchmarkRandom::threshold32((1u << 24) + 1), 0xFFFF01u);
}

TEST(BenchmarkRandom, DrawsStayInRangeAndFollowTheStream) {
    // A power-of-two bound never redraws: the draw is the output's top bits.
    BenchmarkRandom bounded(cpuWorkloadSeed);
    EXPECT_EQ(bounded.nextBelow(4096), BenchmarkRandom::valueAt(cpuWorkloadSeed, 1) >> 52);

    BenchmarkRandom r(cpuWorkloadSeed);
    for (int i = 0; i < 10000; ++i) {
        const auto v = r.nextInRange(1, 100);
        ASSERT_GE(v, 1);
        ASSERT_LE(v, 100);
        const double d = r.nextDouble(5, 150);
        ASSERT_GE(d, 5);
        ASSERT_LE(d, 150);
        const float f = r.nextFloat(-0.1f, 0.1f);
        ASSERT_GE(f, -0.1f);
        ASSERT_LE(f, 0.1f);
    }
    BenchmarkRandom bit(cpuWorkloadSeed);
    EXPECT_EQ(bit.nextBit(), ((BenchmarkRandom::valueAt(cpuWorkloadSeed, 1) >> 17) & 1) != 0);
}

TEST(BenchmarkPrimitives, SinkWrapsAndClockIsMonotonic) {
    const auto before = benchmarkBlackhole.load();
    benchmarkSink(~0ULL);
    benchmarkSink(1);
    EXPECT_EQ(benchmarkBlackhole.load(), before);
    const double a = monotonicSeconds();
    const double b = monotonicSeconds();
    EXPECT_GE(b, a);
    EXPECT_GT(a, 0);
}

TEST(WorkSplit, SpreadAndTailSplitsCoverTheRangeExactly) {
    EXPECT_EQ(tailSplit(1024, 3, 0), (WorkRange{0, 341}));
    EXPECT_EQ(tailSplit(1024, 3, 1), (WorkRange{341, 682}));
    EXPECT_EQ(tailSplit(1024, 3, 2), (WorkRange{682, 1024}));
    EXPECT_EQ(spreadSplit(10'000'000, 3, 0), (WorkRange{0, 3'333'334}));
    EXPECT_EQ(spreadSplit(10'000'000, 3, 1), (WorkRange{3'333'334, 6'666'667}));
    EXPECT_EQ(spreadSplit(10'000'000, 3, 2), (WorkRange{6'666'667, 10'000'000}));
    // More chunks than items: the tail split gives everything to the last chunk.
    for (int c = 0; c < 1999; ++c) ASSERT_EQ(tailSplit(1024, 2000, c).size(), 0);
    EXPECT_EQ(tailSplit(1024, 2000, 1999), (WorkRange{0, 1024}));
    EXPECT_EQ(spreadSplit(300, 7, 0).size(), 43);
    EXPECT_EQ(spreadSplit(300, 7, 6).size(), 42);
    EXPECT_EQ(spreadSplit(300, 400, 299).size(), 1);
    EXPECT_EQ(spreadSplit(300, 400, 300).size(), 0);
}

TEST(WorkSplit, ParallelTeamRunsEveryIterationOnceAndCanBeReused) {
    ParallelTeam team(4);
    EXPECT_EQ(team.threadCount(), 4);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::atomic<int>> hits(37);
        team.perform(37, [&](std::int64_t i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
        for (const auto& h : hits) ASSERT_EQ(h.load(), 1);
    }
}

// More workers than processors, performs of every small size back to back: a worker the
// system runs late may find the next perform's items or none, but every item of every
// perform runs exactly once and before its perform returns.
TEST(WorkSplit, ParallelTeamWithLateWorkersRunsEachItemOnceWithinItsPerform) {
    ParallelTeam team(activeProcessorCount() * 4);
    for (int round = 0; round < 3000; ++round) {
        const int count = round % 9;
        std::vector<std::atomic<int>> hits(static_cast<std::size_t>(count));
        team.perform(count, [&](std::int64_t i) { hits[static_cast<std::size_t>(i)].fetch_add(1); });
        for (const auto& h : hits) ASSERT_EQ(h.load(), 1) << "round " << round;
    }
}

// Only a team with a thread for every processor the run may use holds its threads apart;
// the caller that works beside them keeps its own processor, and a team that could not
// be matched one to one (smaller, larger, the caller elsewhere, a quota below the
// processors) is left to the kernel.
TEST(WorkSplit, OnlyATeamWithAThreadForEveryProcessorKeepsEachOnItsOwn) {
    const auto allowed = [](std::vector<int> processors, std::optional<double> quota = std::nullopt) {
        Platform::ProcessorAllowance a;
        a.machineProcessors = 16;
        a.processors = std::move(processors);
        a.quota = quota;
        return a;
    };
    struct Case {
        const char* what;
        int newThreads;
        Platform::ProcessorAllowance allowance;
        std::optional<int> callerOn;
        std::vector<int> places;
    };
    const std::vector<Case> cases{
        {"caller works on 2", 3, allowed({0, 1, 2, 3}), 2, {0, 1, 3}},
        {"caller only waits", 4, allowed({0, 1, 2, 3}), std::nullopt, {0, 1, 2, 3}},
        {"taskset 4,7,9", 2, allowed({4, 7, 9}), 7, {4, 9}},
        {"quota as large as the processors", 3, allowed({0, 1, 2, 3}, 4.0), 0, {1, 2, 3}},
        {"smaller team", 1, allowed({0, 1, 2, 3}), 2, {}},
        {"larger team", 4, allowed({0, 1, 2, 3}), 2, {}},
        {"caller outside the run's processors", 3, allowed({0, 1, 2, 3}), 5, {}},
        {"caller's processor unknown, it works", 3, allowed({0, 1, 2, 3}), std::nullopt, {}},
        {"quota of two over four", 1, allowed({0, 1, 2, 3}, 2.0), 0, {}},
        {"quota of two over four, copies", 4, allowed({0, 1, 2, 3}, 2.0), std::nullopt, {}},
        {"processors unknown", 3, allowed({}), 0, {}},
        {"no new thread", 0, allowed({0}), 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(processorsForTeam(c.newThreads, c.allowance, c.callerOn), c.places) << c.what;
}

// On this machine: a team of one thread per processor the run may use holds each worker
// to a processor of its own, none of them the caller's, and leaves the caller's mask as it
// was; a smaller team's workers keep the whole mask. Each thread reads its own mask from
// inside a step in which every thread of the team takes exactly one item.
TEST(WorkSplit, ATeamOfAThreadPerProcessorHoldsItsWorkersApart) {
    const auto mine = runProcessorAllowance();
    if (mine.processors.size() < 3 || mine.count() != static_cast<int>(mine.processors.size()))
        GTEST_SKIP() << "needs three processors, all of them the run's to use";
    const auto masksOfEveryThread = [](ParallelTeam& team) {
        const int n = team.threadCount();
        std::atomic<int> arrived{0};
        std::mutex lock;
        std::vector<std::pair<bool, std::vector<int>>> seen;
        const auto caller = std::this_thread::get_id();
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        team.perform(n, [&](std::int64_t) {
            const auto processors = Platform::readProcessorAllowance().processors;
            {
                std::lock_guard hold(lock);
                seen.emplace_back(std::this_thread::get_id() == caller, processors);
            }
            // Holding its item until every thread has one: no thread takes two.
            arrived.fetch_add(1);
            while (arrived.load() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        });
        EXPECT_EQ(arrived.load(), n);
        return seen;
    };

    ParallelTeam whole(0);
    ASSERT_EQ(whole.threadCount(), static_cast<int>(mine.processors.size()));
    std::set<int> held;
    int callers = 0;
    for (const auto& [isCaller, processors] : masksOfEveryThread(whole)) {
        if (isCaller) {
            ++callers;
            EXPECT_EQ(processors, mine.processors) << "the caller's mask is its own";
            continue;
        }
        ASSERT_EQ(processors.size(), 1u) << "a worker of a team of one per processor keeps to one";
        held.insert(processors.front());
    }
    EXPECT_EQ(callers, 1);
    EXPECT_EQ(held.size(), mine.processors.size() - 1) << "no two workers share a processor";
    for (const int p : held) EXPECT_TRUE(std::find(mine.processors.begin(), mine.processors.end(), p) != mine.processors.end()) << p;

    ParallelTeam smaller(2);
    for (const auto& [isCaller, processors] : masksOfEveryThread(smaller))
        EXPECT_EQ(processors, mine.processors) << (isCaller ? "caller" : "worker of a smaller team");
}

TEST(WorkSplit, IdleProcessorsAreTheIdleSharesOfTheAllowedOnesBetweenTwoReadings) {
    using Ticks = Platform::ProcessorTicks;
    // Processor 0 fully busy, 1 idle, 2 40 % busy at normal priority (8 of 20 ticks; its
    // 2 niced ticks are free), 3 idle, 4 busy only with niced tasks (a normal thread
    // takes it), 5 only in the second reading (came online: nothing to say, counts as
    // idle), 6 busy at normal priority. Fields: cpu, user, system, nice, idle.
    const std::vector<Ticks> before = {{0, 100, 0, 0, 50}, {1, 10, 10, 0, 1000}, {2, 0, 0, 0, 0},
                                       {3, 0, 0, 0, 0},    {4, 0, 0, 500, 7},    {6, 0, 0, 0, 0}};
    const std::vector<Ticks> after = {{0, 120, 0, 0, 50}, {1, 10, 10, 0, 1020}, {2, 5, 3, 2, 10},
                                      {3, 0, 0, 0, 99},   {4, 0, 0, 600, 7},    {5, 1, 0, 0, 1},
                                      {6, 70, 30, 0, 0}};
    struct Case {
        std::vector<int> allowed;
        int idle;
    };
    const Case cases[] = {
        {{0}, 1},                           // never below one
        {{1}, 1},          {{0, 1, 2}, 2},  // 0 + 1 + 0.6 rounds to 2
        {{1, 2, 3}, 3},                     // 1 + 0.6 + 1 = 2.6 rounds to 3
        {{0, 1, 2, 5}, 3},                  // 1.6 and the unknown one
        {{0, 0, 0}, 1},    {{4}, 1},        // all niced: free
        {{1, 3, 4}, 3},    {{0, 4, 6}, 1},  // niced beside two busy ones
        {{4, 4, 4, 3}, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(idleProcessorsBetween(before, after, c.allowed), c.idle) << c.allowed.size();
    // Counters that did not move: nothing ran there.
    EXPECT_EQ(idleProcessorsBetween(before, before, {0, 1, 2, 3}), 4);
    // The process's own busy threads count as free: processor 0 was all ours, 2 half ours.
    EXPECT_EQ(idleProcessorsBetween(before, after, {0, 1, 2}, 1.5), 3);
    EXPECT_EQ(idleProcessorsBetween(before, after, {0, 1, 2}, 0.4), 2);
    EXPECT_EQ(idleProcessorsBetween(before, after, {0}, -3), 1);
    // The live reading is within the process's processors.
    const int free = freeProcessorCount(std::chrono::milliseconds(20));
    EXPECT_GE(free, 1);
    EXPECT_LE(free, activeProcessorCount());
}

// Busy processes beside this one are other work; this process's own busy threads are
// not. Whatever else runs, at least the children's share shows (a machine too full
// to run them is filled by that other work instead).
TEST(WorkSplit, OtherWorkIsWhatOtherProcessesTookOfOurProcessors) {
    const int children = std::min(2, activeProcessorCount());
    ZelkorTest::BusyNeighbours neighbours(children);
    ASSERT_TRUE(neighbours.started());
    std::atomic<bool> stop{false};
    std::thread own([&] {
        volatile unsigned long spin = 0;
        while (!stop.load(std::memory_order_relaxed)) spin = spin + 1;
    });
    OtherWorkGauge gauge;
    // A window of the kernel's counters is what is measured here.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto other = gauge.sinceStart();
    stop = true;
    own.join();
    neighbours.end();
    ASSERT_TRUE(other);
    EXPECT_GE(*other, children - 0.5);
    EXPECT_LE(*other, activeProcessorCount() + 0.5);
}

namespace {

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void burn(double seconds) {
    const double end = threadCpuSeconds() + seconds;
    while (threadCpuSeconds() < end) {
    }
}

bool pinToOneProcessor() {
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    for (int p = 0; p < CPU_SETSIZE; ++p) {
        if (!CPU_ISSET(p, &allowed)) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(p, &one);
        return sched_setaffinity(0, sizeof one, &one) == 0;
    }
    return false;
}

}  // namespace

// The gauge counts the waits of the measurement's threads (the one that started it and
// a team's), whatever made them wait: here a team of two on one processor, each waiting
// while the other runs, which the tick counters book as the process's own time.
TEST(WorkSplit, TheGaugeCountsTheWaitsOfTheMeasurementsOwnThreads) {
    std::optional<double> teamWait;
    std::thread measuring([&] {
        // The gauge starts with this thread's whole allowance; held to one processor only
        // afterwards, the team's waits are waits the run was not meant to have (had it
        // been held from the start, its team would only have used what it was given).
        OtherWorkGauge gauge;
        ASSERT_TRUE(pinToOneProcessor());
        ParallelTeam team(2);  // its worker starts on this thread's one processor
        team.perform(2, [](std::int64_t) { burn(0.3); });
        teamWait = gauge.sinceStart();
    });
    measuring.join();
    ASSERT_TRUE(teamWait);
    EXPECT_GT(*teamWait, 0.3);

    // A group of copies is joined before its sample's gauge reads: the waits of copies
    // that ended count as those of live threads do.
    std::optional<GaugeWindow> copiesWait;
    std::thread copying([&] {
        ASSERT_TRUE(pinToOneProcessor());
        OtherWorkGauge gauge;
        std::vector<std::thread> copies;
        for (int c = 0; c < 2; ++c)
            copies.emplace_back([] {
                const GaugedThread gauged;
                burn(0.3);
            });
        for (auto& copy : copies) copy.join();
        copiesWait = gauge.window();
    });
    copying.join();
    // Each copy waited while the other ran: about half their runnable time.
    ASSERT_TRUE(copiesWait && copiesWait->waitedShare);
    EXPECT_GT(*copiesWait->waitedShare, 0.3);
}

// What other work took is measured against the time the run may use: under a quota of
// two processors on fifteen, busy neighbours take nothing while two stay free, and waits
// for the quota's next period, once the run got its two processors' worth, are its own.
TEST(WorkSplit, OtherWorkIsJudgedAgainstTheTimeTheRunMayUse) {
    struct Case {
        const char* what;
        GaugeWindow window;
        double took;
    };
    const Case cases[] = {
        {"whole machine, four busy elsewhere", {15, 15, 4, 1, std::nullopt}, 4},
        {"quota of two, ten busy elsewhere", {15, 2, 10, 2, std::nullopt}, 0},
        {"quota of two, fourteen busy elsewhere", {15, 2, 14, 1, std::nullopt}, 1},
        {"quota of two, a team throttled by it", {15, 2, 0, 2, 0.9}, 0},
        {"quota of two, a team that got one of its two", {15, 2, 0, 1, 0.5}, 1},
        {"whole machine, waits of a niced job of another session", {15, 15, 0, 7.5, 0.5}, 7.5},
        {"whole machine, the waits count up to what the run did not get", {4, 4, 0, 3.5, 0.5}, 0.5},
        {"affinity of four, the ticks say more than the waits", {4, 4, 3, 1, 0.1}, 3},
        {"quota of two, below it on average, the waits its quota held it for", {15, 2, 10, 1.75, 0.22, 0.2}, 0.04},
        {"quota of two, waits beyond what its quota held it for", {15, 2, 10, 1, 0.5, 0.2}, 0.6},
        {"quota of two, a team that got its two while one processor read idle", {15, 2, 14, 2, 0.0}, 0},
        {"quota of two, one thread that never waited while one processor read idle", {15, 2, 14, 1, 0.0}, 0},
        {"quota of two, waits unknown: the ticks up to what the run did not get", {15, 2, 14, 1.8, std::nullopt},
         0.2},
    };
    for (const Case& c : cases) EXPECT_NEAR(otherWorkTook(c.window), c.took, 1e-9) << c.what;
}
