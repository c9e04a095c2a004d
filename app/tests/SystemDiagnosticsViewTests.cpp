// The monitor domain's container owns one system monitor at 1 s, running while shown.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <memory>

#include "QmlTestSupport.hpp"
#include "SystemMonitorModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

TEST(SystemDiagnosticsView, RunsItsSystemMonitorWhileShown) {
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SystemDiagnosticsView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> container(component.create());
    ASSERT_NE(container, nullptr);
    auto* monitor = qvariant_cast<SystemMonitorModel*>(container->property("systemMonitor"));
    ASSERT_NE(monitor, nullptr);
    EXPECT_DOUBLE_EQ(monitor->interval(), 1.0);
    EXPECT_TRUE(monitor->running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasSnapshot(); }, ZelkorTest::hangBoundMs));

    container->setProperty("visible", false);
    EXPECT_FALSE(monitor->running());
    container->setProperty("visible", true);
    EXPECT_TRUE(monitor->running());
    container.reset();
    Testing::settle();
}

// A closed main window is only hidden. The screen it showed goes with it, so nothing on
// it (a spinner waiting for a monitor that stopped) keeps animating in a window that
// does not render; showing the window builds the screen again.
TEST(SystemDiagnosticsView, DropsItsScreenWhileTheWindowIsHidden) {
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("SystemDiagnosticsView.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(900, 700);
    std::unique_ptr<QObject> object(component.create());
    auto* container = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(container, nullptr);
    container->setParentItem(window.contentItem());
    container->setSize(QSizeF(900, 700));
    window.show();

    QObject* loader = nullptr;
    for (QQuickItem* child : container->childItems()) {
        if (child->property("item").isValid() && child->property("status").isValid()) loader = child;
    }
    ASSERT_NE(loader, nullptr);
    auto* monitor = qvariant_cast<SystemMonitorModel*>(container->property("systemMonitor"));
    ASSERT_NE(monitor, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(monitor->running());

    window.hide();
    EXPECT_EQ(loader->property("item").value<QObject*>(), nullptr);
    EXPECT_FALSE(monitor->running());

    window.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(monitor->running());
    object.reset();
    Testing::settle();
}
