// Screens that watch samples, shown in a window: once drawn, they draw no frame while
// no sample arrives, and a sample that changes nothing they show draws none either.
// Frames are counted as the window swaps them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "InspectorFixtures.hpp"
#include "InspectorViewWindow.hpp"
#include "MenuBarController.hpp"
#include "MonitorKit/SensorMonitorSource.hpp"
#include "PrivacyMonitor.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemInspectorScreen.hpp"
#include "SystemMonitorModel.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using namespace std::chrono_literals;

namespace {

/// How long a screen at rest is watched for a frame.
constexpr auto restingWindow = 10s;

/// Counts the frames a window swaps.
class FrameCounter {
  public:
    explicit FrameCounter(QQuickWindow& window) {
        m_connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [this] { ++m_frames; });
    }
    ~FrameCounter() { QObject::disconnect(m_connection); }
    int frames() const { return m_frames; }
    /// Waits until no frame came for `quiet` (the first frames, icons loading, a slide
    /// ending); false when frames still came after `limit`.
    bool waitForQuiet(std::chrono::milliseconds quiet = 1500ms, std::chrono::milliseconds limit = ZelkorTest::hangBound) {
        QElapsedTimer total;
        total.start();
        int seen = m_frames;
        QElapsedTimer since;
        since.start();
        while (total.elapsed() < limit.count()) {
            QTest::qWait(50);
            if (m_frames != seen) {
                seen = m_frames;
                since.restart();
            } else if (since.elapsed() >= quiet.count()) {
                return true;
            }
        }
        return false;
    }
    /// The frames drawn while the event loop runs for `span`.
    int framesDuring(std::chrono::milliseconds span) {
        const int before = m_frames;
        QTest::qWait(static_cast<int>(span.count()));
        return m_frames - before;
    }

  private:
    QMetaObject::Connection m_connection;
    int m_frames = 0;
};

std::vector<MonitorKit::ProcessGroup> restingGroups() {
    return {group("/opt/Editor.app", "Editor",
                  {member(501, "Editor", 0.25, 300u << 20, "/opt/Editor.app/Contents/MacOS/Editor"),
                   member(502, "Editor Helper", 0.05, 80u << 20, "/opt/Editor.app/Contents/MacOS/Helper")},
                  "/opt/Editor.app"),
            group("pid:610", "postgres", {member(610, "postgres", 0.1, 120u << 20)}),
            group("pid:720", "sshd", {member(720, "sshd", 0.0, 8u << 20)})};
}

MonitorKit::SystemSnapshot restingSystem(double seconds) {
    auto snapshot = systemAt(seconds, {{"eth0", 1u << 30, 1u << 28}});
    MonitorKit::MemorySnapshot memory;
    memory.total = 16ull << 30;
    memory.used = 6ull << 30;
    snapshot.memory = memory;
    return snapshot;
}

class InspectorAtRest : public ::testing::TestWithParam<InspectorDomain> {};

/// A machine whose every sample reads the same: the same counters (so no load and no
/// traffic), the same memory and the same processes.
class SteadySystem final : public ZelkorTest::QuietSystemSource {
  public:
    std::optional<MonitorKit::PerCoreTicks> sampleTicks() override {
        MonitorKit::PerCoreTicks ticks;
        for (int cpu = 0; cpu < 4; ++cpu) ticks.cores.push_back({cpu, 1000, 500, 0, 90000});
        return ticks;
    }
    std::optional<MonitorKit::MemorySnapshot> sampleMemory() override {
        MonitorKit::MemorySnapshot memory;
        memory.total = 16ull << 30;
        memory.free = 8ull << 30;
        memory.active = 5ull << 30;
        memory.used = 6ull << 30;
        return memory;
    }
    std::optional<std::vector<MonitorKit::InterfaceStats>> sampleInterfaces() override {
        return std::vector<MonitorKit::InterfaceStats>{
            {"eth0", MonitorKit::InterfaceFamily::wired, 1u << 30, 1u << 28, 0, 0}};
    }
};

