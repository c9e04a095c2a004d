// The inspector ending real processes of its own: each child is sampled by the real
// process sampler, shown through the screen state with the live services (pidfd,
// /proc, the worker pool), and ended through the same confirmation the user clicks.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <csignal>
#include <fstream>
#include <thread>

#include "InspectorFixtures.hpp"
#include "LiveChildren.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "OutsideText.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SystemInspectorScreen.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using MonitorKit::ProcessGroup;

namespace {

/// A screen with the live services over one sampled pass.
struct LiveScreen {
    SystemInspectorScreen screen;
    std::vector<ProcessGroup> groups;
    double clock = 1;

    explicit LiveScreen(pid_t pid) : groups(sampledGroupsWith(pid)) {
        screen.setHardwareProbe({});
        screen.setSnapshots(sensorAt(clock, groups), std::nullopt);
    }
    QString keyOf(pid_t pid) const {
        for (const auto& group : groups)
            for (const auto& member : group.members)
                if (member.pid == pid) return OutsideText::key(group.id);
        return {};
    }
    /// Confirms a row action and waits for the toast it brings.
    QString end(const QString& key, const char* action) {
        screen.model()->showToast(QString());
        screen.rowAction(key, QString::fromLatin1(action));
        EXPECT_TRUE(screen.confirmationPending());
        screen.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
        return screen.model()->toastText();
    }
};

/// The first visible text item (Text or Label) below `from` that shows `text`.
QQuickItem* findTextItem(QQuickItem* from, const QString& text) {
    if (!from || !from->isVisible()) return nullptr;
    if (from->inherits("QQuickText") && from->width() > 0 && from->property("text").toString() == text) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findTextItem(child, text)) return found;
    return nullptr;
}

}  // namespace

// A pid freed between the sample and the confirmed click and taken by a newcomer: the
// newcomer is never ended. Inside a fresh pid namespace the test makes the reuse happen
// on purpose through ns_last_pid; outside it re-runs itself there with unshare.
TEST(InspectorLiveEnding, APidReusedAfterTheSampleNeverEndsTheNewcomer) {
    if (!inPidNamespaceRun()) {
        rerunInPidNamespace("InspectorLiveEnding.APidReusedAfterTheSampleNeverEndsTheNewcomer");
        return;
    }
    ASSERT_EQ(::getpid(), 1) << "runs as the namespace's first process";

    // Two ways to reach a pid: a memory row's group (its members' start times) and a
    // port release from the network table (the listening scan's start time).
    for (const bool byPort : {false, true}) {
        SCOPED_TRACE(byPort ? "port release" : "group");
        // The victim inherits a listening socket and this process drops its own copy.
        LoopbackListener listener;
        const int port = listener.port;
        Child victim("victim");
        listener.close();
        LiveScreen live(victim.pid);
        if (byPort) {
            live.screen.model()->setSelectedDomain(InspectorDomain::network);
            live.screen.appear();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !live.screen.model()->isScanningNetwork() &&
                                                     live.screen.tableOf(InspectorDomain::network)->rowOfKey(
                                                         QString::number(victim.pid)) >= 0; }, ZelkorTest::hangBoundMs));
            live.screen.rowAction(QString::number(victim.pid), QStringLiteral("releasePort:%1").arg(port));
        } else {
            live.screen.rowAction(live.keyOf(victim.pid), QStringLiteral("button"));
        }
        ASSERT_TRUE(live.screen.confirmationPending());

        const pid_t reused = victim.pid;
        victim.reap(SIGKILL);
        Child newcomer = Child::reusing(reused, "newcomer");
        ASSERT_EQ(newcomer.pid, reused) << "the kernel did not hand out the freed pid again";

        live.screen.model()->showToast(QString());
        live.screen.confirmTermination();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !live.screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(live.screen.model()->toastText(),
                  byPort ? QStringLiteral("\u2068victim\u2069 已退出，PID %1 现属于另一个进程：未发送信号；端口 :%2 已空闲，不再有进程监听")
                               .arg(reused)
                               .arg(port)
                         : QStringLiteral("进程组 \u2068victim\u2069 已经退出，未发送信号"));
        EXPECT_TRUE(newcomer.alive());
    }
}

TEST(InspectorLiveEnding, AProcessThatIgnoresTermStillRunsUntilForceQuit) {
    Child stubborn("stubborn", true);
    LiveScreen live(stubborn.pid);
    const QString key = live.keyOf(stubborn.pid);
    ASSERT_FALSE(key.isEmpty());
    EXPECT_EQ(live.end(key, "terminate"), QStringLiteral("进程组 \u2068stubborn\u2069：1 个仍在运行"));
    EXPECT_TRUE(stubborn.alive());
    EXPECT_EQ(live.screen.tableOf(InspectorDomain::memory)->rowOfKey(key), 0) << "its row stays";

    // The parent reaps it the moment it dies, as a shell or service manager would.
    const pid_t pid = stubborn.pid;
    std::thread reaper([pid] { ::waitpid(pid, nullptr, 0); });
    EXPECT_EQ(live.end(key, "forceQuit"), QStringLiteral("已终止进程组: \u2068stubborn\u2069"));
    reaper.join();
    stubborn.pid = -1;
}

