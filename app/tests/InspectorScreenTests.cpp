#include <gtest/gtest.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <optional>

#include "InspectorFixtures.hpp"
#include "InspectorViewWindow.hpp"
#include "InterfaceLanguageScope.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "OutsideText.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ProAppModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemInspectorScreen.hpp"
#include "SystemMonitorModel.hpp"
#include "ZelkorApp.hpp"
#include "ZelkorTest/QuietSensorSource.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using namespace std::chrono_literals;

namespace {

std::vector<MonitorKit::ProcessGroup> sampleGroups() {
    return {
        group("/Applications/Browser.app", "Browser",
              {member(410, "Browser", 1.9, 900u << 20, "/Applications/Browser.app/Contents/MacOS/Browser"),
               member(412, "Browser Helper", 0.6, 300u << 20), member(415, "Browser GPU", 0.2, 200u << 20)},
              "/Applications/Browser.app"),
        group("app:org.example.Editor", "Editor", {member(520, "editor", 0.4, 420u << 20)}),
        group("pid:77", "ollama", {member(77, "ollama", 3.5, 2300u << 20)}),
        group("pid:90", "postgres", {member(90, "postgres", 0.05, 150u << 20)}),
        group("pid:91", "sshd", {member(91, "sshd", 0.0, 8u << 20)}),
    };
}

std::vector<MonitorKit::ProcessNetworkItem> sampleTraffic() {
    return {traffic(412, "Browser Helper", 250'000, 12'000, 80u << 20, 4u << 20, {}, std::nullopt),
            traffic(410, "Browser", 1'025, 800, 10u << 20, 1u << 20, {9222}, std::nullopt),
            traffic(90, "postgres", 0, 0, 1u << 20, 2u << 20, {5432}, "postgresql.service"),
            traffic(91, "sshd", 1'024, 300, 30'000, 60'000, {22}, "ssh.service"),
            traffic(600, "chronyd", 0, 0, 0, 0, {123, 323}, "chrony.service")};
}

struct ScreenFixture : ::testing::Test {
    FakeInspectorServices fake;
    SystemInspectorScreen screen{fake.services()};
    std::vector<InspectorHardware::Facts> probes;

    ScreenFixture() {
        screen.setLogicalCores(8);
        screen.setAppInfo([](const MonitorKit::ProcessGroup& g) { return QString::fromStdString(g.name); },
                          [](const MonitorKit::ProcessGroup&) { return QString(); });
        screen.setHardwareProbe([](const std::vector<std::int32_t>&, bool, bool) { return InspectorHardware::Facts{}; });
    }
    /// Answers the pending network refresh: its port scan with `ports`, then its traffic
    /// sample with `rows` (the sample traffic when absent).
    void answerScan(InspectorServices::Ports ports = {},
                    std::optional<std::vector<MonitorKit::ProcessNetworkItem>> rows = std::nullopt) {
        ASSERT_FALSE(fake.portScans.empty());
        auto scan = std::move(fake.portScans.back());
        fake.portScans.clear();
        scan(std::move(ports));
        ASSERT_FALSE(fake.trafficSamples.empty());
        auto sample = std::move(fake.trafficSamples.back().second);
        fake.trafficSamples.clear();
        sample(rows ? std::move(*rows) : sampleTraffic());
    }
    std::vector<QString> keys(InspectorDomain domain) const {
        std::vector<QString> out;
        for (const auto& row : screen.tableOf(domain)->rowList()) out.push_back(row.key);
        return out;
    }
    QString cell(InspectorDomain domain, const QString& key, std::size_t column) const {
        for (const auto& row : screen.tableOf(domain)->rowList())
            if (row.key == key) return row.cells.at(column).text;
        return "<missing>";
    }
};

}  // namespace

TEST_F(ScreenFixture, SelectionsDetailAndRefreshRequestsFollowTheLifecycle) {
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.appear();
    ASSERT_EQ(fake.portScans.size(), 1u) << "shown: a forced refresh";
    answerScan();

    // The memory table in footprint order; nothing selected, no detail.
    EXPECT_EQ(keys(InspectorDomain::memory).front(), QStringLiteral("pid:77"));
    EXPECT_FALSE(screen.hasDetail());

    // Selecting asks for a throttled refresh (too soon here) and opens the detail.
    fake.now += 500ms;
    screen.select("/Applications/Browser.app");
    EXPECT_TRUE(fake.portScans.empty());
    ASSERT_TRUE(screen.hasDetail());
    EXPECT_EQ(screen.detailGroup()["primaryPid"].toInt(), 410);
    // The group's traffic is merged over its processes.
    const auto network = screen.detailNetwork().toMap();
    EXPECT_DOUBLE_EQ(network["downloadRate"].toDouble(), 251'025);
    EXPECT_EQ(network["listeningPorts"].toList().size(), 1);

    // The CPU domain keeps the same group selected; a filter hiding it keeps the detail.
    screen.model()->setSelectedDomain(InspectorDomain::cpu);
    EXPECT_EQ(screen.selectedKey(), QStringLiteral("/Applications/Browser.app"));
    screen.model()->setSearchQuery("ollama");
    EXPECT_EQ(keys(InspectorDomain::cpu), std::vector<QString>{"pid:77"});
    EXPECT_TRUE(screen.hasDetail());
    EXPECT_EQ(cell(InspectorDomain::cpu, "pid:77", 1), QStringLiteral("44%"));
    EXPECT_EQ(cell(InspectorDomain::cpu, "pid:77", 2), QStringLiteral("3.5 cores"));
    EXPECT_EQ(cell(InspectorDomain::cpu, "pid:77", 3), QStringLiteral("—")) << "no core kinds on a uniform processor";
    screen.model()->setSearchQuery({});

    // The group leaves the snapshot: the detail closes; it comes back with the group.
    auto groups = sampleGroups();
    const auto browser = groups.front();
    groups.erase(groups.begin());
    screen.setSnapshots(sensorAt(2, groups), std::nullopt);
    EXPECT_FALSE(screen.hasDetail());
    groups.push_back(browser);
    screen.setSnapshots(sensorAt(3, groups), std::nullopt);
    EXPECT_TRUE(screen.hasDetail());

    // New snapshots ask for a refresh only while the network domain is shown.
    fake.now += 5s;
    screen.setSnapshots(sensorAt(4, groups), std::nullopt);
    EXPECT_TRUE(fake.portScans.empty());
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.setSnapshots(sensorAt(5, groups), std::nullopt);
    EXPECT_EQ(fake.portScans.size(), 1u);
    answerScan();

    // Clearing a selection asks for nothing.
    fake.now += 5s;
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    screen.select({});
    EXPECT_TRUE(fake.portScans.empty());
}

// The detail panel and the summary strip hold the selected group of the snapshot the
// rows were drawn from: a new snapshot with the same figures is taken without telling the
// panel, one with other figures tells it once, and both ends act on the members of the
// newest snapshot as it showed them.
TEST_F(ScreenFixture, ANewSnapshotOfTheSelectedGroupTellsThePanelOnlyOfOtherFigures) {
    const auto browserOf = [](double helperCpu, std::int32_t gpuPid) {
        auto groups = sampleGroups();
        groups.front() = group("/Applications/Browser.app", "Browser",
                               {member(410, "Browser", 1.9, 900u << 20, "/Applications/Browser.app/Contents/MacOS/Browser"),
                                member(412, "Browser Helper", helperCpu, 300u << 20), member(gpuPid, "Browser GPU", 0.2, 200u << 20)},
                               "/Applications/Browser.app");
        return groups;
    };
    screen.setSnapshots(sensorAt(1, browserOf(0.6, 415)), std::nullopt);
    screen.appear();
    answerScan();
    screen.select("/Applications/Browser.app");
    ASSERT_TRUE(screen.hasDetail());
    QSignalSpy detail(&screen, &SystemInspectorScreen::detailChanged);
    QSignalSpy quick(&screen, &SystemInspectorScreen::quickActionsChanged);

    struct Case {
        const char* name;
        double helperCpu;
        std::int32_t gpuPid;
        int told;  ///< detailChanged
    };
    const std::vector<Case> cases = {
        {"the same figures", 0.6, 415, 0},
        {"a member's share changed", 0.9, 415, 1},
        {"the same again", 0.9, 415, 0},
        {"a member replaced by a newcomer", 0.9, 416, 1},
        {"the newcomer's figures again", 0.9, 416, 0},
    };
    double seconds = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        detail.clear();
        quick.clear();
        const auto groups = browserOf(c.helperCpu, c.gpuPid);
        screen.setSnapshots(sensorAt(++seconds, groups), std::nullopt);
        EXPECT_EQ(detail.count(), c.told);
        EXPECT_EQ(quick.count(), 0) << "the strip reads the same";
        ASSERT_TRUE(screen.hasDetail());
        EXPECT_EQ(screen.detailGroup()["processCount"].toInt(), 3);
        EXPECT_DOUBLE_EQ(screen.detailCpuShare(), (1.9 + c.helperCpu + 0.2) / 8 * 100);

        for (const bool fromDetail : {false, true}) {
            fake.groupRequests.clear();
            if (fromDetail)
                screen.terminateDetail();
            else
                screen.quickTerminate();
            ASSERT_TRUE(screen.confirmationPending());
            screen.confirmTermination();
            ASSERT_EQ(fake.groupRequests.size(), 1u);
            EXPECT_EQ(fake.groupRequests.front().group, groups.front()) << "the members the newest snapshot showed";
            EXPECT_EQ(fake.groupRequests.front().force, fromDetail);
        }
    }
}

TEST_F(ScreenFixture, NetworkTableRowsCellsAndActions) {
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.appear();
    answerScan();
    screen.model()->setSelectedDomain(InspectorDomain::network);
    EXPECT_EQ(keys(InspectorDomain::network), (std::vector<QString>{"412", "410", "91", "90", "600"}));
    // 1025 B/s is highlighted, 1024 is not; ports and services as shown.
    const auto& rows = screen.tableOf(InspectorDomain::network)->rowList();
    auto row = [&](const QString& key) {
        return *std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.key == key; });
    };
    EXPECT_EQ(row("410").cells[1].color, QStringLiteral("cyan"));
    EXPECT_EQ(row("91").cells[1].color, QStringLiteral("secondary"));
    EXPECT_EQ(row("600").cells[5].text, QStringLiteral(":123, :323"));
    EXPECT_EQ(row("600").cells[6].text, QStringLiteral("\u2068chrony.service\u2069"));
    EXPECT_EQ(row("412").cells[6].text, QStringLiteral("-"));
    EXPECT_EQ(row("600").cells[0].symbol, QStringLiteral("network"));
    EXPECT_EQ(row("412").cells[0].symbol, QStringLiteral("bolt.horizontal.circle"));

