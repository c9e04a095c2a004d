/*
 * Drives the monitor with a scripted source and a manually run executor, so no real system
 * readings are involved. The monitor samples on its own loop thread and queues results on the
 * owner executor; `current()` changes when the test thread runs that queue, which is why tests
 * pump until a condition holds. Intervals of an hour or more leave just the immediate tick after
 * each start, while the minimum pause is used where repeated ticks are wanted. The sample tests at
 * the end call the static sampling step directly, without a thread or executor. CPU usage needs
 * two counter readings, so several tests follow how the previous counters survive a stop.
 */
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"
#include "MonitorKit/CPUSampler.hpp"
#include "MonitorKit/SystemMonitor.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

/// Hands out queued tick counters (the last one repeats) and fixed other readings;
/// counts every call. Thread-safe: the monitor samples on its loop thread.
class FakeSource final : public SystemMonitorSource {
  public:
    std::optional<PerCoreTicks> sampleTicks() override {
        std::lock_guard lock(mutex);
        ++tickReads;
        // An empty queue plays the part of unreadable counters. The call has already been counted,
        // so a failed read can be told apart from no read.
        if (ticks.empty()) return std::nullopt;
        auto next = ticks.front();
        if (ticks.size() > 1) ticks.pop_front();
        return next;
    }
    std::optional<MemorySnapshot> sampleMemory() override {
        std::lock_guard lock(mutex);
        return memory;
    }
    std::optional<std::vector<InterfaceStats>> sampleInterfaces() override {
        std::lock_guard lock(mutex);
        return interfaces;
    }
    PathStatus pathStatus() override {
        std::lock_guard lock(mutex);
        return status;
    }
    std::vector<PathMonitor::ResolvedInterface> pathInterfaces() override {
        std::lock_guard lock(mutex);
        return resolved;
    }
    void startPathObserver() override {
        std::lock_guard lock(mutex);
        ++observerStarts;
    }
    void stopPathObserver() override {
        std::lock_guard lock(mutex);
        ++observerStops;
    }

    int reads() {
        std::lock_guard lock(mutex);
        return tickReads;
    }
    std::pair<int, int> observerCalls() {
        std::lock_guard lock(mutex);
        return {observerStarts, observerStops};
    }

    // Guards the fields below against the loop thread. Tests fill them directly before start(),
    // and afterwards use reads() and observerCalls(), which take the lock.
    std::mutex mutex;
    std::deque<PerCoreTicks> ticks;
    // The last figure, 65, is the `used` value that the first monitor test reads back.
    std::optional<MemorySnapshot> memory = MemorySnapshot{100, 10, 20, 30, 40, 5, 65};
    std::optional<std::vector<InterfaceStats>> interfaces = std::vector<InterfaceStats>{};
    PathStatus status = PathStatus::unsatisfied();
    std::vector<PathMonitor::ResolvedInterface> resolved;
    int tickReads = 0;
    int observerStarts = 0;
    int observerStops = 0;
};

// Both cores get the same counters, so the overall usage equals that of either core: ticks(100,
// 900) is 100 busy of 1000, or 0.1.
PerCoreTicks ticks(std::uint64_t busy, std::uint64_t idle) {
    return PerCoreTicks{{{0, busy, 0, 0, idle}, {1, busy, 0, 0, idle}}};
}

/// Runs the executor until `done` holds; fails after a generous bound instead of hanging.
template <typename Predicate>
bool pumpUntil(BaseKit::ManualExecutor& executor, Predicate done, std::chrono::milliseconds bound = ZelkorTest::hangBound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    // The condition is tested before the deadline and before any queued work runs, so one that
    // already holds succeeds at once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // When nothing was queued, a short sleep gives the loop thread time to produce a result
        // instead of spinning.
        if (executor.runAll() == 0) std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(SystemMonitorTest, FirstTickIsImmediateAndLaterStartsCoverTheGap) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    // From the first reading to the second, busy and idle both grow by 50, so the usage between
    // them is 50 of 100.
    source->ticks = {ticks(100, 900), ticks(150, 950)};
    SystemMonitor monitor(1h, owner, source);
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.current());

    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current().has_value(); }));
    // With no earlier counters, the first section must equal the usage computed from the counters'
    // whole running total.
    EXPECT_EQ(monitor.current()->cpu,
              Reading<CPUSnapshot>(*CPUSampler::usage(std::nullopt, ticks(100, 900))));
    EXPECT_EQ(monitor.current()->memory.value()->used, 65u);

    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    // The last snapshot outlives stop(), so a value being present no longer proves a new tick; the
    // wait below looks for a changed one.
    auto kept = monitor.current();
    monitor.start();  // the first CPU section now covers the time since the last sample
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current() != kept; }));
    // Had the earlier counters been lost at stop(), this would be 150 of 1100, about 0.14, instead
    // of 0.5.
    EXPECT_DOUBLE_EQ(monitor.current()->cpuValue()->overallUsage, 0.5);
    EXPECT_EQ(source->observerCalls(), std::make_pair(2, 1));
}

