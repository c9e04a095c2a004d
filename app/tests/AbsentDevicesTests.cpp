// The monitor screens over machines that lack devices: the open tray panel over two
// machines that differ only in a neural accelerator (a /sys with an accel device and one
// without, as on a VM and most desktops), and the sensors screen and the overview over a
// /sys with no device at all. The sensor sources read those trees through the real
// samplers.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "MonitorKit/ANESampler.hpp"
#include "MonitorKit/GPUSampler.hpp"
#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SensorSampler.hpp"
#include "Platform/SensorSmcBridge.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/QuietSensorSource.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

class AcceleratorMachine final : public ZelkorTest::QuietSensorSource {
  public:
    explicit AcceleratorMachine(const std::filesystem::path& sys)
        : m_ane(Platform::SystemRoots{"/proc", sys, "/etc"}) {}
    std::optional<MonitorKit::ANEReading> sampleANE() override { return m_ane.sample(); }

  private:
    MonitorKit::ANESampler m_ane;
};

}  // namespace

// Without an accelerator the panel shows no neural-engine section at all: no 0 %, no
// power line against a rated peak, no "standing by"; with one, the section is there, and
// its power line only with a power figure.
TEST(TrayPanelAbsentDevices, NoNeuralEngineFigureWithoutTheDevice) {
    WarningCollector warnings;
    for (const bool npu : {false, true}) {
        SCOPED_TRACE(npu ? "with an accel device" : "without one");
        ZelkorTest::TempDir sys("zelkor-absent-devices");
        std::filesystem::create_directories(sys.path() / "class");
        if (npu) std::filesystem::create_directories(sys.path() / "class/accel/accel0/device");
        TrayControllerFixture tray(std::make_shared<ZelkorTest::QuietSystemSource>(),
                                   std::make_shared<AcceleratorMachine>(sys.path()));
        QQmlEngine engine;
        std::unique_ptr<QObject> object = tray.loadPanelWindow(engine);
        ASSERT_TRUE(object);
        auto* window = qobject_cast<QQuickWindow*>(object.get());
        ASSERT_TRUE(window);
        window->show();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return tray.controller->sensors()->current() != nullptr; }, ZelkorTest::hangBoundMs));
        auto* content = window->property("content").value<QQuickItem*>();
        ASSERT_TRUE(content);
        QObject* model = content->property("model").value<QObject*>();
        ASSERT_TRUE(model);
        // Opened, if it can be: the section's rows are drawn too.
        model->setProperty("selectedDomain", QStringLiteral("ane"));
        tray.controller->tick();
        settle(10);
        EXPECT_EQ(model->property("anePresent").toBool(), npu);
        const auto shown = [&](const char* text) {
            return findShownContaining(window->contentItem(), QString::fromUtf8(text)) != nullptr;
        };
        const std::string texts = shownTexts(window->contentItem()).join(" | ").toStdString();
        EXPECT_EQ(shown("ANE"), npu) << texts;
        // The accelerator's driver reports no power figure: no power line against a rated
        // peak with or without the device, never a 0 W one.
        for (const char* text : {"额定峰值", "实时功耗", "0.00 W"})
            EXPECT_FALSE(shown(text)) << text << "; shown: " << texts;
        EXPECT_TRUE(shown("CPU")) << "the rest of the panel stays";
        object.reset();
        settle();
    }
    EXPECT_EQ(warnings.joined(), QString());
}

namespace {

// A machine with none of the devices the monitor screens describe: a /sys whose classes
// are there but empty (no hwmon chip, no thermal zone, no DRM card, no accelerator, no
// power supply, no powercap zone). Every reading goes through the real readers.
class BareMachine final : public MonitorKit::SensorMonitorSource {
  public:
    explicit BareMachine(const std::filesystem::path& sys)
        : m_client(MonitorKit::SMCClient::open(std::make_unique<Platform::SensorSmcBridge>(
              std::make_unique<Platform::SysfsSmcBridge>(Platform::SysfsSmcBridge::Options{sys, {}}), sys))),
          m_gpu(Platform::SystemRoots{"/proc", sys, "/etc"}),
          m_ane(Platform::SystemRoots{"/proc", sys, "/etc"}) {}
    bool opened() const { return m_client != nullptr; }
    MonitorKit::SensorSnapshot sampleSMC() override {
        return MonitorKit::SensorSampler::sample(m_client.get(), false);
    }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override { return {}; }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return m_gpu.sample(); }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return m_ane.sample(); }
    bool isSandboxed() override { return false; }

  private:
    std::unique_ptr<MonitorKit::SMCClient> m_client;
    MonitorKit::GPUSampler m_gpu;
    MonitorKit::ANESampler m_ane;
};

std::filesystem::path bareSys(const ZelkorTest::TempDir& root) {
    for (const char* cls : {"hwmon", "thermal", "drm", "accel", "power_supply", "powercap"})
        std::filesystem::create_directories(root.path() / "sys/class" / cls);
    return root.path() / "sys";
}

// The screen `file` over `properties`, in a window, until its model reads live.
struct ShownScreen {
    ShownScreen(const char* file, const QVariantMap& properties) {
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(moduleUrl + QString::fromUtf8(file)));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        item.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
        if (!item) return;
        window.resize(1260, 1400);
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1260, 1400));
        window.show();
    }
    ~ShownScreen() {
        item.reset();
        settle();
    }
    QString texts() const { return item ? shownTexts(item.get()).join(QStringLiteral(" | ")) : QString(); }
    bool shows(const QString& part) const { return item && findShownContaining(item.get(), part) != nullptr; }
    bool shownItem(const char* name) const {
        auto* found = item ? item->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
        return found && found->isVisible();
    }

    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
};