    // Re-sorting moves rows but never resets the model.
    QSignalSpy resets(screen.tableOf(InspectorDomain::network), &QAbstractItemModel::modelReset);
    screen.model()->setNetworkSort(NetworkSortOrder::port);
    EXPECT_EQ(keys(InspectorDomain::network), (std::vector<QString>{"91", "600", "90", "410", "412"}));
    EXPECT_EQ(resets.count(), 0);

    // The context menu offers one copy item per port; selecting an auxiliary process
    // of a sampled application shows the whole application's detail.
    const auto menu = screen.rowMenu("600");
    QStringList titles;
    for (const auto& item : menu) titles.append(item.toMap()["title"].toString());
    EXPECT_EQ(titles, (QStringList{"终止进程 (PID 600)", "强制退出 (PID 600)", "释放端口 :123", "释放端口 :323",
                                   "拷贝 PID", "拷贝端口 :123", "拷贝端口 :323"}));
    screen.select("412");
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("/Applications/Browser.app"));
    EXPECT_TRUE(screen.hasQuickActions());
    EXPECT_EQ(screen.quickName(), QStringLiteral("\u2068Browser Helper\u2069"));
    // A process outside every sampled group gets a one-member group of its own.
    screen.select("600");
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("pid:600"));

    // The end button asks first, then ends the row's typed pid with its sampled start
    // time, and drops the row once it has ended.
    screen.rowAction("600", "button");
    EXPECT_TRUE(screen.confirmationPending());
    EXPECT_TRUE(fake.pidRequests.empty());
    screen.confirmTermination();
    ASSERT_EQ(fake.pidRequests.size(), 1u);
    EXPECT_EQ(fake.pidRequests.front().pid, 600);
    EXPECT_EQ(fake.pidRequests.front().startTicks, startOfPid(600));
    EXPECT_FALSE(fake.pidRequests.front().force);
    fake.pidRequests.front().done(MonitorKit::TerminationOutcome::exited);
    EXPECT_EQ(screen.model()->toastText(), QStringLiteral("已终止 \u2068chronyd\u2069 (PID 600)"));
    EXPECT_EQ(keys(InspectorDomain::network).size(), 4u);
    EXPECT_FALSE(screen.hasQuickActions());
}

// Every way to end something asks the one confirmation first, and the confirmed
// request carries what was sampled: the group's members with their start times, or
// the row's pid with its own; force quit is SIGKILL, the rest SIGTERM.
// A process named one way by the sampler and another by the traffic scan (it renamed
// itself in between) goes by the sampler's name in the network table and in its
// confirmation; a newcomer under the pid (another start time) keeps the scan's.
TEST_F(ScreenFixture, TheNetworkTableNamesAProcessAsTheSamplerDoes) {
    screen.setSnapshots(sensorAt(1, {group("pid:91", "sshd: listener", {member(91, "sshd: listener")}),
                                     group("pid:90", "postgres: main", {member(90, "postgres: main")})}),
                        std::nullopt);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    auto rows = sampleTraffic();
    for (auto& row : rows)
        if (row.pid == 90) row.startTicks += 1;
    ASSERT_FALSE(fake.portScans.empty());
    fake.portScans.back()({});
    fake.portScans.clear();
    ASSERT_FALSE(fake.trafficSamples.empty());
    fake.trafficSamples.back().second(rows);
    fake.trafficSamples.clear();
    EXPECT_EQ(cell(InspectorDomain::network, "91", 0), QStringLiteral("\u2068sshd: listener\u2069"));
    EXPECT_EQ(cell(InspectorDomain::network, "90", 0), QStringLiteral("\u2068postgres\u2069"));
    screen.rowAction("91", "button");
    EXPECT_EQ(screen.confirmationTitle(), QStringLiteral("终止“\u2068sshd: listener\u2069”(PID 91)？"));
}

TEST_F(ScreenFixture, EveryTerminationAsksFirstAndPassesTheSampledStartTime) {
    MonitorKit::ListeningPortItem listener;
    listener.pid = 600;
    listener.command = "chronyd";
    listener.port = 323;
    listener.proto = "UDP";
    listener.startTicks = 777;
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.appear();
    answerScan({listener});
    const auto browser = sampleGroups().front();
    MonitorKit::ProcessGroup portHolders;
    portHolders.members = {{600, "chronyd", 0, 0, 0, std::nullopt, std::nullopt, 777}};

    struct Case {
        const char* name;
        InspectorDomain domain;
        std::function<void()> act;
        std::optional<MonitorKit::ProcessGroup> group;
        std::int32_t pid;
        std::uint64_t start;
        bool force;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"memory button", InspectorDomain::memory, [&] { screen.rowAction(browser.id.c_str(), "button"); }, browser, 0, 0,
         false, "终止“\u2068Browser\u2069”？"},
        {"cpu menu force quit", InspectorDomain::cpu, [&] { screen.rowAction("pid:77", "forceQuit"); },
         sampleGroups()[2], 0, 0, true, "强制退出“\u2068ollama\u2069”？"},
        {"gpu button", InspectorDomain::gpu, [&] { screen.rowAction("pid:90", "button"); }, sampleGroups()[3], 0, 0, false,
         "终止“\u2068postgres\u2069”？"},
        {"summary strip", InspectorDomain::memory,
         [&] {
             screen.select(browser.id.c_str());
             screen.quickTerminate();
         },
         browser, 0, 0, false, "终止“\u2068Browser\u2069”？"},
        {"detail panel", InspectorDomain::cpu,
         [&] {
             screen.select("pid:91");
             screen.terminateDetail();
         },
         sampleGroups()[4], 0, 0, true, "强制退出“\u2068sshd\u2069”？"},
        {"network force quit", InspectorDomain::network, [&] { screen.rowAction("91", "forceQuit"); }, std::nullopt, 91,
         startOfPid(91), true, "强制退出“\u2068sshd\u2069”(PID 91)？"},
        {"port release", InspectorDomain::network, [&] { screen.rowAction("600", "releasePort:323"); }, portHolders, 0,
         0, false, "释放端口 :323？"},
        {"network summary strip", InspectorDomain::network,
         [&] {
             screen.select("410");
             screen.quickTerminate();
         },
         std::nullopt, 410, startOfPid(410), false, "终止“\u2068Browser\u2069”(PID 410)？"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.pidRequests.clear();
        fake.groupRequests.clear();
        screen.model()->setSelectedDomain(c.domain);
        c.act();
        ASSERT_TRUE(screen.confirmationPending());
        EXPECT_EQ(screen.confirmationTitle(), QString::fromUtf8(c.title));
        EXPECT_TRUE(fake.pidRequests.empty() && fake.groupRequests.empty()) << "nothing ends before the confirmation";
        screen.confirmTermination();
        EXPECT_FALSE(screen.confirmationPending());
        // A port release reads who holds the port again before it asks anyone to end.
        if (c.domain == InspectorDomain::network && c.group) {
            ASSERT_EQ(fake.portScans.size(), 1u);
            std::exchange(fake.portScans, {}).front()({listener});
        }
        if (c.group) {
            ASSERT_EQ(fake.groupRequests.size(), 1u);
            EXPECT_EQ(fake.groupRequests.front().group, *c.group);
            if (c.domain != InspectorDomain::network) {
                for (const auto& m : fake.groupRequests.front().group.members) EXPECT_EQ(m.startTicks, startOfPid(m.pid));
            }
            EXPECT_EQ(fake.groupRequests.front().force, c.force);
        } else {
            ASSERT_EQ(fake.pidRequests.size(), 1u);
            EXPECT_EQ(fake.pidRequests.front().pid, c.pid);
            EXPECT_EQ(fake.pidRequests.front().startTicks, c.start);
            EXPECT_EQ(fake.pidRequests.front().force, c.force);
        }
        screen.select("");
    }
    // A cancelled confirmation ends nothing.
    fake.pidRequests.clear();
    screen.rowAction("91", "button");
    screen.cancelTermination();
    screen.confirmTermination();
    EXPECT_TRUE(fake.pidRequests.empty());
}

