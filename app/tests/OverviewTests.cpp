#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "ZelkorTest/QuietSensorSource.hpp"
#include "MasonryLayout.hpp"
#include "OverviewFormat.hpp"
#include "OverviewHistory.hpp"
#include "Platform/MachineIdentity.hpp"
#include "QmlTestSupport.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"
#include "SystemOverviewModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace ZelkorPro;
using namespace std::chrono_literals;
using MonitorKit::InterfaceFamily;

TEST(MasonryLayout, ColumnsAndPlacementsFollowTheWidth) {
    const MasonryLayout layout{340, 4, 16};
    struct Case {
        double width;
        int columns;
        double columnWidth;
    };
    for (const Case& c : {Case{690, 1, 690}, Case{700, 2, 342}, Case{1100, 3, 356}, Case{1500, 4, 363}, Case{2000, 4, 488}}) {
        EXPECT_EQ(layout.columnCount(c.width), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(layout.columnWidth(c.width, c.columns), c.columnWidth) << c.width;
    }
    // Exactly three minimum columns with their gaps fit; one point less does not.
    EXPECT_EQ(layout.columnCount(3 * 340 + 2 * 16), 3);
    EXPECT_EQ(layout.columnCount(3 * 340 + 2 * 16 - 1), 2);
    EXPECT_EQ(layout.columnCount(0), 1);
    EXPECT_EQ((MasonryLayout{340, 0, 16}).columnCount(5000), 1);

    const auto placed = layout.place(1100, {200, 100, 150, 120, 80});
    const double w = 356;
    const std::vector<MasonryLayout::Placement> expected{
        {0, 0, w, 200}, {w + 16, 0, w, 100}, {2 * (w + 16), 0, w, 150}, {w + 16, 116, w, 120}, {2 * (w + 16), 166, w, 80}};
    EXPECT_EQ(placed, expected);
    EXPECT_DOUBLE_EQ(layout.height(1100, {200, 100, 150, 120, 80}), 246);
    EXPECT_DOUBLE_EQ(layout.height(1100, {}), 0);

    // A card of height 0 leaves its column empty: the next card there gets no gap.
    const auto zero = MasonryLayout{340, 1, 16}.place(340, {0, 50});
    EXPECT_DOUBLE_EQ(zero[1].y, 0);
}

MonitorKit::NetworkSnapshot traffic(std::uint64_t in, std::uint64_t out, std::uint64_t loopback = 0) {
    MonitorKit::NetworkSnapshot n;
    n.interfaces = {{"eth0", InterfaceFamily::wired, in / 2, out / 2, 0, 0},
                    {"wlan0", InterfaceFamily::wifi, in - in / 2, out - out / 2, 0, 0},
                    {"lo", InterfaceFamily::loopback, loopback, loopback, 0, 0}};
    return n;
}

TEST(NetworkRateTracker, RatesFromTheSecondSnapshotAndAFallingSumIsAbsentOnce) {
    NetworkRateTracker tracker;
    const auto t = std::chrono::steady_clock::time_point{} + 1000s;
    tracker.update(traffic(1'000'000, 500, 7), t);
    EXPECT_FALSE(tracker.downBytesPerSecond);
    EXPECT_FALSE(tracker.upBytesPerSecond);

    tracker.update(traffic(3'000'000, 4500, 999'999), t + 2s);  // loopback never counts
    EXPECT_EQ(tracker.downBytesPerSecond, 1'000'000.0);
    EXPECT_EQ(tracker.upBytesPerSecond, 2000.0);

    tracker.update(traffic(9'000'000, 9000), t + 2s);  // same stamp: rates kept, baseline moves
    EXPECT_EQ(tracker.downBytesPerSecond, 1'000'000.0);

    tracker.update(traffic(100, 11000), t + 3s);  // an interface went away
    EXPECT_FALSE(tracker.downBytesPerSecond);
    EXPECT_EQ(tracker.upBytesPerSecond, 2000.0);
    tracker.update(traffic(1100, 11000), t + 4s);
    EXPECT_EQ(tracker.downBytesPerSecond, 1000.0);
}

TEST(MetricHistory, KeepsTheNewestFortyValues) {
    MetricHistory history;
    for (int i = 1; i <= 41; ++i) history.push(i, MetricHistory::Series::power);
    ASSERT_EQ(history.power.size(), 40u);
    EXPECT_EQ(history.power.front(), 2);
    EXPECT_EQ(history.power.back(), 41);
    EXPECT_TRUE(history.cpu.empty());
}

TEST(OverviewFormat, ColourRulesAndTexts) {
    EXPECT_EQ(OverviewFormat::usageTint(0.59, "blue"), "blue");
    EXPECT_EQ(OverviewFormat::usageTint(0.6, "blue"), "orange");
    EXPECT_EQ(OverviewFormat::usageTint(0.85, "blue"), "red");
    EXPECT_EQ(OverviewFormat::thermal(69.9).color, "green");
    EXPECT_EQ(OverviewFormat::thermal(70.0).color, "yellow");
    EXPECT_EQ(OverviewFormat::thermal(95.0).color, "red");
    EXPECT_EQ(OverviewFormat::thermal(std::nullopt).label, "—");
    EXPECT_EQ(OverviewFormat::temperatureColor(59.9), "green");
    EXPECT_EQ(OverviewFormat::temperatureColor(60.0), "orange");
    EXPECT_EQ(OverviewFormat::temperatureColor(80.0), "red");
    EXPECT_EQ(OverviewFormat::loadColor(59.99), "green");
    EXPECT_EQ(OverviewFormat::loadColor(std::nan("")), "red");

    EXPECT_EQ(OverviewFormat::uptime(3599), "59分");
    EXPECT_EQ(OverviewFormat::uptime(3600), "1小时 0分");
    EXPECT_EQ(OverviewFormat::uptime(86400), "1天 0小时");
    EXPECT_FALSE(OverviewFormat::uptime(std::nullopt));

    EXPECT_FALSE(OverviewFormat::showsSparkline({0.3, 0.3}));
    EXPECT_FALSE(OverviewFormat::showsSparkline({0.001, 0.009}));
    EXPECT_TRUE(OverviewFormat::showsSparkline({0.30, 0.31}));

    MonitorKit::SystemFacts::Battery battery;
    EXPECT_EQ(OverviewFormat::powerSource(battery, false), "电源供电");
    battery.isInstalled = true;
    battery.percent = 100;
    battery.onBattery = false;
    EXPECT_EQ(OverviewFormat::powerSource(battery, false), "电源供电 100%");  // full, on mains: not charging
    EXPECT_EQ(OverviewFormat::powerSource(battery, true), "充电中 100%");
    battery.onBattery = true;
    EXPECT_EQ(OverviewFormat::powerSource(battery, false), "电池 100%");

    MonitorKit::CoreTopology hybrid{{{"Performance", 8}, {"Efficiency", 4}}};
    EXPECT_EQ(OverviewFormat::coreSummary(12, hybrid, 16, 16ull << 30), "12 核 (8P+4E) · 16 核 GPU · 16.0 GB");
    EXPECT_EQ(OverviewFormat::coreSummary(8, MonitorKit::CoreTopology{{{"", 8}}}, std::nullopt, 16ull << 30),
              "8 核 · 16.0 GB");
    EXPECT_EQ(OverviewFormat::chipTitle(""), "Linux");
    EXPECT_EQ(OverviewFormat::volumeLabel("/media/user/Data"), "Data");

    using Reason = MonitorKit::SensorUnavailableReason;
    EXPECT_EQ(OverviewFormat::unavailableText("fans", Reason::notPresentOnThisMac), "This computer has no fans.");
    EXPECT_EQ(OverviewFormat::unavailableText("Fans", Reason::notPresentOnThisMac), "This computer doesn't have these sensors.");
    EXPECT_EQ(OverviewFormat::unavailableText("cores", Reason::notExposedByThisMac),
              "This computer doesn't report per-core clock speeds.");
}

TEST(SystemOverviewModel, UnavailableReadingsGrowNoSeriesAndShowTheirReason) {
    auto now = std::chrono::steady_clock::time_point{} + 5000s;
    SystemOverviewModel model([&] { return now; }, [] { return SystemOverviewModel::Facts{}; });

    MonitorKit::SystemSnapshot snapshot;
    snapshot.monotonicTime = now;
    snapshot.cpu = MonitorKit::CPUSnapshot{};
    model.recordSystemSample(snapshot);
    EXPECT_EQ(model.history().cpu.size(), 1u);
    EXPECT_TRUE(model.history().mem.empty());

    MonitorKit::SensorSnapshot sensor;
    sensor.ane = MonitorKit::ANEReading::make(50.0, 4.0, {}, false);
    sensor.power = MonitorKit::PowerReading{3.0, std::nullopt, std::nullopt, std::nullopt};
    model.recordSensorSample(sensor);
    EXPECT_TRUE(model.history().ane.empty());
    EXPECT_TRUE(model.history().power.empty());
}

/// One processor that is busy for `step` of every 900 idle ticks between samples.
class SteadyLoad final : public MonitorKit::SystemMonitorSource {
public:
    std::optional<MonitorKit::PerCoreTicks> sampleTicks() override {
        std::lock_guard lock(mutex);
        busy += step;
        return MonitorKit::PerCoreTicks{{{0, busy, 0, 0, idle += 900}}};
    }
    std::optional<MonitorKit::MemorySnapshot> sampleMemory() override {
        return MonitorKit::MemorySnapshot{1000, 100, 200, 300, 50, 0, 250};
    }
    std::optional<std::vector<MonitorKit::InterfaceStats>> sampleInterfaces() override { return std::nullopt; }
    MonitorKit::PathStatus pathStatus() override { return MonitorKit::PathStatus::satisfied(InterfaceFamily::wired); }
    std::vector<MonitorKit::PathMonitor::ResolvedInterface> pathInterfaces() override { return {}; }
    void startPathObserver() override {}
    void stopPathObserver() override {}

    std::mutex mutex;
    std::uint64_t busy = 0;
    std::uint64_t idle = 0;
    std::uint64_t step = 100;
};

/// No sensors and no processes: only the sample's moment.
using NoSensors = ZelkorTest::QuietSensorSource;

// The two monitors sample the same second a little apart; their readings reach the screen
// together: a system sample is recorded at once but shown with the next sensor sample
// while the sensor monitor runs, and on its own once the wait for that sample is over.
TEST(SystemOverviewModel, ShowsASystemSampleWithTheSensorSampleOfItsSecond) {
    SensorMonitorModel sensor(std::make_shared<NoSensors>(), 3600, 5, [] { return true; });
    auto processor = std::make_shared<SteadyLoad>();
    SystemMonitorModel system(processor, 3600);
    SystemOverviewModel model([] { return std::chrono::steady_clock::now(); }, [] { return SystemOverviewModel::Facts{}; });
    model.setPairingWait(std::chrono::hours(1));
    model.setSensorMonitor(&sensor);
    model.setSystemMonitor(&system);
    QSignalSpy sensorSamples(&sensor, &SensorMonitorModel::snapshotChanged);
    QSignalSpy systemSamples(&system, &SystemMonitorModel::snapshotChanged);
    const auto memoryShown = [&] { return model.cards().value("memory").toMap().contains("rows"); };
    const auto usage = [&] { return model.cards().value("cpu").toMap().value("usage").toString(); };
    // The machine facts arrive once, from the worker pool; their refresh shows whatever
    // the monitors hold, so the samples below start after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.header().contains("title"); }, ZelkorTest::hangBoundMs));

    sensor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sensorSamples.count() == 1; }, ZelkorTest::hangBoundMs));
    system.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(model.history().mem.size(), 1u) << "the sample is recorded when it arrives";
    EXPECT_FALSE(memoryShown()) << "but waits for the sensor sample to be shown";

    sensor.setInterval(3601);  // restarts with an immediate sample
    ASSERT_TRUE(QTest::qWaitFor([&] { return sensorSamples.count() == 2; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor(memoryShown, ZelkorTest::hangBoundMs)) << "the sensor sample brings the waiting system reading along";

    // No sensor sample follows this one: the end of the wait shows it alone.
    model.setPairingWait(std::chrono::milliseconds(0));
    system.setInterval(3601);
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 2; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return usage() == "10%"; }, ZelkorTest::hangBoundMs)) << usage().toStdString();

    // Without a running sensor monitor nothing is held back.
    sensor.stop();
    model.setPairingWait(std::chrono::hours(1));
    {
        std::lock_guard lock(processor->mutex);
        processor->step = 300;
    }
    system.setInterval(3602);
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 3; }, ZelkorTest::hangBoundMs));
    // The facts reader's refresh may reach the model before or after this sample.
    EXPECT_TRUE(QTest::qWaitFor([&] { return usage() == "25%"; }, ZelkorTest::hangBoundMs)) << usage().toStdString();

    // The usual order flipped, as on a busy machine: the sensor sample comes first and
    // waits; the system sample of its second completes the pair and both show at once,
    // not after a wait for the next sensor sample.
    sensor.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sensorSamples.count() == 3; }, ZelkorTest::hangBoundMs));
    {
        std::lock_guard lock(processor->mutex);
        processor->step = 900;
    }
    system.setInterval(3603);
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 4; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(usage(), "50%") << "the system sample that completed a waiting pair is shown with it";
    sensor.stop();
    system.stop();
}

