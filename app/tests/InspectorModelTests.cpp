/*
 * Checks the inspector view model's rules for scanning, ending processes, purging memory, showing
 * toasts and notifying setters, with fake services in place of the system. A test calls the model,
 * looks at the request this queued, answers it through the stored callback and then reads the
 * model's state. A network scan takes two answers in order: the listening ports, then the traffic
 * sample that the ports lead to. Time moves just when a test sets the fake clock or advances it,
 * which makes exact throttle and toast limits testable.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "InspectorFixtures.hpp"
#include "SystemInspectorViewModel.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using namespace std::chrono_literals;

namespace {

// The fake is declared before the model because the model's services point into it: it is built
// first and destroyed last.
struct ViewModelFixture : ::testing::Test {
    FakeInspectorServices fake;
    SystemInspectorViewModel model{fake.services()};

    // Answers the newest scan in its two steps. The port answer must queue the traffic request
    // before it returns, or the second assertion fails. A failed assertion here leaves this helper
    // but not the calling test.
    void finishScan(InspectorServices::Ports ports, InspectorServices::Traffic rows) {
        ASSERT_FALSE(fake.portScans.empty());
        // The callback is taken out of the queue before it runs, since it may lead to new requests
        // that change the queue.
        auto scan = std::move(fake.portScans.back());
        fake.portScans.pop_back();
        scan(std::move(ports));
        ASSERT_FALSE(fake.trafficSamples.empty());
        auto sample = std::move(fake.trafficSamples.back().second);
        fake.trafficSamples.pop_back();
        sample(std::move(rows));
    }
};

// Shares its start time with the traffic rows and group members of the same pid, so they describe
// one process.
MonitorKit::ListeningPortItem port(std::int32_t pid, std::int64_t number) {
    MonitorKit::ListeningPortItem item;
    item.pid = pid;
    item.command = "p";
    item.port = number;
    item.proto = "TCP";
    item.startTicks = startOfPid(pid);
    return item;
}

}  // namespace

TEST_F(ViewModelFixture, RefreshIsThrottledByTheLastAcceptedCall) {
    // The first call is never throttled.
    model.refresh(false);
    ASSERT_EQ(fake.portScans.size(), 1u);
    const auto first = *model.lastNetworkScan();
    finishScan({port(10, 80)}, {traffic(10, "web", 1, 2, 3, 4, {80})});
    EXPECT_FALSE(model.isScanningNetwork());
    EXPECT_EQ(model.networkProcesses().size(), 1u);
    EXPECT_EQ(fake.trafficSamples.size(), 0u);

    // 1.0 s later: skipped, the throttle time stays. Exactly 1.2 s: still skipped. 1.3 s: accepted.
    fake.now = first + 1000ms;
    model.refresh(false);
    EXPECT_EQ(*model.lastNetworkScan(), first);
    fake.now = first + 1200ms;
    model.refresh(false);
    EXPECT_EQ(*model.lastNetworkScan(), first);
    EXPECT_TRUE(fake.portScans.empty());
    // The limit is measured from the accepted call. Had the skipped call at 1200 ms moved it, this
    // one would come just 100 ms later and be skipped too.
    fake.now = first + 1300ms;
    model.refresh(false);
    EXPECT_EQ(*model.lastNetworkScan(), first + 1300ms);
    ASSERT_EQ(fake.portScans.size(), 1u);
    EXPECT_TRUE(model.isScanningNetwork());
    EXPECT_FALSE(model.showsScanProgress()) << "a rescan that follows the samples shows no progress";

    // A forced call while scanning moves the throttle and starts nothing; the scan's
    // results are stored, with the ports handed to the traffic sample. Someone asked for
    // this scan now: its progress shows until it ends.
    fake.now += 100ms;
    // The spy starts here, so it counts one change when the forced call shows the progress and a
    // second when the scan ends.
    QSignalSpy progress(&model, &SystemInspectorViewModel::showsScanProgressChanged);
    model.refresh(true);
    EXPECT_TRUE(model.showsScanProgress());
    EXPECT_EQ(progress.count(), 1);
    EXPECT_EQ(*model.lastNetworkScan(), fake.now);
    EXPECT_EQ(fake.portScans.size(), 1u);
    fake.portScans.back()({port(11, 443)});
    fake.portScans.clear();
    ASSERT_EQ(fake.trafficSamples.size(), 1u);
    // Port 443 came from the answer above, which shows that the sample receives this scan's ports
    // and not the earlier port 80.
    EXPECT_EQ(fake.trafficSamples.front().first.front().port, 443);
    fake.trafficSamples.front().second({traffic(11, "tls")});
    EXPECT_EQ(model.networkProcesses().front().pid, 11);
    EXPECT_FALSE(model.isScanningNetwork());
    EXPECT_FALSE(model.showsScanProgress());
    EXPECT_EQ(progress.count(), 2);
}

TEST_F(ViewModelFixture, EachOutcomeHasItsOwnWordsAndOnlyAnEndRemovesRows) {
    using O = MonitorKit::TerminationOutcome;
    // Pid 1 and below, or no sampled start time: a toast, and no request at all.
    model.terminate({1, startOfPid(1), "init", std::nullopt}, "init", false);
    // Pid 0 still has a nonzero start time, 100000, so it is the pid that gets refused. The next
    // call is the reverse: an acceptable pid with a start time of zero.
    model.terminate({0, startOfPid(0), "kernel", std::nullopt}, "kernel", false);
    model.terminate({42, 0, "web", std::nullopt}, "web", false);
    EXPECT_TRUE(fake.pidRequests.empty());
    // The invisible characters around the name are Unicode directional isolates, which keep a
    // name's text direction from reordering the sentence around it.
    EXPECT_EQ(model.toastText(), QStringLiteral("无法确认 PID 42 仍是所见的 \u2068web\u2069：未发送信号"));
    EXPECT_FALSE(model.toastPositive());

    struct Case {
        O outcome;
        bool force;
        const char* toast;
        // Whether the rows of pid 42 leave the port and traffic lists. This holds for outcomes
        // where the process shown has ended, including a zombie and a pid that now belongs to
        // another process.
        bool rowsGo;
    };
    const Case cases[] = {
        {O::stillRunning, false, "\u2068web\u2069 (PID 42) 仍在运行：它没有响应终止请求，可以强制退出", false},
        {O::stillRunning, true, "\u2068web\u2069 (PID 42) 收到强制退出信号后仍在运行", false},
        {O::notPermitted, false, "无权终止 \u2068web\u2069 (PID 42)：它属于另一个用户", false},
        {O::failed, true, "终止 \u2068web\u2069 失败", false},
        {O::zombie, false, "\u2068web\u2069 (PID 42) 已结束，但它的父进程尚未回收它（僵尸进程）", true},
        {O::gone, true, "\u2068web\u2069 (PID 42) 已经退出", true},
        {O::changed, false, "\u2068web\u2069 已退出，PID 42 现属于另一个进程：未发送信号", true},
        {O::exited, true, "已终止 \u2068web\u2069 (PID 42)", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        // Each round loads the rows afresh, because an earlier outcome may have removed them.
        model.refresh(true);
        finishScan({port(42, 80), port(42, 443), port(7, 22)}, {traffic(42, "web"), traffic(7, "sshd")});
        fake.pidRequests.clear();
        model.terminate({42, startOfPid(42), "web", std::nullopt}, "web", c.force);
        ASSERT_EQ(fake.pidRequests.size(), 1u);
        EXPECT_EQ(fake.pidRequests.front().pid, 42);
        EXPECT_EQ(fake.pidRequests.front().startTicks, startOfPid(42));
        EXPECT_EQ(fake.pidRequests.front().force, c.force);
        fake.pidRequests.front().done(c.outcome);
        EXPECT_EQ(model.toastText(), QString::fromUtf8(c.toast));
        EXPECT_EQ(model.toastPositive(), c.outcome == O::exited);
        // Two of the three ports and one of the two traffic rows belong to pid 42. Removing them
        // leaves port 22 and the row of pid 7.
        EXPECT_EQ(model.listeningPorts().size(), c.rowsGo ? 1u : 3u);
        EXPECT_EQ(model.networkProcesses().size(), c.rowsGo ? 1u : 2u);
        // Outlasts the 2.5 second toast, so its timer does not reach into the next round.
        fake.advance(10s);
    }
}

TEST_F(ViewModelFixture, AGroupRequestCountsItsMembersOutcomes) {
    using O = MonitorKit::TerminationOutcome;
    // Neither an empty group nor one holding just pid 1 leads to a request.
    model.terminate(group("empty", "Empty", {}), "Empty", false);
    EXPECT_EQ(model.toastText(), QStringLiteral("终止 \u2068Empty\u2069 失败"));
    model.terminate(group("init", "init", {member(1, "init")}), "init", false);
    EXPECT_TRUE(fake.groupRequests.empty());

    model.refresh(true);
    finishScan({port(300, 80)}, {traffic(300, "a"), traffic(301, "b"), traffic(302, "c")});
    model.terminate(group("app", "Editor", {member(1, "init"), member(300, "a"), member(301, "b"), member(302, "c")}),
                    "Editor", true);
    ASSERT_EQ(fake.groupRequests.size(), 1u);
    EXPECT_TRUE(fake.groupRequests.front().force);
    // Index 1 is pid 300 because the request carries the group as given, with pid 1 still at index
    // 0.
    EXPECT_EQ(fake.groupRequests.front().group.members.at(1).startTicks, startOfPid(300));
    // One member for each of three outcomes, so each count in the toast is 1. A single member
    // still running is enough to make the toast not positive.
    fake.groupRequests.front().done({{{300, O::exited}, {301, O::stillRunning}, {302, O::notPermitted}}, {}});
    EXPECT_EQ(model.toastText(), QStringLiteral("进程组 \u2068Editor\u2069：1 个已结束，1 个仍在运行，1 个属于其他用户，无权终止"));
    EXPECT_FALSE(model.toastPositive());
    // Only the ended member's rows go.
    EXPECT_TRUE(model.listeningPorts().empty());
    ASSERT_EQ(model.networkProcesses().size(), 2u);
    EXPECT_EQ(model.networkProcesses().front().pid, 301);

    model.terminate(group("app", "Editor", {member(301, "b")}), "Editor", false);
    // Answered requests stay in the list, so the newest is at the back.
    fake.groupRequests.back().done({{{301, O::exited}}, {}});
    EXPECT_EQ(model.toastText(), QStringLiteral("已终止进程组: \u2068Editor\u2069"));
    EXPECT_TRUE(model.toastPositive());
    model.terminate(group("app", "Editor", {member(302, "c")}), "Editor", false);
    // A zombie removes rows but does not count as a full success: the toast keeps the counting
    // form.
    fake.groupRequests.back().done({{{302, O::zombie}}, {}});
    EXPECT_EQ(model.toastText(), QStringLiteral("进程组 \u2068Editor\u2069：1 个已结束但尚未被父进程回收"));
}

TEST_F(ViewModelFixture, PurgeRunsOnceAtATimeAndNeverReportsARefusalAsStarted) {
    model.purgeInactiveMemory();
    model.purgeInactiveMemory();
    // The second call arrived while the first was unanswered and was dropped, not queued.
    ASSERT_EQ(fake.purges.size(), 1u);
    EXPECT_TRUE(model.isPurgingMemory());
    fake.purges.front()(false, QStringLiteral("辅助程序未安装"));
    EXPECT_FALSE(model.isPurgingMemory());
    EXPECT_EQ(model.toastText(), QStringLiteral("未能释放未活跃内存：辅助程序未安装"));

    // Accepted again, which shows that a refusal also ends the busy state.
    model.purgeInactiveMemory();
    ASSERT_EQ(fake.purges.size(), 2u);
    fake.purges.back()(true, {});
    EXPECT_EQ(model.toastText(), QStringLiteral("已成功释放未活跃内存"));
}

TEST_F(ViewModelFixture, EachToastTimerClearsOnlyItsOwnText) {
    model.showToast("first");
    fake.advance(1000ms);
    model.showToast("second");
    fake.advance(1500ms);  // the first timer ends and leaves "second" alone
    EXPECT_EQ(model.toastText(), QStringLiteral("second"));
    // The second toast appeared at 1000 ms and is due at 3500 ms. This step reaches 3499 ms, where
    // it must still show, and the next one reaches the limit exactly.
    fake.advance(999ms);
    EXPECT_EQ(model.toastText(), QStringLiteral("second"));
    fake.advance(1ms);
    EXPECT_FALSE(model.toastMessage());

    // The same text twice goes 2.5 s after its first showing.
    model.showToast("again");
    fake.advance(1000ms);
    model.showToast("again");
    // The first timer, due at 2500 ms, compares texts and finds its own, so it clears the toast
    // although the second showing was 1500 ms ago.
    fake.advance(1500ms);
    EXPECT_FALSE(model.toastMessage());
}

TEST_F(ViewModelFixture, SettersNotifyOnlyOnChange) {
    QSignalSpy domain(&model, &SystemInspectorViewModel::selectedDomainChanged);
    QSignalSpy sort(&model, &SystemInspectorViewModel::networkSortChanged);
    // Memory is already selected and the next name matches no domain, so neither call notifies.
    model.setSelectedDomainRaw("Memory");
    model.setSelectedDomainRaw("Nonsense");
    EXPECT_EQ(domain.count(), 0);
    model.setSelectedDomainRaw("ANE");
    EXPECT_EQ(model.selectedDomain(), InspectorDomain::ane);
    model.setNetworkSortIndex(4);
    model.setNetworkSortIndex(4);
    // An index outside the sort orders is ignored: the order set by index 4 stays and the count
    // remains 1.
    model.setNetworkSortIndex(9);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(model.networkSort(), NetworkSortOrder::port);
    EXPECT_EQ(domain.count(), 1);
}