// A port held by a pre-forked server (a master and its workers share the listening
// socket): one confirmation names every holder, every one is asked to end, each by its
// own start time, and the toast says what the rescan found: the port free, or the pids
// that still listen on it.
TEST_F(ScreenFixture, APortReleaseEndsEveryHolderAndChecksThePortAfterwards) {
    const auto holder = [](std::int32_t pid, const char* proto) {
        MonitorKit::ListeningPortItem item;
        item.pid = pid;
        item.command = "nginx";
        item.port = 8080;
        item.proto = proto;
        item.startTicks = startOfPid(pid);
        return item;
    };
    const InspectorServices::Ports holders = {holder(700, "TCP"), holder(700, "TCP6"), holder(701, "TCP"),
                                              holder(702, "TCP")};
    MonitorKit::ListeningPortItem other = holder(703, "TCP");
    other.port = 9090;
    InspectorServices::Ports scanned = holders;
    scanned.push_back(other);
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    using Outcome = MonitorKit::TerminationOutcome;
    const struct {
        std::vector<Outcome> outcomes;
        InspectorServices::Ports after;
        const char* toast;
        bool positive;
    } cases[] = {
        {{Outcome::exited, Outcome::exited, Outcome::exited}, {other}, "已终止进程组: \u2068nginx\u2069；端口 :8080 已空闲，不再有进程监听", true},
        {{Outcome::exited, Outcome::stillRunning, Outcome::notPermitted},
         {holder(701, "TCP"), holder(702, "TCP"), other},
         "进程组 \u2068nginx\u2069：1 个已结束，1 个仍在运行，1 个属于其他用户，无权终止；端口 :8080 仍被 PID 701, 702 监听",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        fake.groupRequests.clear();
        screen.model()->showToast(QString());
        screen.model()->refresh(true);
        answerScan(scanned, {{traffic(700, "nginx", 0, 0, 0, 0, {8080, 8080})}});
        screen.rowAction("700", "releasePort:8080");
        ASSERT_TRUE(screen.confirmationPending());
        EXPECT_EQ(screen.confirmationText(),
                  QStringLiteral("监听该端口的 3 个进程将被请求退出：\u2068nginx\u2069 (PID 700)、\u2068nginx\u2069 (PID 701)、"
                                 "\u2068nginx\u2069 (PID 702)。"
                                 "未保存的内容可能会丢失。"));
        screen.confirmTermination();
        EXPECT_TRUE(fake.groupRequests.empty()) << "not before the holders were read again";
        ASSERT_EQ(fake.portScans.size(), 1u);
        std::exchange(fake.portScans, {}).front()(scanned);
        ASSERT_EQ(fake.groupRequests.size(), 1u);
        std::vector<std::pair<std::int32_t, std::uint64_t>> asked;
        for (const auto& m : fake.groupRequests.front().group.members) asked.emplace_back(m.pid, m.startTicks);
        EXPECT_EQ(asked, (std::vector<std::pair<std::int32_t, std::uint64_t>>{
                             {700, startOfPid(700)}, {701, startOfPid(701)}, {702, startOfPid(702)}}));
        MonitorKit::GroupTermination result;
        for (std::size_t i = 0; i < 3; ++i) result.outcomes.emplace_back(asked[i].first, c.outcomes[i]);
        EXPECT_TRUE(screen.model()->toastText().isEmpty());
        std::exchange(fake.groupRequests, {}).front().done(result);
        EXPECT_TRUE(screen.model()->toastText().isEmpty()) << "not before the port was read again";
        ASSERT_EQ(fake.portScans.size(), 1u);
        std::exchange(fake.portScans, {}).front()(c.after);
        EXPECT_EQ(screen.model()->toastText(), QString::fromUtf8(c.toast));
        EXPECT_EQ(screen.model()->toastPositive(), c.positive);
        EXPECT_EQ(screen.model()->listeningPorts(), c.after);
    }
}

// Who holds the port is read again at the click: a holder that let go of it since the
// confirmation, one that ended, and one whose pid another process took are not asked to
// end, and the toast says which is which.
TEST_F(ScreenFixture, APortReleaseAsksOnlyTheProcessesStillListeningAtTheClick) {
    const auto holder = [](std::int32_t pid, std::uint64_t start) {
        MonitorKit::ListeningPortItem item;
        item.pid = pid;
        item.command = "nginx";
        item.port = 8080;
        item.proto = "TCP";
        item.startTicks = start;
        return item;
    };
    // This process stands for one that still runs but closed its socket; no process
    // has the pid above the kernel's largest; pid 1 runs, though not since tick 1.
    const auto self = static_cast<std::int32_t>(::getpid());
    const auto selfStart = Platform::readProcessStartTicks(self);
    ASSERT_TRUE(selfStart);
    const std::int32_t ghost = 4194305;
    const InspectorServices::Ports shut = {holder(self, *selfStart), holder(ghost, 5), holder(1, 1)};
    InspectorServices::Ports mixed = shut;
    mixed.push_back(holder(701, startOfPid(701)));
    using Outcome = MonitorKit::TerminationOutcome;
    const struct {
        const char* name;
        InspectorServices::Ports holders;
        InspectorServices::Ports atClick;
        std::vector<std::int32_t> asked;
        const char* toast;
    } cases[] = {
        {"one still listens", mixed, {mixed.back()}, {701},
         "进程组 \u2068nginx\u2069：1 个已结束，2 个此前已退出，1 个已不再监听该端口，未发送信号；端口 :8080 已空闲，不再有进程监听"},
        {"none listens", shut, {}, {},
         "进程组 \u2068nginx\u2069：2 个此前已退出，1 个已不再监听该端口，未发送信号；端口 :8080 已空闲，不再有进程监听"},
    };
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.groupRequests.clear();
        screen.model()->showToast(QString());
        screen.model()->refresh(true);
        auto row = traffic(self, "nginx", 0, 0, 0, 0, {8080});
        row.startTicks = *selfStart;
        answerScan(c.holders, {{row}});
        screen.rowAction(QString::number(self), "releasePort:8080");
        ASSERT_TRUE(screen.confirmationPending());
        screen.confirmTermination();
        ASSERT_EQ(fake.portScans.size(), 1u);
        std::exchange(fake.portScans, {}).front()(c.atClick);
        std::vector<std::int32_t> asked;
        if (!c.asked.empty()) {
            ASSERT_EQ(fake.groupRequests.size(), 1u);
            for (const auto& m : fake.groupRequests.front().group.members) asked.push_back(m.pid);
            MonitorKit::GroupTermination result;
            for (auto pid : asked) result.outcomes.emplace_back(pid, Outcome::exited);
            std::exchange(fake.groupRequests, {}).front().done(result);
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(fake.groupRequests.empty());
        ASSERT_EQ(fake.portScans.size(), 1u) << "the port is read again afterwards";
        std::exchange(fake.portScans, {}).front()({});
        EXPECT_EQ(screen.model()->toastText().toStdString(), c.toast);
    }
}

TEST_F(ScreenFixture, NoGpuMeansNoGraphicsClientsAndAnUnsampledProcessHasNoFigures) {
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.appear();
    answerScan();
    screen.model()->setSelectedDomain(InspectorDomain::gpu);
    EXPECT_TRUE(screen.gpuAbsent());
    EXPECT_TRUE(keys(InspectorDomain::gpu).empty());
    auto withGpu = sensorAt(2, sampleGroups());
    withGpu.gpu = MonitorKit::GPUReading{};
    screen.setSnapshots(withGpu, std::nullopt);
    EXPECT_FALSE(screen.gpuAbsent());
    EXPECT_EQ(keys(InspectorDomain::gpu).size(), 5u);

    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.select("410");
    EXPECT_TRUE(screen.detailGroup()["sampled"].toBool());
    screen.select("600");
    EXPECT_FALSE(screen.detailGroup()["sampled"].toBool()) << "chronyd is known only from the traffic scan";
}

TEST_F(ScreenFixture, CoreKindsAndGpuClientsComeFromTheProbe) {
    screen.setHardwareProbe([](const std::vector<std::int32_t>&, bool cores, bool gpu) {
        InspectorHardware::Facts facts;
        if (cores) {
            facts.coreKinds = {{0, 'P'}, {1, 'P'}, {2, 'E'}, {3, 'E'}};
            facts.lastCpu = {{77, 1}, {410, 3}};
        }
        if (gpu) facts.gpuClients = std::set<std::int32_t>{415};
        return facts;
    });
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    screen.model()->setSelectedDomain(InspectorDomain::cpu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(InspectorDomain::cpu, "pid:77", 3) != QStringLiteral("—"); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(cell(InspectorDomain::cpu, "pid:77", 3), QStringLiteral("性能核 (P)"));
    EXPECT_EQ(cell(InspectorDomain::cpu, "/Applications/Browser.app", 3), QStringLiteral("能效核 (E)"));
    EXPECT_EQ(cell(InspectorDomain::cpu, "pid:91", 3), QStringLiteral("—")) << "its last CPU is unknown";

    screen.model()->setSelectedDomain(InspectorDomain::gpu);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return cell(InspectorDomain::gpu, "/Applications/Browser.app", 2) == QStringLiteral("Metal 活动"); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(cell(InspectorDomain::gpu, "pid:77", 2), QStringLiteral("—"));
    // The GPU rows are the memory order's rows.
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    EXPECT_EQ(keys(InspectorDomain::memory), keys(InspectorDomain::gpu));
}

TEST_F(ScreenFixture, AClientRowPinsTheProcessOfTheSnapshotItWasDrawnFrom) {
    // Enough groups that the ranking answers from its worker: between a new sample and
    // its answer, the table still shows the rows of the sample before.
    const auto sample = [](double at, const std::string& name, std::uint64_t startTicks) {
        std::vector<MonitorKit::ProcessGroup> groups;
        for (std::int32_t pid = 1000; pid < 1000 + 300; ++pid)
            groups.push_back(group("pid:" + std::to_string(pid), "idle", {member(pid, "idle")}));
        auto client = member(412, name);
        client.startTicks = startTicks;
        groups.push_back(group("pid:412", name, {client}));
        auto sensor = sensorAt(at, groups);
        sensor.ane = MonitorKit::ANEReading::make(5, 0.1, {name + " (PID 412)"}, true);
        return sensor;
    };
    const QString alpha = QStringLiteral("active-alpha (PID 412)");
    const QString beta = QStringLiteral("active-beta (PID 412)");
    const auto endsAs = [&](const QString& key) -> std::optional<std::uint64_t> {
        fake.pidRequests.clear();
        screen.rowAction(key, "terminate");
        if (!screen.confirmationPending()) return std::nullopt;
        screen.confirmTermination();
        if (fake.pidRequests.size() != 1) return std::nullopt;
        return fake.pidRequests.front().startTicks;
    };
    screen.model()->setSelectedDomain(InspectorDomain::ane);
    screen.setSnapshots(sample(1, "alpha", startOfPid(412)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs));
    ASSERT_GE(screen.tableOf(InspectorDomain::ane)->rowOfKey(alpha), 0);

    // Another program now holds the pid; its sample arrives, not yet ranked.
    screen.setSnapshots(sample(2, "beta", startOfPid(412) + 7), std::nullopt);
    ASSERT_FALSE(screen.rankingSettled());
    EXPECT_GE(screen.tableOf(InspectorDomain::ane)->rowOfKey(alpha), 0);
    EXPECT_EQ(endsAs(alpha), std::optional(startOfPid(412))) << "the drawn row pins the process it showed";

    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs));
    EXPECT_LT(screen.tableOf(InspectorDomain::ane)->rowOfKey(alpha), 0);
    EXPECT_EQ(endsAs(alpha), std::nullopt) << "a row no longer drawn ends nothing";
    EXPECT_EQ(endsAs(beta), std::optional(startOfPid(412) + 7));
}