// The screen binds each card to its own property: a sample that changes the CPU card
// notifies that card and leaves every card whose content stayed the same alone, and each
// property holds exactly what `cards` holds.
TEST(SystemOverviewModel, EachCardNotifiesOnlyWhenItsOwnContentChanged) {
    auto processor = std::make_shared<SteadyLoad>();
    SystemMonitorModel system(processor, 3600);
    SystemOverviewModel model([] { return std::chrono::steady_clock::now(); }, [] { return SystemOverviewModel::Facts{}; });
    model.setSystemMonitor(&system);
    QSignalSpy systemSamples(&system, &SystemMonitorModel::snapshotChanged);
    QQmlPropertyMap* map = model.cardMap();
    const auto sameAsCards = [&] {
        const QVariantMap cards = model.cards();
        for (auto it = cards.cbegin(); it != cards.cend(); ++it)
            if (map->value(it.key()) != it.value()) return false;
        for (const QString& name : map->keys())
            if (!cards.contains(name) && map->value(name).isValid()) return false;
        return true;
    };

    system.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 1; }, ZelkorTest::hangBoundMs));
    system.setInterval(3601);  // restarts with an immediate sample: the first usage
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cards().value("cpu").toMap().value("usage") == "10%"; }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(sameAsCards());
    const QVariantMap before = model.cards();

    std::map<QString, std::unique_ptr<QSignalSpy>> spies;
    for (const QString& name : map->keys()) {
        const QMetaObject* meta = map->metaObject();
        spies[name] = std::make_unique<QSignalSpy>(map, meta->property(meta->indexOfProperty(name.toUtf8())).notifySignal());
    }
    {
        std::lock_guard lock(processor->mutex);
        processor->step = 300;
    }
    system.setInterval(3602);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.cards().value("cpu").toMap().value("usage") != "10%"; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(sameAsCards());
    const QVariantMap after = model.cards();
    EXPECT_GE(spies.at("cpu")->count(), 1);
    for (const auto& [name, spy] : spies) {
        if (before.value(name) != after.value(name)) continue;
        EXPECT_EQ(spy->count(), 0) << name.toStdString();
    }
    system.stop();
}