TEST(SystemMonitorTest, IntervalChangesRestartOnlyARunningLoop) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    source->ticks = {ticks(1, 1)};
    SystemMonitor monitor(1h, owner, source);

    monitor.setSnapshotInterval(2h);  // stopped: only stored
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_EQ(monitor.snapshotInterval(), 2h);
    EXPECT_EQ(source->observerCalls(), std::make_pair(0, 0));

    monitor.start();
    // Both conditions are needed: the read happens on the loop thread, and its result arrives
    // later through the executor.
    ASSERT_TRUE(pumpUntil(owner, [&] { return source->reads() == 1 && monitor.current(); }));
    monitor.setSnapshotInterval(2h);  // unchanged: no restart
    EXPECT_EQ(source->observerCalls(), std::make_pair(1, 0));

    monitor.setSnapshotInterval(3h);  // changed while running: stop, start, immediate tick
    EXPECT_TRUE(monitor.isRunning());
    EXPECT_EQ(source->observerCalls(), std::make_pair(2, 1));
    // With a three-hour interval, a second read within the bound can come just from the immediate
    // tick of the restart.
    ASSERT_TRUE(pumpUntil(owner, [&] { return source->reads() == 2; }));
}

TEST(SystemMonitorTest, StopCancelsTheLoopAndTheObserver) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    SystemMonitor neverRan(1s, owner, source);
    neverRan.stop();
    EXPECT_FALSE(neverRan.isRunning());
    EXPECT_EQ(source->observerCalls(), std::make_pair(0, 1));  // the observer is cancelled regardless

    auto fast = std::make_shared<FakeSource>();
    // The shortest permitted pause makes three ticks arrive quickly.
    SystemMonitor monitor(SystemMonitor::minimumPause, owner, fast);
    monitor.start();
    ASSERT_TRUE(pumpUntil(owner, [&] { return fast->reads() >= 3; }));
    monitor.stop();
    // Delivers what was queued before stop(), so that later work can be told from earlier work.
    owner.runAll();
    int readsAtStop = fast->reads();
    // Four pauses are long enough for a loop that was still alive to exceed the single extra read
    // allowed below.
    std::this_thread::sleep_for(SystemMonitor::minimumPause * 4);
    // At most the tick that was already sampling when stop() came.
    EXPECT_LE(fast->reads(), readsAtStop + 1);
    // A tick caught by stop() may have queued its result during the sleep; once that has run,
    // nothing may be left behind.
    owner.runAll();
    EXPECT_EQ(owner.pending(), 0u);
}

TEST(SystemMonitorTest, SwitchingCpuOffKeepsThePreviousCounters) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    source->ticks = {ticks(100, 900), ticks(400, 1200)};
    SystemMonitor monitor(1h, owner, source);
    monitor.start();
    ASSERT_TRUE(pumpUntil(owner, [&] { return source->reads() == 1 && monitor.current(); }));
    monitor.stop();

    // The first flag is the CPU section; the other two stay on, so snapshots keep coming without
    // it.
    monitor.setEnabled({false, true, true});
    monitor.start();
    // The snapshot from the first run is still held here, so it can be dereferenced before the new
    // one arrives.
    ASSERT_TRUE(pumpUntil(owner, [&] { return !monitor.current()->cpu.isAvailable(); }));
    EXPECT_EQ(monitor.current()->cpu.reason(), "turned off in settings");
    // A section that is off is not sampled at all, which leaves the second counters in the queue
    // for the next run.
    EXPECT_EQ(source->reads(), 1);
    monitor.stop();

    monitor.setEnabled({});
    monitor.start();
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current()->cpu.isAvailable(); }));
    // Losing the old counters while the section was off would give 400 of 1600, or 0.25.
    EXPECT_DOUBLE_EQ(monitor.current()->cpuValue()->overallUsage,
                     0.5);  // 300 busy of 600 since the first tick
}