// The detail of a selected client and the table's groups of AI software are looked up in
// the index of the snapshot the table was drawn from, made on the ranking's worker: until
// a new sample's answer stands, they are the drawn sample's; then the new one's.
TEST_F(ScreenFixture, AClientsDetailAndTheAIGroupsComeFromTheIndexOfTheDrawnSnapshot) {
    // Sample A: the client's pid alone in a group, Ollama standing by. Sample B: the pid in
    // an application's group, Whisper standing by instead. Enough groups besides that the
    // ranking answers from its worker.
    const auto sample = [](double at, bool second) {
        std::vector<MonitorKit::ProcessGroup> groups;
        for (std::int32_t pid = 1000; pid < 1000 + 400; ++pid)
            groups.push_back(group("pid:" + std::to_string(pid), "idle", {member(pid, "idle")}));
        if (second) {
            groups.push_back(group("/Apps/Shown.app", "Shown", {member(411, "shown"), member(412, "client")}, "/Apps/Shown.app"));
            groups.push_back(group("ai:whisper", "whisper-server", {member(901, "whisper-server")}));
        } else {
            groups.push_back(group("pid:412", "client", {member(412, "client")}));
            groups.push_back(group("ai:ollama", "ollama", {member(900, "ollama")}));
        }
        auto sensor = sensorAt(at, groups);
        sensor.ane = MonitorKit::ANEReading::make(5, 0.1, {"client (PID 412)"}, true);
        return sensor;
    };
    const QString client = QStringLiteral("active-client (PID 412)");
    const auto ranked = [&] { return QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs); };
    screen.model()->setSelectedDomain(InspectorDomain::ane);
    screen.setSnapshots(sample(1, false), std::nullopt);
    ASSERT_TRUE(ranked());
    screen.select(client);
    EXPECT_EQ(keys(InspectorDomain::ane), (std::vector<QString>{client, QStringLiteral("group-ai:ollama")}));
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("pid:412"));

    screen.setSnapshots(sample(2, true), std::nullopt);
    ASSERT_FALSE(screen.rankingSettled());
    EXPECT_EQ(keys(InspectorDomain::ane), (std::vector<QString>{client, QStringLiteral("group-ai:ollama")}))
        << "the drawn sample's groups until the new one is ranked";
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("pid:412"));
    EXPECT_EQ(screen.detailGroup()["sampled"].toBool(), true);

    ASSERT_TRUE(ranked());
    EXPECT_EQ(keys(InspectorDomain::ane), (std::vector<QString>{client, QStringLiteral("group-ai:whisper")}));
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("/Apps/Shown.app"));
    EXPECT_EQ(screen.quickBundlePath(), QStringLiteral("/Apps/Shown.app"));
}

TEST_F(ScreenFixture, NeuralEngineTableAndStandbyPanel) {
    screen.model()->setSelectedDomain(InspectorDomain::ane);
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);
    // No accelerator: no rows, the standby panel says there is no device.
    EXPECT_TRUE(screen.aneStandby());
    EXPECT_FALSE(screen.aneDevicePresent());
    EXPECT_TRUE(keys(InspectorDomain::ane).empty());

    auto sensor = sensorAt(2, sampleGroups());
    sensor.ane = MonitorKit::ANEReading::make(12.5, std::nullopt, {"Browser (PID 412)", "pid 5, translatord"}, true);
    screen.setSnapshots(sensor, std::nullopt);
    EXPECT_FALSE(screen.aneStandby());
    EXPECT_EQ(keys(InspectorDomain::ane),
              (std::vector<QString>{"active-Browser (PID 412)", "active-pid 5, translatord", "group-pid:77"}));
    EXPECT_EQ(cell(InspectorDomain::ane, "group-pid:77", 3), QStringLiteral("待命就绪"));
    EXPECT_EQ(screen.tiles().front().value, QStringLiteral("12.5%"));

    // The active client's detail is its whole sampled application.
    screen.select("active-Browser (PID 412)");
    EXPECT_EQ(screen.detailGroup()["id"].toString(), QStringLiteral("/Applications/Browser.app"));
    EXPECT_EQ(screen.quickBundlePath(), QStringLiteral("/Applications/Browser.app"));
    // Hidden by the filter, the selected client loses its detail and quick actions.
    screen.model()->setSearchQuery("ollama");
    EXPECT_FALSE(screen.hasDetail());
    EXPECT_FALSE(screen.hasQuickActions());
    screen.model()->setSearchQuery("nothing matches");
    EXPECT_TRUE(screen.aneStandby());
    EXPECT_TRUE(screen.aneDevicePresent());
}