class SteadySensors final : public MonitorKit::SensorMonitorSource {
  public:
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override {
        std::vector<MonitorKit::ProcessReading> readings;
        for (const auto& g : restingGroups())
            for (const auto& m : g.members) readings.push_back(m);
        return readings;
    }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

/// A machine whose figures swing between two states, one state per sample: the load
/// of its four cores, its memory and which process is busiest.
class SwingingMachine {
  public:
    void flip() { m_high = !m_high; }
    bool high() const { return m_high; }

  private:
    std::atomic<bool> m_high{false};
};

class SwingingSystem final : public ZelkorTest::QuietSystemSource {
  public:
    explicit SwingingSystem(std::shared_ptr<SwingingMachine> machine) : m_machine(std::move(machine)) {}
    std::optional<MonitorKit::PerCoreTicks> sampleTicks() override {
        // Each sample adds 1000 ticks per core: 900 of them busy, or 100.
        const std::uint64_t busy = m_machine->high() ? 900 : 100;
        m_busy += busy;
        m_idle += 1000 - busy;
        MonitorKit::PerCoreTicks ticks;
        for (int cpu = 0; cpu < 4; ++cpu) ticks.cores.push_back({cpu, m_busy, 0, 0, m_idle});
        return ticks;
    }
    std::optional<MonitorKit::MemorySnapshot> sampleMemory() override {
        MonitorKit::MemorySnapshot memory;
        memory.total = 16ull << 30;
        memory.used = (m_machine->high() ? 12ull : 4ull) << 30;
        memory.wired = (m_machine->high() ? 3ull : 1ull) << 30;
        memory.free = memory.total - memory.used;
        return memory;
    }

  private:
    std::shared_ptr<SwingingMachine> m_machine;
    std::uint64_t m_busy = 0;
    std::uint64_t m_idle = 0;
};

class SwingingSensors final : public MonitorKit::SensorMonitorSource {
  public:
    explicit SwingingSensors(std::shared_ptr<SwingingMachine> machine) : m_machine(std::move(machine)) {}
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override {
        const bool high = m_machine->high();
        return {member(501, "Editor", high ? 0.02 : 0.9, 300u << 20, "/opt/Editor.app/Contents/MacOS/Editor"),
                member(610, "postgres", 0.1, 120u << 20), member(720, "sshd", high ? 0.9 : 0.02, 8u << 20)};
    }
    std::optional<MonitorKit::GPUReading> sampleGPU() override {
        MonitorKit::GPUReading gpu;
        gpu.utilizationPercent = m_machine->high() ? 85 : 5;
        return gpu;
    }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

  private:
    std::shared_ptr<SwingingMachine> m_machine;
};

}  // namespace

// One sample, one drawing: a sample that swings every ring and bar of the overview (and
// a ring's figure from one digit to two) draws its texts and most of every move in one
// frame and the rest of them together in one more, whatever each move's length; and the
// system sample that comes a little before the sensor sample of its second is drawn with
// it, not in a frame of its own.
// The overview screen alone in a window of its own, as large as the tests draw it.
struct OverviewWindow {
    OverviewWindow() {
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("SystemOverviewView.qml")));
        if (!component.isReady()) {
            error = component.errorString().toStdString();
            return;
        }
        object.reset(component.create());
        screen = qobject_cast<QQuickItem*>(object.get());
        if (!screen) return;
        window.resize(1260, 1200);
        screen->setParentItem(window.contentItem());
        screen->setSize(QSizeF(1260, 1200));
    }
    bool ready() const { return screen != nullptr; }
    /// Shows the window, its frames counted from the first, over the two monitors.
    void show(SystemMonitorModel& system, SensorMonitorModel& sensors) {
        window.show();
        screen->setProperty("systemMonitor", QVariant::fromValue(&system));
        screen->setProperty("sensorMonitor", QVariant::fromValue(&sensors));
    }

    QQmlEngine engine;
    QQuickWindow window;
    FrameCounter counter{window};
    std::unique_ptr<QObject> object;
    QQuickItem* screen = nullptr;
    std::string error;
};

