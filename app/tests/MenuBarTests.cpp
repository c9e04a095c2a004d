// The tray's models: the monitoring center's tick, the controller's cadence, readout
// and keep-awake, the privacy monitor's transitions, and the panel's figures, lists
// and process actions. Everything runs on fakes: clock, monitors' sources, notifier,
// inhibitor, traffic sampler and capture probe.
#include "HealthKit/MonitoringSettings.hpp"
#include "InterfaceLanguageScope.hpp"
#include "MenuBarController.hpp"
#include "MenuBarPanelModel.hpp"
#include "MonitoringCenter.hpp"
#include "MonitoringFakes.hpp"
#include "Notifier.hpp"
#include "PopoverFormat.hpp"
#include "PrivacyMonitor.hpp"
#include "RankedGroups.hpp"
#include "SensorMonitorModel.hpp"
#include "SleepInhibitor.hpp"
#include "Symbols.hpp"
#include "SystemMonitorModel.hpp"
#include "TempDefaults.hpp"
#include "TrayIconImage.hpp"
#include "SteppedTrayIcon.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>

#include <deque>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;
using HealthKit::Moment;
using Platform::CaptureUse;
using namespace std::chrono_literals;

namespace {

using Testing::FakeClock;
using Testing::FakeNotifier;

class FakeInhibition final : public SleepInhibition {
public:
    explicit FakeInhibition(int& released) : m_released(released) {}
    ~FakeInhibition() override { ++m_released; }

private:
    int& m_released;
};

class FakeInhibitor final : public SleepInhibitor {
public:
    QString refuseWith;
    int acquired = 0;
    int released = 0;
    std::vector<Done> pending;
    bool answerLater = false;
    void acquire(const QString&, Done done) override {
        ++acquired;
        if (answerLater) {
            pending.push_back(std::move(done));
            return;
        }
        answer(std::move(done));
    }
    void answer(Done done) {
        if (refuseWith.isEmpty())
            done(std::make_unique<FakeInhibition>(released), {});
        else
            done(nullptr, refuseWith);
    }
};

using QuietSystem = ZelkorTest::QuietSystemSource;

class QuietSensors : public SensorMonitorSource {
public:
    SensorSnapshot sampleSMC() override { return {}; }
    std::vector<ProcessReading> sampleProcesses() override { return {}; }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

class BusyGpu final : public QuietSensors {
public:
    std::optional<GPUReading> sampleGPU() override {
        GPUReading reading;
        reading.utilizationPercent = 42;
        return reading;
    }
};

void runNow(std::function<void()> work, std::function<void()> done) {
    work();
    done();
}

SystemSnapshot networkSnapshot(std::chrono::steady_clock::time_point at, std::uint64_t in, std::uint64_t out,
                               std::uint64_t loopback = 0) {
    SystemSnapshot snapshot;
    snapshot.monotonicTime = at;
    NetworkSnapshot network;
    network.interfaces = {{"lo", InterfaceFamily::loopback, loopback, loopback, 0, 0},
                          {"eth0", InterfaceFamily::wired, in, out, 0, 0}};
    snapshot.network = network;
    return snapshot;
}

// Settings, center and controller over fakes; the tick is driven by hand.
struct Harness {
    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings{defaults.store};
    FakeClock clock;
    FakeNotifier notifier;
    FakeInhibitor inhibitor;
    MonitoringCenter center{settings, notifier, clock,
                            [](std::optional<double>) { return HealthKit::HealthInput{}; }, runNow};
    int trafficCalls = 0;
    std::vector<std::function<void(MenuBarController::TrafficRows)>> trafficPending;
    std::unique_ptr<MenuBarController> controller;
    std::shared_ptr<SensorMonitorSource> sensorSource = std::make_shared<QuietSensors>();
    bool autoTick = false;

    MenuBarController& make() {
        MenuBarController::Dependencies deps;
        deps.settings = &settings;
        deps.center = &center;
        deps.clock = &clock;
        deps.inhibitor = &inhibitor;
        deps.systemSource = std::make_shared<QuietSystem>();
        deps.sensorSource = sensorSource;
        deps.hardwareProviders = false;
        deps.autoTick = autoTick;
        deps.traffic = [this](std::function<void(MenuBarController::TrafficRows)> done) {
            ++trafficCalls;
            trafficPending.push_back(std::move(done));
        };
        deps.facts = [](bool, bool, std::function<void(MonitoringCenter::Facts)> done) { done({}); };
        controller = std::make_unique<MenuBarController>(std::move(deps));
        return *controller;
    }
};

}  // namespace

TEST(MenuBarController, CadenceFollowsProfileAndPanel) {
    struct Case {
        HealthKit::SamplingProfile profile;
        bool open;
        double system;
        double sensor;
        bool processes;
        double maxAge;
    } cases[] = {
        {HealthKit::SamplingProfile::powerSaver, false, 10, 10, false, 21},
        {HealthKit::SamplingProfile::standard, false, 5, 5, false, 11},
        {HealthKit::SamplingProfile::diagnostic, false, 2, 2, true, 6},
        {HealthKit::SamplingProfile::powerSaver, true, 1, 1, true, 6},
        {HealthKit::SamplingProfile::diagnostic, true, 1, 1, true, 6},
    };
    for (const auto& c : cases) {
        Harness h;
        h.settings.setProfile(c.profile);
        auto& controller = h.make();
        controller.setPopoverOpen(c.open);
        SCOPED_TRACE(std::string(HealthKit::rawValue(c.profile)) + (c.open ? " open" : " closed"));
        EXPECT_DOUBLE_EQ(controller.monitor()->interval(), c.system);
        EXPECT_DOUBLE_EQ(controller.sensors()->interval(), c.sensor);
        EXPECT_DOUBLE_EQ(controller.tickInterval(), c.system);
        EXPECT_EQ(controller.sensors()->samplesProcesses(), c.processes);
        EXPECT_DOUBLE_EQ(controller.sensorMaxAge(), c.maxAge);
        EXPECT_TRUE(controller.monitor()->running());
        EXPECT_TRUE(controller.sensors()->running());
    }
}

TEST(MenuBarController, ClosingThePanelAndThePerProcessAlert) {
    Harness h;
    auto& controller = h.make();
    controller.setPopoverOpen(true);
    EXPECT_TRUE(controller.sensors()->samplesProcesses());
    controller.setPopoverOpen(false);
    EXPECT_DOUBLE_EQ(controller.monitor()->interval(), 5);
    EXPECT_FALSE(controller.sensors()->samplesProcesses());
    // Enabling the per-process CPU alert turns process sampling on with the panel closed.
    h.settings.setAlertEnabled(HealthKit::AlertKind::processCPU, true);
    controller.tick();
    EXPECT_TRUE(controller.sensors()->samplesProcesses());
    // A profile change reaches the monitors at once.
    h.settings.setProfile(HealthKit::SamplingProfile::powerSaver);
    EXPECT_DOUBLE_EQ(controller.monitor()->interval(), 10);
}

TEST(MenuBarController, StatusTitleKeepsItsWidthForAMinute) {
    Harness h;
    h.settings.setMenuBarReadout(MenuBarReadout::download);
    auto& controller = h.make();
    EXPECT_EQ(controller.statusTitle(), QStringLiteral("--"));
    EXPECT_EQ(controller.readoutSymbol(), QStringLiteral("arrow.down"));

    const auto t0 = h.clock.moment.monotonic;
    // Received totals 0, 5, 55, 60 one second apart: 5, 50, 5 B/s.
    const std::uint64_t totals[] = {0, 5, 55, 60};
    QStringList titles;
    for (int i = 0; i < 4; ++i) {
        h.clock.moment.monotonic = t0 + std::chrono::seconds(i);
        h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, totals[i], 0), std::nullopt, h.clock.now(), {});
        titles << controller.statusTitle();
    }
    const QString figure(QChar(0x2007));
    EXPECT_EQ(titles, (QStringList{QStringLiteral("--"), QStringLiteral("5B/s"), QStringLiteral("50B/s"),
                                   figure + QStringLiteral("5B/s")}));
    h.clock.moment.monotonic = t0 + 62s;
    controller.updateStatusTitle();
    EXPECT_EQ(controller.statusTitle(), figure + QStringLiteral("5B/s"));  // within 60 s of the first shorter one
    // 62 s after it, the next value (5 B/s again) is shown unpadded.
    h.clock.moment.monotonic = t0 + 65s;
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 60 + 5 * 62, 0), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(controller.statusTitle(), QStringLiteral("5B/s"));
}

