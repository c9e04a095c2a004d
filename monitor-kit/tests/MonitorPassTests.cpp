// A sensor monitor driven by a system monitor's passes: both samples in one wake of one
// loop thread and one post to the owner, the driven monitor's own switches, and a
// driven monitor destroyed while a pass samples it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BaseKit/ManualExecutor.hpp"
#include "ManualPump.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/SystemMonitor.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

/// Which source sampled, on which thread, in order. Thread-safe.
class SampleLog {
public:
    struct Entry {
        char source;  // 's' system, 'h' hardware sensors
        std::thread::id thread;
    };
    void add(char source) {
        std::lock_guard lock(m_mutex);
        m_entries.push_back({source, std::this_thread::get_id()});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    int count(char source) const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(),
                                              [&](const Entry& e) { return e.source == source; }));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

class LoggedSystem final : public ZelkorTest::QuietSystemSource {
public:
    explicit LoggedSystem(std::shared_ptr<SampleLog> log) : m_log(std::move(log)) {}
    std::optional<PerCoreTicks> sampleTicks() override {
        m_log->add('s');
        return std::nullopt;
    }

private:
    std::shared_ptr<SampleLog> m_log;
};

/// Logs each pass; pass number `holdAt` (from 1; 0: none) waits in the controller read
/// until released.
class LoggedSensors final : public SensorMonitorSource {
public:
    explicit LoggedSensors(std::shared_ptr<SampleLog> log, int holdAt = 0) : m_log(std::move(log)), m_holdAt(holdAt) {}
    SensorSnapshot sampleSMC() override {
        m_log->add('h');
        std::unique_lock lock(m_mutex);
        if (++m_passes != m_holdAt) return {};
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_released; });
        return {};
    }
    std::vector<ProcessReading> sampleProcesses() override {
        return {ProcessReading::make(7, "p", 0.5, 1000, std::nullopt, "/usr/bin/p")};
    }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

    void waitUntilEntered() {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, ZelkorTest::hangBound, [&] { return m_entered; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::shared_ptr<SampleLog> m_log;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const int m_holdAt;
    int m_passes = 0;
    bool m_entered = false;
    bool m_released = false;
};

using MonitorFixtures::pumpUntil;

template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds bound = ZelkorTest::hangBound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(MonitorPass, SensorSampleRidesInTheSystemPassAndItsPost) {
    BaseKit::ManualExecutor systemOwner;
    BaseKit::ManualExecutor sensorOwner;
    auto log = std::make_shared<SampleLog>();
    SensorMonitor sensors(1h, 15, sensorOwner, std::make_shared<LoggedSensors>(log));
    sensors.setDriven(true);
    sensors.start();
    EXPECT_TRUE(sensors.isRunning());

    std::vector<std::string> published;
    sensors.setChangeHandler([&](SensorMonitor::Change change) {
        if (change == SensorMonitor::Change::current) published.emplace_back("sensors");
    });
    {
        // The sensor interval (1 h) does not matter while driven: the driver's cadence counts.
        SystemMonitor system(SystemMonitor::minimumPause, systemOwner, std::make_shared<LoggedSystem>(log));
        system.setChangeHandler([&](SystemMonitor::Change change) {
            if (change == SystemMonitor::Change::current) published.emplace_back("system");
        });
        system.setCompanion([pass = sensors.pass()] { return pass(); });
        system.start();
        for (int post = 0; post < 3; ++post) {
            ASSERT_TRUE(waitUntil([&] { return systemOwner.pending() > 0; }));
            published.clear();
            systemOwner.runOne();
            // One post brings both, the companion's first: the system handler may read it.
            EXPECT_EQ(published, (std::vector<std::string>{"sensors", "system"})) << "post " << post;
        }
    }  // joins the loop: the log is complete
    EXPECT_EQ(sensorOwner.pending(), 0u) << "a driven monitor posts nothing itself";

    const auto entries = log->entries();
    ASSERT_GE(entries.size(), 6u);
    ASSERT_EQ(entries.size() % 2, 0u);
    for (std::size_t i = 0; i < entries.size(); i += 2) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].source, 's');
        EXPECT_EQ(entries[i + 1].source, 'h');
        EXPECT_EQ(entries[i + 1].thread, entries[i].thread) << "the sensor sample is taken in the system sample's wake";
        EXPECT_NE(entries[i].thread, std::this_thread::get_id());
    }
}

TEST(MonitorPass, DrivenMonitorSamplesOnlyWhileRunningAndHandsBackItsLoop) {
    BaseKit::ManualExecutor owner;
    auto log = std::make_shared<SampleLog>();
    SensorMonitor sensors(1h, 15, owner, std::make_shared<LoggedSensors>(log));
    const auto pass = sensors.pass();
    EXPECT_FALSE(pass()) << "stopped";
    sensors.setDriven(true);
    EXPECT_FALSE(pass()) << "driven, not started";
    EXPECT_EQ(log->count('h'), 0);

    sensors.start();
    auto publish = pass();
    ASSERT_TRUE(publish);
    EXPECT_FALSE(sensors.current()) << "published by the task, on the owner's thread";
    publish();
    ASSERT_TRUE(sensors.current());
    EXPECT_EQ(sensors.current()->topProcesses.size(), 1u);

    // The process switch and a new interval apply to the next pass; neither starts a loop.
    sensors.setSamplesProcesses(false);
    sensors.setSnapshotInterval(2h);
    EXPECT_TRUE(sensors.isRunning());
    pass()();
    EXPECT_TRUE(sensors.current()->topProcesses.empty());
    EXPECT_EQ(log->count('h'), 2) << "no loop of its own sampled";
    EXPECT_EQ(owner.pending(), 0u);

    sensors.stop();
    EXPECT_FALSE(pass()) << "stopped while driven";
    sensors.start();

    // Handed back its own loop while running: it ticks at once through its owner.
    sensors.setDriven(false);
    EXPECT_TRUE(sensors.isRunning());
    ASSERT_TRUE(pumpUntil(owner, [&] { return log->count('h') == 3 && owner.pending() == 0; }));
    EXPECT_FALSE(pass()) << "no longer driven";
}

TEST(MonitorPass, DrivenMonitorDestroyedWhileAPassSamplesItHearsNothingMore) {
    BaseKit::ManualExecutor systemOwner;
    BaseKit::ManualExecutor sensorOwner;
    auto log = std::make_shared<SampleLog>();
    auto source = std::make_shared<LoggedSensors>(log, 2);
    auto sensors = std::make_unique<SensorMonitor>(1h, 15, sensorOwner, source);
    int sensorChanges = 0;
    sensors->setChangeHandler([&](SensorMonitor::Change change) {
        if (change == SensorMonitor::Change::current) ++sensorChanges;
    });
    sensors->setDriven(true);
    sensors->start();

    SystemMonitor system(SystemMonitor::minimumPause, systemOwner, std::make_shared<LoggedSystem>(log));
    system.setCompanion([pass = sensors->pass()] { return pass(); });
    system.start();
    // The first pass's post waits in the queue while the second pass samples.
    source->waitUntilEntered();
    ASSERT_EQ(systemOwner.pending(), 1u);
    // The pass holds the monitor's state, not the monitor: destroying it does not wait.
    sensors.reset();
    systemOwner.runOne();
    ASSERT_TRUE(system.current());
    source->release();
    ASSERT_TRUE(pumpUntil(systemOwner, [&] { return log->count('s') >= 3 && systemOwner.pending() == 0; }));
    EXPECT_EQ(sensorChanges, 0) << "the samples of a destroyed monitor reach no handler";
    EXPECT_EQ(sensorOwner.pending(), 0u);
}