TEST(OverviewFrames, ASampleThatMovesEverythingDrawsAtMostTwoFrames) {
    WarningCollector warnings;
    auto machine = std::make_shared<SwingingMachine>();
    // An interval no test reaches: each sample is delivered by hand (an interval change
    // samples at once).
    SystemMonitorModel system(std::make_shared<SwingingSystem>(machine), 3600);
    SensorMonitorModel sensors(std::make_shared<SwingingSensors>(machine), 3600, 15, [] { return true; });
    QSignalSpy systemSamples(&system, &SystemMonitorModel::snapshotChanged);
    QSignalSpy sensorSamples(&sensors, &SensorMonitorModel::snapshotChanged);
    system.start();
    sensors.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return system.hasSnapshot() && sensors.hasSnapshot(); }, ZelkorTest::hangBoundMs));

    OverviewWindow shown;
    ASSERT_TRUE(shown.ready()) << shown.error;
    shown.show(system, sensors);
    FrameCounter& counter = shown.counter;
    std::unique_ptr<QObject>& object = shown.object;

    double interval = 3600;
    // Both samples of a second are taken at once and handed to the models in one turn of
    // the event loop, as the monitors' shared cadence hands them in the app: only the
    // models' own queued calls run until both are in, so no frame can fall between them
    // however slowly this machine draws or samples.
    const auto deliver = [&] {
        interval += 1;
        const qsizetype systemBefore = systemSamples.count();
        const qsizetype sensorBefore = sensorSamples.count();
        system.setInterval(interval);
        sensors.setInterval(interval);
        const auto bothIn = [&] {
            return systemSamples.count() > systemBefore && sensorSamples.count() > sensorBefore;
        };
        QElapsedTimer waited;
        waited.start();
        while (!bothIn() && waited.elapsed() < ZelkorTest::hangBoundMs) {
            QCoreApplication::sendPostedEvents(&system, QEvent::MetaCall);
            QCoreApplication::sendPostedEvents(&sensors, QEvent::MetaCall);
            if (!bothIn()) std::this_thread::sleep_for(1ms);
        }
        return bothIn();
    };
    // The first samples fill the histories the sparklines need and show the rows.
    for (int i = 0; i < 3; ++i) {
        machine->flip();
        ASSERT_TRUE(deliver());
    }
    ASSERT_TRUE(counter.waitForQuiet(1500ms));

    QStringList cpuTexts;
    for (int i = 0; i < 6; ++i) {
        machine->flip();
        const int before = counter.frames();
        ASSERT_TRUE(deliver());
        ASSERT_TRUE(counter.waitForQuiet(1500ms));
        const int frames = counter.frames() - before;
        EXPECT_GE(frames, 1) << "sample " << i << " changed what the screen shows";
        EXPECT_LE(frames, 2) << "frames for sample " << i;
        cpuTexts << shownTexts(shown.screen).filter(QStringLiteral("%")).join(QStringLiteral(" "));
    }
    // The figures did swing: the screen is not still because nothing changed.
    EXPECT_NE(cpuTexts[0], cpuTexts[1]);
    EXPECT_EQ(cpuTexts[0], cpuTexts[2]);
    system.stop();
    sensors.stop();
    object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}

