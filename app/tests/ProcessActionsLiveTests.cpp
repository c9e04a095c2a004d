// The process actions outside the inspector's tables, on real processes of the test's
// own: the tray's ending with its outcome and force quit, the why-running view and the
// detail model of a pid taken by a newcomer, and the release of a port that a
// pre-forked server's master and workers all hold.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <set>
#include <thread>

#include "LiveChildren.hpp"
#include "MenuBarPanelModel.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ProcessDetailModel.hpp"
#include "QmlTestSupport.hpp"
#include "SystemInspectorScreen.hpp"
#include "InspectorFixtures.hpp"
#include "Platform/ProcessRecord.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

std::uint64_t startOf(pid_t pid) { return Platform::readProcessStartTicks(pid).value_or(0); }

/// No sensor readings: the tray's traffic rows are all these tests show.
class NoSensors final : public MonitorKit::SensorMonitorSource {
  public:
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override { return {}; }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

/// A tray whose traffic list shows `pid` as the sampler would, read now.
std::unique_ptr<TrayControllerFixture> trayShowing(pid_t pid) {
    MonitorKit::ProcessNetworkItem item;
    const auto record = Platform::readProcessRecord(pid);
    EXPECT_TRUE(record);
    item.pid = pid;
    if (record) {
        item.name = item.processName = Platform::processName(*record);
        item.startTicks = record->stat.startTicks;
        item.executable = record->executable;
    }
    item.downloadRate = 4096;
    return std::make_unique<TrayControllerFixture>(std::make_shared<ZelkorTest::QuietSystemSource>(),
                                                   std::make_shared<NoSensors>(),
                                                   std::vector<MonitorKit::ProcessNetworkItem>{item});
}

/// Asks the tray to end `pid` as its row showed it, confirms, and waits for the banner.
QString endFromTray(MenuBarPanelModel& panel, TrayControllerFixture& tray, pid_t pid, std::uint64_t start,
                    const char* name) {
    panel.setController(tray.controller.get());
    panel.setSelectedDomain(QStringLiteral("network"));
    tray.controller->setPopoverOpen(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.networkRows().isEmpty(); }, ZelkorTest::hangBoundMs));
    tray.controller->setPopoverOpen(false);
    panel.postStatus(QString());
    panel.requestProcessTermination(pid, static_cast<qint64>(start), QString::fromLatin1(name), false);
    EXPECT_TRUE(panel.confirmReady());
    panel.confirmTermination();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
    return panel.statusMessage();
}

/// A listening TCP socket on a free loopback port.
int listenOnLoopback(int& port) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

/// Shows `screen`'s live network table and asks to release `port` from `pid`'s row: true
/// once the confirmation is up.
bool askToRelease(SystemInspectorScreen& screen, pid_t pid, int port) {
    screen.setHardwareProbe({});
    screen.setSnapshots(sensorAt(1, sampledGroupsWith(pid)), std::nullopt);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    const bool listed = QTest::qWaitFor(
        [&] {
            return !screen.model()->isScanningNetwork() &&
                   screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(pid)) >= 0;
        }, ZelkorTest::hangBoundMs);
    if (!listed) return false;
    screen.rowAction(QString::number(pid), QStringLiteral("releasePort:%1").arg(port));
    return screen.confirmationPending();
}

bool acceptsConnections(int port) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected = ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(client);
    return connected;
}

}  // namespace