TEST_F(ScreenFixture, LiveRatesOnlyFromNewSystemSnapshots) {
    const auto sensor = sensorAt(1, sampleGroups());
    screen.setSnapshots(sensor, systemAt(0, {{"eth0", 1'000'000, 0}}));
    screen.setSnapshots(sensorAt(1.5, sampleGroups()), systemAt(0, {{"eth0", 1'000'000, 0}}));
    EXPECT_EQ(screen.currentDownloadRate(), 0);
    screen.setSnapshots(sensorAt(2, sampleGroups()), systemAt(2, {{"eth0", 1'500'000, 0}}));
    EXPECT_NEAR(screen.currentDownloadRate(), 250'000, 1e-3);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    EXPECT_EQ(screen.tiles().front().value, QStringLiteral("↓ 244.1 KB/s"));
}

// The toolbar keeps its box whatever the window's width, and turns to symbols only when
// its labels do not fit that box (a long translation): at the default size and in a
// narrow window the network toolbar shows its labels and stays clear of the filter.
TEST_F(ScreenFixture, TheCompactToolbarIsChosenByItsLabelsNotByTheWindow) {
    WarningCollector warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("InspectorTopBar.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"model", QVariant::fromValue(screen.model())}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* bar = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(900, 52);
    bar->setParentItem(window.contentItem());
    window.show();
    QQuickItem* box = findNamed(bar, QStringLiteral("toolbarBox"));
    QQuickItem* filter = findNamed(bar, QStringLiteral("filterField"));
    QQuickItem* sort = findNamed(bar, QStringLiteral("sortMenu"));
    ASSERT_TRUE(box && filter && sort);
    for (const auto domain : {InspectorDomain::network, InspectorDomain::memory}) {
        screen.model()->setSelectedDomain(domain);
        for (const int width : {1180, 845}) {
            SCOPED_TRACE(rawValue(domain).toStdString() + " at " + std::to_string(width));
            bar->setSize(QSizeF(width, 52));
            settle(5);
            EXPECT_FALSE(bar->property("compact").toBool());
            EXPECT_EQ(box->width(), 250);
            const char* label = domain == InspectorDomain::network ? "refreshLabel" : "purgeLabel";
            EXPECT_TRUE(findNamed(bar, QString::fromLatin1(label))->isVisible());
            if (domain == InspectorDomain::network) {
                EXPECT_GE(sort->mapToItem(bar, QPointF(0, 0)).x(), filter->mapToItem(bar, QPointF(filter->width(), 0)).x())
                    << "the sort menu stays clear of the filter";
            }
        }
    }
    // A translation too long for the box: symbols only, in any window.
    bar->setProperty("purgeTitle", QStringLiteral("Release all the inactive memory of this computer now"));
    bar->setSize(QSizeF(1400, 52));
    settle(5);
    EXPECT_TRUE(bar->property("compact").toBool());
    EXPECT_FALSE(findNamed(bar, QStringLiteral("purgeLabel"))->isVisible());
    EXPECT_EQ(box->width(), 250);
    screen.model()->setSelectedDomain(InspectorDomain::network);
    EXPECT_FALSE(bar->property("compact").toBool()) << "the network's own labels still fit";
    object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}

// The view over a fake screen state: a chip click switches the domain, the table shows
// the rows, a selected group opens the detail container, and the toast appears; all
// without a QML warning.
TEST_F(ScreenFixture, ViewShowsTablesDetailAndToastWithoutWarnings) {
    WarningCollector warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("SystemInspectorView.qml")));
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{"externalScreen", QVariant::fromValue(&screen)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* view = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(1000, 700);
    view->setParentItem(window.contentItem());
    view->setSize(QSizeF(1000, 700));
    window.show();
    ASSERT_EQ(fake.portScans.size(), 1u) << "shown: a forced refresh";
    answerScan();
    screen.setSnapshots(sensorAt(1, sampleGroups()), std::nullopt);

    auto* chip = view->findChild<QQuickItem*>(QStringLiteral("chipCPU"));
    if (!chip) {
        std::function<QQuickItem*(QQuickItem*)> find = [&](QQuickItem* item) -> QQuickItem* {
            for (QQuickItem* child : item->childItems()) {
                if (child->objectName() == QStringLiteral("chipCPU")) return child;
                if (auto* found = find(child)) return found;
            }
            return nullptr;
        };
        chip = find(view);
    }
    ASSERT_TRUE(chip);
    QTest::mouseClick(&window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, chip->height() / 2)).toPoint());
    EXPECT_EQ(screen.model()->selectedDomain(), InspectorDomain::cpu);
    auto* table = view->findChild<QQuickItem*>(QStringLiteral("inspectorTableView"));
    ASSERT_TRUE(table);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table->property("rows").toInt() == 5; }, ZelkorTest::hangBoundMs));

    auto* detail = view->findChild<QQuickItem*>(QStringLiteral("detailContainer"));
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->height(), 0);
    screen.select("pid:77");
    EXPECT_TRUE(QTest::qWaitFor([&] { return detail->height() == 260; }, ZelkorTest::hangBoundMs));

    auto* toast = view->findChild<QQuickItem*>(QStringLiteral("toast"));
    ASSERT_TRUE(toast);
    EXPECT_FALSE(toast->isVisible());
    screen.rowAction("pid:77", "button");
    screen.confirmTermination();
    ASSERT_EQ(fake.groupRequests.size(), 1u);
    fake.groupRequests.front().done({{{77, MonitorKit::TerminationOutcome::exited}}, {}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast->isVisible() && toast->opacity() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(warnings.joined(), QString());
}

// Each domain of the inspector from a fake snapshot, then live on this machine: the
// table shows the rows the screen holds, a selected row opens the detail panel for it, an
// empty neural-engine table gives way to the standby panel, and the toast shows; all
// without a QML warning. PNGs go to $ZELKOR_INSPECTOR_SHOTS (a temporary folder when
// unset).
TEST(InspectorShots, EachDomainFakeAndLive) {
    WarningCollector warnings;
    const ShotFolder out("ZELKOR_INSPECTOR_SHOTS");
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));

    // `ownKey` names a row whose detail must open (one that cannot go away meanwhile);
    // `everyDomainHasRows` is false live, where the network and the neural engine may
    // have nothing to list.
    auto shootAll = [&](const QString& prefix, const QVariantMap& properties, bool everyDomainHasRows,
                        const std::function<void(SystemInspectorScreen&)>& prepare,
                        const std::function<QString(SystemInspectorScreen&)>& ownKey) {
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("SystemInspectorView.qml")));
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        ASSERT_TRUE(object) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        QQuickWindow window;
        window.resize(1180, 760);
        window.setColor(QColor("#f5f5f7"));
        item->setParentItem(window.contentItem());
        item->setSize(QSizeF(1180, 760));
        window.show();
        auto* screen = object->property("screen").value<SystemInspectorScreen*>();
        ASSERT_TRUE(screen);
        prepare(*screen);
        QQuickItem* table = findNamed(item, QStringLiteral("inspectorTableView"));
        QQuickItem* detail = findNamed(item, QStringLiteral("detailContainer"));
        QQuickItem* standby = findNamed(item, QStringLiteral("aneStandby"));
        ASSERT_TRUE(table && detail && standby);
        const auto shows = [&](const QString& text) {
            return QTest::qWaitFor([&] { return findShown(window.contentItem(), text) != nullptr; }, ZelkorTest::hangBoundMs);
        };
        int n = 1;
        for (auto domain : allInspectorDomains) {
            SCOPED_TRACE(rawValue(domain).toStdString());
            screen->select({});
            screen->model()->setSelectedDomain(domain);
            const auto rowCount = [&] { return static_cast<int>(screen->table()->rowList().size()); };
            // Without a GPU the GPU table is empty under its panel.
            const bool needsRows = everyDomainHasRows || domain == InspectorDomain::memory ||
                                   domain == InspectorDomain::cpu ||
                                   (domain == InspectorDomain::gpu && !screen->gpuAbsent());
            if (needsRows) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return rowCount() > 0; }, ZelkorTest::hangBoundMs));
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return table->property("rows").toInt() == rowCount(); }, ZelkorTest::hangBoundMs));
            if (rowCount() > 0) {
                EXPECT_FALSE(standby->isVisible());
                // The first row's name is on screen (read again each time: live rows move).
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        const auto& rows = screen->table()->rowList();
                        return !rows.empty() && findShown(window.contentItem(), rows.front().cells.at(0).text);
                    }, ZelkorTest::hangBoundMs));
                const QString key = ownKey(*screen);
                if (!key.isEmpty()) {
                    screen->select(key);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return detail->height() == 260; }, ZelkorTest::hangBoundMs));
                    EXPECT_TRUE(screen->hasDetail());
                    QQuickItem* panel = findNamed(detail, QStringLiteral("detailPanel"));
                    ASSERT_TRUE(panel);
                    EXPECT_EQ(panel->property("displayName").toString(), screen->detailName());
                    EXPECT_TRUE(shows(QStringLiteral("进程数")));
                    EXPECT_TRUE(shows(QStringLiteral("强制退出")));
                }
            } else {
                EXPECT_TRUE(QTest::qWaitFor([&] { return detail->height() == 0; }, ZelkorTest::hangBoundMs)) << "no row, no detail";
                if (domain == InspectorDomain::gpu) {
                    QQuickItem* absent = findNamed(item, QStringLiteral("gpuAbsent"));
                    ASSERT_TRUE(absent);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return absent->isVisible(); }, ZelkorTest::hangBoundMs));
                    EXPECT_TRUE(shows(QStringLiteral("此电脑没有可用的 GPU")));
                }
                if (domain == InspectorDomain::ane) {
                    EXPECT_TRUE(QTest::qWaitFor([&] { return standby->isVisible(); }, ZelkorTest::hangBoundMs));
                    EXPECT_TRUE(shows(screen->aneDevicePresent() ? QStringLiteral("Apple Neural Engine (ANE) 处于低功耗待机状态")
                                                                 : QStringLiteral("此电脑没有神经引擎")));
                }
            }
            QTest::qWait(300);
            saveShot(window, out, QStringLiteral("inspector-%1-%2-%3.png").arg(prefix).arg(n++).arg(rawValue(domain)));
        }
        screen->model()->showToast(QStringLiteral("已终止进程组: Browser"));
        auto* toast = findNamed(item, QStringLiteral("toast"));
        ASSERT_TRUE(toast);
        EXPECT_TRUE(QTest::qWaitFor([&] { return toast->isVisible() && toast->opacity() == 1; }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(shows(QStringLiteral("已终止进程组: Browser")));
        saveShot(window, out, QStringLiteral("inspector-%1-6-toast.png").arg(prefix));
        object.reset();
        settle();
    };

    FakeInspectorServices fake;
    SystemInspectorScreen fakeScreen(fake.services());
    fakeScreen.setLogicalCores(8);
    fakeScreen.setHardwareProbe([](const std::vector<std::int32_t>&, bool cores, bool gpu) {
        InspectorHardware::Facts facts;
        if (cores) facts.coreKinds = {{0, 'P'}, {1, 'E'}}, facts.lastCpu = {{77, 0}, {410, 1}, {520, 0}};
        if (gpu) facts.gpuClients = std::set<std::int32_t>{415, 520};
        return facts;
    });
    const auto firstRow = [](SystemInspectorScreen& screen) { return screen.table()->rowList().front().key; };
    shootAll(
        "fake", {{"externalScreen", QVariant::fromValue(&fakeScreen)}}, true,
        [&](SystemInspectorScreen& screen) {
            auto sensor = sensorAt(1, sampleGroups());
            MonitorKit::GPUReading gpu;
            gpu.utilizationPercent = 37;
            gpu.inUseBytes = 1536ull << 20;
            sensor.gpu = gpu;
            sensor.ane =
                MonitorKit::ANEReading::make(12.5, std::nullopt, {"Browser (PID 412)", "pid 5, translatord"}, true);
            sensor.coreClusters = {{"Performance", "P", {{0, 0.5, 3204}}, std::nullopt},
                                   {"Efficiency", "E", {{1, 0.4, 2100}}, std::nullopt}};
            auto system = systemAt(1, {{"eth0", 5'000'000, 1'000'000}});
            MonitorKit::MemorySnapshot memory;
            memory.total = 16ull << 30;
            memory.wired = 2ull << 30;
            memory.compressed = 300ull << 20;
            memory.compressorPresent = true;
            memory.inactive = 3ull << 30;
            system.memory = memory;
            screen.setSnapshots(sensor, system);
            ASSERT_FALSE(fake.portScans.empty());
            fake.portScans.back()({});
            ASSERT_FALSE(fake.trafficSamples.empty());
            fake.trafficSamples.back().second(sampleTraffic());
        },
        firstRow);

    SensorMonitorModel sensor;
    sensor.setSamplesProcesses(true);
    SystemMonitorModel system;
    sensor.start();
    system.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sensor.hasSnapshot() && system.hasSnapshot(); }, ZelkorTest::hangBoundMs));
    // Live, only this test's own row is sure to stay while its detail opens.
    const QString self = QString::number(::getpid());
    const auto ownRow = [&](SystemInspectorScreen& screen) {
        for (const auto& row : screen.table()->rowList())
            if (row.key == self || row.key == QStringLiteral("pid:") + self) return row.key;
        return QString();
    };
    shootAll("live", {{"sensorMonitor", QVariant::fromValue(&sensor)}, {"systemMonitor", QVariant::fromValue(&system)}},
             false, [](SystemInspectorScreen&) {}, ownRow);
    sensor.stop();
    system.stop();
    EXPECT_EQ(warnings.joined(), QString());
}

