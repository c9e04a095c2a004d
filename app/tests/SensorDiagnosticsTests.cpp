// The monitor domain runs a sensor monitor at 1 s while shown, and its inspector sub-tab
// waits behind a gate: unavailable without telemetry, initialising until the first sample.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <memory>

#include "QmlTestSupport.hpp"
#include "SensorMonitorModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;

namespace {

// Answers each sampling call at once with an empty reading, so a model can complete a sample, and
// its hasSnapshot can turn true, without depending on the machine's sensors.
class QuietSensors final : public SensorMonitorSource {
public:
    SensorSnapshot sampleSMC() override { return {}; }
    std::vector<ProcessReading> sampleProcesses() override { return {}; }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

// The properties are set before creation completes, so the gate has its `sensorMonitor` from the
// start. The result is null when creation fails, hence the callers' ASSERT_NE. The caller owns the
// object and must destroy it before `engine`.
std::unique_ptr<QObject> create(QQmlEngine& engine, const QString& file, const QVariantMap& properties = {}) {
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + file));
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    return std::unique_ptr<QObject>(component.createWithInitialProperties(properties));
}

// Gives false for an item that does not exist as well as for a hidden one, so an expected false
// does not prove that the item was created.
bool shown(QObject* root, const char* name) {
    auto* item = root->findChild<QQuickItem*>(QString::fromLatin1(name));
    return item && item->isVisible();
}

}  // namespace

TEST(SensorDiagnostics, ContainerRunsItsSensorMonitorWhileShown) {
    QQmlEngine engine;
    auto container = create(engine, QStringLiteral("SystemDiagnosticsView.qml"));
    ASSERT_NE(container, nullptr);
    auto* monitor = qvariant_cast<SensorMonitorModel*>(container->property("sensorMonitor"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_DOUBLE_EQ(monitor->interval(), 1.0);
    EXPECT_EQ(monitor->processLimit(), 15);
    EXPECT_TRUE(monitor->running());
    // The monitor runs at once, but its first sample arrives through the event loop; `current()`
    // is read only after this wait has succeeded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasSnapshot(); }, ZelkorTest::hangBoundMs));
    EXPECT_LE(monitor->current()->topProcesses.size(), 15u);

    // Neither check waits, so the monitor has to stop and start within the property change itself.
    container->setProperty("visible", false);
    EXPECT_FALSE(monitor->running());
    container->setProperty("visible", true);
    EXPECT_TRUE(monitor->running());
    // Dropped by hand so that settle runs with the container gone and the engine still alive.
    container.reset();
    Testing::settle();
}

TEST(SensorDiagnostics, InspectorGateStates) {
    // Declared outside the block so that it also collects warnings raised while the gates, models
    // and engine are torn down; the list is checked after that.
    Testing::WarningCollector warnings;
    {
        QQmlEngine engine;
        // The long interval keeps repeat samples out of the way: one sample is enough to open the
        // gate. The gate gets a plain pointer, so each model is declared before the gate that uses
        // it.
        SensorMonitorModel waiting(std::make_shared<QuietSensors>(), 3600, 15, [] { return true; });
        auto gate = create(engine, QStringLiteral("MonitorInspectorGate.qml"),
                           {{QStringLiteral("sensorMonitor"), QVariant::fromValue(&waiting)}});
        ASSERT_NE(gate, nullptr);
        EXPECT_TRUE(shown(gate.get(), "initialisingState"));
        EXPECT_FALSE(shown(gate.get(), "unavailableState"));
        waiting.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.hasSnapshot(); }, ZelkorTest::hangBoundMs));
        EXPECT_FALSE(shown(gate.get(), "initialisingState"));
        auto* inspector = gate->findChild<QObject*>(QStringLiteral("inspector"));
        ASSERT_NE(inspector, nullptr);
        EXPECT_TRUE(inspector->property("active").toBool());
        waiting.stop();

        SensorMonitorModel unsupported(std::make_shared<QuietSensors>(), 3600, 15, [] { return false; });
        auto closed = create(engine, QStringLiteral("MonitorInspectorGate.qml"),
                             {{QStringLiteral("sensorMonitor"), QVariant::fromValue(&unsupported)}});
        // This model is never started, so the support answer arrives without sampling. The spy is
        // attached before the event loop runs again, and exactly one change is expected; the gate
        // then moves to unavailable instead of staying at initialising.
        QSignalSpy supported(&unsupported, &SensorMonitorModel::supportedChanged);
        ASSERT_TRUE(QTest::qWaitFor([&] { return supported.count() == 1; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(shown(closed.get(), "unavailableState"));
        EXPECT_FALSE(shown(closed.get(), "initialisingState"));
        closed.reset();
        gate.reset();
        Testing::settle();
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}
