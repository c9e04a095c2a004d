// The sensors screen: the hardware cards built from a snapshot (notices with the reason
// of every missing source, colour bounds, orders and texts), the screen model's states
// and staleness, and the QML screen over fixture snapshots fed through a sensor
// monitor, plus one live run on this machine. With $ZELKOR_SCREENSHOT_DIR set each
// screen state is saved there as a PNG.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "HardwareTelemetry.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "QmlTestSupport.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "SensorMonitorModel.hpp"
#include "SensorsScreenModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;
using Reason = SensorUnavailableReason;
using namespace std::chrono_literals;

namespace {

// Returns the first card with this name, or an empty map if there is none. Looking up a key in
// that empty map gives an invalid variant, which reads as an empty string.
QVariantMap byCard(const QVariantList& cards, const QString& name) {
    for (const QVariant& card : cards) {
        if (card.toMap().value("card").toString() == name) return card.toMap();
    }
    return {};
}

// Keeps the order of the cards, so comparing the result checks which cards exist and in what
// sequence.
QStringList kinds(const QVariantList& cards) {
    QStringList list;
    for (const QVariant& card : cards) list << card.toMap().value("kind").toString();
    return list;
}

CoreCluster cluster(std::string name, std::string tag, std::vector<CoreFrequencyReading> cores) {
    return {std::move(name), std::move(tag), std::move(cores), std::nullopt};
}

// Every card filled: two fans, temperatures in four groups, two clusters, GPU details,
// an accelerator with clients and all power figures.
SensorSnapshot fullSnapshot() {
    SensorSnapshot s;
    // The speed 1234.9 tells cutting from rounding: the row must read 1234. The second fan has a
    // maximum of 0.0 and no name, which must both end up as empty texts.
    s.fans = {{0, 1234.9, 1200.0, 5600.0, "nct6775 \u00B7 CPU FAN"}, {1, 2010, std::nullopt, 0.0, ""}};
    // The temperatures sit on both sides of the colour bounds: 59.9 is green and 60.0 orange, 79.9
    // is orange and 80.0 red. TA00 and TW00 share 41.0 to test that equal values keep their input
    // order.
    s.temperatures = {{"TA00", "nct6775 \u00B7 SYSTIN", 41.0, TemperatureGroup::other},
                      {"TH00", "nvme \u00B7 Composite", 38.5, TemperatureGroup::storage},
                      {"Tg00", "amdgpu \u00B7 edge", 79.9, TemperatureGroup::gpu},
                      {"Tp00", "coretemp \u00B7 Package id 0", 59.9, TemperatureGroup::cpuPerformance},
                      {"Tp01", "coretemp \u00B7 Core 0", 80.0, TemperatureGroup::cpuPerformance},
                      {"Tp02", "coretemp \u00B7 Core 1", 60.0, TemperatureGroup::cpuPerformance},
                      {"TW00", "Wi-Fi \u00B7 TW00", 41.0, TemperatureGroup::wireless}};
    // The loads 1.2 and -0.1 lie outside 0 to 1 and must be clamped to 1.0 and 0.0. The second
    // cluster has no frequencies, which leads to the idle texts.
    s.coreClusters = {cluster("Performance", "P", {{0, 0.6, 3200.0}, {1, 0.85, 2800.0}, {2, 1.2, 3400.0}, {3, -0.1, 800.0}}),
                      cluster("Efficiency", "E", {{4, 0.2, std::nullopt}, {5, 0.1, std::nullopt}})};
    // The two byte counts are 768 MB and 1 GB in units of 1024, allocated first and in use second.
    // The card lists them the other way round.
    s.gpu = GPUReading{59.99, 41.0, 12.5, 805306368ull, 1073741824ull};
    s.ane = ANEReading::make(12.5, 1.25, {"llama-server (PID 4242)", "whisper (PID 77)"}, true);
    s.power = PowerReading{6.4, 2.1, 1.24, 18.74};
    return s;
}

}  // namespace

TEST(HardwareTelemetry, MissingSourcesBecomeNoticesWithTheirReason) {
    struct Case {
        const char* name;
        SensorStatus status;
        QStringList kinds;
        std::vector<std::pair<QString, QString>> notices;  // card, text
    };
    // `absent` keeps its defaults: a source that is missing without a reason yields no card, not
    // even a notice.
    SensorStatus absent, noFans, controller, sandbox, platform;
    noFans.fans = Reason::notPresentOnThisMac;
    noFans.temperatures = Reason::notPresentOnThisMac;
    noFans.coreFrequency = Reason::notExposedByThisMac;
    noFans.gpu = Reason::notExposedByThisMac;
    controller.fans = controller.temperatures = controller.coreFrequency = Reason::smcUnavailable;
    controller.gpu = Reason::sandboxed;
    // No GPU reason is set here, so this case expects three notices where the two before it expect
    // four.
    platform.fans = platform.coreFrequency = Reason::unsupportedPlatform;
    platform.temperatures = Reason::notExposedByThisMac;
    const std::vector<Case> cases{
        {"no source and no reason", absent, {}, {}},
        {"absent hardware",
         noFans,
         {"notice", "notice", "notice", "notice"},
         {{"fans", "This computer has no fans."},
          {"temperatures", "This computer doesn't have these sensors."},
          {"cores", "This computer doesn't report per-core clock speeds."},
          {"gpu", "This computer doesn't report GPU usage."}}},
        {"controller not opened",
         controller,
         {"notice", "notice", "notice", "notice"},
         {{"fans", "The sensor interface couldn't be opened on this system."},
          {"temperatures", "The sensor interface couldn't be opened on this system."},
          {"cores", "The sensor interface couldn't be opened on this system."},
          {"gpu", "The App Sandbox blocks access to hardware sensors."}}},
        {"other platform",
         platform,
         {"notice", "notice", "notice"},
         {{"fans", "Hardware sensors aren't available on this platform."},
          {"temperatures", "This computer doesn't expose these sensor readings."},
          {"cores", "Hardware sensors aren't available on this platform."}}},
    };
    // The kinds are compared as a whole list, so an extra card fails a case just as a missing one
    // does.
    for (const Case& c : cases) {
        SensorSnapshot snapshot;
        snapshot.status = c.status;
        // The accelerator and power cards never turn into notices.
        snapshot.status.ane = Reason::notPresentOnThisMac;
        snapshot.status.systemPower = Reason::notExposedByThisMac;
        // The last argument is false here and true in the full fixture. With false the reading
        // gives no card, although it carries figures.
        snapshot.ane = ANEReading::make(50, 1, {}, false);
        const QVariantList cards = HardwareTelemetry::cards(snapshot);
        EXPECT_EQ(kinds(cards), c.kinds) << c.name;
        for (const auto& [card, text] : c.notices) EXPECT_EQ(byCard(cards, card).value("text").toString(), text) << c.name;
    }
    SensorSnapshot fanless;
    fanless.status.fans = Reason::notPresentOnThisMac;
    EXPECT_EQ(byCard(HardwareTelemetry::cards(fanless), "fans").value("symbol"), "fanblade");
}

