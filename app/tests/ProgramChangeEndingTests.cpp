// Every way the application ends a process acts on the program its row showed: a
// process of the test's own is shown, then, between the sample and the confirmed
// click, either execs another program (same pid, same start time) or only renames
// itself. The exec'd one is never signalled and the outcome says what it runs now;
// the renamed one still runs the file shown and is ended.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>
#include <atomic>
#include <csignal>
#include <set>
#include <thread>

#include "InspectorFixtures.hpp"
#include "LiveChildren.hpp"
#include "MenuBarPanelModel.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "OutsideText.hpp"
#include "Platform/ExecutableLink.hpp"
#include "Platform/ProcessRecord.hpp"
#include "SystemInspectorScreen.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using MonitorKit::ProcessGroup;

namespace {

/// A child named "shownprog" that holds a listening socket of the test's and, when
/// told, renames itself to "renamedprog" or execs /bin/sleep (which keeps the socket).
struct Changer {
    pid_t pid = -1;
    int port = 0;
    int command = -1;
    Changer() {
        // Close-on-exec in this process, so that no other child this multi-threaded test
        // starts meanwhile holds it; the child alone keeps it, across its exec.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        int pipeFds[2];
        EXPECT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        pid = ::fork();
        if (pid == 0) {
            ::fcntl(listener, F_SETFD, 0);
            ZelkorTest::nameForkedChild("shownprog");
            ::close(pipeFds[1]);
            char byte = 0;
            if (::read(pipeFds[0], &byte, 1) == 1 && byte == 'e')
                ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ZelkorTest::nameForkedChild("renamedprog");
            for (;;) ::pause();
        }
        ::close(pipeFds[0]);
        ::close(listener);
        command = pipeFds[1];
        // Named once the kernel says so, so every sample sees "shownprog".
        EXPECT_TRUE(QTest::qWaitFor([&] { return comm() == "shownprog"; }, ZelkorTest::hangBoundMs));
    }
    std::string comm() const {
        const auto record = Platform::readProcessRecord(pid);
        return record ? record->stat.comm : std::string();
    }
    /// Execs /bin/sleep and waits until the kernel shows the new file.
    void exec() {
        const auto before = Platform::readExecutableId(pid);
        (void)!::write(command, "e", 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Platform::readExecutableId(pid) != before && comm() == "sleep"; }, ZelkorTest::hangBoundMs));
    }
    void rename() {
        (void)!::write(command, "r", 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return comm() == "renamedprog"; }, ZelkorTest::hangBoundMs));
    }
    bool alive() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    /// Reaps the child the moment it dies, as a shell would, and tells by which signal.
    std::thread reaper(std::atomic<int>& signal) const {
        return std::thread([pid = pid, &signal] {
            int status = 0;
            if (::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status)) signal = WTERMSIG(status);
            else signal = -1;
        });
    }
    ~Changer() {
        if (command >= 0) ::close(command);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

/// The groups of one real sampling pass of `pid` alone.
std::vector<ProcessGroup> groupsOf(pid_t pid) {
    MonitorKit::ProcessScanner scanner;
    MonitorKit::ProcessSampler sampler(scanner);
    auto all = sampler.sampleAll();
    std::erase_if(all, [&](const auto& reading) { return reading.pid != pid; });
    return MonitorKit::ProcessGrouping::fold(std::move(all));
}

/// The sampler's readings of one process only.
class OnlyThis final : public MonitorKit::SensorMonitorSource {
  public:
    explicit OnlyThis(pid_t pid) : m_pid(pid) {}
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override {
        auto all = m_sampler.sampleAll();
        std::erase_if(all, [&](const auto& reading) { return reading.pid != m_pid; });
        return all;
    }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

  private:
    pid_t m_pid;
    MonitorKit::ProcessScanner m_scanner;
    MonitorKit::ProcessSampler m_sampler{m_scanner};
};

/// The traffic row the sampler makes of `pid` listening on `port`.
MonitorKit::ProcessNetworkItem trafficRowOf(pid_t pid, int port) {
    MonitorKit::ProcessNetworkItem item;
    const auto record = Platform::readProcessRecord(pid);
    EXPECT_TRUE(record);
    item.pid = pid;
    item.name = item.processName = Platform::processName(*record);
    item.startTicks = record->stat.startTicks;
    item.executable = record->executable;
    item.listeningPorts = {port};
    item.downloadRate = 4096;
    return item;
}

enum class Caller {
    memoryRow,
    cpuRow,
    networkRow,
    portRelease,
    detailPanel,
    quickAction,
    aneRow,
    aneQuickAction,
    trayGroup,
    trayTraffic
};

const char* nameOf(Caller caller) {
    switch (caller) {
        case Caller::memoryRow: return "memory row";
        case Caller::cpuRow: return "CPU row";
        case Caller::networkRow: return "network row";
        case Caller::portRelease: return "port release";
        case Caller::detailPanel: return "detail panel";
        case Caller::quickAction: return "quick terminate";
        case Caller::aneRow: return "neural-engine row";
        case Caller::aneQuickAction: return "neural-engine quick terminate";
        case Caller::trayGroup: return "tray group";
        case Caller::trayTraffic: return "tray traffic row";
    }
    return "";
}

/// Shows `child` through `caller`, asks to end it, lets `change` happen, confirms, and
/// returns the outcome's words.
QString endThrough(Caller caller, Changer& child, const std::function<void()>& change) {
    const bool tray = caller == Caller::trayGroup || caller == Caller::trayTraffic;
    if (tray) {
        TrayControllerFixture fixture(std::make_shared<ZelkorTest::QuietSystemSource>(),
                                      std::make_shared<OnlyThis>(child.pid), {trafficRowOf(child.pid, child.port)});
        MenuBarController& controller = *fixture.controller;
        MenuBarPanelModel panel;  // the live process actions
        panel.setController(&controller);
        panel.setSelectedDomain(caller == Caller::trayGroup ? QStringLiteral("cpu") : QStringLiteral("network"));
        controller.setPopoverOpen(true);
        if (caller == Caller::trayGroup) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.cpuGroups().isEmpty(); }, ZelkorTest::hangBoundMs));
            if (panel.cpuGroups().isEmpty()) return {};
            const auto row = panel.cpuGroups().front().toMap();
            panel.requestGroupTermination(row.value(QStringLiteral("id")).toString(),
                                          row.value(QStringLiteral("name")).toString());
        } else {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.networkRows().isEmpty(); }, ZelkorTest::hangBoundMs));
            if (panel.networkRows().isEmpty()) return {};
            const auto row = panel.networkRows().front().toMap();
            panel.requestProcessTermination(row.value(QStringLiteral("pid")).toInt(),
                                            row.value(QStringLiteral("startTicks")).toLongLong(),
                                            row.value(QStringLiteral("name")).toString(), true);
        }
        EXPECT_TRUE(panel.confirmReady());
        // Once asked, the rows the tray drew stay as they were: it samples no more.
        controller.setPopoverOpen(false);
        change();
        panel.postStatus(QString());
        panel.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
        return panel.statusMessage();
    }

    SystemInspectorScreen screen;
    screen.setHardwareProbe({});
    const auto groups = groupsOf(child.pid);
    EXPECT_EQ(groups.size(), 1u);
    if (groups.empty()) return {};
    const bool ane = caller == Caller::aneRow || caller == Caller::aneQuickAction;
    // The neural-engine rows list the accelerator's clients by label; the child is one.
    const std::string label = "shownprog (" + std::to_string(child.pid) + ")";
    const QString key = ane ? QStringLiteral("active-") + QString::fromStdString(label) : OutsideText::key(groups.front().id);
    auto sensor = sensorAt(1, groups);
    if (ane) sensor.ane = MonitorKit::ANEReading::make(5, 0.1, {label}, true);
    screen.setSnapshots(sensor, std::nullopt);
    const bool network = caller == Caller::networkRow || caller == Caller::portRelease;
    screen.model()->setSelectedDomain(network                   ? InspectorDomain::network
                                      : caller == Caller::cpuRow ? InspectorDomain::cpu
                                      : ane                      ? InspectorDomain::ane
                                                                 : InspectorDomain::memory);
    if (ane) {
        EXPECT_GE(screen.tableOf(InspectorDomain::ane)->rowOfKey(key), 0);
    }
    if (network) {
        screen.appear();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !screen.model()->isScanningNetwork() &&
                       screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(child.pid)) >= 0;
            }, ZelkorTest::hangBoundMs));
    }
    switch (caller) {
        case Caller::memoryRow:
        case Caller::cpuRow:
        case Caller::aneRow: screen.rowAction(key, QStringLiteral("terminate")); break;
        case Caller::networkRow: screen.rowAction(QString::number(child.pid), QStringLiteral("terminate")); break;
        case Caller::portRelease:
            screen.rowAction(QString::number(child.pid), QStringLiteral("releasePort:%1").arg(child.port));
            break;
        case Caller::detailPanel:
            screen.select(key);
            screen.terminateDetail();
            break;
        case Caller::quickAction:
        case Caller::aneQuickAction:
            screen.select(key);
            screen.quickTerminate();
            break;
        default: break;
    }
    EXPECT_TRUE(screen.confirmationPending());
    change();
    screen.model()->showToast(QString());
    screen.confirmTermination();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
    return screen.model()->toastText();
}

}  // namespace