TEST(MenuBarController, StaleSensorValuesAreAbsentButCpuStays) {
    Harness h;
    auto& controller = h.make();
    // Wait for the sensor monitor's first (fake) snapshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.sensors()->current() != nullptr; }, ZelkorTest::hangBoundMs));
    const auto sampledAt = controller.sensors()->current()->monotonicTime;
    // The fake sensors give no GPU; check the freshness rule through the limit itself:
    // 11 s at the standard cadence (5 s), 21 s in power saver.
    h.clock.moment.monotonic = sampledAt + 10s;
    EXPECT_FALSE(SensorFreshness::isStale(sampledAt, h.clock.moment.monotonic,
                                          std::chrono::duration<double>(controller.sensorMaxAge())));
    h.clock.moment.monotonic = sampledAt + 12s;
    EXPECT_TRUE(SensorFreshness::isStale(sampledAt, h.clock.moment.monotonic,
                                         std::chrono::duration<double>(controller.sensorMaxAge())));
}

TEST(MenuBarController, ReadoutFollowsTheInputsItIsMadeOf) {
    Harness h;
    h.sensorSource = std::make_shared<BusyGpu>();
    h.settings.setMenuBarReadout(MenuBarReadout::gpu);
    auto& controller = h.make();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.sensors()->current() != nullptr; }, ZelkorTest::hangBoundMs));
    const auto sampledAt = controller.sensors()->current()->monotonicTime;
    // The GPU's share shows while its snapshot is fresh, and goes at the tick that finds it
    // too old, though no sensor snapshot came since.
    h.clock.moment.monotonic = sampledAt + 1s;
    h.center.evaluate(std::nullopt, controller.sensors()->current(), h.clock.now(), {});
    EXPECT_EQ(controller.statusTitle(), QStringLiteral("42%"));
    h.clock.moment.monotonic = sampledAt + 12s;
    h.center.evaluate(std::nullopt, controller.sensors()->current(), h.clock.now(), {});
    EXPECT_EQ(controller.statusTitle().trimmed().remove(QChar(0x2007)), QStringLiteral("--"));
    // Another readout takes over at once and follows its own input.
    h.settings.setMenuBarReadout(MenuBarReadout::download);
    EXPECT_EQ(controller.readoutSymbol(), QStringLiteral("arrow.down"));
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 0, 0), std::nullopt, h.clock.now(), {});
    h.clock.moment.monotonic += 1s;
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 2048, 0), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(controller.statusTitle().remove(QChar(0x2007)), QStringLiteral("2.0K/s"));

}

TEST(MenuBarController, EverySystemSnapshotIsEvaluatedOnce) {
    Harness h;
    h.autoTick = true;
    auto& controller = h.make();
    QSignalSpy snapshots(controller.monitor(), &SystemMonitorModel::snapshotChanged);
    QSignalSpy ticks(&controller, &MenuBarController::ticked);
    // The first sample comes at the start; opening the panel restarts the monitor at 1 s
    // with a sample at once, and the ticks follow at that cadence without waiting for the
    // profile's 5 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.center.historyCount() >= 1; }, ZelkorTest::hangBoundMs));
    controller.setPopoverOpen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots.count() >= 3; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(ticks.count(), snapshots.count());
    EXPECT_EQ(h.center.historyCount(), snapshots.count());
}

TEST(MenuBarController, TrafficRefreshIsNotRestartedAndIsDroppedAfterClosing) {
    Harness h;
    auto& controller = h.make();
    controller.refreshNetworkProcesses();
    EXPECT_EQ(h.trafficCalls, 0);  // panel closed: nothing

    QSignalSpy changed(&controller, &MenuBarController::networkProcessesChanged);
    controller.setPopoverOpen(true);
    EXPECT_EQ(h.trafficCalls, 1);
    controller.tick();
    controller.refreshNetworkProcesses();
    EXPECT_EQ(h.trafficCalls, 1);  // one still running: not restarted
    ProcessNetworkItem item;
    item.pid = 42;
    item.name = "curl";
    item.downloadRate = 2048;
    h.trafficPending.front()({item});
    ASSERT_EQ(controller.networkProcesses().size(), 1u);
    EXPECT_EQ(changed.count(), 1);

    controller.tick();
    EXPECT_EQ(h.trafficCalls, 2);
    controller.setPopoverOpen(false);
    h.trafficPending.back()({});
    // The sample taken for the closed panel is dropped; the last list stays.
    EXPECT_EQ(controller.networkProcesses().size(), 1u);
    controller.setPopoverOpen(true);
    EXPECT_EQ(h.trafficCalls, 3);
}

// The traffic sample reads every process's descriptors: the open panel takes it only
// while its network section shows the rows, and a section closed in between drops
// the sample under way and the rows it gave.
TEST(MenuBarController, TrafficIsSampledOnlyWhileItsRowsAreShown) {
    Harness h;
    auto& controller = h.make();
    MenuBarPanelModel panel;
    panel.setController(&controller);
    EXPECT_EQ(panel.selectedDomain(), QStringLiteral("cpu"));
    controller.setPopoverOpen(true);
    controller.tick();
    EXPECT_EQ(h.trafficCalls, 0) << "the CPU section is open: no traffic rows on screen";

    panel.toggle(QStringLiteral("network"));
    EXPECT_EQ(h.trafficCalls, 1) << "the rows are asked for when the section opens";
    ProcessNetworkItem item;
    item.pid = 42;
    item.name = "curl";
    item.downloadRate = 4096;
    h.trafficPending.back()({item});
    EXPECT_EQ(panel.networkRows().size(), 1);
    controller.tick();
    EXPECT_EQ(h.trafficCalls, 2);

    panel.toggle(QStringLiteral("memory"));
    h.trafficPending.back()({item});
    EXPECT_TRUE(controller.networkProcesses().empty()) << "a sample for rows no longer shown is dropped";
    EXPECT_EQ(panel.networkRows().size(), 0);
    for (int i = 0; i < 3; ++i) controller.tick();
    EXPECT_EQ(h.trafficCalls, 2);
    panel.toggle(QStringLiteral("memory"));  // every section closed
    controller.tick();
    EXPECT_EQ(h.trafficCalls, 2);
}