namespace {
// Every text item shown below `from` whose drawn text is wider than the room it has, as
// "text (needs N, has M)".
QStringList cutTexts(QQuickItem* from) {
    QStringList cut;
    if (!from || !from->isVisible()) return cut;
    // Placeholders of text fields too, which are texts of their own kind.
    if (from->inherits("QQuickText") &&
        !from->property("text").toString().isEmpty() && from->implicitWidth() > from->width() + 0.5)
        cut.append(QStringLiteral("%1 (needs %2, has %3)")
                       .arg(from->property("text").toString())
                       .arg(from->implicitWidth())
                       .arg(from->width()));
    for (QQuickItem* child : from->childItems()) cut.append(cutTexts(child));
    return cut;
}
}  // namespace

// The inspector in the main window at its default size, in English and in Chinese: every
// column title shows whole (its drawn text no wider than the room its column gives it),
// and the columns together still fit the view, so no data column is pushed out of sight.
// So does every label of the top bar (the domain chips, the filter's placeholder, the
// toolbar's buttons) in each domain, and the sort menu with each of its choices, closed
// and open.
TEST(InspectorHeader, EveryTitleIsWholeInTheDefaultWindow) {
    for (const char* lang : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
        SCOPED_TRACE(lang);
        const InterfaceLanguageScope language(lang);
        ASSERT_TRUE(language.installed());
        ProAppModel& app = ProAppModel::shared();
        app.setSelectedDomain(ProDomain::Monitor);
        app.setSubTab(ProDomain::Monitor, 1);
        QQmlEngine engine;
        ZelkorApp::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(moduleUrl + QStringLiteral("Main.qml")));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
        ASSERT_TRUE(window) << component.errorString().toStdString();
        // The inspector shows once the monitor's first sample is in.
        QQuickItem* header = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                header = findNamed(window->contentItem(), QStringLiteral("tableHeader"));
                return header && header->isVisible();
            }, ZelkorTest::hangBoundMs));
        QQuickItem* table = header->parentItem();
        auto* screen = table->property("screen").value<SystemInspectorScreen*>();
        QQuickItem* view = findNamed(table, QStringLiteral("inspectorTableView"));
        ASSERT_TRUE(screen && view);
        for (const auto domain : allInspectorDomains) {
            SCOPED_TRACE(rawValue(domain).toStdString());
            screen->model()->setSelectedDomain(domain);
            settle();
            const int columns = screen->table()->columns();
            double total = 0;
            for (int c = 0; c < columns; ++c) {
                auto* title = findNamed(header, QStringLiteral("columnTitle%1").arg(c));
                ASSERT_TRUE(title);
                EXPECT_EQ(title->property("text").toString(), screen->table()->columnTitle(c));
                EXPECT_LE(title->implicitWidth(), title->width())
                    << "the title " << screen->table()->columnTitle(c).toStdString() << " is cut";
                total += title->parentItem()->width();
            }
            EXPECT_LE(total, view->width() + 0.5) << "a data column lies beyond the view";
            EXPECT_LE(view->property("contentWidth").toDouble(), view->width() + 0.5);

            QQuickItem* bar = findNamed(window->contentItem(), QStringLiteral("inspectorTopBar"));
            ASSERT_TRUE(bar);
            EXPECT_EQ(cutTexts(bar).join(QStringLiteral("; ")).toStdString(), "") << "a top bar label is cut";
            if (domain != InspectorDomain::network) continue;
            QQuickItem* sort = findNamed(bar, QStringLiteral("sortMenu"));
            ASSERT_TRUE(sort && sort->isVisible());
            const int choices = sort->property("count").toInt();
            ASSERT_GT(choices, 1);
            for (int i = 0; i < choices; ++i) {
                sort->setProperty("currentIndex", i);
                settle();
                EXPECT_EQ(cutTexts(sort).join(QStringLiteral("; ")).toStdString(), "")
                    << "the sort menu's choice is cut";
            }
            auto* popup = sort->property("popup").value<QObject*>();
            ASSERT_TRUE(popup);
            QMetaObject::invokeMethod(popup, "open");
            auto* list = popup->property("contentItem").value<QQuickItem*>();
            ASSERT_TRUE(QTest::qWaitFor([&] { return popup->property("opened").toBool(); }, ZelkorTest::hangBoundMs));
            settle();
            const QStringList shown = shownTexts(list);
            for (int i = 0; i < choices; ++i) {
                QString choice;
                QMetaObject::invokeMethod(sort, "textAt", Q_RETURN_ARG(QString, choice), Q_ARG(int, i));
                EXPECT_TRUE(shown.contains(choice)) << choice.toStdString() << " is not in the open menu";
            }
            EXPECT_EQ(cutTexts(list).join(QStringLiteral("; ")).toStdString(), "")
                << "a choice of the open menu is cut";
            QMetaObject::invokeMethod(popup, "close");
            settle();
        }
        window.reset();
        settle();
    }
    ProAppModel::shared().setSubTab(ProDomain::Monitor, 0);
}

