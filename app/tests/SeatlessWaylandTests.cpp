// The application on a Wayland compositor that announces no seat, as the program builds
// it: the main window opens, every screen of every domain shows and draws, and the shared
// tooltip shows, with no input device to ask. app/tests/wayland-seatless.sh runs this
// suite under a headless weston; on any other platform it is skipped. The same holds for
// a seat the compositor takes away while the program runs (its last input device
// unplugged), with Qt's own Wayland text input in place: app/tests/wayland-seat-removed.sh
// runs SeatRemovedWayland where the seat goes right after the program bound it.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "WorkspaceCatalog.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

QQuickWindow* mainWindow() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && window->type() == Qt::Window) return quick;
    return nullptr;
}

// Waits until the window has drawn a frame after the call.
bool drawsAFrame(QQuickWindow& window) {
    QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
    window.update();
    return QTest::qWaitFor([&] { return !frames.isEmpty(); }, ZelkorTest::hangBoundMs);
}

void everyScreenOpensAndATooltipShows() {
    ProAppModel& model = ProAppModel::shared();
    {
        ZelkorApp zelkor;
        ASSERT_TRUE(zelkor.start());
        QQuickWindow* window = mainWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        for (const DomainEntry& entry : WorkspaceCatalog::entries()) {
            for (int tab = 0; tab < static_cast<int>(entry.subTabs.size()); ++tab) {
                SCOPED_TRACE(std::string(rawValue(entry.domain)) + " " + std::to_string(tab));
                model.setSelectedDomain(entry.domain);
                model.setSubTab(entry.domain, tab);
                settle(10);
                EXPECT_TRUE(drawsAFrame(*window));
            }
        }
        // The shared tooltip, made now, with a name from outside as its text.
        QQmlComponent component(qmlEngine(window));
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "Item { width: 40; height: 20; property bool tip: false\n"
                          "property bool tipShown: ToolTip.toolTip.visible\n"
                          "ToolTip.visible: tip; ToolTip.text: \"<b>x</b>\" }",
                          QUrl(moduleUrl + QStringLiteral("SeatlessTip.qml")));
        std::unique_ptr<QQuickItem> anchor(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(anchor, nullptr) << component.errorString().toStdString();
        anchor->setParentItem(window->contentItem());
        anchor->setProperty("tip", true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return anchor->property("tipShown").toBool(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(drawsAFrame(*window));
        anchor.reset();
        settle(2);
    }
    for (ProDomain domain : allProDomains) model.setSubTab(domain, 0);
    model.setSelectedDomain(ProDomain::Monitor);
}

}  // namespace

TEST(SeatlessWayland, EveryScreenOpensAndATooltipShows) {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "needs Qt's Wayland platform on a compositor without a seat; "
                        "app/tests/wayland-seatless.sh runs it under a headless weston";
    ASSERT_EQ(qgetenv("QT_IM_MODULE"), QByteArray("compose")) << "the start did not notice the missing seat";
    everyScreenOpensAndATooltipShows();
}

TEST(SeatRemovedWayland, EveryScreenOpensAndATooltipShows) {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        GTEST_SKIP() << "needs Qt's Wayland platform on a compositor that takes its seat away; "
                        "app/tests/wayland-seat-removed.sh runs it under weston";
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("QT_IM_MODULE"))
        << "the compositor announced its seat at the start: Qt's own text input is the one to try";
    everyScreenOpensAndATooltipShows();
}