TEST(MenuBarController, KeepAwakeHoldsOneInhibitionAndFallsBackOnRefusal) {
    Harness h;
    auto& controller = h.make();
    controller.setKeepAwake(true);
    controller.setKeepAwake(true);
    EXPECT_EQ(h.inhibitor.acquired, 1);
    EXPECT_TRUE(controller.holdsInhibition());
    controller.setKeepAwake(false);
    EXPECT_EQ(h.inhibitor.released, 1);
    EXPECT_FALSE(controller.holdsInhibition());

    h.inhibitor.refuseWith = QStringLiteral("no system bus");
    QSignalSpy changed(&controller, &MenuBarController::keepAwakeChanged);
    controller.setKeepAwake(true);
    EXPECT_FALSE(controller.keepAwake());
    EXPECT_EQ(controller.keepAwakeFailure(), QStringLiteral("no system bus"));
    EXPECT_EQ(changed.count(), 2);

    // An answer that arrives after the switch went off again is released at once.
    h.inhibitor.refuseWith.clear();
    h.inhibitor.answerLater = true;
    controller.setKeepAwake(true);
    controller.setKeepAwake(false);
    h.inhibitor.answer(std::move(h.inhibitor.pending.back()));
    EXPECT_FALSE(controller.holdsInhibition());
    EXPECT_EQ(h.inhibitor.released, 2);
}