TEST(HardwareTelemetry, CardsShowTheirReadingsInOrderWithColourBounds) {
    // Kept changeable on purpose: later steps alter one reading at a time and build the cards
    // again, while `cards` still holds the result for the untouched snapshot.
    SensorSnapshot s = fullSnapshot();
    const QVariantList cards = HardwareTelemetry::cards(s);
    EXPECT_EQ(kinds(cards), (QStringList{"fans", "temperatures", "cores", "gpu", "ane", "power"}));

    const QVariantList fans = byCard(cards, "fans").value("rows").toList();
    ASSERT_EQ(fans.size(), 2);
    EXPECT_EQ(fans[0].toMap().value("label"), "Fan 0");
    EXPECT_EQ(fans[0].toMap().value("speed"), "1234 RPM");
    EXPECT_EQ(fans[0].toMap().value("maximum"), "/ 5600");
    EXPECT_EQ(fans[1].toMap().value("maximum"), "") << "a maximum of 0 is not shown";
    EXPECT_EQ(fans[0].toMap().value("name"), "nct6775 \u00B7 CPU FAN");
    EXPECT_EQ(fans[1].toMap().value("name"), "");
    // Infinity, 1e300 and NaN have no integer value to show, and converting them to an integer
    // would be undefined in C++, so a placeholder takes their place.
    EXPECT_EQ(HardwareTelemetry::rpm(std::numeric_limits<double>::infinity()), "-- RPM");
    EXPECT_EQ(HardwareTelemetry::rpm(1e300), "-- RPM");
    EXPECT_EQ(HardwareTelemetry::rpm(std::nan("")), "-- RPM");

    const QVariantMap temperatures = byCard(cards, "temperatures");
    EXPECT_EQ(temperatures.value("allLabel"), "All sensors (7)");
    const QVariantList groups = temperatures.value("groups").toList();
    // Seven sensors fall into five groups: three CPU performance sensors share one, and GPU,
    // storage, wireless and other have one sensor each.
    ASSERT_EQ(groups.size(), 5);
    const QVariantMap cpu = groups[0].toMap();
    EXPECT_EQ(cpu.value("name"), "CPU performance cores");
    EXPECT_EQ(cpu.value("count"), "3");
    // (59.9 + 80.0 + 60.0) / 3 is 66.63, shown with one decimal.
    EXPECT_EQ(cpu.value("mean"), "66.6 °C avg");
    EXPECT_EQ(cpu.value("maximum"), "80.0 °C");
    // The colour follows the hottest sensor: the maximum of 80.0 is red, whereas the mean of 66.6
    // would be orange.
    EXPECT_EQ(cpu.value("color"), "red");
    EXPECT_EQ(groups[1].toMap().value("color"), "orange") << "GPU at 79.9 °C";
    QStringList order, colours;
    for (const QVariant& row : temperatures.value("sensors").toList()) {
        order << row.toMap().value("key").toString();
        colours << row.toMap().value("color").toString();
    }
    EXPECT_EQ(order, (QStringList{"Tp01", "Tg00", "Tp02", "Tp00", "TA00", "TW00", "TH00"}))
        << "hottest first; TA00 and TW00 at 41 °C keep their order";
    QStringList names;
    for (const QVariant& row : temperatures.value("sensors").toList()) names << row.toMap().value("name").toString();
    EXPECT_EQ(names, (QStringList{"coretemp \u00B7 Core 0", "amdgpu \u00B7 edge", "coretemp \u00B7 Core 1",
                                  "coretemp \u00B7 Package id 0", "nct6775 \u00B7 SYSTIN", "", "nvme \u00B7 Composite"}))
        << "a label that only repeats the group and key of an unnamed sensor is not shown again";
    // In the hottest-first order the values are 80.0, 79.9, 60.0, 59.9, 41.0, 41.0 and 38.5, so
    // red begins at 80 and orange at 60, with both bounds included.
    EXPECT_EQ(colours, (QStringList{"red", "orange", "orange", "green", "green", "green", "green"}));

    const QVariantList clusters = byCard(cards, "cores").value("clusters").toList();
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_EQ(clusters[0].toMap().value("title"), "Performance (4)");
    // The peak is the highest frequency among the cores: 3400 MHz of core 2 becomes 3.40 GHz.
    EXPECT_EQ(clusters[0].toMap().value("peak"), "3.40 GHz");
    struct Core {
        double fraction;
        const char* color;
        const char* frequency;
    };
    // For cores, orange begins at a load of 0.6 and red at 0.85, bounds included. Frequencies from
    // 1000 MHz up are given in GHz with two decimals, while 800 stays in MHz.
    const std::vector<Core> cores{{0.6, "orange", "3.20 GHz"}, {0.85, "red", "2.80 GHz"}, {1.0, "red", "3.40 GHz"}, {0.0, "green", "800 MHz"}};
    const QVariantList performance = clusters[0].toMap().value("cores").toList();
    for (std::size_t i = 0; i < cores.size(); ++i) {
        const QVariantMap core = performance[int(i)].toMap();
        EXPECT_EQ(core.value("label"), QStringLiteral("P%1").arg(i));
        EXPECT_DOUBLE_EQ(core.value("fraction").toDouble(), cores[i].fraction) << i;
        EXPECT_EQ(core.value("color"), cores[i].color) << i;
        EXPECT_EQ(core.value("frequency"), cores[i].frequency) << i;
    }
    // No core in this cluster has a frequency, so the title says idle and the core itself shows
    // dashes, even though its load is 0.2.
    EXPECT_EQ(clusters[1].toMap().value("peak"), "Idle");
    EXPECT_EQ(clusters[1].toMap().value("cores").toList()[0].toMap().value("frequency"), "--");

    const QVariantMap gpu = byCard(cards, "gpu");
    // The text rounds 59.99 to 60, but the colour is chosen from the unrounded value, so a card
    // can read 60% and still be green.
    EXPECT_EQ(gpu.value("utilization"), "60%");
    EXPECT_EQ(gpu.value("color"), "green") << "59.99 % is below the orange bound";
    QStringList details;
    for (const QVariant& d : gpu.value("details").toList()) details << d.toMap().value("label").toString() + "=" + d.toMap().value("value").toString();
    // The tiler's 12.5 rounds up to 13. 1073741824 bytes are 1.00 GB and 805306368 bytes are 768.0
    // MB, so the unit changes with the size.
    EXPECT_EQ(details, (QStringList{"Renderer=41%", "Tiler=13%", "Memory in use=1.00 GB", "Memory allocated=768.0 MB"}));
    // Red begins at exactly 85 percent for the GPU, the same share as for a core but not the same
    // number as the 80 for temperatures.
    s.gpu->utilizationPercent = 85;
    EXPECT_EQ(byCard(HardwareTelemetry::cards(s), "gpu").value("color"), "red");

    const QVariantMap ane = byCard(cards, "ane");
    EXPECT_EQ(ane.value("watts"), "1.25 W");
    EXPECT_EQ(ane.value("power"), "1.25 W / 8.0 W (Peak)");
    EXPECT_EQ(ane.value("clientsLabel"), "Active AI Clients (2)");
    // Zero watts is a real reading: the title leaves it out, but the power line still shows it.
    // The missing figure tested at the end drops both.
    s.ane = ANEReading::make(0, 0, {}, true);
    EXPECT_EQ(byCard(HardwareTelemetry::cards(s), "ane").value("watts"), "") << "no wattage in the title at 0 W";
    EXPECT_EQ(byCard(HardwareTelemetry::cards(s), "ane").value("power"), "0.00 W / 8.0 W (Peak)");

    QStringList power;
    for (const QVariant& r : byCard(cards, "power").value("rows").toList()) power << r.toMap().value("name").toString() + "=" + r.toMap().value("value").toString();
    // One decimal each: 1.24 becomes 1.2 and 18.74 becomes 18.7.
    EXPECT_EQ(power, (QStringList{"CPU=6.4 W", "GPU=2.1 W", "ANE (Neural Engine)=1.2 W", "System=18.7 W"}));
    EXPECT_EQ(byCard(cards, "power").value("note"), "");
    // With just the system figure left, the card stays with one row, and the note explains the
    // absent rows. The note depends on the componentPower reason, which the full fixture does not
    // set.
    s.power = PowerReading{std::nullopt, std::nullopt, std::nullopt, 14.2};
    s.status.componentPower = Reason::notExposedByThisMac;
    const QVariantMap bare = byCard(HardwareTelemetry::cards(s), "power");
    EXPECT_EQ(bare.value("rows").toList().size(), 1);
    EXPECT_EQ(bare.value("note"), "CPU and GPU power aren't exposed by this computer's sensor interface.");

    // A reading the machine does not have is no figure: a power reading of nothing gives no
    // card (not an empty one), an accelerator without a power figure no power line.
    s.power = PowerReading{};
    EXPECT_FALSE(kinds(HardwareTelemetry::cards(s)).contains("power"));
    s.ane = ANEReading::make(20, std::nullopt, {}, true);
    EXPECT_EQ(byCard(HardwareTelemetry::cards(s), "ane").value("power"), "");
    EXPECT_EQ(byCard(HardwareTelemetry::cards(s), "ane").value("watts"), "");
}

