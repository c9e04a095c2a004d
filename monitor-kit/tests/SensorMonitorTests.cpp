/*
 * Checks how the sensor monitor samples, publishes and stops, using a fake source instead of real
 * hardware. Sampling runs on the monitor's loop thread or on a driver's thread; the finished
 * snapshot is queued on the owner's executor and becomes current when the owner runs that task.
 * The executor here is manual, so the test thread plays the owner and nothing is published until
 * it pumps. Intervals of an hour or more keep a second timed tick out of the way, so every further
 * pass has a cause in the test.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"
#include "ManualPump.hpp"
#include "MonitorKit/SensorMonitor.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;
using Reason = SensorUnavailableReason;

namespace {

/// Fixed readings, counting every call. Thread-safe: the monitor samples on its loop thread.
class FakeSensorSource final : public SensorMonitorSource {
public:
    // Counts under the same lock that guards the copy. The count rises before the snapshot gets to
    // the owner, so a test that sees a pass may still have to wait for the publication.
    SensorSnapshot sampleSMC() override {
        std::lock_guard lock(mutex);
        ++smcPasses;
        return smc;
    }
    std::vector<ProcessReading> sampleProcesses() override {
        std::lock_guard lock(mutex);
        ++processPasses;
        return processes;
    }
    std::optional<GPUReading> sampleGPU() override {
        std::lock_guard lock(mutex);
        return gpu;
    }
    std::optional<ANEReading> sampleANE() override {
        std::lock_guard lock(mutex);
        ++aneProbes;
        return ane;
    }
    bool isSandboxed() override {
        std::lock_guard lock(mutex);
        return sandboxed;
    }
    // Locked as well, because tests poll it while the loop thread may be inside a pass.
    int passes() {
        std::lock_guard lock(mutex);
        return smcPasses;
    }
    int processCalls() {
        std::lock_guard lock(mutex);
        return processPasses;
    }

    // Guards the fields below. Tests set them directly only while no monitor thread is using the
    // source; a change during a run would need this lock.
    std::mutex mutex;
    SensorSnapshot smc;
    std::vector<ProcessReading> processes;
    std::optional<GPUReading> gpu;
    std::optional<ANEReading> ane;
    bool sandboxed = false;
    int smcPasses = 0;
    int processPasses = 0;
    int aneProbes = 0;
};

using MonitorFixtures::pumpUntil;

// Fills the source before a monitor sees it. The figure 1.0 / pid falls as the pid rises (1, 0.5,
// 0.333 and so on), so pid 1 has to lead the top list. Each process has its own name and path, so
// no two of them share a group.
std::shared_ptr<FakeSensorSource> machineWithFans() {
    auto source = std::make_shared<FakeSensorSource>();
    source->smc.fans = {{0, 1200, 1000, 5000}};
    source->smc.status = SensorStatus::make(true, false, true, 1, 0, std::nullopt);
    for (int pid = 1; pid <= 250; ++pid) {
        source->processes.push_back(ProcessReading::make(pid, "p" + std::to_string(pid), 1.0 / pid, 1000, std::nullopt,
                                                         "/usr/bin/p" + std::to_string(pid)));
    }
    return source;
}

TEST(SensorMonitor, TicksAtOnceOffTheOwnerThreadAndPublishesThroughIt) {
    // Declared before the monitor, as in the other tests, so it is destroyed after it and the
    // monitor never holds a dead executor.
    BaseKit::ManualExecutor owner;
    auto source = machineWithFans();
    SensorMonitor monitor(1h, 15, owner, source);
    std::vector<SensorMonitor::Change> changes;
    // Appends to a plain vector without a lock, which works because changes are reported on the
    // owner's side: inside start() and stop(), or while the executor is pumped.
    monitor.setChangeHandler([&](SensorMonitor::Change change) { changes.push_back(change); });
    EXPECT_FALSE(monitor.current());

    monitor.start();
    monitor.start();
    // The first tick happens on another thread, so the test has to pump until its result arrives
    // and cannot expect it right after start().
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current() != nullptr; }));
    EXPECT_EQ(source->passes(), 1) << "two starts, one loop, one immediate tick";
    const SensorSnapshot& snapshot = *monitor.current();
    EXPECT_EQ(snapshot.fans.size(), 1u);
    // The 15 given to the constructor limits this list only; the groups below still cover all 250
    // processes.
    EXPECT_EQ(snapshot.topProcesses.size(), 15u);
    EXPECT_EQ(snapshot.topProcesses.front().pid, 1);
    EXPECT_EQ(snapshot.processGroups.size(), 250u)
        << "every process folds into a group and every group is kept";
    EXPECT_EQ(snapshot.status.gpu, Reason::notExposedByThisMac);
    EXPECT_EQ(snapshot.status.ane, Reason::notPresentOnThisMac);
    EXPECT_EQ(snapshot.status.coreFrequency, std::nullopt);
    // The second start() adds no entry, and the running state is announced before the first
    // snapshot.
    EXPECT_EQ(changes, (std::vector{SensorMonitor::Change::isRunning, SensorMonitor::Change::current}));

    monitor.stop();
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_TRUE(monitor.current()) << "the last snapshot survives stop()";
    // One entry from starting and one from stopping; the repeated calls are silent.
    EXPECT_EQ(std::count(changes.begin(), changes.end(), SensorMonitor::Change::isRunning), 2);
}

TEST(SensorMonitor, IntervalChangeRestartsOnlyWhenRunningAndDifferent) {
    BaseKit::ManualExecutor owner;
    auto source = machineWithFans();
    SensorMonitor monitor(1h, 15, owner, source);
    monitor.setSnapshotInterval(2h);
    EXPECT_FALSE(monitor.isRunning()) << "a new interval while stopped does not start";
    monitor.start();
    // Waits for the pass, an empty queue and a published snapshot together. With the pass alone,
    // work left over from the first tick could blur the counts that follow.
    ASSERT_TRUE(pumpUntil(owner, [&] { return source->passes() == 1 && owner.pending() == 0 && monitor.current(); }));
    monitor.setSnapshotInterval(2h);
    // That something does not happen cannot be waited for, so a wrongly restarted loop gets a
    // short real pause in which to show itself.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(source->passes(), 1) << "an equal interval does not restart";
    monitor.setSnapshotInterval(3h);
    EXPECT_TRUE(monitor.isRunning());
    ASSERT_TRUE(pumpUntil(owner, [&] { return source->passes() == 2; })) << "a new interval ticks at once";
    EXPECT_EQ(monitor.snapshotInterval(), 3h);
}

TEST(SensorMonitor, ProcessesOffLeavesListsEmptyAndTheSamplerUntouched) {
    BaseKit::ManualExecutor owner;
    auto source = machineWithFans();
    SensorMonitor monitor(1h, 15, owner, source);
    monitor.setSamplesProcesses(false);
    monitor.start();
    ASSERT_TRUE(pumpUntil(owner, [&] { return monitor.current() != nullptr; }));
    EXPECT_TRUE(monitor.current()->topProcesses.empty());
    EXPECT_TRUE(monitor.current()->processGroups.empty());
    EXPECT_TRUE(monitor.current()->hasAnyReading()) << "fans still count";
    // The switch has to work before the source is asked. Throwing the list away afterwards would
    // look the same in the snapshot but still cost the full process scan.
    EXPECT_EQ(source->processCalls(), 0);
}

// Calls the static sample() on the test's own thread, with no loop or executor, so the source can
// be changed freely between calls. A provider that answers nothing and a null provider are
// different cases here.
TEST(SensorMonitor, ProvidersThatReturnNothing) {
    auto source = machineWithFans();
    source->ane = ANEReading::make(std::nullopt, std::nullopt, {"llama (PID 7)"}, true);
    source->smc.power = PowerReading{3.0, std::nullopt, std::nullopt, 10.0};

    // Both providers exist but have no answer. For core frequency that sets a reason of its own;
    // for the accelerator it falls back to the source's probe.
    auto none = [] { return std::optional<std::vector<CoreCluster>>{}; };
    auto noAne = [] { return std::optional<ANEReading>{}; };
    auto snapshot = SensorMonitor::sample(*source, true, 15, none, noAne);
    EXPECT_TRUE(snapshot.coreClusters.empty());
    EXPECT_EQ(snapshot.status.coreFrequency, Reason::notExposedByThisMac);
    ASSERT_TRUE(snapshot.ane) << "the monitor's own probe stands in";
    EXPECT_EQ(snapshot.ane->activeClients, std::vector<std::string>{"llama (PID 7)"});
    EXPECT_FALSE(snapshot.ane->utilizationPercent) << "the fallback does not claim a measured 0 %";
    EXPECT_EQ(snapshot.power, (PowerReading{3.0, std::nullopt, std::nullopt, 10.0}))
        << "no accelerator power is invented";
    EXPECT_EQ(snapshot.status.ane, std::nullopt);

    // A provider that answers replaces the probe, and its power joins the reading.
    auto measured = [] { return std::optional(ANEReading::make(40, 2.5, {}, true)); };
    auto clusters = [] { return std::optional(std::vector<CoreCluster>{{"Performance", "P", {{0, 1, 3000}}, 3500}}); };
    auto provided = SensorMonitor::sample(*source, true, 15, clusters, measured);
    EXPECT_EQ(provided.power->aneWatts, 2.5);
    EXPECT_EQ(provided.coreClusters.size(), 1u);
    EXPECT_EQ(provided.status.coreFrequency, std::nullopt);

    // Without the controller: the controller's reason stays on core frequency
    // unless a provider answered nothing; GPU and accelerator follow their readings.
    source->smc = SensorSnapshot{};
    source->smc.status = SensorStatus::make(true, false, false, 0, 0, std::nullopt);
    source->ane.reset();
    source->gpu = GPUReading{12, {}, {}, {}, {}};
    // With null providers nobody was asked about core frequency, so the controller's reason
    // stands. The later call with `none` differs in just that argument and gets
    // notExposedByThisMac instead.
    auto bare = SensorMonitor::sample(*source, false, 15, nullptr, nullptr);
    EXPECT_EQ(bare.status.fans, Reason::smcUnavailable);
    EXPECT_EQ(bare.status.coreFrequency, Reason::smcUnavailable);
    EXPECT_EQ(bare.status.gpu, std::nullopt);
    EXPECT_EQ(bare.status.ane, Reason::notPresentOnThisMac);
    EXPECT_FALSE(bare.power);
    EXPECT_EQ(SensorMonitor::sample(*source, false, 15, none, nullptr).status.coreFrequency, Reason::notExposedByThisMac);
    // The reading has to go first: while there is one, no reason is reported for the GPU, and the
    // sandbox would not show.
    source->gpu.reset();
    source->sandboxed = true;
    EXPECT_EQ(SensorMonitor::sample(*source, false, 15, nullptr, nullptr).status.gpu, Reason::sandboxed);
}

TEST(SensorMonitor, AReleasedMonitorPublishesNothingMore) {
    BaseKit::ManualExecutor owner;
    auto source = machineWithFans();
    {
        SensorMonitor monitor(1h, 15, owner, source);
        monitor.start();
        // Waits for the pass and not for the publication, so the monitor may be destroyed while
        // its snapshot is still queued.
        ASSERT_TRUE(pumpUntil(owner, [&] { return source->passes() == 1; }));
    }
    // The executor outlives the monitor, so a task left in its queue runs now and must not touch
    // the destroyed object.
    EXPECT_NO_FATAL_FAILURE(owner.runAll()) << "a queued snapshot of a destroyed monitor is dropped";
    EXPECT_EQ(source->passes(), 1);
}

// A snapshot holds every process of the machine, and its release costs as much: the
// owner's step that replaces it must not be the one that lets it go. The sampling side
// (here a driver's pass on a thread of its own) lets it go at its next pass.
TEST(SensorMonitor, AReplacedSnapshotIsLetGoOffTheOwnersThread) {
    BaseKit::ManualExecutor owner;
    auto source = machineWithFans();
    SensorMonitor monitor(1h, 15, owner, source);
    // Set before start(), so that passes come from the test's driver thread and their moment is
    // known exactly.
    monitor.setDriven(true);
    monitor.start();
    const auto pass = monitor.pass();
    // One pass of the driver on its own thread; its answer is run here, as the owner.
    const auto drive = [&] {
        BaseKit::Executor::Task answer;
        std::thread driver([&] { answer = pass(); });
        // Joining first makes the pass complete and its answer visible to this thread, so the
        // shared variable needs no lock.
        driver.join();
        return answer;
    };
    auto publish = drive();
    ASSERT_TRUE(publish);
    publish();
    // A weak pointer watches the snapshot without keeping it alive; a shared one held by the test
    // would hide the release.
    std::weak_ptr<const SensorSnapshot> first = monitor.current();
    ASSERT_FALSE(first.expired());

    publish = drive();
    ASSERT_TRUE(publish);
    publish();
    // This would also pass if the first snapshot were already gone, since lock() would then give
    // null. The next check rules that out.
    EXPECT_NE(monitor.current(), first.lock());
    EXPECT_FALSE(first.expired()) << "replaced on the owner's thread, but not let go there";

    // The answer is deliberately not run yet, so a release seen now can only be the work of the
    // driver's pass.
    publish = drive();
    EXPECT_TRUE(first.expired()) << "let go by the driver's next pass, before the owner runs anything";
    ASSERT_TRUE(publish);
    // Repeats the check one step later: the second snapshot, replaced by the third on this thread,
    // has to outlast that replacement too.
    std::weak_ptr<const SensorSnapshot> second = monitor.current();
    publish();
    EXPECT_FALSE(second.expired());
}

}  // namespace