TEST_P(InspectorAtRest, DrawsNoFrameWithoutASampleNorForASampleThatChangesNothing) {
    WarningCollector warnings;
    FakeInspectorServices fake;
    SystemInspectorScreen screen(fake.services());
    screen.setHardwareProbe({});
    screen.setLogicalCores(8);
    const auto groups = restingGroups();
    screen.setSnapshots(sensorAt(1, groups), restingSystem(1));
    screen.model()->setSelectedDomain(GetParam());

    InspectorViewWindow shown(screen, QSize(1200, 900));
    ASSERT_TRUE(shown.ready());
    QQuickWindow& window = shown.window;
    FrameCounter counter(window);
    window.show();

    // The scan the screen asks for on appearing, answered once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.portScans.empty(); }, ZelkorTest::hangBoundMs));
    fake.portScans.front()({});
    fake.portScans.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.trafficSamples.empty(); }, ZelkorTest::hangBoundMs));
    fake.trafficSamples.front().second({traffic(610, "postgres", 0, 0, 4096, 2048, {5432})});
    fake.trafficSamples.clear();

    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.frames() > 0; }, ZelkorTest::hangBoundMs)) << "the screen was drawn";
    ASSERT_TRUE(counter.waitForQuiet()) << "it kept drawing after it had settled";
    EXPECT_EQ(counter.framesDuring(restingWindow), 0) << "frames with no sample arriving";

    // The next samples, a second later, with the same figures.
    for (double at : {2.0, 3.0}) {
        screen.setSnapshots(sensorAt(at, groups), restingSystem(at));
        EXPECT_EQ(counter.framesDuring(1200ms), 0) << "frames for a sample that changed nothing, at " << at;
    }

    // A sample that moves rows (postgres overtakes the editor in memory) may draw until
    // the rows have slid to their places; the unchanged sample after it draws nothing.
    auto grown = groups;
    grown[1].footprintBytes = grown[1].members[0].footprintBytes = 900u << 20;
    screen.setSnapshots(sensorAt(4, grown), restingSystem(4));
    ASSERT_TRUE(counter.waitForQuiet());
    screen.setSnapshots(sensorAt(5, grown), restingSystem(5));
    EXPECT_EQ(counter.framesDuring(1200ms), 0) << "frames for the sample after a move, which changed nothing";
    shown.object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}

INSTANTIATE_TEST_SUITE_P(EveryDomain, InspectorAtRest,
                         ::testing::Values(InspectorDomain::memory, InspectorDomain::network,
                                           InspectorDomain::cpu, InspectorDomain::gpu, InspectorDomain::ane),
                         [](const auto& info) { return rawValue(info.param).toStdString(); });

// The overview over monitors sampling every second: samples keep arriving, none changes
// a figure, and nothing is drawn.
TEST(OverviewAtRest, SamplesThatChangeNothingDrawNoFrame) {
    WarningCollector warnings;
    SystemMonitorModel system(std::make_shared<SteadySystem>(), 1);
    SensorMonitorModel sensors(std::make_shared<SteadySensors>(), 1, 15, [] { return true; });
    system.start();
    sensors.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return system.hasSnapshot() && sensors.hasSnapshot(); }, ZelkorTest::hangBoundMs));

    OverviewWindow shown;
    ASSERT_TRUE(shown.ready()) << shown.error;
    shown.show(system, sensors);
    FrameCounter& counter = shown.counter;
    std::unique_ptr<QObject>& object = shown.object;
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.frames() > 0; }, ZelkorTest::hangBoundMs));
    // The history cards fill their window over the first samples; then every sample
    // reads as the one before.
    ASSERT_TRUE(counter.waitForQuiet(2500ms)) << "it kept drawing while samples changed nothing";
    EXPECT_EQ(counter.framesDuring(restingWindow), 0) << "frames while unchanged samples arrived";
    system.stop();
    sensors.stop();
    object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}

// The tray popover, open: its controller samples every second, and samples that change
// nothing draw nothing.
TEST(TrayPopoverAtRest, SamplesThatChangeNothingDrawNoFrame) {
    WarningCollector warnings;
    TrayControllerFixture tray(std::make_shared<SteadySystem>(), std::make_shared<SteadySensors>(),
                               {traffic(610, "postgres", 0, 0, 4096, 2048, {5432})});
    MenuBarController& controller = *tray.controller;

    QQmlEngine engine;
    std::unique_ptr<QObject> object = tray.loadPanelWindow(engine);
    ASSERT_TRUE(object);
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_TRUE(window);
    FrameCounter counter(*window);
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.popoverOpen() && counter.frames() > 0; }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(counter.waitForQuiet(2500ms)) << "it kept drawing while samples changed nothing";
    EXPECT_EQ(counter.framesDuring(restingWindow), 0) << "frames while unchanged samples arrived";
    object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}