namespace {

// A sensor source that hands out the snapshot a test sets, stamped `age` in the past.
class FixtureSensors final : public SensorMonitorSource {
public:
    // The monitor samples on another thread, so the three values are replaced under one lock and a
    // reader gets them as a matching set. A pass that already took its copy still publishes the
    // old data.
    void set(SensorSnapshot snapshot, std::chrono::milliseconds age = 0ms, bool sandboxed = false) {
        std::lock_guard lock(m_mutex);
        m_snapshot = std::move(snapshot);
        m_age = age;
        m_sandboxed = sandboxed;
    }
    // While held, a controller pass does not end: the monitor publishes nothing.
    void hold(bool on) { m_held = on; }
    // The wait for hold() comes before the lock. Were it inside, a held pass would keep the mutex
    // and block set() and the other sample methods.
    SensorSnapshot sampleSMC() override {
        while (m_held) std::this_thread::sleep_for(5ms);
        std::lock_guard lock(m_mutex);
        SensorSnapshot s = m_snapshot;
        // The age is subtracted anew on each pass, so a fixture set to be 10 s old stays 10 s old
        // however often it is sampled. Both clocks are shifted alike to keep the wall time and the
        // monotonic time consistent.
        s.timestamp = std::chrono::system_clock::now() - m_age;
        s.monotonicTime = std::chrono::steady_clock::now() - m_age;
        return s;
    }
    std::vector<ProcessReading> sampleProcesses() override {
        std::lock_guard lock(m_mutex);
        // A snapshot without fans also reports no processes. The tests use this to empty the
        // process list together with the hardware cards.
        if (m_snapshot.fans.empty()) return {};
        // The first two PIDs match the accelerator clients named in the full snapshot.
        return {ProcessReading::make(4242, "llama-server", 2.4, 6ull << 30, std::nullopt, "/usr/bin/llama-server"),
                ProcessReading::make(77, "whisper", 0.6, 900ull << 20, std::nullopt, "/usr/bin/whisper"),
                ProcessReading::make(1200, "firefox", 0.3, 1500ull << 20, std::nullopt, "/usr/lib/firefox/firefox")};
    }
    std::optional<GPUReading> sampleGPU() override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.gpu;
    }
    std::optional<ANEReading> sampleANE() override {
        std::lock_guard lock(m_mutex);
        return m_snapshot.ane;
    }
    bool isSandboxed() override {
        std::lock_guard lock(m_mutex);
        return m_sandboxed;
    }
    // The clusters reach the monitor through its core frequency provider and not through the
    // snapshot alone, so tests hand this method over in a lambda. It returns a copy made under the
    // lock.
    std::vector<CoreCluster> clusters() {
        std::lock_guard lock(m_mutex);
        return m_snapshot.coreClusters;
    }

private:
    std::mutex m_mutex;
    std::atomic<bool> m_held{false};
    SensorSnapshot m_snapshot;
    std::chrono::milliseconds m_age{0};
    bool m_sandboxed = false;
};

