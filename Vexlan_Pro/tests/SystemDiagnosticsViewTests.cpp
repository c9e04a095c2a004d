// The monitor domain's container owns one system monitor at 1 s, running while shown.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest/QTest>
#include <memory>

#include "QmlTestSupport.hpp"
#include "SystemMonitorModel.hpp"

using namespace ZelkorPro;

TEST(SystemDiagnosticsView, RunsItsSystemMonitorWhileShown) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SystemDiagnosticsView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> container(component.create());
    ASSERT_NE(container, nullptr);
    // The cast gives null for a missing property or another type, which the next check catches.
    auto* monitor = qvariant_cast<SystemMonitorModel*>(container->property("systemMonitor"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_DOUBLE_EQ(monitor->interval(), 1.0);
    EXPECT_TRUE(monitor->running());
    // Five seconds leaves room for several 1 s intervals before the first snapshot counts as
    // missing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasSnapshot(); }, 5000));

    container->setProperty("visible", false);
    // No event loop runs between hiding and this check, so the monitor has to stop within the
    // property change itself.
    EXPECT_FALSE(monitor->running());
    container->setProperty("visible", true);
    EXPECT_TRUE(monitor->running());
    // Destroys the container while its engine is still alive.
    container.reset();
    Testing::settle();
}
