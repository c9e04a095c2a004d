// One tray pass is one chain: the system sample, the sensor sample and the tick's facts
// are taken in one wake of the sampling thread and reach the GUI thread in one post, and
// the controller can go while a pass is sampling. Real monitors over fake sources.
#include "HealthKit/MonitoringSettings.hpp"
#include "MenuBarController.hpp"
#include "MonitoringCenter.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitoringFakes.hpp"
#include "SleepInhibitor.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

/// What was read on which thread, in order. Thread-safe.
class ReadLog {
public:
    void add(char what) {
        std::lock_guard lock(m_mutex);
        m_entries.emplace_back(what, std::this_thread::get_id());
    }
    /// Per thread, the letters read on it in order.
    std::map<std::thread::id, std::string> byThread() const {
        std::lock_guard lock(m_mutex);
        std::map<std::thread::id, std::string> threads;
        for (const auto& [what, thread] : m_entries) threads[thread] += what;
        return threads;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<char, std::thread::id>> m_entries;
};

class LoggedSystem final : public ZelkorTest::QuietSystemSource {
public:
    explicit LoggedSystem(std::shared_ptr<ReadLog> log) : m_log(std::move(log)) {}
    std::optional<PerCoreTicks> sampleTicks() override {
        m_log->add('s');
        return std::nullopt;
    }

private:
    std::shared_ptr<ReadLog> m_log;
};

/// With `hold`, the first controller read waits until released.
class LoggedSensors final : public SensorMonitorSource {
public:
    LoggedSensors(std::shared_ptr<ReadLog> log, bool hold) : m_log(std::move(log)), m_held(hold) {}
    SensorSnapshot sampleSMC() override {
        m_log->add('h');
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_held; });
        return {};
    }
    std::vector<ProcessReading> sampleProcesses() override { return {}; }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

    bool waitUntilEntered() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 10s, [&] { return m_entered; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_held = false;
        m_changed.notify_all();
    }

private:
    std::shared_ptr<ReadLog> m_log;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held;
    bool m_entered = false;
};

class RefusingInhibitor final : public SleepInhibitor {
public:
    void acquire(const QString&, Done done) override { done(nullptr, QStringLiteral("refused")); }
};

/// Counts the queued calls the GUI thread runs: each is a post to it from another thread.
class PostCounter final : public QObject {
public:
    int posts = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) ++posts;
        return false;
    }
};

struct Harness {
    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings{defaults.store};
    Testing::FakeClock clock;
    Testing::FakeNotifier notifier;
    RefusingInhibitor inhibitor;
    MonitoringCenter center{settings, notifier, clock, [](std::optional<double>) { return HealthKit::HealthInput{}; },
                            [](std::function<void()> work, std::function<void()> done) {
                                work();
                                done();
                            }};
    std::shared_ptr<ReadLog> log = std::make_shared<ReadLog>();
    std::shared_ptr<LoggedSensors> sensors;
    int slowReads = 0;
    std::unique_ptr<MenuBarController> controller;

    explicit Harness(bool holdSensors = false) : sensors(std::make_shared<LoggedSensors>(log, holdSensors)) {}

    MenuBarController& make() {
        MenuBarController::Dependencies deps;
        deps.settings = &settings;
        deps.center = &center;
        deps.clock = &clock;
        deps.inhibitor = &inhibitor;
        deps.systemSource = std::make_shared<LoggedSystem>(log);
        deps.sensorSource = sensors;
        deps.hardwareProviders = false;
        deps.traffic = [](std::function<void(MenuBarController::TrafficRows)>) {};
        deps.sampleFacts = [log = log] {
            log->add('f');
            MonitoringCenter::Facts facts;
            facts.swapBytes = std::uint64_t{64} << 30;
            return facts;
        };
        deps.facts = [this](bool, bool, std::function<void(MonitoringCenter::Facts)> done) {
            ++slowReads;
            done({});
        };
        controller = std::make_unique<MenuBarController>(std::move(deps));
        return *controller;
    }
};

}  // namespace