// Handles events while it waits, which lets signals queued from worker threads arrive. It returns
// false on timeout, so callers wrap it in ASSERT_TRUE.
bool waitUntil(const std::function<bool()>& condition, int ms = ZelkorTest::hangBoundMs) { return QTest::qWaitFor(condition, ms); }

}  // namespace

TEST(SensorsScreenModel, StatesStalenessAndTheUnsupportedReason) {
    auto source = std::make_shared<FixtureSensors>();
    SensorSnapshot snapshot = fullSnapshot();
    source->set(snapshot, 0ms);
    SensorMonitorModel monitor(source, 3600, 15, [] { return true; });
    monitor.setCoreFrequencyProvider([source] { return std::optional(source->clusters()); });
    // The model's clock reads this variable by reference, so the test moves time by assigning to
    // it and needs no real waiting.
    std::chrono::steady_clock::time_point now{};
    SensorsScreenModel model([&] { return now; }, [] { return std::nullopt; });
    model.setMonitor(&monitor);
    // A monitor that has not been started has no snapshot yet, which the screen reports as
    // reading, with no cards.
    EXPECT_EQ(model.state(), "reading");
    EXPECT_TRUE(model.cards().isEmpty());

    monitor.start();
    ASSERT_TRUE(waitUntil([&] { return model.state() == "live"; }));
    EXPECT_EQ(model.cards().size(), 6);
    EXPECT_TRUE(model.hasProcessGroups());
    // The age is measured from the monotonic timestamp, so the fake clock is set relative to the
    // same field.
    const auto taken = monitor.current()->monotonicTime;
    // Freshness is judged when the screen recomputes: exactly 6 s is fresh, a hair more is not.
    now = taken + 6s;
    // Moving the fake clock notifies nobody, so the model has to be told to judge the age again.
    model.refresh();
    EXPECT_FALSE(model.stale());
    now = taken + 6001ms;
    model.refresh();
    EXPECT_TRUE(model.stale());
    monitor.stop();

    // On a machine without support the reason comes from one direct pass.
    for (auto [reason, text] : std::vector<std::pair<std::optional<Reason>, QString>>{
             {Reason::sandboxed, "The App Sandbox blocks access to hardware sensors."},
             {std::nullopt, "Hardware sensors aren't available on this system."}}) {
        // Support is reported as false here, and the second function given to the screen model
        // supplies the reason. An empty reason must still lead to a general sentence, not to a
        // blank panel.
        SensorMonitorModel unsupported(source, 3600, 15, [] { return false; });
        // The init capture copies the value out of the structured binding, which C++17 does not
        // allow to be captured by its plain name.
        SensorsScreenModel screen([] { return std::chrono::steady_clock::now(); }, [reason = reason] { return reason; });
        screen.setMonitor(&unsupported);
        // The state and the reason may arrive separately, so the wait covers both. Checking the
        // state alone could read the reason while it is still empty.
        ASSERT_TRUE(waitUntil([&] { return screen.state() == "unsupported" && !screen.unsupportedReason().isEmpty(); }));
        EXPECT_EQ(screen.unsupportedReason(), text);
        EXPECT_TRUE(screen.cards().isEmpty());
    }
}