TEST(MonitoringCenter, NetworkRatesFromSnapshotTimes) {
    Harness h;
    const auto t0 = h.clock.moment.monotonic;
    auto rates = [&] {
        const auto& sample = h.center.history().samples().back();
        return std::pair{sample.networkInBytesPerSecond, sample.networkOutBytesPerSecond};
    };
    h.center.evaluate(networkSnapshot(t0, 1000, 100, 7777), std::nullopt, h.clock.now(), {});
    EXPECT_FALSE(rates().first);  // no previous totals
    h.clock.advance(2s);
    h.center.evaluate(networkSnapshot(t0 + 2s, 5000, 300, 99999), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(rates().first, 2000.0);  // loopback not counted
    EXPECT_EQ(rates().second, 100.0);
    // The same snapshot seen again by a later tick keeps its rates.
    h.clock.advance(1s);
    h.center.evaluate(networkSnapshot(t0 + 2s, 5000, 300), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(rates().first, 2000.0);
    // A counter that went down costs one tick; the next one measures against it.
    h.center.evaluate(networkSnapshot(t0 + 4s, 900, 300), std::nullopt, h.clock.now(), {});
    EXPECT_FALSE(rates().first);
    h.center.evaluate(networkSnapshot(t0 + 5s, 1900, 400), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(rates().first, 1000.0);
    // Without a network reading nothing is measured and the totals stay.
    h.center.evaluate(std::nullopt, std::nullopt, h.clock.now(), {});
    EXPECT_FALSE(rates().first);
    h.center.evaluate(networkSnapshot(t0 + 7s, 3900, 400), std::nullopt, h.clock.now(), {});
    EXPECT_EQ(rates().first, 1000.0);
}

TEST(MonitoringCenter, SensorFreshnessDecidesTemperatureAndPower) {
    Harness h;
    SensorSnapshot sensor;
    sensor.monotonicTime = h.clock.moment.monotonic;
    sensor.temperatures = {{"TC0P", "CPU", 71.5, TemperatureGroup::cpuPerformance}};
    PowerReading power;
    power.totalWatts = 12.5;
    sensor.power = power;
    sensor.topProcesses = {ProcessReading::make(9, "busy", 2.5, 1, std::nullopt, std::nullopt)};

    h.clock.advance(6s);
    h.center.evaluate(std::nullopt, sensor, h.clock.now(), {});
    EXPECT_EQ(h.center.history().samples().back().hottestCelsius, 71.5);
    EXPECT_EQ(h.center.history().samples().back().systemWatts, 12.5);
    EXPECT_EQ(h.center.lastHottest(), 71.5);

    h.clock.advance(0.5s);
    h.center.evaluate(std::nullopt, sensor, h.clock.now(), {});
    EXPECT_FALSE(h.center.history().samples().back().hottestCelsius);
    EXPECT_FALSE(h.center.history().samples().back().systemWatts);
    EXPECT_EQ(h.center.lastHottest(), 71.5);  // kept
    // A longer limit (a slow profile) still counts it.
    h.center.evaluate(std::nullopt, sensor, h.clock.now(), {}, 21);
    EXPECT_EQ(h.center.history().samples().back().hottestCelsius, 71.5);
}

TEST(MonitoringCenter, SlowFactsAreCachedForThirtySeconds) {
    Harness h;
    EXPECT_TRUE(h.center.volumeDue(h.clock.now()));
    MonitoringCenter::Facts facts;
    facts.systemVolumeFreeFraction = std::optional<double>(0.5);
    facts.battery = SystemFacts::Battery{};
    h.center.evaluate(std::nullopt, std::nullopt, h.clock.now(), facts);
    h.clock.advance(29s);
    EXPECT_FALSE(h.center.volumeDue(h.clock.now()));
    EXPECT_FALSE(h.center.batteryDue(h.clock.now()));
    h.clock.advance(1s);
    EXPECT_TRUE(h.center.volumeDue(h.clock.now()));
    EXPECT_TRUE(h.center.batteryDue(h.clock.now()));
}

// A CPU alert at 80 % held long enough by a load of 95 % to be raised.
static void raiseCpuAlert(Harness& h) {
    HealthKit::AlertSettings alerts;
    alerts.enabled[HealthKit::AlertKind::cpu] = true;
    alerts.thresholds[HealthKit::AlertKind::cpu] = 80;
    h.settings.setAlerts(alerts);
    SystemSnapshot busy;
    CPUSnapshot cpu;
    cpu.overallUsage = 0.95;
    busy.cpu = cpu;
    for (int i = 0; i <= 6; ++i) {
        h.center.evaluate(busy, std::nullopt, h.clock.now(), {});
        h.clock.advance(1s);
    }
}

TEST(MonitoringCenter, AlertsNotifyWithTheirTextsAndSwitches) {
    Harness h;
    h.settings.setSoundEnabled(true);
    raiseCpuAlert(h);
    ASSERT_EQ(h.notifier.posted.size(), 1u);
    const auto& posted = h.notifier.posted.front();
    EXPECT_EQ(posted.title, QStringLiteral("High CPU load"));
    EXPECT_EQ(posted.body, QStringLiteral("CPU at 95% (limit 80%)"));
    EXPECT_TRUE(posted.sound);
    ASSERT_FALSE(h.center.alertLog().empty());
    EXPECT_EQ(posted.identifier.toStdString(), h.center.alertLog().front().id.text());

    // Notifications off: logged, not posted.
    h.center.clearAlerts();
    EXPECT_TRUE(h.center.alertLog().empty());
    h.settings.setNotificationsEnabled(false);
    SystemSnapshot idle;
    idle.cpu = CPUSnapshot{};
    h.center.evaluate(idle, std::nullopt, h.clock.now(), {});
    EXPECT_EQ(h.center.alertLog().size(), 1u);  // the resolution entry only
    EXPECT_TRUE(h.center.alertLog().front().resolved);
    EXPECT_EQ(h.notifier.posted.size(), 1u);
}

// The texts read the same on a German desktop: a decimal point, never "6,50 GB" or
// "95,2 °C", and the swap figures from the one byte formatter.
TEST(MonitoringCenter, AlertMessagesTable) {
    auto event = [](HealthKit::AlertKind kind, std::optional<double> value, double limit,
                    std::optional<std::string> subject = std::nullopt) {
        HealthKit::AlertEvent e;
        e.kind = kind;
        e.value = value;
        e.threshold = limit;
        e.subject = std::move(subject);
        return e;
    };
    using K = HealthKit::AlertKind;
    const std::vector<std::pair<HealthKit::AlertEvent, QString>> cases{
        {event(K::temperature, 95.24, 90), "Hottest sensor: 95.2 °C (limit 90 °C)"},
        {event(K::swap, 6.5, 4), "Swap in use: 6.50 GB (limit 4 GB)"},
        {event(K::swap, 0.04, 0.5), "Swap in use: 41.0 MB (limit 512 MB)"},
        {event(K::diskSpace, std::nullopt, 10), "The system volume has 0% free (limit 10%)"},
        {event(K::memoryPressure, std::nullopt, 0),
         "The kernel's pressure stall information reports that memory is under pressure."},
        {event(K::processCPU, 250, 200), "\u2068?\u2069 is using 250% of a core (limit 200%)"},
        // A name with format characters stays text.
        {event(K::processCPU, 250, 200, "evil %s %n <b>"), "\u2068evil %s %n <b>\u2069 is using 250% of a core (limit 200%)"},
    };
    const QLocale previousLocale;
    const std::string previousC = std::setlocale(LC_ALL, nullptr);
    for (const bool german : {false, true}) {
        bool cGerman = false;
        if (german) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            cGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        }
        for (const auto& [e, text] : cases) {
            EXPECT_EQ(MonitoringCenter::alertMessage(e), text) << (german ? "de_DE" : "C");
        }
        if (german) {
            QLocale::setDefault(previousLocale);
            std::setlocale(LC_ALL, previousC.c_str());
            if (!cGerman) GTEST_SKIP() << "de_DE.UTF-8 is not generated (scripts/deps); only Qt's locale was German";
        }
    }
    EXPECT_EQ(MonitoringCenter::alertTitle(K::processCPU), QStringLiteral("A process is using a lot of CPU"));
}

TEST(MonitoringCenter, OneCheckUpAtATime) {
    Testing::TempDefaults defaults;
    HealthKit::MonitoringSettings settings{defaults.store};
    FakeClock clock;
    FakeNotifier notifier;
    std::function<void()> finish;
    std::optional<double> handedHottest;
    MonitoringCenter center(
        settings, notifier, clock,
        [&](std::optional<double> hottest) {
            handedHottest = hottest;
            return HealthKit::HealthInput{};
        },
        [&](std::function<void()> work, std::function<void()> done) {
            work();
            finish = std::move(done);
        });
    int firstDone = 0;
    int secondDone = 0;
    center.refreshHealth([&] { ++firstDone; });
    EXPECT_TRUE(center.isRefreshingHealth());
    center.refreshHealth([&] { ++secondDone; });
    EXPECT_EQ(secondDone, 1);  // returned at once
    EXPECT_TRUE(center.isRefreshingHealth());
    finish();
    EXPECT_EQ(firstDone, 1);
    EXPECT_FALSE(center.isRefreshingHealth());
    EXPECT_TRUE(center.healthUpdatedAt().has_value());
}

namespace {

class ScriptedProbe final : public CaptureProbe {
public:
    std::deque<std::pair<CaptureUse, CaptureUse>> script;
    std::pair<CaptureUse, CaptureUse> current{CaptureUse::notInUse, CaptureUse::notInUse};
    CaptureUse isInUse(PrivacySensor sensor) override {
        if (sensor == PrivacySensor::camera && !script.empty()) {
            current = script.front();
            script.pop_front();
        }
        return sensor == PrivacySensor::camera ? current.first : current.second;
    }
};

struct PrivacyHarness {
    Testing::TempDefaults defaults;
    FakeNotifier notifier;
    std::shared_ptr<ScriptedProbe> probe = std::make_shared<ScriptedProbe>();
    std::unique_ptr<PrivacyMonitor> monitor;
    PrivacyMonitor& make() {
        monitor = std::make_unique<PrivacyMonitor>(std::chrono::hours(1), probe, defaults.defaults, notifier, runNow,
                                                   [] { return 1718000000.25; });
        return *monitor;
    }
    QStringList titles() const {
        QStringList list;
        for (const auto& n : notifier.posted) list << n.title;
        return list;
    }
};

}  // namespace

TEST(PrivacyMonitor, AnnouncesEachStartOnce) {
    PrivacyHarness h;
    const auto inUse = CaptureUse::inUse;
    const auto free = CaptureUse::notInUse;
    const auto blind = CaptureUse::notObservable;
    h.probe->script = {{inUse, inUse}, {inUse, inUse}, {free, blind}, {inUse, blind}, {blind, inUse}};
    auto& monitor = h.make();
    EXPECT_FALSE(monitor.enabled());
    EXPECT_FALSE(monitor.polling());
    EXPECT_TRUE(h.notifier.posted.empty());

    monitor.setEnabled(true);  // first poll at once: both start, camera first
    EXPECT_EQ(h.titles(), (QStringList{"Camera in use", "Microphone in use"}));
    EXPECT_EQ(h.notifier.posted.front().body, QStringLiteral("An app just started using your camera."));
    EXPECT_EQ(h.notifier.posted.front().identifier, QStringLiteral("privacy.camera.1718000000.25"));
    EXPECT_TRUE(h.notifier.posted.front().sound);
    monitor.poll();  // still in use: nothing
    EXPECT_EQ(h.notifier.posted.size(), 2u);
    monitor.poll();  // camera free, microphone not observable
    EXPECT_EQ(monitor.cameraState(), QStringLiteral("notInUse"));
    EXPECT_EQ(monitor.microphoneState(), QStringLiteral("notObservable"));
    monitor.poll();  // camera again
    EXPECT_EQ(h.titles().size(), 3);
    EXPECT_EQ(h.titles().last(), QStringLiteral("Camera in use"));
    monitor.poll();  // microphone was not observable, now seen in use: announced
    EXPECT_EQ(h.titles().last(), QStringLiteral("Microphone in use"));
    EXPECT_EQ(h.titles().size(), 4);
}

TEST(PrivacyMonitor, SwitchIsStoredAndOffForgets) {
    PrivacyHarness h;
    h.probe->current = {CaptureUse::inUse, CaptureUse::notInUse};
    auto& monitor = h.make();
    monitor.setEnabled(true);
    EXPECT_TRUE(h.defaults.defaults.boolValue(PrivacyMonitor::enabledKey, false));
    EXPECT_EQ(h.notifier.posted.size(), 1u);
    monitor.setEnabled(true);  // on again: the key is written, no second loop, no new poll
    EXPECT_EQ(h.notifier.posted.size(), 1u);

    monitor.setEnabled(false);
    EXPECT_FALSE(h.defaults.defaults.boolValue(PrivacyMonitor::enabledKey, true));
    EXPECT_FALSE(monitor.inUse(PrivacySensor::camera));
    EXPECT_FALSE(monitor.polling());
    monitor.poll();  // off: nothing happens
    EXPECT_EQ(h.notifier.posted.size(), 1u);
    monitor.setEnabled(true);  // the camera is still in use: announced again
    EXPECT_EQ(h.notifier.posted.size(), 2u);

    // A monitor made with the switch stored on polls from the start.
    PrivacyHarness again;
    again.defaults.defaults.setBool(PrivacyMonitor::enabledKey, true);
    again.probe->current = {CaptureUse::inUse, CaptureUse::notInUse};
    again.make();
    EXPECT_EQ(again.notifier.posted.size(), 1u);
}

TEST(PrivacyMonitor, PollAnsweredAfterSwitchingOffIsDropped) {
    Testing::TempDefaults defaults;
    FakeNotifier notifier;
    auto probe = std::make_shared<ScriptedProbe>();
    probe->current = {CaptureUse::inUse, CaptureUse::inUse};
    std::function<void()> finish;
    PrivacyMonitor monitor(std::chrono::hours(1), probe, defaults.defaults, notifier,
                           [&](std::function<void()> work, std::function<void()> done) {
                               work();
                               finish = std::move(done);
                           });
    monitor.setEnabled(true);
    EXPECT_TRUE(monitor.polling());
    monitor.setEnabled(false);
    finish();
    EXPECT_TRUE(notifier.posted.empty());
    EXPECT_FALSE(monitor.inUse(PrivacySensor::camera));
}

TEST(PopoverFormat, ByteRates) {
    const std::pair<double, const char*> cases[] = {
        {0, "0 B/s"},        {-5, "0 B/s"},           {512, "512 B/s"},        {1023.4, "1023 B/s"},
        {1024, "1.0 KB/s"},  {1048575, "1024.0 KB/s"}, {1048576, "1.0 MB/s"}, {1073741824, "1.00 GB/s"},
        {std::nan(""), "0 B/s"},
    };
    for (const auto& [rate, text] : cases) EXPECT_EQ(PopoverFormat::formatByteRate(rate), QString::fromUtf8(text)) << rate;
}

TEST(PopoverFormat, SharesPercentsAndTemperature) {
    struct Case {
        double fraction;
        int cores;
        const char* text;
    } cases[] = {{2.5, 10, "25%"}, {0.03, 10, "0.3%"}, {0, 10, "0%"}, {1.5, 1, "100%"}, {0.996, 10, "10%"},
                 {std::nan(""), 4, "0%"}};
    for (const auto& c : cases) EXPECT_EQ(PopoverFormat::cpuShare(c.fraction, c.cores), QString::fromUtf8(c.text));
    EXPECT_EQ(PopoverFormat::percent(0.005), QStringLiteral("1%"));
    EXPECT_EQ(PopoverFormat::percent(0), QStringLiteral("0%"));
    EXPECT_EQ(PopoverFormat::temperature(61.4), QStringLiteral("61°C"));
    EXPECT_EQ(PopoverFormat::temperature(std::nullopt), QString());
}

TEST(PopoverFormat, TrafficOrderAndTopFive) {
    auto item = [](int pid, double down, double up, std::uint64_t bytes) {
        ProcessNetworkItem i;
        i.pid = pid;
        i.downloadRate = down;
        i.uploadRate = up;
        i.bytesIn = bytes;
        return i;
    };
    // Within 512 B/s the bytes decide; beyond it the rate; equal: the lower pid.
    auto order = PopoverFormat::topTraffic({item(1, 1000, 0, 10'000'000), item(2, 1400, 0, 20'000'000)});
    EXPECT_EQ(order.front().pid, 2);
    order = PopoverFormat::topTraffic({item(1, 1600, 0, 10), item(2, 1000, 0, 20'000'000)});
    EXPECT_EQ(order.front().pid, 1);
    order = PopoverFormat::topTraffic({item(9, 0, 0, 5), item(3, 0, 0, 5)});
    EXPECT_EQ(order.front().pid, 3);
    std::vector<ProcessNetworkItem> seven;
    for (int pid = 1; pid <= 7; ++pid) seven.push_back(item(pid, pid * 10000.0, 0, 0));
    order = PopoverFormat::topTraffic(seven);
    ASSERT_EQ(order.size(), 5u);
    EXPECT_EQ(order.front().pid, 7);
    EXPECT_EQ(order.back().pid, 3);
}

TEST(PopoverFormat, TopGroupsStable) {
    auto group = [](const char* id, double cpu, std::uint64_t memory) {
        ProcessGroup g;
        g.id = id;
        g.cpuFraction = cpu;
        g.footprintBytes = memory;
        return g;
    };
    const std::vector<ProcessGroup> groups{group("a", 0.1, 7), group("b", 0.5, 1), group("c", 0.5, 2),
                                           group("d", 0.2, 3), group("e", 0.9, 4), group("f", 0.0, 5),
                                           group("g", 0.3, 6)};
    auto ids = [](const std::vector<ProcessGroup>& list) {
        std::string text;
        for (const auto& g : list) text += g.id;
        return text;
    };
    EXPECT_EQ(ids(PopoverFormat::topGroups(groups, false)), "ebcgd");
    EXPECT_EQ(ids(PopoverFormat::topGroups(groups, true)), "agfed");
    EXPECT_EQ(ids(PopoverFormat::topGroups({}, true)), "");
}

TEST(MenuBarPanel, FiguresBeforeAnySampleAndSectionToggling) {
    MenuBarPanelModel panel([](const MonitorKit::ShownProcess&, bool, std::function<void(MonitorKit::Termination)>) {}, 100);
    EXPECT_EQ(panel.selectedDomain(), QStringLiteral("cpu"));
    EXPECT_EQ(panel.cpuPercent(), QStringLiteral("0%"));
    EXPECT_EQ(panel.memoryUsed(), QString());
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 0 B/s"));
    EXPECT_EQ(panel.uploadText(), QStringLiteral("↑ 0 B/s"));
    EXPECT_EQ(panel.anePower(), QString());
    EXPECT_EQ(panel.anePowerLine(), QString()) << "no power figure yet: no 0 W line";
    EXPECT_EQ(panel.hottestText(), QString());
    panel.toggle(QStringLiteral("cpu"));
    EXPECT_EQ(panel.selectedDomain(), QString());
    panel.toggle(QStringLiteral("memory"));
    EXPECT_EQ(panel.selectedDomain(), QStringLiteral("memory"));
}

TEST(MenuBarPanel, TrafficRowsAndSummedRates) {
    Harness h;
    auto& controller = h.make();
    MenuBarPanelModel panel;
    panel.setController(&controller);
    panel.setSelectedDomain(QStringLiteral("network"));  // where the rows are drawn
    controller.setPopoverOpen(true);
    ProcessNetworkItem a;
    a.pid = 10;
    a.name = "<b>curl</b>";
    a.downloadRate = 600;
    ProcessNetworkItem b;
    b.pid = 11;
    b.name = "ssh";
    b.downloadRate = 300;
    b.uploadRate = 300;
    b.bytesIn = 2048;
    h.trafficPending.front()({a, b});
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 900 B/s"));  // the processes' sum is larger
    const auto rows = panel.networkRows();
    ASSERT_EQ(rows.size(), 2);
    // Equal total rates (600 B/s): the larger byte count comes first.
    const auto first = rows.front().toMap();
    EXPECT_EQ(first.value("pid").toInt(), 11);
    EXPECT_FALSE(first.value("showDown").toBool());  // 300 down and 300 up: the total instead
    EXPECT_FALSE(first.value("showUp").toBool());
    EXPECT_EQ(first.value("totalText").toString(), QStringLiteral("2 KB"));
    const auto second = rows.back().toMap();
    EXPECT_EQ(second.value("name").toString(), QStringLiteral("\u2068<b>curl</b>\u2069"));  // kept as text, isolated
    EXPECT_TRUE(second.value("showDown").toBool());
    EXPECT_FALSE(second.value("showUp").toBool());
    EXPECT_EQ(second.value("downText").toString(), QStringLiteral("↓600 B/s"));
}

// A machine of many groups, one of them renamed from one phase to the next: 400 idle
// processes and "star" (pid 5000), the busiest and the largest.
class CrowdedSensors final : public QuietSensors {
public:
    std::atomic<int> phase{0};
    std::vector<ProcessReading> sampleProcesses() override {
        std::vector<ProcessReading> all;
        for (int i = 0; i < 400; ++i) {
            const std::uint64_t size = static_cast<std::uint64_t>(i % 13 + 1) << 20;
            auto reading = ProcessReading::make(1000 + i, "idle-" + std::to_string(i), 0.001 * (i % 7), size, size,
                                                "/usr/bin/idle-" + std::to_string(i));
            reading.startTicks = 50;
            all.push_back(std::move(reading));
        }
        auto star = ProcessReading::make(5000, phase.load() == 0 ? "star-a" : "star-b", 0.9, 900u << 20, 900u << 20,
                                         "/usr/bin/star");
        star.startTicks = 77;
        all.push_back(std::move(star));
        return all;
    }
};

// On a machine of many groups the panel's rows come from the index of the snapshot they
// were drawn from, made on a worker: the top groups in the panel's order, the traffic
// row's sampled name. A refresh between a snapshot's arrival and that answer keeps the
// rows of the snapshot last drawn, and the answer brings the new ones.
TEST(MenuBarPanel, ACrowdedMachineIsDrawnFromTheIndexOfTheDrawnSnapshot) {
    Harness h;
    auto source = std::make_shared<CrowdedSensors>();
    h.sensorSource = source;
    auto& controller = h.make();
    MenuBarPanelModel panel;
    panel.setController(&controller);
    panel.setSelectedDomain(QStringLiteral("network"));
    controller.setPopoverOpen(true);
    ASSERT_FALSE(h.trafficPending.empty());
    ProcessNetworkItem traffic;
    traffic.pid = 5000;
    traffic.startTicks = 77;
    traffic.name = "traffic-name";
    traffic.downloadRate = 4096;
    h.trafficPending.front()({traffic});
    const auto name = [&] {
        const auto rows = panel.networkRows();
        return rows.isEmpty() ? QString() : rows.front().toMap().value("name").toString();
    };
    const QString starA = QStringLiteral("\u2068star-a\u2069");
    const QString starB = QStringLiteral("\u2068star-b\u2069");
    ASSERT_TRUE(QTest::qWaitFor([&] { return name() == starA && !panel.cpuGroups().isEmpty(); }, ZelkorTest::hangBoundMs));
    const auto current = controller.sensors()->current();
    ASSERT_GT(current->processGroups.size(), RankedGroups::rankedInPlace);
    const auto ids = [](const QVariantList& rows) {
        QStringList out;
        for (const auto& row : rows) out.append(row.toMap().value("id").toString());
        return out;
    };
    const auto expected = [](const std::vector<ProcessGroup>& groups) {
        QStringList out;
        for (const auto& group : groups) out.append(QString::fromStdString(group.id));
        return out;
    };
    EXPECT_EQ(ids(panel.cpuGroups()), expected(PopoverFormat::topGroups(current->processGroups, false)));
    EXPECT_EQ(ids(panel.memoryGroups()), expected(PopoverFormat::topGroups(current->processGroups, true)));
    EXPECT_EQ(panel.cpuGroups().front().toMap().value("name").toString(), starA);

    // Connected after the panel: when this runs, the panel has refreshed for the new
    // snapshot, whose index the worker has not answered yet (its answer is queued here).
    source->phase = 1;
    int seenBeforeAnswer = 0;
    QObject::connect(controller.sensors(), &SensorMonitorModel::snapshotChanged, &panel, [&] {
        const auto now = controller.sensors()->current();
        const bool renamed = std::any_of(now->processGroups.begin(), now->processGroups.end(),
                                         [](const ProcessGroup& group) { return group.name == "star-b"; });
        if (!renamed || name() == starB) return;
        ++seenBeforeAnswer;
        EXPECT_EQ(name(), starA);
        EXPECT_EQ(panel.cpuGroups().front().toMap().value("name").toString(), starA);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return name() == starB; }, ZelkorTest::hangBoundMs));
    EXPECT_GE(seenBeforeAnswer, 1);
    EXPECT_EQ(panel.cpuGroups().front().toMap().value("name").toString(), starB);
    controller.setPopoverOpen(false);
}

TEST(MenuBarPanel, HiddenPanelFollowsOnlyOnceShown) {
    Harness h;
    h.settings.setMenuBarReadout(MenuBarReadout::download);
    auto& controller = h.make();
    MenuBarPanelModel panel;
    panel.setController(&controller);
    QSignalSpy figures(&panel, &MenuBarPanelModel::figuresChanged);
    const auto t0 = h.clock.moment.monotonic;
    // Received totals 0 then 2048 one second apart: 2 KB/s, ticked while the panel is hidden.
    h.center.evaluate(networkSnapshot(t0, 0, 0), std::nullopt, h.clock.now(), {});
    h.clock.moment.monotonic = t0 + 1s;
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 2048, 0), std::nullopt, h.clock.now(), {});
    // The center evaluated as the controller's tick does it (its own quiet monitors would
    // overwrite the rates).
    emit controller.ticked();
    EXPECT_EQ(figures.count(), 0);
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 0 B/s"));

    controller.setPopoverOpen(true);  // what happened meanwhile shows at once
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 2.0 KB/s"));
    h.clock.moment.monotonic = t0 + 2s;
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 2548, 0), std::nullopt, h.clock.now(), {});
    emit controller.ticked();  // and while shown, every tick
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 500 B/s"));

    controller.setPopoverOpen(false);
    const int seen = figures.count();
    h.clock.moment.monotonic = t0 + 3s;
    h.center.evaluate(networkSnapshot(h.clock.moment.monotonic, 9548, 0), std::nullopt, h.clock.now(), {});
    emit controller.ticked();
    EXPECT_EQ(figures.count(), seen);
    EXPECT_EQ(panel.downloadText(), QStringLiteral("↓ 500 B/s"));
}