TEST(MenuBarControllerPass, OnePostToTheGuiPerPassWithTheFactsReadBesideTheSample) {
    Harness h;
    HealthKit::AlertSettings alerts;
    alerts.enabled[HealthKit::AlertKind::swap] = true;
    alerts.thresholds[HealthKit::AlertKind::swap] = 1;  // GiB; the facts say 64
    h.settings.setAlerts(alerts);
    auto& controller = h.make();
    ASSERT_DOUBLE_EQ(controller.sensors()->interval(), controller.monitor()->interval());
    // A short cadence for the test, one for both monitors as the profiles give.
    controller.sensors()->setInterval(0.1);
    controller.monitor()->setInterval(0.1);

    PostCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    QSignalSpy sensorSnapshots(controller.sensors(), &SensorMonitorModel::snapshotChanged);
    struct AtTick {
        int posts;
        int sensorSnapshots;
    };
    std::vector<AtTick> ticks;
    QObject::connect(&controller, &MenuBarController::ticked, [&] {
        ticks.push_back({counter.posts, static_cast<int>(sensorSnapshots.count())});
        h.clock.advance(2s);
    });
    const bool ticked = QTest::qWaitFor([&] { return ticks.size() >= 8; }, ZelkorTest::hangBoundMs);
    QCoreApplication::instance()->removeEventFilter(&counter);
    ASSERT_TRUE(ticked);

    // The first ticks may still see the run that the new cadence replaced.
    for (std::size_t i = 3; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ticks[i].posts - ticks[i - 1].posts, 1) << "one wake-up of the GUI thread per pass";
        EXPECT_EQ(ticks[i].sensorSnapshots - ticks[i - 1].sensorSnapshots, 1) << "a sensor snapshot with every pass";
    }
    // Every pass reads the system, the sensors and the facts, in that order, on its
    // sampling thread; only the first tick, with the volume and battery due, reads those.
    const auto threads = h.log->byThread();
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "nothing is read on the GUI thread";
    for (const auto& [thread, reads] : threads) {
        std::string passes;
        for (std::size_t i = 0; i < reads.size() / 3; ++i) passes += "shf";
        EXPECT_EQ(reads.substr(0, passes.size()), passes);
        EXPECT_LE(reads.size() - passes.size(), 2u) << reads;  // a pass still running
    }
    EXPECT_EQ(h.slowReads, 1);
    // The swap figure read beside the sample reached the alerts (held 5 s of the fake clock).
    ASSERT_GE(h.center.alertCount(), 1);
    EXPECT_EQ(h.center.alertLog().back().kind, HealthKit::AlertKind::swap);
}

TEST(MenuBarControllerPass, ControllerGoesWhileAPassSamples) {
    Harness h(true);
    h.make();
    ASSERT_TRUE(h.sensors->waitUntilEntered());
    // The destructor waits for the sampling thread, which waits for this release.
    std::thread releaser([&] {
        std::this_thread::sleep_for(100ms);
        h.sensors->release();
    });
    h.controller.reset();
    releaser.join();
    QTest::qWait(50);
    EXPECT_EQ(h.center.historyCount(), 0) << "the pass's post went with the controller";
}

TEST(MenuBarControllerPass, ReadoutMadeOncePerPassWhateverItIsMadeOf) {
    // The system snapshot, the sensor snapshot and the history's new sample all come in
    // one post; the readout is made once at its end, from all of them.
    for (const MenuBarReadout readout : {MenuBarReadout::cpu, MenuBarReadout::gpu, MenuBarReadout::download}) {
        SCOPED_TRACE(std::string(rawValue(readout)));
        Harness h;
        h.settings.setMenuBarReadout(readout);
        auto& controller = h.make();
        controller.sensors()->setInterval(0.1);
        controller.monitor()->setInterval(0.1);
        // Connected after the controller's own handler: each entry is taken once its pass
        // has ended.
        std::vector<int> made;
        QObject::connect(controller.monitor(), &SystemMonitorModel::snapshotChanged, [&] {
            made.push_back(controller.readoutsMade());
            h.clock.advance(2s);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return made.size() >= 8; }, ZelkorTest::hangBoundMs));
        // The first passes may still see the run that the new cadence replaced.
        for (std::size_t i = 3; i < made.size(); ++i) EXPECT_EQ(made[i] - made[i - 1], 1) << "pass " << i;
        EXPECT_EQ(controller.statusTitle().remove(QChar(0x2007)).toStdString(),
                  MenuBarFormat::text(readout, controller.statusValues()))
            << "the readout holds the pass's latest inputs";
    }
}

TEST(MenuBarControllerPass, AnotherReadoutWithTheSameTextStillNotifies) {
    Harness h;
    auto& controller = h.make();
    const QString title = controller.statusTitle();
    QSignalSpy spy(&controller, &MenuBarController::statusChanged);
    // Without samples both read "--": the symbol changes, the text does not.
    h.settings.setMenuBarReadout(MenuBarReadout::memory);
    EXPECT_EQ(controller.statusTitle(), title);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(controller.readoutSymbol().toStdString(), symbolName(MenuBarReadout::memory));
}