// The header names the processor as the machine's cpuinfo does: x86 and older ARM
// kernels print a brand, arm64 kernels only the implementer and part numbers.
TEST(SystemOverviewModel, HeaderNamesTheProcessorFromCpuinfo) {
    struct Case {
        const char* what;
        std::string cpuinfo;
        QString title;
    };
    const std::vector<Case> cases{
        {"x86", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Intel(R) Core(TM) i7-1165G7 @ 2.80GHz\n",
         "Intel(R) Core(TM) i7-1165G7 @ 2.80GHz"},
        {"ARMv7 board", "processor\t: 0\nmodel name\t: ARMv7 Processor rev 4 (v7l)\nHardware\t: BCM2835\n",
         "ARMv7 Processor rev 4 (v7l)"},
        {"Raspberry Pi on arm64", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n"
                                  "Model\t\t: Raspberry Pi 4 Model B Rev 1.4\n",
         "Raspberry Pi 4 Model B Rev 1.4"},
        {"arm64 server", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n", "ARM Neoverse-N1"},
        {"nothing named", "processor\t: 0\n", "aarch64"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const Platform::SystemRoots roots{dir.filePath("proc").toStdString(), dir.filePath("sys").toStdString(),
                                          dir.filePath("etc").toStdString()};
        std::filesystem::create_directories(roots.proc / "sys/kernel");
        std::ofstream(roots.proc / "cpuinfo") << c.cpuinfo;
        std::ofstream(roots.proc / "sys/kernel/arch") << "aarch64\n";
        SystemOverviewModel model([] { return std::chrono::steady_clock::now(); }, [roots] {
            SystemOverviewModel::Facts facts;
            facts.processorName = Platform::readProcessorName(roots);
            return facts;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return model.header().contains("title"); }, ZelkorTest::hangBoundMs)) << c.what;
        EXPECT_EQ(model.header().value("title").toString(), c.title) << c.what;
    }
}

// A machine without core clusters or temperatures: the CPU card has the usage and says
// why the rest is missing, and the card draws both instead of only its title.
TEST(SystemOverviewModel, CpuCardWithoutClustersDrawsItsUsageAndReasons) {
    MonitorKit::SystemSnapshot system;
    MonitorKit::CPUSnapshot cpu;
    cpu.overallUsage = 0.25;
    system.cpu = cpu;
    MonitorKit::SensorSnapshot sensor;
    sensor.status.coreFrequency = MonitorKit::SensorUnavailableReason::notExposedByThisMac;
    sensor.status.temperatures = MonitorKit::SensorUnavailableReason::notExposedByThisMac;
    const QVariantMap card = SystemOverviewModel::cpuCard(&system, &sensor, {});
    const QString clustersReason = "This computer doesn't report per-core clock speeds.";
    const QString temperatureReason = "This computer doesn't expose these sensor readings.";
    EXPECT_EQ(card.value("usage"), "25%");
    EXPECT_EQ(card.value("clustersReason"), clustersReason);
    EXPECT_EQ(card.value("temperatureReason"), temperatureReason);

    MonitorKit::SystemSnapshot unread;  // not sampled yet: the CPU reading has a reason
    const QVariantMap waiting = SystemOverviewModel::cpuCard(&unread, &sensor, {});
    EXPECT_FALSE(waiting.contains("usage"));
    const QString cpuReason = waiting.value("reason").toString();
    EXPECT_FALSE(cpuReason.isEmpty());

    Testing::WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("OverviewCard.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> item(component.createWithInitialProperties({{"title", "CPU"}, {"details", card}}));
    ASSERT_NE(item, nullptr);
    // Delegates hang in the item tree, not the object tree.
    std::function<void(QQuickItem*, QStringList&)> collect = [&](QQuickItem* at, QStringList& texts) {
        if (!at->isVisible()) return;
        if (at->inherits("QQuickText")) texts << at->property("text").toString();
        for (QQuickItem* child : at->childItems()) collect(child, texts);
    };
    auto shownTexts = [&] {
        QStringList texts;
        collect(qobject_cast<QQuickItem*>(item.get()), texts);
        return texts;
    };
    Testing::settle();
    QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains("25%")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(clustersReason)) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(temperatureReason)) << texts.join(" | ").toStdString();

    item->setProperty("details", waiting);
    Testing::settle();
    texts = shownTexts();
    EXPECT_TRUE(texts.contains(cpuReason)) << texts.join(" | ").toStdString();
    EXPECT_FALSE(texts.contains("25%"));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

}  // namespace