// Every request asks first, sends the start time the row was sampled with (never one
// read at the click), tells the true outcome in the inspector's words, and offers a
// force quit, pinned the same way, for what outlived the request.
TEST(MenuBarPanel, EndingIsPinnedToTheRowAndTellsTheTrueOutcome) {
    struct Sent {
        int pid;
        std::uint64_t start;
        bool force;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> sent;
    std::vector<std::function<void(TerminationOutcome)>> answers;
    MenuBarPanelModel panel(
        [&](const MonitorKit::ShownProcess& shown, bool force, std::function<void(MonitorKit::Termination)> done) {
            sent.push_back({shown.pid, shown.startTicks, force});
            answers.push_back(std::move(done));
        },
        500);
    // Never ourselves or init, and never a row without its sample's start time.
    panel.requestProcessTermination(500, 9, QStringLiteral("ourselves"), false);
    EXPECT_EQ(panel.confirmText(), QString());
    EXPECT_EQ(panel.statusMessage(), QStringLiteral("不能终止 \u2068ourselves\u2069 (PID 500)"));
    panel.requestProcessTermination(1, 9, QStringLiteral("init"), false);
    EXPECT_EQ(panel.confirmText(), QString());
    panel.requestProcessTermination(41, 0, QStringLiteral("Unknown"), false);
    EXPECT_EQ(panel.confirmText(), QString());
    EXPECT_EQ(panel.statusMessage(), QStringLiteral("无法确认 PID 41 仍是所见的 \u2068Unknown\u2069：未发送信号"));
    EXPECT_TRUE(sent.empty());

    const struct {
        TerminationOutcome outcome;
        const char* status;
    } cases[] = {
        {TerminationOutcome::exited, "已终止 \u2068Safari\u2069 (PID 42)"},
        {TerminationOutcome::gone, "\u2068Safari\u2069 (PID 42) 已经退出"},
        {TerminationOutcome::changed, "\u2068Safari\u2069 已退出，PID 42 现属于另一个进程：未发送信号"},
        {TerminationOutcome::notPermitted, "无权终止 \u2068Safari\u2069 (PID 42)：它属于另一个用户"},
        {TerminationOutcome::stillRunning, "\u2068Safari\u2069 (PID 42) 仍在运行：它没有响应终止请求，可以强制退出"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sent.clear();
        answers.clear();
        panel.requestProcessTermination(42, 777, QStringLiteral("Safari"), false);
        EXPECT_TRUE(panel.confirmText().contains(QStringLiteral("Safari")));
        EXPECT_FALSE(panel.confirmForce());
        EXPECT_TRUE(sent.empty()) << "asks first";
        panel.confirmTermination();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front(), (Sent{42, 777, false}));
        EXPECT_EQ(panel.confirmText(), QString());
        answers.front()(c.outcome);
        EXPECT_EQ(panel.statusMessage(), QString::fromUtf8(c.status));
        const bool offered = c.outcome == TerminationOutcome::stillRunning;
        EXPECT_EQ(panel.confirmForce(), offered);
        if (!offered) continue;
        EXPECT_TRUE(panel.confirmText().contains(QStringLiteral("仍在运行"))) << panel.confirmText().toStdString();
        panel.confirmTermination();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent.back(), (Sent{42, 777, true}));
        answers.back()(TerminationOutcome::exited);
        EXPECT_EQ(panel.statusMessage(), QStringLiteral("已终止 \u2068Safari\u2069 (PID 42)"));
        EXPECT_FALSE(panel.confirmForce()) << "nothing more to offer";
    }
}

