#include <gtest/gtest.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <functional>

#include "Platform/ProcessStatLine.hpp"
#include "QmlTestSupport.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

// The launch chain of the detail panel: each row below the one above it, and the
// whole chain above the divider that follows it (rows used to fall on top of each
// other and of that divider).
TEST(ProcessDetailLayoutTest, ChainRowsStackAboveTheFollowingDivider) {
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    ZelkorApp::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("ProcessDetailPanel.qml")));
    const int self = static_cast<int>(::getpid());
    const QVariantMap group{{"id", QStringLiteral("pid:%1").arg(self)}, {"name", QStringLiteral("tests")},
                            {"primaryPid", self},  {"pids", QVariantList{self}},
                            // The start time the sample gave it: without one nothing is traced.
                            {"primaryStartTicks", static_cast<qint64>(Platform::readProcessStartTicks(self).value_or(0))},
                            {"processCount", 1},   {"footprintBytes", 1 << 20}};
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"group", group}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* panel = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(560, 700);
    panel->setParentItem(window.contentItem());
    panel->setWidth(540);
    window.show();

    auto* list = panel->findChild<QQuickItem*>(QStringLiteral("chainList"));
    auto* divider = panel->findChild<QQuickItem*>(QStringLiteral("pathDivider"));
    ASSERT_TRUE(list && divider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, ZelkorTest::hangBoundMs));

    // Repeater rows are visual children only, so the item tree is walked.
    QList<QQuickItem*> rows;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == QStringLiteral("chainRow") && child->isVisible()) rows.append(child);
            collect(child);
        }
    };
    // The rows are laid out by the frame after the chain arrives.
    const auto laidOut = [&] {
        rows.clear();
        collect(panel);
        return rows.size() >= 2 &&
               std::all_of(rows.begin(), rows.end(), [](QQuickItem* row) { return row->height() > 0; });
    };
    ASSERT_TRUE(QTest::qWaitFor(laidOut, ZelkorTest::hangBoundMs)) << "this process has at least one parent";
    Testing::settle();
    std::sort(rows.begin(), rows.end(), [&](QQuickItem* a, QQuickItem* b) {
        return a->mapToItem(panel, QPointF()).y() < b->mapToItem(panel, QPointF()).y();
    });
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const double previousBottom = rows[i - 1]->mapToItem(panel, QPointF(0, rows[i - 1]->height())).y();
        EXPECT_GE(rows[i]->mapToItem(panel, QPointF()).y() + 0.5, previousBottom) << "row " << i;
        EXPECT_GT(rows[i]->height(), 0) << "row " << i;
    }
    const double chainBottom = rows.back()->mapToItem(panel, QPointF(0, rows.back()->height())).y();
    EXPECT_LE(chainBottom, divider->mapToItem(panel, QPointF()).y() + 0.5);
    EXPECT_EQ(warnings.joined(), QString());
}