// A port release whose holder ignores the request leaves the port held: the force quit
// is offered for that holder, and confirming it frees the port.
TEST(InspectorLiveEnding, AStubbornPortHolderIsOfferedTheForceQuit) {
    LoopbackListener listener;
    const int port = listener.port;
    Child stubborn("stubborn", true);
    listener.close();
    LiveScreen live(stubborn.pid);
    live.screen.model()->setSelectedDomain(InspectorDomain::network);
    live.screen.appear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !live.screen.model()->isScanningNetwork() &&
                   live.screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(stubborn.pid)) >=
                       0;
        }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(live.end(QString::number(stubborn.pid),
                       QStringLiteral("releasePort:%1").arg(port).toLatin1().constData()),
              QStringLiteral("\u2068stubborn\u2069 (PID %1) 仍在运行：它没有响应终止请求，可以强制退出；端口 "
                             ":%2 仍被 PID %1 监听")
                  .arg(stubborn.pid)
                  .arg(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return live.screen.confirmationPending(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(live.screen.confirmationTitle(), QStringLiteral("强制释放端口 :%1？").arg(port));

    const pid_t pid = stubborn.pid;
    std::thread reaper([pid] { ::waitpid(pid, nullptr, 0); });
    live.screen.model()->showToast(QString());
    live.screen.confirmTermination();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
    reaper.join();
    stubborn.pid = -1;
    EXPECT_EQ(live.screen.model()->toastText(),
              QStringLiteral("已终止 \u2068stubborn\u2069 (PID %1)；端口 :%2 已空闲，不再有进程监听")
                  .arg(pid)
                  .arg(port));
    EXPECT_FALSE(live.screen.confirmationPending()) << "nothing outlived the force quit";
}

TEST(InspectorLiveEnding, AZombieAStrangerAndAVanishedPidEachSayWhatHappened) {
    {
        Child zombie("zombie");
        LiveScreen live(zombie.pid);
        zombie.go();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto stat = Platform::readProcessStateAndStart(zombie.pid);
            return stat && stat->state == 'Z';
        }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(live.end(live.keyOf(zombie.pid), "terminate"),
                  QStringLiteral("进程组 \u2068zombie\u2069：1 个已结束但尚未被父进程回收"));
    }
    {
        Child gone("gone");
        LiveScreen live(gone.pid);
        const QString key = live.keyOf(gone.pid);
        gone.reap(SIGKILL);
        EXPECT_EQ(live.end(key, "terminate"), QStringLiteral("进程组 \u2068gone\u2069 已经退出，未发送信号"));
        // The single-process form says it in its own words.
        live.screen.model()->terminate(MonitorKit::ShownProcess::of(live.groups.front().members.front()),
                                       QStringLiteral("gone"), false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return live.screen.model()->toastText().contains(QStringLiteral("已经退出")); }, ZelkorTest::hangBoundMs))
            << live.screen.model()->toastText().toStdString();
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    Child stranger("stranger", false, 65534);
    LiveScreen live(stranger.pid);
    const QString key = live.keyOf(stranger.pid);
    // This process acts as yet another user (and so without root's power to signal
    // anyone) while the request runs on the worker pool.
    ASSERT_EQ(::seteuid(65533), 0);
    const QString toast = live.end(key, "forceQuit");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(toast, QStringLiteral("进程组 \u2068stranger\u2069：1 个属于其他用户，无权终止"));
    EXPECT_TRUE(stranger.alive());
    live.screen.model()->showToast(QString());
    ASSERT_EQ(::seteuid(65533), 0);
    live.screen.model()->terminate(MonitorKit::ShownProcess::of(live.groups.front().members.front()),
                                   QStringLiteral("stranger"), false);
    const bool answered = QTest::qWaitFor([&] { return !live.screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs);
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_TRUE(answered);
    EXPECT_EQ(live.screen.model()->toastText(),
              QStringLiteral("无权终止 \u2068stranger\u2069 (PID %1)：它属于另一个用户").arg(stranger.pid));
}

// A process that names itself with markup shows that text verbatim in the rendered
// inspector table and in the shared process row: one plain line, no heading.
TEST(InspectorLiveEnding, AMarkupNameShowsVerbatim) {
    WarningCollector warnings;
    const QString markup = QStringLiteral("\u2068<h1>BIG</h1>\u2069");  // isolated, as every name shows
    Child named("<h1>BIG</h1>");
    LiveScreen live(named.pid);
    ASSERT_FALSE(live.keyOf(named.pid).isEmpty());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("SystemInspectorView.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"externalScreen", QVariant::fromValue(&live.screen)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* view = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(1000, 600);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1000, 600));
    window.show();
    QQuickItem* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (shown = findTextItem(window.contentItem(), markup)) != nullptr; }, ZelkorTest::hangBoundMs))
        << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(shown->property("textFormat").toInt(), 0) << "Text.PlainText";
    // Rendered as markup it would be one big word "BIG"; as text it is one ordinary line
    // with its brackets, wider than the word alone.
    EXPECT_LT(shown->implicitHeight(), 24);
    EXPECT_GT(shown->implicitWidth(), 6 * shown->property("font").value<QFont>().pixelSize())
        << shown->metaObject()->className();
    const ShotFolder out("ZELKOR_INSPECTOR_SHOTS");
    saveShot(window, out, QStringLiteral("inspector-markup-name.png"));

    QQmlComponent rowComponent(&engine, QUrl(moduleUrl + QStringLiteral("ProcessRow.qml")));
    std::unique_ptr<QObject> row(rowComponent.createWithInitialProperties(
        {{"groupName", markup}, {"firstPid", named.pid}, {"processCount", 1}}));
    ASSERT_TRUE(row) << rowComponent.errorString().toStdString();
    auto* rowItem = qobject_cast<QQuickItem*>(row.get());
    rowItem->setParentItem(window.contentItem());
    rowItem->setWidth(400);
    QQuickItem* rowText = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (rowText = findTextItem(rowItem, markup)) != nullptr; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(rowText->property("textFormat").toInt(), 0);
    object.reset();
    row.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}