// The direct pass runs on the worker pool and may outlast the screen: closing the
// screen while it runs drops its answer (nothing touches the gone model).
TEST(SensorsScreenModel, ClosingTheScreenWhileTheDirectPassRunsDropsItsAnswer) {
    auto source = std::make_shared<FixtureSensors>();
    SensorMonitorModel unsupported(source, 3600, 15, [] { return false; });
    // Lets the monitor learn first that there is no support, so that setMonitor() meets an
    // unsupported monitor straight away.
    ASSERT_TRUE(waitUntil([&] { return !unsupported.supported(); }));
    std::promise<void> release;
    // A std::future can only be moved. The shared form can be copied into the lambda, which keeps
    // its own handle after the screen is gone.
    std::shared_future<void> released = release.get_future().share();
    // The flags are shared pointers captured by value because the pass outlives the model that
    // started it. Both the test and the pass keep them alive.
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto screen = std::make_unique<SensorsScreenModel>([] { return std::chrono::steady_clock::now(); },
                                                       [released, started, answered] {
                                                           *started = true;
                                                           released.wait();
                                                           *answered = true;
                                                           return std::optional(Reason::sandboxed);
                                                       });
    screen->setMonitor(&unsupported);
    // The screen may be closed only once the pass is inside the function. Closing it earlier could
    // mean that the pass had not begun, and the case would go untested.
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    // The order is the point of the test: the model is destroyed while the pass is blocked, and
    // then the promise lets the pass finish.
    screen.reset();
    release.set_value();
    ASSERT_TRUE(waitUntil([&] { return answered->load(); }));
    // `answered` is set just before the function returns, so what happens with the result comes
    // later. Settling gives a late delivery the chance to show itself before the test ends.
    Testing::settle();
}

class SensorsScreen : public ::testing::Test {
protected:
    // The screen goes first because it uses both the window and the monitor. The warnings are
    // checked last, so that messages raised while the objects are torn down also fail the test.
    void TearDown() override {
        screen.reset();
        window.reset();
        monitor.reset();
        Testing::settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    // Shows SensorsView over `monitor` (or its own monitor when null).
    void show(SensorMonitorModel* over, int height = 1400) {
        // The engine is prepared first because constructing QQmlComponent with a URL already
        // begins loading the file, which needs the imports and settings in place.
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SensorsView.qml")));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QVariantMap initial;
        // With no monitor given, the property is left out altogether instead of being set to null,
        // so the view's own default applies.
        if (over) initial["monitor"] = QVariant::fromValue<QObject*>(over);
        // Initial properties are set before the component completes, so the view has the given
        // monitor from the start. The caller owns the created object, hence the unique_ptr. A root
        // that is no QQuickItem would make the cast null and fail the next check.
        screen.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial)));
        ASSERT_NE(screen, nullptr) << component.errorString().toStdString();
        window = std::make_unique<QQuickWindow>();
        window->resize(900, height);
        // This sets the visual parent only. Ownership stays with `screen`, so resetting the window
        // does not delete the item.
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(900, height));
        window->show();
    }
    // The short interval of 0.2 matters to feed(), which waits for two publications on every call.
    void makeMonitor(std::function<bool()> supported = [] { return true; }) {
        monitor = std::make_unique<SensorMonitorModel>(source, 0.2, 15, std::move(supported));
        // An empty list, not an absent one, so that the fixture's own core-frequency reason stands.
        monitor->setCoreFrequencyProvider([source = source] { return std::optional(source->clusters()); });
    }

    // Searches depth first and returns the first match. It follows childItems(), the visual tree,
    // which also holds items that are not QObject children of their visual parent.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name)) return found;
        }
        return nullptr;
    }
    QQuickItem* item(const char* name) const { return findItem(screen.get(), QString::fromUtf8(name)); }
    // An item inside one card slot (every slot has the same inner names).
    QQuickItem* itemIn(const char* slot, const char* name) const {
        QQuickItem* card = item(slot);
        return card ? findItem(card, QString::fromUtf8(name)) : nullptr;
    }
    // isVisible() also takes the ancestors into account, so an item inside a hidden card counts as
    // not shown. An item that does not exist counts the same, without a failure.
    bool shown(const char* name) const {
        QQuickItem* found = item(name);
        return found && found->isVisible();
    }
    // The model is no visual item, so it is found through the QObject tree by its object name and
    // not with findItem().
    SensorsScreenModel* model() const { return screen->findChild<SensorsScreenModel*>("sensorsModel"); }
    // The notice texts of the visible card slots, in order.
    QStringList notices() const {
        QStringList texts;
        // The slots are listed in display order, and expected lists must follow it. Hidden slots
        // and slots with readings are skipped, so an empty result means no visible card is a
        // notice.
        for (const char* slot : {"fansSlot", "temperaturesSlot", "coresSlot", "gpuSlot", "aneSlot", "powerSlot"}) {
            QQuickItem* card = item(slot);
            if (card && card->isVisible() && card->property("kind").toString() == "notice")
                texts << card->property("entry").toMap().value("text").toString();
        }
        return texts;
    }
    // Does nothing unless the variable names a folder, so normal runs write no files. Otherwise it
    // settles first, so that the picture shows the finished state, and creates the folder if
    // needed.
    void save(const QString& name) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        Testing::settle(10);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grabWindow().save(QDir(folder).filePath(name)));
    }
    // Feeds `snapshot` and waits until the screen shows the one after it.
    void feed(SensorSnapshot snapshot, std::chrono::milliseconds age = 0ms, bool sandboxed = false) {
        source->set(std::move(snapshot), age, sandboxed);
        QSignalSpy published(monitor.get(), &SensorMonitorModel::snapshotChanged);
        // One publication is not enough: the pass that was running when set() was called may have
        // copied the old data. The second one belongs to a pass that began after it, so it must
        // carry the new snapshot.
        ASSERT_TRUE(waitUntil([&] { return published.count() >= 2; }));
        Testing::settle();
    }

    // Members are destroyed in reverse order. The engine therefore outlives the screen made from
    // it, and the collector, declared first, outlives the engine.
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    std::shared_ptr<FixtureSensors> source = std::make_shared<FixtureSensors>();
    std::unique_ptr<SensorMonitorModel> monitor;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> screen;
};