namespace {

/// A sensor source listing a machine of many processes: one busy application of
/// forty, then single idle processes, the kernel's threads among them.
class CrowdedMachine : public ZelkorTest::QuietSensorSource {
  public:
    std::vector<MonitorKit::ProcessReading> processes;
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override { return processes; }
};

}  // namespace

// The sampler keeps every group however many there are; the inspector searches all of
// them before its row limit, counts processes (not groups), offers to end any group the
// search finds, and never the kernel's threads.
TEST_F(ScreenFixture, EveryGroupOfACrowdedMachineIsFoundCountedAndEndable) {
    CrowdedMachine machine;
    for (int i = 0; i < 40; ++i) {
        machine.processes.push_back(
            member(1000 + i, "worker", 0.5, 100u << 20, "/opt/Busy.app/Contents/MacOS/worker"));
    }
    // Each idle one smaller than the one before: the last is the smallest of all.
    for (int i = 0; i < 260; ++i)
        machine.processes.push_back(member(3000 + i, "idle-" + std::to_string(i), 0, (300u - i) << 12));
    for (int i = 0; i < 12; ++i) {
        auto thread = member(2 + i, "kworker/" + std::to_string(i), 0.01, 0);
        thread.kernelThread = true;
        machine.processes.push_back(thread);
    }
    auto snapshot = MonitorKit::SensorMonitor::sample(machine, true, 15, {}, {});
    ASSERT_GT(snapshot.processGroups.size(), 200u);
    snapshot.timestamp = sensorAt(1, {}).timestamp;
    // A crowded machine is ranked off the GUI thread: each step waits for its answer.
    const auto ranked = [&] { return QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs); };
    screen.setSnapshots(snapshot, std::nullopt);
    ASSERT_TRUE(ranked());

    // The quietest process is far below the first 64 groups of either ranking.
    const QString idle = OutsideText::key(std::string("pid:3259"));
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    const auto shown = keys(InspectorDomain::memory);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), idle), 0) << "the table draws only the first rows";
    for (const auto domain : {InspectorDomain::memory, InspectorDomain::cpu}) {
        screen.model()->setSelectedDomain(domain);
        screen.model()->setSearchQuery("idle-259");
        ASSERT_TRUE(ranked());
        EXPECT_EQ(keys(domain), std::vector<QString>{idle}) << int(domain);
        screen.model()->setSearchQuery("3259");
        ASSERT_TRUE(ranked());
        EXPECT_EQ(keys(domain), std::vector<QString>{idle}) << "by pid";
    }
    screen.model()->setSearchQuery({});
    ASSERT_TRUE(ranked());

    screen.model()->setSelectedDomain(InspectorDomain::cpu);
    const auto tiles = screen.tiles();
    const auto active =
        std::find_if(tiles.begin(), tiles.end(), [](const auto& t) { return t.label == "活动进程"; });
    ASSERT_NE(active, tiles.end());
    EXPECT_EQ(active->value, QStringLiteral("%1 个").arg(machine.processes.size()));

    // The idle process can be ended like any other; the kernel's threads cannot, by
    // any way the screen offers.
    screen.rowAction(idle, "button");
    EXPECT_TRUE(screen.confirmationPending());
    screen.cancelTermination();
    const QString kernel = OutsideText::key(std::string("kernel"));
    screen.model()->setSearchQuery("kworker");
    ASSERT_TRUE(ranked());
    ASSERT_EQ(keys(InspectorDomain::cpu), std::vector<QString>{kernel});
    EXPECT_EQ(cell(InspectorDomain::cpu, kernel, 4), QStringLiteral("-")) << "no end button";
    for (const char* action : {"button", "terminate", "forceQuit"}) {
        screen.rowAction(kernel, action);
        EXPECT_FALSE(screen.confirmationPending()) << action;
    }
    screen.select(kernel);
    screen.terminateDetail();
    screen.quickTerminate();
    EXPECT_FALSE(screen.confirmationPending());
    EXPECT_FALSE(screen.detailGroup()["canEnd"].toBool());
    for (const auto& item : screen.rowMenu(kernel))
        EXPECT_NE(item.toMap()["action"].toString(), QStringLiteral("terminate"));
}