// A row seen for "victim"; the victim exits and a newcomer takes its pid before the
// user acts. Neither the tray's end nor the why-running view nor the detail model may
// touch or show the newcomer. Inside a pid namespace of its own the test hands the pid
// over on purpose; outside it re-runs itself there.
TEST(ProcessActionsLive, APidTakenByANewcomerIsNeverEndedNorTraced) {
    if (!inPidNamespaceRun()) {
        rerunInPidNamespace("ProcessActionsLive.APidTakenByANewcomerIsNeverEndedNorTraced");
        return;
    }
    ASSERT_EQ(::getpid(), 1) << "runs as the namespace's first process";
    WarningCollector warnings;
    // A process table of a few processes, as the tracer wants to see before it trusts
    // the listing: without them every trace would fail for that reason alone.
    Child others[] = {Child("other"), Child("other"), Child("other")};
    Child victim("victim");
    const pid_t pid = victim.pid;
    const std::uint64_t seen = startOf(pid);
    ASSERT_GT(seen, 0u);

    MenuBarPanelModel panel;
    panel.requestProcessTermination(pid, static_cast<qint64>(seen), QStringLiteral("victim"), false);
    ASSERT_TRUE(panel.confirmReady());

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("ProcessWhyRunningView.qml")));
    std::unique_ptr<QObject> why(component.createWithInitialProperties(
        {{"pid", static_cast<int>(pid)}, {"startTicks", double(seen)}, {"fallbackName", QStringLiteral("victim")},
         {"active", false}}));
    ASSERT_TRUE(why) << component.errorString().toStdString();

    victim.reap(SIGKILL);
    Child newcomer = Child::reusing(pid, "newcomer");
    ASSERT_EQ(newcomer.pid, pid) << "the kernel did not hand out the freed pid again";
    ASSERT_NE(startOf(pid), seen);

    // The tray: nothing sent, and it says so.
    panel.confirmTermination();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(panel.statusMessage(), QStringLiteral("\u2068victim\u2069 已退出，PID %1 现属于另一个进程：未发送信号").arg(pid));
    EXPECT_TRUE(newcomer.alive());

    // The why-running popover opened now: the victim's chain is gone, the newcomer's is
    // never shown.
    why->setProperty("active", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return why->property("state").toString() == QStringLiteral("unavailable"); }, ZelkorTest::hangBoundMs))
        << why->property("state").toString().toStdString();
    // The detail model the same way, while the newcomer's own start time traces it.
    ProcessDetailModel detail;
    detail.load(pid, static_cast<qint64>(seen));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isLoading(); }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(detail.chain());
    EXPECT_EQ(detail.threadCount(), std::nullopt);
    detail.load(pid, static_cast<qint64>(startOf(pid)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !detail.isLoading(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(detail.chain());
    EXPECT_EQ(detail.chain()->chain.back().name, "newcomer");
    why.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}

// The tray tells what really happened: a process that ignores SIGTERM still runs and is
// offered the force quit, which ends it; another user's process is not permitted; a
// process that already left is gone.
TEST(ProcessActionsLive, TheTrayTellsTheTrueOutcomeAndForceQuitsAStubbornProcess) {
    MenuBarPanelModel panel;
    {
        Child stubborn("stubborn", true);
        const std::uint64_t start = startOf(stubborn.pid);
        auto tray = trayShowing(stubborn.pid);
        EXPECT_EQ(endFromTray(panel, *tray, stubborn.pid, start, "stubborn"),
                  QStringLiteral("\u2068stubborn\u2069 (PID %1) 仍在运行：它没有响应终止请求，可以强制退出").arg(stubborn.pid));
        EXPECT_TRUE(stubborn.alive());
        ASSERT_TRUE(panel.confirmForce());
        EXPECT_TRUE(panel.confirmText().contains(QStringLiteral("stubborn")));
        // Its parent (this test) reaps it the moment it dies, as a shell would.
        const pid_t pid = stubborn.pid;
        std::thread reaper([pid] { ::waitpid(pid, nullptr, 0); });
        panel.postStatus(QString());
        panel.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
        EXPECT_EQ(panel.statusMessage(), QStringLiteral("已终止 \u2068stubborn\u2069 (PID %1)").arg(pid));
        reaper.join();
        stubborn.pid = -1;
        EXPECT_FALSE(panel.confirmForce());
    }
    {
        Child gone("gone");
        const pid_t pid = gone.pid;
        const std::uint64_t start = startOf(pid);
        auto tray = trayShowing(pid);
        gone.reap(SIGKILL);
        EXPECT_EQ(endFromTray(panel, *tray, pid, start, "gone"), QStringLiteral("\u2068gone\u2069 (PID %1) 已经退出").arg(pid));
    }
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    Child stranger("stranger", false, 65534);
    const std::uint64_t start = startOf(stranger.pid);
    auto tray = trayShowing(stranger.pid);
    // This process acts as yet another user while the request runs on the worker pool.
    ASSERT_EQ(::seteuid(65533), 0);
    const QString status = endFromTray(panel, *tray, stranger.pid, start, "stranger");
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_EQ(status, QStringLiteral("无权终止 \u2068stranger\u2069 (PID %1)：它属于另一个用户").arg(stranger.pid));
    EXPECT_TRUE(stranger.alive());
    EXPECT_FALSE(panel.confirmForce());
}

// A pre-forked server: the master listens, then forks workers that share its socket.
// Releasing the port from the inspector's network table ends all of them, and the port
// then refuses connections; with a worker that ignores SIGTERM the toast names it as
// still holding the port, and the port indeed still accepts. This process opened the
// socket and let go of it once the children held it, seen holding it by a scan before:
// it is no holder any more, neither named nor asked to end.
TEST(ProcessActionsLive, ReleasingAPortEndsEveryProcessOfAPreForkedListener) {
    for (const bool stubbornWorker : {false, true}) {
        SCOPED_TRACE(stubbornWorker ? "a worker ignores SIGTERM" : "every holder ends");
        int port = 0;
        const int listener = listenOnLoopback(port);
        // The listener is close-on-exec but not close-on-fork: every child holds it.
        Child master("master");
        Child worker1("worker");
        Child worker2("worker", stubbornWorker);
        (void)MonitorKit::ProcessActions::scanListeningPorts();
        // This process lets go of its copy, and another file takes the number at once,
        // as this process's next open would: it gets the lowest free number.
        const int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::dup2(other, listener), listener);
        ::close(other);
        ASSERT_TRUE(acceptsConnections(port));

        SystemInspectorScreen screen;
        ASSERT_TRUE(askToRelease(screen, master.pid, port));
        for (const pid_t pid : {master.pid, worker1.pid, worker2.pid})
            EXPECT_TRUE(screen.confirmationText().contains(QStringLiteral("(PID %1)").arg(pid)))
                << screen.confirmationText().toStdString();
        EXPECT_FALSE(screen.confirmationText().contains(QStringLiteral("(PID %1)").arg(::getpid())))
            << screen.confirmationText().toStdString();

        // The test is the parent of all three and reaps each the moment it dies.
        std::vector<std::thread> reapers;
        for (const pid_t pid : {master.pid, worker1.pid, worker2.pid})
            reapers.emplace_back([pid] { ::waitpid(pid, nullptr, 0); });
        screen.model()->showToast(QString());
        screen.confirmTermination();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
        const QString toast = screen.model()->toastText();
        EXPECT_FALSE(toast.contains(QStringLiteral("终止失败"))) << toast.toStdString();
        if (!stubbornWorker) {
            EXPECT_TRUE(toast.endsWith(QStringLiteral("端口 :%1 已空闲，不再有进程监听").arg(port))) << toast.toStdString();
            EXPECT_FALSE(acceptsConnections(port));
        } else {
            EXPECT_TRUE(toast.endsWith(QStringLiteral("端口 :%1 仍被 PID %2 监听").arg(port).arg(worker2.pid)))
                << toast.toStdString();
            EXPECT_TRUE(toast.contains(QStringLiteral("1 个仍在运行"))) << toast.toStdString();
            EXPECT_TRUE(acceptsConnections(port));
            ::kill(worker2.pid, SIGKILL);
        }
        for (auto& reaper : reapers) reaper.join();
        ::close(listener);
        master.pid = worker1.pid = worker2.pid = -1;
    }
}

// A worker that closed its copy of the listening socket after the confirmation named it,
// and runs on: the release reads who holds the port at the click, leaves the worker
// alone and says so, and ends the master, which still held it.
TEST(ProcessActionsLive, AHolderThatLetGoOfThePortBeforeTheClickIsNotSignalled) {
    int port = 0;
    const int listener = listenOnLoopback(port);
    Child master("master");
    int command[2], done[2];
    ASSERT_EQ(::pipe2(command, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
    const pid_t worker = ::fork();
    if (worker == 0) {
        ZelkorTest::nameForkedChild("worker");
        char byte;
        (void)!::read(command[0], &byte, 1);
        ::close(listener);
        (void)!::write(done[1], "x", 1);
        for (;;) ::pause();
    }
    ::close(command[0]);
    ::close(done[1]);
    ::close(listener);
    const auto holders = [&] {
        std::set<pid_t> pids;
        for (const auto& item : MonitorKit::ProcessActions::scanListeningPorts())
            if (item.port == port) pids.insert(item.pid);
        return pids;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return holders() == std::set<pid_t>{master.pid, worker}; }, ZelkorTest::hangBoundMs));

    SystemInspectorScreen screen;
    ASSERT_TRUE(askToRelease(screen, master.pid, port));
    EXPECT_TRUE(screen.confirmationText().contains(QStringLiteral("(PID %1)").arg(worker)))
        << screen.confirmationText().toStdString();

    (void)!::write(command[1], "c", 1);
    char byte;
    ASSERT_EQ(::read(done[0], &byte, 1), 1);
    ASSERT_EQ(holders(), std::set<pid_t>{master.pid});
    std::thread reaper([pid = master.pid] { ::waitpid(pid, nullptr, 0); });
    screen.model()->showToast(QString());
    screen.confirmTermination();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
    reaper.join();
    master.pid = -1;
    const QString toast = screen.model()->toastText();
    EXPECT_TRUE(toast.contains(QStringLiteral("1 个已结束"))) << toast.toStdString();
    EXPECT_TRUE(toast.contains(QStringLiteral("1 个已不再监听该端口，未发送信号"))) << toast.toStdString();
    EXPECT_TRUE(toast.endsWith(QStringLiteral("端口 :%1 已空闲，不再有进程监听").arg(port))) << toast.toStdString();
    EXPECT_EQ(::waitpid(worker, nullptr, WNOHANG), 0) << "the worker was ended";
    ::kill(worker, SIGKILL);
    ::waitpid(worker, nullptr, 0);
    ::close(command[1]);
    ::close(done[0]);
}