TEST_F(SensorsScreen, FixtureSnapshotsShowCardsNoticesAndTheStaleBanner) {
    makeMonitor();
    source->set(fullSnapshot());
    show(monitor.get());
    EXPECT_TRUE(shown("sensorsHeader"));
    // The test has not called start() itself, so reaching the live state depends on the view doing
    // it.
    ASSERT_TRUE(waitUntil([&] { return model()->state() == "live"; }));
    EXPECT_TRUE(monitor->running()) << "the screen starts its monitor";
    Testing::settle();
    for (const char* slot : {"fansSlot", "temperaturesSlot", "coresSlot", "gpuSlot", "aneSlot", "powerSlot", "processList"})
        EXPECT_TRUE(shown(slot)) << slot;
    EXPECT_FALSE(shown("staleBanner"));
    EXPECT_FALSE(shown("readingRow"));
    EXPECT_TRUE(notices().isEmpty());
    // The full list opens and stays open while new snapshots arrive.
    QQuickItem* toggle = itemIn("temperaturesSlot", "allSensorsToggle");
    ASSERT_NE(toggle, nullptr);
    // Emits the button's signal directly, which needs no mouse position and works even if the
    // button lies outside the visible part of the window.
    QMetaObject::invokeMethod(toggle, "clicked");
    // New snapshots rebuild the card data. If that also rebuilt the card's items, the open list
    // would fall shut, which the next two checks would notice.
    feed(fullSnapshot());
    ASSERT_NE(itemIn("temperaturesSlot", "allSensors"), nullptr);
    EXPECT_TRUE(itemIn("temperaturesSlot", "allSensors")->isVisible());
    save("sensors-hardware-full.png");

    // 10 s is beyond the 6 s that still count as fresh, and each new pass is stamped just as old,
    // so the banner stays.
    feed(fullSnapshot(), 10s);
    EXPECT_TRUE(shown("staleBanner"));
    EXPECT_TRUE(shown("fansSlot")) << "the old readings stay under the banner";
    save("sensors-stale.png");

    // Every reason a source can be missing, over three snapshots.
    SensorSnapshot absent;
    absent.status.fans = absent.status.temperatures = Reason::notPresentOnThisMac;
    absent.status.coreFrequency = Reason::notExposedByThisMac;
    absent.status.componentPower = Reason::notExposedByThisMac;
    // Only the system figure is present, so the power card remains a card of readings with a note
    // and does not appear among the notices.
    absent.power = PowerReading{std::nullopt, std::nullopt, std::nullopt, 14.2};
    feed(absent);
    EXPECT_FALSE(shown("staleBanner"));
    // The fixture sets no GPU reason, yet a GPU notice appears: the monitor works it out from the
    // empty GPU reading and isSandboxed(), which is false here.
    EXPECT_EQ(notices(), (QStringList{"This computer has no fans.", "This computer doesn't have these sensors.",
                                      "This computer doesn't report per-core clock speeds.",
                                      "This computer doesn't report GPU usage."}));
    EXPECT_FALSE(shown("aneSlot"));
    ASSERT_NE(itemIn("powerSlot", "powerNote"), nullptr);
    EXPECT_TRUE(itemIn("powerSlot", "powerNote")->isVisible());
    EXPECT_FALSE(shown("processList")) << "no process groups, no process list";
    save("sensors-notices-absent.png");

    SensorSnapshot closed;
    closed.status.fans = closed.status.temperatures = closed.status.coreFrequency = Reason::smcUnavailable;
    // The third argument makes the source report a sandbox. That alone changes the GPU text; the
    // other three notices come from the reasons set in the snapshot.
    feed(closed, 0ms, true);
    EXPECT_EQ(notices(), (QStringList{"The sensor interface couldn't be opened on this system.",
                                      "The sensor interface couldn't be opened on this system.",
                                      "The sensor interface couldn't be opened on this system.",
                                      "The App Sandbox blocks access to hardware sensors."}));
    EXPECT_FALSE(shown("powerSlot"));
    save("sensors-notices-closed.png");

    SensorSnapshot foreign;
    foreign.status.fans = foreign.status.coreFrequency = Reason::unsupportedPlatform;
    foreign.status.temperatures = Reason::notExposedByThisMac;
    // The sandbox flag falls back to false with this call, so the GPU notice returns to its
    // ordinary text.
    feed(foreign);
    EXPECT_EQ(notices(), (QStringList{"Hardware sensors aren't available on this platform.",
                                      "This computer doesn't expose these sensor readings.",
                                      "Hardware sensors aren't available on this platform.",
                                      "This computer doesn't report GPU usage."}));
    save("sensors-notices-platform.png");

    // The inspector tab swaps the content; the monitor keeps running.
    screen->setProperty("tabMode", "inspector");
    Testing::settle();
    EXPECT_TRUE(shown("inspector"));
    EXPECT_FALSE(shown("fansSlot"));
    EXPECT_TRUE(monitor->running());
    save("sensors-inspector.png");

    // The monitor belongs to the test and survives the screen, so its running state can still be
    // read afterwards.
    screen.reset();
    EXPECT_FALSE(monitor->running()) << "leaving the screen stops its monitor";
}