TEST(MenuBarPanel, StatusMessageClearsOnlyItsOwnText) {
    MenuBarPanelModel panel([](const MonitorKit::ShownProcess&, bool, std::function<void(MonitorKit::Termination)>) {}, 100);
    panel.postStatus(QStringLiteral("A"));
    QTest::qWait(1000);  // at least: A's clearing falls due while B is shown
    QElapsedTimer sinceB;
    sinceB.start();
    panel.postStatus(QStringLiteral("B"));
    EXPECT_EQ(panel.statusMessage(), QStringLiteral("B"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
    // Cleared by B's own timer (2.2 s, which a coarse timer may fire up to 5 % early),
    // never by A's, due at most 1.2 s after B came. A loaded machine only adds to this.
    EXPECT_GE(sinceB.elapsed(), 2200 * 95 / 100 - 5);
}

TEST(TrayIcon, RendersEveryReadoutSharply) {
    for (const auto readout : allMenuBarReadouts) {
        const QString symbol = QString::fromUtf8(symbolName(readout).data());
        const QImage image = renderTrayIcon(symbol, QStringLiteral("88%"), 24, 2.0);
        EXPECT_EQ(image.width(), 48) << symbol.toStdString();
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
        // Something is drawn in the lower (value) half: white pixels.
        int white = 0;
        for (int y = image.height() / 2; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) > 200) ++white;
        EXPECT_GT(white, 10) << symbol.toStdString();
    }
}

TEST(TrayIcon, KeptRendererDrawsThePicturesOfAFreshSearch) {
    // Every readout's kind of text, short and long (the rates shrink on small plates),
    // at the sizes trays give and on HiDPI, mixed so that each picture follows another
    // symbol, size or value: nothing of the previous picture may show through.
    const char* values[] = {"1%", "88%", "100%", "--", "\u20071.5K/s", "999.9K/s", "12.3M/s", "8.8W", "10W"};
    const int sizes[] = {16, 22, 24, 30, 36, 48};
    std::vector<QString> symbols;
    for (const auto readout : allMenuBarReadouts) symbols.push_back(QString::fromUtf8(symbolName(readout).data()));
    TrayIconRenderer renderer;
    for (qreal ratio : {1.0, 2.0}) {
        for (int i = 0; i < static_cast<int>(std::size(values) * std::size(sizes)); ++i) {
            const QString value = QString::fromUtf8(values[(i * 5) % std::size(values)]);
            const int size = sizes[i % std::size(sizes)];
            const QString& symbol = symbols[i % symbols.size()];
            SCOPED_TRACE(value.toStdString() + " at " + std::to_string(size) + "@" + std::to_string(ratio));
            const QImage expected = steppedTrayIcon(symbol, value, size, ratio);
            const QImage kept = renderer.render(symbol, value, size, ratio);
            EXPECT_DOUBLE_EQ(kept.devicePixelRatio(), ratio);
            EXPECT_EQ(kept, expected);
            EXPECT_EQ(renderTrayIcon(symbol, value, size, ratio), expected);
        }
    }

    // Hinting rounds advances differently at each size, so a guess from one measurement
    // is sometimes one off either way: over a wide range of plates the size must still be
    // the one the stepping search found.
    for (const char* text : {"100%", "--", "1.5K/s", "999.9K/s", "12.3M/s", "1023B/s", "0.1G/s", "8.8W"}) {
        for (int size = 16; size <= 128; ++size) {
            const QString value = QString::fromUtf8(text);
            ASSERT_EQ(renderer.valuePixelSize(value, size), steppedPixelSize(value, size)) << text << " at " << size;
        }
    }

    // A percentage fits at the largest size: one measurement; a rate that must shrink is
    // found from its first measurement and its neighbours, not by a search.
    const int before = renderer.measurements();
    renderer.valuePixelSize(QStringLiteral("100%"), 22);
    EXPECT_EQ(renderer.measurements() - before, 1);
    const int shrinking = renderer.measurements();
    renderer.valuePixelSize(QStringLiteral("999.9K/s"), 48);
    EXPECT_LE(renderer.measurements() - shrinking, 3);

    // The application font changes (appearance settings): the kept fonts follow it.
    const QFont original = QGuiApplication::font();
    QFont larger = original;
    larger.setPixelSize(original.pixelSize() + 7);
    larger.setFamilies({QStringLiteral("DejaVu Sans")});
    QGuiApplication::setFont(larger);
    const QImage afterChange = renderer.render(QStringLiteral("cpu"), QStringLiteral("1.5K/s"), 36, 1.0);
    const QImage expectedAfterChange = steppedTrayIcon(QStringLiteral("cpu"), QStringLiteral("1.5K/s"), 36, 1.0);
    QGuiApplication::setFont(original);
    EXPECT_EQ(afterChange, expectedAfterChange);
    EXPECT_EQ(renderer.render(QStringLiteral("cpu"), QStringLiteral("1.5K/s"), 36, 1.0),
              steppedTrayIcon(QStringLiteral("cpu"), QStringLiteral("1.5K/s"), 36, 1.0));
}

TEST(TrayIcon, PictureHandedOutOnlyWhenItChanges) {
    TrayIconPictures pictures(2);
    const QString cpu = QStringLiteral("cpu");
    struct Step {
        const char* value;
        int size;
        bool handedOut;
        int renders;
    } steps[] = {
        {"12%", 22, true, 1},
        {"12%", 22, false, 1},   // the readout recomputed to the same text
        {"13%", 22, true, 2},
        {"12%", 22, true, 2},    // came back: the kept picture, not drawn again
        {"12%", 36, true, 3},    // the tray resized the icon
        {"14%", 36, true, 4},
        {"13%", 22, true, 5},    // beyond the two kept pictures: drawn again
    };
    const QIcon* shown = nullptr;
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.value) + " at " + std::to_string(step.size));
        const QIcon* icon = pictures.update(cpu, QString::fromUtf8(step.value), step.size, 1.0);
        EXPECT_EQ(icon != nullptr, step.handedOut);
        EXPECT_EQ(pictures.renders(), step.renders);
        if (!icon) continue;
        shown = icon;
        // The picture handed out is the one for this value and size.
        const QImage expected = renderTrayIcon(cpu, QString::fromUtf8(step.value), step.size, 1.0);
        EXPECT_EQ(icon->pixmap(QSize(step.size, step.size)).toImage().convertToFormat(expected.format()), expected);
    }
    // The symbol is part of the picture too, and a new icon gets the current picture.
    EXPECT_NE(pictures.update(QStringLiteral("memorychip"), QStringLiteral("13%"), 22, 1.0), nullptr);
    EXPECT_EQ(pictures.update(QStringLiteral("memorychip"), QStringLiteral("13%"), 22, 1.0), nullptr);
    pictures.forgetShown();
    EXPECT_NE(pictures.update(QStringLiteral("memorychip"), QStringLiteral("13%"), 22, 1.0), nullptr);
    EXPECT_NE(shown, nullptr);
}