TEST(SystemMonitorTest, ChangesAreReportedOnlyWhenValuesDiffer) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    SystemMonitor monitor(1h, owner, source);
    std::vector<SystemMonitor::Change> changes;
    monitor.setChangeHandler([&](SystemMonitor::Change change) { changes.push_back(change); });

    // These three calls repeat what already holds: the default sections, the same interval, and a
    // monitor that is not running.
    monitor.setEnabled({});
    monitor.setSnapshotInterval(1h);
    monitor.stop();
    EXPECT_TRUE(changes.empty());

    monitor.setEnabled({true, false, true});
    monitor.start();
    // Starting a running monitor must not report isRunning a second time.
    monitor.start();
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current().has_value(); }));
    monitor.stop();
    using C = SystemMonitor::Change;
    // The order matters as well: the settings change, the start, the first snapshot, then the
    // stop. The source has no counters here, yet a snapshot with an unavailable CPU section still
    // counts as a new value.
    EXPECT_EQ(changes, (std::vector<C>{C::enabled, C::isRunning, C::current, C::isRunning}));
}

TEST(SystemMonitorTest, DiscardingARunningMonitorDropsItsResults) {
    BaseKit::ManualExecutor owner;
    auto source = std::make_shared<FakeSource>();
    {
        // The inner scope destroys the monitor while its loop is running; the executor and the
        // source outlive it, so late results still have somewhere to land.
        SystemMonitor monitor(SystemMonitor::minimumPause, owner, source);
        monitor.start();
        // The pump may run a result before it is seen as pending, so after the bound a completed
        // sample is accepted on its own.
        ASSERT_TRUE(pumpUntil(
                        owner, [&] { return source->reads() >= 1 && owner.pending() > 0; }, 5000ms) ||
                    source->reads() >= 1);
    }
    // The destructor stops the observer, although stop() was never called.
    EXPECT_EQ(source->observerCalls().second, 1);
    owner.runAll();  // queued results of the discarded monitor do nothing
}

TEST(SystemMonitorSampleTest, SectionsFailOnTheirOwn) {
    FakeSource source;
    // Counters that were read but list no cores: the CPU section fails just as if the read had
    // failed, but the reading itself is passed on as the base for the next tick.
    source.ticks = {PerCoreTicks{}};
    source.memory = std::nullopt;
    source.interfaces = std::nullopt;
    auto tick = SystemMonitor::sample(source, {}, std::nullopt);
    EXPECT_EQ(tick.snapshot.cpu.reason(), "/proc/stat could not be read");
    EXPECT_TRUE(tick.ticks);  // counters without cores still move on
    EXPECT_EQ(tick.snapshot.memory.reason(), "/proc/meminfo could not be read");
    EXPECT_EQ(tick.snapshot.network.reason(), "rtnetlink could not list the network links");

    FakeSource noTicks;
    auto failed = SystemMonitor::sample(noTicks, {}, std::nullopt);
    EXPECT_EQ(failed.snapshot.cpu.reason(), "/proc/stat could not be read");
    EXPECT_FALSE(failed.ticks);

    // The count below is still 1, from the call before: with every section off, the counters are
    // not touched.
    auto off = SystemMonitor::sample(noTicks, {false, false, false}, std::nullopt);
    for (const auto& reason :
         {off.snapshot.cpu.reason(), off.snapshot.memory.reason(), off.snapshot.network.reason()})
        EXPECT_EQ(reason, "turned off in settings");
    EXPECT_EQ(noTicks.reads(), 1);
}

TEST(SystemMonitorSampleTest, PathFamiliesReplaceGuessedOnes) {
    FakeSource source;
    source.ticks = {ticks(1, 1)};
    source.interfaces = std::vector<InterfaceStats>{{"wlan0", InterfaceFamily::other, 1, 2, 3, 4},
                                                    {"eth0", InterfaceFamily::other, 5, 6, 7, 8},
                                                    {"wwan0", InterfaceFamily::cellular, 1, 1, 1, 1}};
    source.status = PathStatus::satisfied(InterfaceFamily::wifi);
    // Entries are matched by name, not by position, and eth0 appears twice to show which one
    // counts.
    source.resolved = {
        {"eth0", InterfaceFamily::other}, {"wlan0", InterfaceFamily::wifi}, {"eth0", InterfaceFamily::wired}};
    auto network = SystemMonitor::sample(source, {}, std::nullopt).snapshot.network.value();
    ASSERT_TRUE(network);
    EXPECT_EQ(network->pathStatus, PathStatus::satisfied(InterfaceFamily::wifi));
    // A fatal check, because the lines below index into the list.
    ASSERT_EQ(network->interfaces.size(), 3u);
    // Just the family is replaced; the four counters and the order of the interfaces stay as they
    // were read.
    EXPECT_EQ(network->interfaces[0], (InterfaceStats{"wlan0", InterfaceFamily::wifi, 1, 2, 3, 4}));
    EXPECT_EQ(network->interfaces[1].family, InterfaceFamily::wired);  // the later entry wins
    // The path names no wwan0, so the family it came with is kept.
    EXPECT_EQ(network->interfaces[2].family, InterfaceFamily::cellular);
}