// The rings tell a row only the roles that moved: a new CPU reading changes that ring's
// value, figure and history; the GPU ring, unknown throughout, is told nothing, and no
// ring's label is told again.
TEST(SystemOverviewModel, RingsTellOnlyTheRolesThatMoved) {
    auto processor = std::make_shared<SteadyLoad>();
    SystemMonitorModel system(processor, 3600);
    SystemOverviewModel model([] { return std::chrono::steady_clock::now(); }, [] { return SystemOverviewModel::Facts{}; });
    model.setSystemMonitor(&system);
    QSignalSpy systemSamples(&system, &SystemMonitorModel::snapshotChanged);
    OverviewRingRows* rings = model.rings();
    const auto figure = [&](int row) { return rings->data(rings->index(row), OverviewRingRows::TextRole).toString(); };

    system.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 1; }, ZelkorTest::hangBoundMs));
    // The first sample already reads 10 % (the ticks since boot): the restart's sample is
    // waited for by count, or it would land in the history counted below.
    system.setInterval(3601);
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 2; }, ZelkorTest::hangBoundMs));
    ASSERT_EQ(figure(0), "10");
    ASSERT_EQ(rings->rowCount(), 3);
    EXPECT_EQ(rings->data(rings->index(1), OverviewRingRows::LabelRole).toString(), "GPU");
    EXPECT_EQ(figure(1), "—");

    const auto history = [&] { return rings->data(rings->index(0), OverviewRingRows::SeriesRole).value<QList<double>>(); };
    const qsizetype before = history().size();
    QSignalSpy told(rings, &QAbstractItemModel::dataChanged);
    {
        std::lock_guard lock(processor->mutex);
        processor->step = 300;
    }
    system.setInterval(3602);
    ASSERT_TRUE(QTest::qWaitFor([&] { return systemSamples.count() == 3; }, ZelkorTest::hangBoundMs));
    ASSERT_EQ(figure(0), "25");
    QList<int> cpuRoles;
    for (const auto& call : told) {
        const int row = call[0].toModelIndex().row();
        const auto roles = call[2].value<QList<int>>();
        EXPECT_NE(row, 1) << "the unknown GPU ring did not change";
        EXPECT_FALSE(roles.contains(OverviewRingRows::LabelRole));
        if (row == 0) cpuRoles << roles;
    }
    for (int role : {OverviewRingRows::ValueRole, OverviewRingRows::TextRole, OverviewRingRows::SeriesRole})
        EXPECT_TRUE(cpuRoles.contains(role)) << role;
    EXPECT_EQ(history().size(), before + 1);
    system.stop();
}