TEST_F(SensorsScreen, ReadingRowThenUnsupportedPanel) {
    // A monitor whose first pass has not ended: only the header and the reading row.
    source->hold(true);
    // Built without makeMonitor(), since no core frequencies are needed: the held pass publishes
    // nothing, so the screen stays in its reading state for as long as the test wants.
    monitor = std::make_unique<SensorMonitorModel>(source, 3600, 15, [] { return true; });
    show(monitor.get(), 400);
    Testing::settle();
    EXPECT_TRUE(shown("readingRow"));
    EXPECT_FALSE(shown("staleBanner"));
    EXPECT_FALSE(shown("unsupportedPanel"));
    save("sensors-reading.png");
    screen.reset();
    // The hold is released before the monitor is destroyed. Otherwise the pass would still be
    // looping in sampleSMC(), and anything waiting for it to end would hang.
    source->hold(false);
    monitor.reset();

    makeMonitor([] { return false; });
    show(monitor.get(), 400);
    ASSERT_TRUE(waitUntil([&] { return shown("unsupportedPanel") && !model()->unsupportedReason().isEmpty(); }));
    EXPECT_FALSE(shown("readingRow"));
    EXPECT_FALSE(shown("fansSlot"));
    // Support is learned on another thread and assumed until then, so the view starts the monitor
    // without waiting for the answer.
    EXPECT_TRUE(monitor->running()) << "the monitor is started all the same";
    save("sensors-unsupported.png");
}

TEST_F(SensorsScreen, LiveOnThisMachine) {
    show(nullptr);
    SensorsScreenModel* sensors = model();
    // Either outcome is accepted, live or unsupported, because the hardware is not known. The wait
    // only rules out a screen stuck in its first state.
    ASSERT_TRUE(waitUntil([&] { return sensors->state() != "reading"; }));
    Testing::settle();
    // Whatever this machine offers, every card slot shows readings or says why not.
    QStringList shownSlots;
    for (const QVariant& card : sensors->cards()) shownSlots << card.toMap().value("card").toString();
    std::cout << "live sensors screen: state " << sensors->state().toStdString() << ", cards "
              << shownSlots.join(", ").toStdString() << ", notices [" << notices().join(" | ").toStdString() << "]"
              << (sensors->state() == "unsupported" ? ", reason " + sensors->unsupportedReason().toStdString() : "") << "\n";
    // An unsupported machine has no cards, so the check applies to the live state alone.
    if (sensors->state() == "live") {
        EXPECT_FALSE(sensors->cards().isEmpty());
    }
    save("sensors-live.png");
}

namespace {

// The controller bridge over a fixture sysfs tree, read by the monitor engine.
class SysfsSensors final : public SensorMonitorSource {
public:
    // Two bridges are stacked: the inner one reads the given sysfs tree, and the outer one wraps
    // it for the client. No real hardware path is used, as both get the fixture folder. Opening
    // can fail and leave a null client, so tests check opened() before they sample.
    explicit SysfsSensors(const std::filesystem::path& sys)
        : m_client(SMCClient::open(std::make_unique<Platform::SensorSmcBridge>(
              std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{sys, {}}), sys))) {}
    bool opened() const { return m_client != nullptr; }
    SensorSnapshot sampleSMC() override { return SensorSampler::sample(m_client.get(), false); }
    std::vector<ProcessReading> sampleProcesses() override { return {}; }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

private:
    std::unique_ptr<SMCClient> m_client;
};

// Joins two fields of every row into one string, so a single comparison checks the texts, their
// order and the number of rows, and a failure prints the whole list.
std::string rowTexts(const QVariantList& rows, const char* first, const char* second) {
    QStringList texts;
    for (const QVariant& row : rows) texts << row.toMap().value(first).toString() + " | " + row.toMap().value(second).toString();
    return texts.join(" / ").toStdString();
}

// Unlike findItem(), this goes on after a match and gathers every item of that name, hidden ones
// included. Callers have to filter by visibility.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& found) {
    if (root->objectName() == name) found << root;
    for (QQuickItem* child : root->childItems()) collect(child, name, found);
}

}  // namespace