TEST(TrayIcon, PanelPlacement) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(295, 500);
    // Top-right tray: below the icon, right edges aligned.
    EXPECT_EQ(placePanel(QRect(1880, 0, 24, 24), {}, panel, screen), QRect(1609, 28, 295, 500));
    // Bottom tray: above the icon.
    EXPECT_EQ(placePanel(QRect(1880, 1056, 24, 24), {}, panel, screen).bottom(), 1051);
    // Left edge: clamped into the screen.
    EXPECT_EQ(placePanel(QRect(4, 0, 24, 24), {}, panel, screen).left(), 0);
    // Unknown icon: at the cursor, clamped.
    EXPECT_EQ(placePanel(QRect(), QPoint(1900, 10), panel, screen), QRect(1625, 18, 295, 500));
}

// An alert raised in a Chinese session reads Chinese in its notification and in the log the
// check-up screen shows, the figures and the process name filled in as they are; so do the
// camera and microphone notices.
TEST(MonitoringCenter, AlertTextsFollowTheInterfaceLanguage) {
    const Testing::InterfaceLanguageScope language("zh_CN.UTF-8");
    ASSERT_TRUE(language.installed());
    Harness h;
    raiseCpuAlert(h);
    ASSERT_EQ(h.notifier.posted.size(), 1u);
    EXPECT_EQ(h.notifier.posted.front().body, QStringLiteral("CPU 占用 95%（上限 80%）"));
    EXPECT_NE(h.notifier.posted.front().title, QStringLiteral("High CPU load"));
    ASSERT_FALSE(h.center.alertLog().empty());
    EXPECT_EQ(MonitoringCenter::alertMessage(h.center.alertLog().front()), h.notifier.posted.front().body);

    // Every kind's body: Chinese, never one English word of its format left (a unit such as
    // GB or the name CPU is no sentence).
    const QRegularExpression english(QStringLiteral("\\b(?!CPU\\b)[A-Za-z]{3,}"));
    using K = HealthKit::AlertKind;
    for (K kind : {K::temperature, K::cpu, K::swap, K::memoryPressure, K::diskSpace, K::battery, K::processCPU}) {
        HealthKit::AlertEvent event;
        event.kind = kind;
        event.value = 3;
        event.threshold = 2;
        event.subject = "7z";
        const QString body = MonitoringCenter::alertMessage(event);
        EXPECT_FALSE(english.match(body).hasMatch()) << body.toStdString();
        EXPECT_FALSE(english.match(MonitoringCenter::alertTitle(kind)).hasMatch()) << int(kind);
    }

    PrivacyHarness privacy;
    privacy.probe->script = {{CaptureUse::inUse, CaptureUse::inUse}};
    privacy.make().setEnabled(true);
    ASSERT_EQ(privacy.notifier.posted.size(), 2u);
    for (const auto& posted : privacy.notifier.posted) {
        EXPECT_FALSE(english.match(posted.title).hasMatch()) << posted.title.toStdString();
        EXPECT_FALSE(english.match(posted.body).hasMatch()) << posted.body.toStdString();
    }
}
