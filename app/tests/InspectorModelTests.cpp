#include <gtest/gtest.h>

#include <QSignalSpy>

#include "InspectorFixtures.hpp"
#include "SystemInspectorViewModel.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using namespace std::chrono_literals;

namespace {

struct ViewModelFixture : ::testing::Test {
    FakeInspectorServices fake;
    SystemInspectorViewModel model{fake.services()};

    void finishScan(InspectorServices::Ports ports, InspectorServices::Traffic rows) {
        ASSERT_FALSE(fake.portScans.empty());
        auto scan = std::move(fake.portScans.back());
        fake.portScans.pop_back();
        scan(std::move(ports));
        ASSERT_FALSE(fake.trafficSamples.empty());
        auto sample = std::move(fake.trafficSamples.back().second);
        fake.trafficSamples.pop_back();
        sample(std::move(rows));
    }
};

MonitorKit::ListeningPortItem port(std::int32_t pid, std::int64_t number) {
    MonitorKit::ListeningPortItem item;
    item.pid = pid;
    item.command = "p";
    item.port = number;
    item.proto = "TCP";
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
    fake.now = first + 1300ms;
    model.refresh(false);
    EXPECT_EQ(*model.lastNetworkScan(), first + 1300ms);
    ASSERT_EQ(fake.portScans.size(), 1u);
    EXPECT_TRUE(model.isScanningNetwork());

    // A forced call while scanning moves the throttle and starts nothing; the scan's
    // results are stored, with the ports handed to the traffic sample.
    fake.now += 100ms;
    model.refresh(true);
    EXPECT_EQ(*model.lastNetworkScan(), fake.now);
    EXPECT_EQ(fake.portScans.size(), 1u);
    fake.portScans.back()({port(11, 443)});
    fake.portScans.clear();
    ASSERT_EQ(fake.trafficSamples.size(), 1u);
    EXPECT_EQ(fake.trafficSamples.front().first.front().port, 443);
    fake.trafficSamples.front().second({traffic(11, "tls")});
    EXPECT_EQ(model.networkProcesses().front().pid, 11);
    EXPECT_FALSE(model.isScanningNetwork());
}

TEST_F(ViewModelFixture, EndingAProcessRemovesItsRowsOrReportsTheFailure) {
    model.refresh(true);
    finishScan({port(42, 80), port(42, 443), port(7, 22)}, {traffic(42, "web"), traffic(7, "sshd")});

    // Pid 1 and below: the failure toast, and no request at all.
    model.terminate(1, "init");
    model.terminate(0, "kernel");
    EXPECT_TRUE(fake.pidRequests.empty());
    EXPECT_EQ(model.toastText(), QStringLiteral("终止 kernel 失败"));

    QSignalSpy ports(&model, &SystemInspectorViewModel::listeningPortsChanged);
    QSignalSpy rows(&model, &SystemInspectorViewModel::networkProcessesChanged);
    model.terminate(42, "web");
    ASSERT_EQ(fake.pidRequests.size(), 1u);
    EXPECT_EQ(fake.pidRequests.front().first, 42);
    fake.pidRequests.front().second(true);
    EXPECT_EQ(ports.count(), 1);
    EXPECT_EQ(rows.count(), 1);
    ASSERT_EQ(model.listeningPorts().size(), 1u);
    EXPECT_EQ(model.listeningPorts().front().pid, 7);
    ASSERT_EQ(model.networkProcesses().size(), 1u);
    EXPECT_EQ(model.toastText(), QStringLiteral("已终止 web (PID 42)"));

    // A refused request keeps the rows.
    model.terminate(7, "sshd");
    fake.pidRequests.back().second(false);
    EXPECT_EQ(model.networkProcesses().size(), 1u);
    EXPECT_EQ(model.toastText(), QStringLiteral("终止 sshd 失败"));
}

TEST_F(ViewModelFixture, EndingAGroupAsksOnlyWhenAMemberCanBeEnded) {
    model.terminate(group("empty", "Empty", {}));
    EXPECT_EQ(model.toastText(), QStringLiteral("终止 Empty 失败"));
    model.terminate(group("init", "init", {member(1, "init")}));
    EXPECT_TRUE(fake.groupRequests.empty());

    model.terminate(group("app", "Editor", {member(1, "init"), member(300, "a"), member(301, "b")}));
    ASSERT_EQ(fake.groupRequests.size(), 1u);
    EXPECT_EQ(fake.groupRequests.front().first.members.size(), 3u);
    fake.groupRequests.front().second(true);
    EXPECT_EQ(model.toastText(), QStringLiteral("已终止进程组: Editor"));
}

TEST_F(ViewModelFixture, PurgeRunsOnceAtATimeAndNeverReportsARefusalAsStarted) {
    model.purgeInactiveMemory();
    model.purgeInactiveMemory();
    ASSERT_EQ(fake.purges.size(), 1u);
    EXPECT_TRUE(model.isPurgingMemory());
    fake.purges.front()(false, QStringLiteral("辅助程序未安装"));
    EXPECT_FALSE(model.isPurgingMemory());
    EXPECT_EQ(model.toastText(), QStringLiteral("未能释放未活跃内存：辅助程序未安装"));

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
    fake.advance(999ms);
    EXPECT_EQ(model.toastText(), QStringLiteral("second"));
    fake.advance(1ms);
    EXPECT_FALSE(model.toastMessage());

    // The same text twice goes 2.5 s after its first showing.
    model.showToast("again");
    fake.advance(1000ms);
    model.showToast("again");
    fake.advance(1500ms);
    EXPECT_FALSE(model.toastMessage());
}

TEST_F(ViewModelFixture, SettersNotifyOnlyOnChange) {
    QSignalSpy domain(&model, &SystemInspectorViewModel::selectedDomainChanged);
    QSignalSpy sort(&model, &SystemInspectorViewModel::networkSortChanged);
    model.setSelectedDomainRaw("Memory");
    model.setSelectedDomainRaw("Nonsense");
    EXPECT_EQ(domain.count(), 0);
    model.setSelectedDomainRaw("ANE");
    EXPECT_EQ(model.selectedDomain(), InspectorDomain::ane);
    model.setNetworkSortIndex(4);
    model.setNetworkSortIndex(4);
    model.setNetworkSortIndex(9);
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(model.networkSort(), NetworkSortOrder::port);
    EXPECT_EQ(domain.count(), 1);
}