TEST_F(SensorsScreen, SensorNamesFromSysfsReachTheRowsAsPlainText) {
    ZelkorTest::TempDir root("sensor-names");
    const std::filesystem::path hwmon = root / "sys/class/hwmon";
    auto write = [&](const std::string& relative, const std::string& text) { ZelkorTest::writeFile(hwmon / relative, text); };
    write("hwmon0/name", "coretemp\n");
    // The files follow the kernel's hwmon units: temperatures in thousandths of a degree, so 71000
    // is 71.0 °C, fans in RPM and power in millionths of a watt.
    write("hwmon0/temp1_input", "71000\n");
    write("hwmon0/temp1_label", "Package id 0\n");
    write("hwmon0/temp2_input", "66000\n");
    write("hwmon0/temp2_label", "Core 0\n");
    // Without a label file the row falls back to the name of the input, here temp1. The unlabelled
    // second fan of hwmon3 becomes fan2 in the same way.
    write("hwmon1/name", "acpitz\n");  // no labels at all
    write("hwmon1/temp1_input", "48000\n");
    write("hwmon2/name", "nvme\n");
    write("hwmon2/temp1_input", "38850\n");
    write("hwmon2/temp1_label", "Composite\n");
    write("hwmon3/name", "nct6775\n");
    write("hwmon3/temp1_input", "34000\n");
    write("hwmon3/temp1_label", "SYSTIN\n");
    write("hwmon3/fan1_input", "1180\n");
    write("hwmon3/fan1_label", "CPU FAN\n");
    write("hwmon3/fan2_input", "860\n");
    // Driver text with markup, line breaks, a terminal escape and a right-to-left override.
    write("hwmon4/name", "evil<b>\n");
    write("hwmon4/temp1_input", "52000\n");
    // The literal is split before "desrever" because a hex escape takes in every hex digit that
    // follows. Joined, the d and e would become part of \xAE and break the character.
    write("hwmon4/temp1_label", "<img src=\"file:///etc/passwd\"><b>HOT</b>\nsecond line\x1b[2J\xE2\x80\xAE" "desrever\n");
    write("hwmon5/name", "zenpower\n");
    write("hwmon5/power1_input", "45000000\n");
    auto sysfs = std::make_shared<SysfsSensors>(root / "sys");
    ASSERT_TRUE(sysfs->opened());
    monitor = std::make_unique<SensorMonitorModel>(sysfs, 0.2, 15, [] { return true; });
    show(monitor.get(), 900);
    ASSERT_TRUE(waitUntil([&] { return model()->state() == "live"; }));

    const QVariantList cards = model()->cards();
    // Cut at 48 characters: the markup is text, the line break and escape are blanks.
    const QString hostile = QStringLiteral("evil<b> \u00B7 <img src=\"file:///etc/passwd\"><b>HOT<\u2026");
    // Rows are sorted by temperature, but key numbers follow the chips: among the general sensors
    // hwmon1 gets TA00, hwmon3 TA01 and hwmon4 TA02. At 52, 48 and 34 °C they appear as TA02, TA00
    // and TA01.
    EXPECT_EQ(rowTexts(byCard(cards, "temperatures").value("sensors").toList(), "key", "name"),
              (QStringList{"Tp00 | coretemp \u00B7 Package id 0", "Tp01 | coretemp \u00B7 Core 0",
                           "TA02 | " + hostile, "TA00 | acpitz \u00B7 temp1", "TH00 | nvme \u00B7 Composite",
                           "TA01 | nct6775 \u00B7 SYSTIN"})
                  .join(" / ")
                  .toStdString())
        << "hottest first; each key with the name of its chip and input";
    EXPECT_EQ(rowTexts(byCard(cards, "fans").value("rows").toList(), "label", "name"),
              "Fan 0 | nct6775 \u00B7 CPU FAN / Fan 1 | nct6775 \u00B7 fan2");
    // 45000000 microwatts are 45.0 W. The figure of the zenpower chip lands in the CPU row, and
    // the chip's name does not appear.
    EXPECT_EQ(rowTexts(byCard(cards, "power").value("rows").toList(), "name", "value"), "CPU | 45.0 W")
        << "the power rows keep their fixed names";

    // On screen: open the full list; every name is a plain-text line.
    QQuickItem* toggle = itemIn("temperaturesSlot", "allSensorsToggle");
    ASSERT_NE(toggle, nullptr);
    QMetaObject::invokeMethod(toggle, "clicked");
    Testing::settle();
    QList<QQuickItem*> names;
    collect(screen.get(), QStringLiteral("sensorName"), names);
    collect(screen.get(), QStringLiteral("fanName"), names);
    QStringList shownNames;
    for (QQuickItem* name : names) {
        // Items that are not visible are left out, so the names collected below are those the user
        // can see.
        if (!name->isVisible()) continue;
        EXPECT_EQ(name->property("textFormat").toInt(), 0) << "Text.PlainText";
        // A line break surviving from the driver's label would give the text a second line. The
        // count of one shows that it was replaced before it got here.
        EXPECT_EQ(name->property("lineCount").toInt(), 1) << name->property("text").toString().toStdString();
        shownNames << name->property("text").toString();
    }
    // The markup must appear letter for letter, which shows that it was neither interpreted nor
    // stripped on the way from the file to the item.
    EXPECT_TRUE(shownNames.contains(hostile)) << shownNames.join(" / ").toStdString();
    EXPECT_TRUE(shownNames.contains(QStringLiteral("nct6775 \u00B7 fan2")));
    save("sensors-hardware-names.png");
}

TEST_F(SensorsScreen, NoHwmonChipsSaysThereAreNoneAndAnUnreadableSysfsStillFails) {
    // A machine whose kernel registers no hwmon chip (a VM, a container): the screen
    // says it has no such sensors, not that the interface failed to open.
    ZelkorTest::TempDir root("sensor-none");
    // The class folder exists but is empty, so the client opens and the sampler finds nothing. The
    // screen becomes live with notices, not unsupported.
    std::filesystem::create_directories(root / "sys/class/hwmon");
    auto sysfs = std::make_shared<SysfsSensors>(root / "sys");
    ASSERT_TRUE(sysfs->opened());
    monitor = std::make_unique<SensorMonitorModel>(sysfs, 0.2, 15, [] { return true; });
    show(monitor.get(), 900);
    ASSERT_TRUE(waitUntil([&] { return model()->state() == "live"; }));
    Testing::settle();
    const QStringList none = notices();
    EXPECT_TRUE(none.contains("This computer has no fans.")) << none.join(" | ").toStdString();
    EXPECT_TRUE(none.contains("This computer doesn't expose these sensor readings.")) << none.join(" | ").toStdString();
    // Joining the notices lets one search cover every card for the wording of a failed opening.
    EXPECT_FALSE(none.join(" ").contains("couldn't be opened")) << none.join(" | ").toStdString();
    save("sensors-no-hwmon.png");

    // Without a readable sysfs class folder the interface really cannot be opened.
    ZelkorTest::TempDir broken("sensor-broken");
    // Nothing was created below this folder, so the path itself is missing and the client stays
    // null. Together with the empty folder above, this keeps "no sensors" and "cannot open" apart.
    EXPECT_FALSE(SysfsSensors(broken / "sys").opened());
}