// The table's cells as drawn follow the rows by place: when a sample lifts thirty
// groups over the rest, each cell the view shows reads the row now in its place (the
// name, the figure, the key the row's button and the selection go by), and the
// selection lights the row it names wherever that row went.
TEST_F(ScreenFixture, TheDrawnCellsFollowAReorderOfTheRows) {
    WarningCollector warnings;
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    InspectorViewWindow shown(screen, QSize(1000, 700));
    ASSERT_TRUE(shown.ready());
    shown.window.show();
    answerScan();
    // Groups 5000 to 5059 of 100 MiB and more, those from `first` to `last` lifted to `to` MiB and more.
    auto groups = [](int first = 0, int last = -1, std::uint64_t to = 0) {
        std::vector<MonitorKit::ProcessGroup> out;
        for (int i = 0; i < 60; ++i) {
            const std::uint64_t mib = (i >= first && i <= last ? to : 100u) + static_cast<std::uint64_t>(i);
            out.push_back(group("pid:" + std::to_string(5000 + i), "proc-" + std::to_string(i),
                                {member(5000 + i, "proc-" + std::to_string(i), 0, mib << 20)}));
        }
        return out;
    };
    InspectorTableModel* table = screen.tableOf(InspectorDomain::memory);
    auto* view = shown.object->findChild<QQuickItem*>(QStringLiteral("inspectorTableView"));
    ASSERT_TRUE(view);
    auto itemAt = [&](int column, int row) {
        QVariant item;
        QMetaObject::invokeMethod(view, "itemAtCell", Q_RETURN_ARG(QVariant, item),
                                  Q_ARG(QVariant, QVariant(QPointF(column, row))));
        return item.value<QQuickItem*>();
    };
    // Every drawn cell of the first rows reads its place's row of the table.
    auto drawnAsTable = [&] {
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < table->columnCount(); ++c) {
                QQuickItem* item = itemAt(c, r);
                if (!item || item->property("rowKey").toString() != table->keyAt(r) ||
                    item->property("text").toString() != table->data(table->index(r, c), Qt::DisplayRole).toString())
                    return false;
            }
        return true;
    };
    screen.setSnapshots(sensorAt(1, groups()), std::nullopt);
    ASSERT_EQ(table->keyAt(0), OutsideText::key(std::string("pid:5059")));
    ASSERT_TRUE(QTest::qWaitFor(drawnAsTable, ZelkorTest::hangBoundMs));

    screen.setSnapshots(sensorAt(2, groups(0, 29, 10'000)), std::nullopt);
    ASSERT_EQ(table->keyAt(0), OutsideText::key(std::string("pid:5029")));
    ASSERT_EQ(table->keyAt(30), OutsideText::key(std::string("pid:5059"))) << "every row of the top half moved";
    ASSERT_TRUE(QTest::qWaitFor(drawnAsTable, ZelkorTest::hangBoundMs));

    const QString lifted = table->keyAt(0);
    screen.select(lifted);
    const auto lit = [&](int row) { return itemAt(0, row) && itemAt(0, row)->property("selected").toBool(); };
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit(0) && !lit(1); }, ZelkorTest::hangBoundMs));
    // Five rows come over it: the selected row leaves the top place and the light goes with it.
    screen.setSnapshots(sensorAt(3, groups(55, 59, 20'000)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor(drawnAsTable, ZelkorTest::hangBoundMs));
    const int now = table->rowOfKey(lifted);
    ASSERT_EQ(now, 5);
    for (int r = 0; r < 8; ++r) EXPECT_EQ(lit(r), r == now) << r;
    EXPECT_EQ(warnings.joined(), QString());
}

namespace {
// Groups 5000 to 5000 + count - 1 named "proc-<i>", each of 100 + i MiB: the last first
// in the memory order.
std::vector<MonitorKit::ProcessGroup> namedGroups(int count) {
    std::vector<MonitorKit::ProcessGroup> out;
    for (int i = 0; i < count; ++i)
        out.push_back(group("pid:" + std::to_string(5000 + i), "proc-" + std::to_string(i),
                            {member(5000 + i, "proc-" + std::to_string(i), 0, (100u + static_cast<std::uint64_t>(i)) << 20)}));
    return out;
}

QQuickItem* drawnCell(QQuickItem* view, int column, int row) {
    QVariant item;
    QMetaObject::invokeMethod(view, "itemAtCell", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, QVariant(QPointF(column, row))));
    return item.value<QQuickItem*>();
}

// The text of the button `cell` shows, or none where it shows no button (a row kept in
// the list's pool keeps a button it made, hidden where its new place has none).
std::optional<QString> shownButton(QQuickItem* cell) {
    for (QQuickItem* child : cell->childItems()) {
        auto* made = child->property("item").value<QQuickItem*>();
        if (made && child->isVisible() && made->isVisible()) return made->property("text").toString();
    }
    return std::nullopt;
}
}  // namespace

// A change of the row count (a filter typed, then taken back) reaches the view at the end
// of the table only: the rows drawn above it stay the very items they were, reading the
// same rows, and the rows that come back read theirs. A view that lays out its rows again
// at such a change makes or re-fills every drawn cell each time.
TEST_F(ScreenFixture, AChangeOfTheRowCountKeepsTheDrawnRows) {
    WarningCollector warnings;
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    InspectorViewWindow shown(screen, QSize(1000, 700));
    ASSERT_TRUE(shown.ready());
    shown.window.show();
    answerScan();
    InspectorTableModel* table = screen.tableOf(InspectorDomain::memory);
    auto* view = shown.object->findChild<QQuickItem*>(QStringLiteral("inspectorTableView"));
    ASSERT_TRUE(view);
    const int columns = table->columnCount();
    auto drawnAsTable = [&](int rows) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                QQuickItem* item = drawnCell(view, c, r);
                const QString text = table->data(table->index(r, c), Qt::DisplayRole).toString();
                const bool button = table->data(table->index(r, c), InspectorTableModel::ButtonRole).toBool();
                if (!item || item->property("rowKey").toString() != table->keyAt(r) ||
                    item->property("text").toString() != text ||
                    shownButton(item) != (button ? std::optional<QString>(text) : std::nullopt))
                    return false;
            }
        return true;
    };
    auto drawnItems = [&] {
        std::vector<QQuickItem*> items;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < columns; ++c) items.push_back(drawnCell(view, c, r));
        return items;
    };
    const auto ranked = [&] { return QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs); };
    screen.setSnapshots(sensorAt(1, namedGroups(60)), std::nullopt);
    ASSERT_TRUE(ranked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("rows").toInt() == 60 && drawnAsTable(8); }, ZelkorTest::hangBoundMs));
    const auto before = drawnItems();

    // "proc-5" keeps proc-59 to proc-50, the top ten, and proc-5.
    screen.model()->setSearchQuery(QStringLiteral("proc-5"));
    ASSERT_TRUE(ranked());
    ASSERT_EQ(table->rowCount(), 11);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("rows").toInt() == 11 && drawnAsTable(11); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(drawnItems(), before) << "the rows above the change were made or laid out again";
    EXPECT_FALSE(drawnCell(view, 0, 11)) << "no row is drawn past the end";

    screen.model()->setSearchQuery(QString());
    ASSERT_TRUE(ranked());
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("rows").toInt() == 60 && drawnAsTable(15); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(drawnItems(), before);
    EXPECT_EQ(warnings.joined(), QString());
}

// The table is one Tab stop that walks the selection: Down from none takes the first row,
// Page Down a page further, End the last row, Home the first again, Up stays there; Enter
// presses the selected row's button (its end asks first), the Menu key opens the row's menu.
TEST_F(ScreenFixture, TheKeyboardWalksTheSelectionAndActsOnTheSelectedRow) {
    WarningCollector warnings;
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    InspectorViewWindow shown(screen, QSize(1000, 700));
    ASSERT_TRUE(shown.ready());
    shown.window.show();
    answerScan();
    screen.setSnapshots(sensorAt(1, namedGroups(60)), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.rankingSettled(); }, ZelkorTest::hangBoundMs));
    InspectorTableModel* table = screen.tableOf(InspectorDomain::memory);
    auto* view = shown.object->findChild<QQuickItem*>(QStringLiteral("inspectorTableView"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("rows").toInt() == 60; }, ZelkorTest::hangBoundMs));
    view->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
    // A selection opens the detail under the table, which leaves it its height after that.
    QTest::keyClick(&shown.window, Qt::Key_Down);
    EXPECT_EQ(screen.selectedKey(), table->keyAt(0)) << "Down from none takes the first row";
    QQuickItem* detail = shown.object->findChild<QQuickItem*>(QStringLiteral("detailContainer"));
    ASSERT_TRUE(detail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return detail->height() == 260; }, ZelkorTest::hangBoundMs));
    // Rows of 36 px: a page is the rows the list shows, less one.
    const int page = std::max(1, static_cast<int>(view->height() / 36) - 1);
    ASSERT_LT(page + 1, 59);
    struct Step {
        Qt::Key key;
        int row;
    };
    for (const Step& step : {Step{Qt::Key_Down, 1}, Step{Qt::Key_PageDown, 1 + page}, Step{Qt::Key_End, 59},
                             Step{Qt::Key_Down, 59}, Step{Qt::Key_PageUp, 59 - page}, Step{Qt::Key_Home, 0},
                             Step{Qt::Key_Up, 0}, Step{Qt::Key_Down, 1}}) {
        QTest::keyClick(&shown.window, step.key);
        EXPECT_EQ(screen.selectedKey(), table->keyAt(step.row)) << QKeySequence(step.key).toString().toStdString();
        // The selected row is in sight, its cell lit.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                QQuickItem* cell = drawnCell(view, 0, step.row);
                return cell && cell->property("selected").toBool() && cell->isVisible() &&
                       cell->mapToItem(view, QPointF(0, 0)).y() >= 0 &&
                       cell->mapToItem(view, QPointF(0, 36)).y() <= view->height() + 0.5;
            }, ZelkorTest::hangBoundMs))
            << QKeySequence(step.key).toString().toStdString();
    }
    QTest::keyClick(&shown.window, Qt::Key_Return);
    EXPECT_TRUE(screen.confirmationPending()) << "Enter pressed the selected row's end button";
    screen.cancelTermination();
    EXPECT_TRUE(fake.groupRequests.empty());

    // The question took the keyboard; it is given back to the table as its closing would.
    view->forceActiveFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
    QTest::keyClick(&shown.window, Qt::Key_Menu);
    QObject* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* candidate : shown.object->findChildren<QObject*>())
                if (candidate->inherits("QQuickMenu") && candidate->property("opened").toBool()) menu = candidate;
            return menu != nullptr;
        }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(menu->property("key").toString(), table->keyAt(1));
    QMetaObject::invokeMethod(menu, "close");
    EXPECT_EQ(warnings.joined(), QString());
}