TEST(ProgramChangeEnding, EveryCallerRefusesAnExecdProgramAndEndsARenamedOne) {
    for (const Caller caller : {Caller::memoryRow, Caller::cpuRow, Caller::networkRow, Caller::portRelease,
                                Caller::detailPanel, Caller::quickAction, Caller::aneRow, Caller::aneQuickAction,
                                Caller::trayGroup, Caller::trayTraffic}) {
        SCOPED_TRACE(nameOf(caller));
        {
            Changer child;
            const QString said = endThrough(caller, child, [&] { child.exec(); });
            EXPECT_TRUE(said.contains(QStringLiteral("现在运行的是 \u2068sleep\u2069"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("未发送信号"))) << said.toStdString();
            EXPECT_TRUE(child.alive()) << "the program it runs now was signalled";
        }
        {
            Changer child;
            std::thread reaper;
            std::atomic<int> endedBy{0};
            const QString said = endThrough(caller, child, [&] {
                child.rename();
                reaper = child.reaper(endedBy);
            });
            // Not ended by the request: ended here, so the reaper returns and says so.
            if (endedBy == 0) ::kill(child.pid, SIGKILL);
            if (reaper.joinable()) reaper.join();
            child.pid = -1;
            EXPECT_TRUE(endedBy == SIGTERM || endedBy == SIGKILL) << endedBy;
            EXPECT_TRUE(said.contains(QStringLiteral("已终止"))) << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("shownprog"))) << "named as shown: " << said.toStdString();
        }
    }
}