// A zero figure ("0 RPM", "0.00 W", "0%", "0 °C"), which a screen must never invent for a
// device that is not there; empty when none is shown.
QString zeroFigure(const QStringList& texts) {
    static const QRegularExpression zero(QStringLiteral("(?<![\\d.])0(?:\\.0+)?\\s?(?:W|RPM|%|°C)"));
    for (const QString& text : texts)
        if (zero.match(text).hasMatch()) return text;
    return {};
}

}  // namespace

// The sensors screen and the overview on a machine with no GPU, no fans, no thermal
// zones, no accelerator and no power readings, read by the real readers, and on one whose
// only devices are a GPU that publishes no busy figure (a virtual display adapter) and a
// hwmon chip with one unlabelled temperature: each missing reading is said to be absent
// or left out, and no screen shows a zero figure for it.
TEST(ScreensAbsentDevices, ABareMachineShowsNoFigureForADeviceItLacks) {
    WarningCollector warnings;
    // The check tells a zero figure from a figure that ends in a zero digit.
    ASSERT_EQ(zeroFigure({QStringLiteral("48.0 °C"), QStringLiteral("10%"), QStringLiteral("1.0 W")}),
              QString());
    ASSERT_EQ(zeroFigure({QStringLiteral("0.00 W / 8.0 W")}), QStringLiteral("0.00 W / 8.0 W"));
    for (const bool someDevices : {false, true}) {
        SCOPED_TRACE(someDevices ? "a silent GPU and an unlabelled temperature" : "no device at all");
        ZelkorTest::TempDir root("zelkor-bare-machine");
        const std::filesystem::path sys = bareSys(root);
        if (someDevices) {
            std::filesystem::create_directories(sys / "devices/pci0000:00/0000:00:02.0");
            std::filesystem::create_directories(sys / "class/drm/card0");
            std::filesystem::create_directory_symlink("../../../devices/pci0000:00/0000:00:02.0",
                                                      sys / "class/drm/card0/device");
            ZelkorTest::writeFile(sys / "class/hwmon/hwmon0/name", "acpitz\n");
            ZelkorTest::writeFile(sys / "class/hwmon/hwmon0/temp1_input", "48000\n");
        }
        auto machine = std::make_shared<BareMachine>(sys);
        ASSERT_TRUE(machine->opened());
        SensorMonitorModel sensors(machine, 0.2, 15, [] { return true; });
        {
            SCOPED_TRACE("sensors screen");
            ShownScreen screen("SensorsView.qml", {{"monitor", QVariant::fromValue<QObject*>(&sensors)}});
            ASSERT_TRUE(screen.item);
            // Two samples: a GPU measured from its clients has a figure from its second on.
            QSignalSpy samples(&sensors, &SensorMonitorModel::snapshotChanged);
            ASSERT_TRUE(QTest::qWaitFor([&] { return samples.count() >= 2; }, ZelkorTest::hangBoundMs));
            settle(10);
            const std::string texts = screen.texts().toStdString();
            EXPECT_TRUE(screen.shows(QStringLiteral("This computer has no fans."))) << texts;
            EXPECT_EQ(screen.shows(QStringLiteral("doesn't expose these sensor readings")), !someDevices)
                << texts;
            EXPECT_EQ(screen.shows(QStringLiteral("48.0 °C")), someDevices) << texts;
            EXPECT_TRUE(screen.shows(QStringLiteral("doesn't report GPU usage"))) << texts;
            for (const char* title : {"Apple Neural Engine", "Power", "Fan 0", "Utilization"})
                EXPECT_FALSE(screen.shows(QString::fromUtf8(title))) << title << "; shown: " << texts;
            EXPECT_EQ(zeroFigure(shownTexts(screen.item.get())), QString()) << texts;
        }
        {
            SCOPED_TRACE("overview");
            SystemMonitorModel system(std::make_shared<ZelkorTest::QuietSystemSource>(), 0.2);
            ShownScreen screen("SystemOverviewView.qml",
                               {{"sensorMonitor", QVariant::fromValue<QObject*>(&sensors)},
                                {"systemMonitor", QVariant::fromValue<QObject*>(&system)}});
            ASSERT_TRUE(screen.item);
            sensors.start();
            system.start();
            QSignalSpy samples(&sensors, &SensorMonitorModel::snapshotChanged);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return samples.count() >= 2 && screen.shownItem("chipHeader"); }, ZelkorTest::hangBoundMs))
                << screen.texts().toStdString();
            settle(10);
            const std::string texts = screen.texts().toStdString();
            for (const char* card : {"gpuCard", "powerCard", "aneCard"})
                EXPECT_FALSE(screen.shownItem(card)) << card << "; shown: " << texts;
            EXPECT_TRUE(screen.shownItem("cpuCard"));
            EXPECT_FALSE(screen.shows(QStringLiteral("神经引擎"))) << texts;
            EXPECT_EQ(zeroFigure(shownTexts(screen.item.get())), QString()) << texts;
            system.stop();
        }
        sensors.stop();
    }
    EXPECT_EQ(warnings.joined(), QString());
}
