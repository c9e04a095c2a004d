// Two application bundles and two desktop-application units whose names differ in one
// byte that is not UTF-8 ("Bad\xff" and "Bad\xfe"), run as real processes of the test's
// own: the sampler, the inspector's tables, the tray's groups, the overview's rows and
// the port release each keep them apart, and ending one ends only its own process.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "InspectorFixtures.hpp"
#include "InspectorViewWindow.hpp"
#include "LiveChildren.hpp"
#include "MenuBarController.hpp"
#include "MenuBarPanelModel.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "MonitorKit/SensorMonitorSource.hpp"
#include "OutsideText.hpp"
#include "ProcessActionService.hpp"
#include "ProcessGroupRows.hpp"
#include "ProcessRankingModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SystemInspectorScreen.hpp"
#include "TrayControllerFixture.hpp"
#include "ZelkorTest/QuietSystemSource.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using MonitorKit::ProcessGroup;
namespace fs = std::filesystem;

namespace {

/// A process of ours running a copy of sleep(1) from `program`, optionally with a
/// listening loopback socket it inherited; reaped by a thread of its own the moment it
/// ends, as a shell would.
struct Sleeper {
    pid_t pid = -1;
    int port = 0;
    std::atomic<bool> ended{false};
    std::thread reaper;

    Sleeper(const fs::path& program, bool listens) {
        std::optional<LoopbackListener> listener;
        if (listens) {
            listener.emplace();
            port = listener->port;
        }
        pid = ::fork();
        if (pid == 0) {
            ::execl(program.c_str(), program.filename().c_str(), "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        reaper = std::thread([this] {
            ::waitpid(pid, nullptr, 0);
            ended = true;
        });
    }
    ~Sleeper() {
        if (!ended) ::kill(pid, SIGKILL);
        reaper.join();
    }
    bool alive() const { return !ended; }
};

/// Waits until the exec of every sleeper has happened (its exe link names its program).
bool execed(const std::vector<std::pair<Sleeper*, fs::path>>& sleepers) {
    return QTest::qWaitFor(
        [&] {
            for (const auto& [sleeper, program] : sleepers) {
                std::error_code error;
                if (fs::read_symlink("/proc/" + std::to_string(sleeper->pid) + "/exe", error) != program)
                    return false;
            }
            return true;
        }, ZelkorTest::hangBoundMs);
}

/// A cgroup v2 folder named like a desktop application's systemd scope; absent where
/// the kernel refuses one (no cgroup2 mount, not root).
struct UnitScope {
    fs::path folder;
    bool made = false;
    explicit UnitScope(const std::string& unitName) {
        for (const char* root : {"/sys/fs/cgroup/unified", "/sys/fs/cgroup"}) {
            std::ifstream controllers(std::string(root) + "/cgroup.controllers");
            if (!controllers) continue;
            folder = fs::path(root) / unitName;
            made = ::mkdir(folder.c_str(), 0755) == 0;
            return;
        }
    }
    bool take(pid_t pid) const {
        std::ofstream procs(folder / "cgroup.procs");
        procs << pid << '\n';
        procs.flush();
        return static_cast<bool>(procs);
    }
    ~UnitScope() {
        if (made) ::rmdir(folder.c_str());  // empty once its process is reaped
    }
};

/// The sampler's readings of the given processes only, so a busy machine's own
/// processes never push them out of a ranking.
class OnlyThese final : public MonitorKit::SensorMonitorSource {
  public:
    explicit OnlyThese(std::set<pid_t> pids) : m_pids(std::move(pids)) {}
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override {
        auto all = m_sampler.sampleAll();
        std::erase_if(all, [&](const auto& reading) { return !m_pids.count(reading.pid); });
        return all;
    }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

  private:
    std::set<pid_t> m_pids;
    MonitorKit::ProcessScanner m_scanner;
    MonitorKit::ProcessSampler m_sampler{m_scanner};
};

std::vector<ProcessGroup> groupsOf(const std::set<pid_t>& pids) {
    MonitorKit::ProcessScanner scanner;
    MonitorKit::ProcessSampler sampler(scanner);
    auto all = sampler.sampleAll();
    std::erase_if(all, [&](const auto& reading) { return !pids.count(reading.pid); });
    return MonitorKit::ProcessGrouping::fold(std::move(all));
}

const ProcessGroup* groupWith(const std::vector<ProcessGroup>& groups, pid_t pid) {
    for (const auto& group : groups)
        for (const auto& member : group.members)
            if (member.pid == pid) return &group;
    return nullptr;
}

}  // namespace

TEST(ByteApartProcesses, TwoBundlesAndTwoUnitsStayTwoRowsAndEndingOneEndsOnlyIt) {
    WarningCollector warnings;
    char pattern[] = "/tmp/zelkor-i89-byteapart-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const auto program = [&](const std::string& relative) {
        const fs::path path = root / relative;
        fs::create_directories(path.parent_path());
        fs::copy_file("/bin/sleep", path);
        fs::permissions(path, fs::perms::owner_all);
        return path;
    };
    const fs::path bundleFF = program("Bad\xff.app/Contents/MacOS/bad");
    const fs::path bundleFE = program("Bad\xfe.app/Contents/MacOS/bad");
    const fs::path unitProgram = program("bin/unitproc");

    auto a = std::make_unique<Sleeper>(bundleFF, true);
    auto b = std::make_unique<Sleeper>(bundleFE, true);
    auto c = std::make_unique<Sleeper>(unitProgram, false);
    auto d = std::make_unique<Sleeper>(unitProgram, false);
    ASSERT_TRUE(
        execed({{a.get(), bundleFF}, {b.get(), bundleFE}, {c.get(), unitProgram}, {d.get(), unitProgram}}));
    // systemd writes a byte outside its unit-name alphabet as "\xNN".
    const std::string suffix = std::to_string(::getpid());
    UnitScope scopeFF("app-gnome-Bad\\xff-" + suffix + "c.scope");
    UnitScope scopeFE("app-gnome-Bad\\xfe-" + suffix + "d.scope");
    const bool units = scopeFF.made && scopeFE.made && scopeFF.take(c->pid) && scopeFE.take(d->pid);
    if (!units) std::cout << "[ SKIPPED PART ] the kernel refused a cgroup of our own: units left out\n";

    std::set<pid_t> pids{a->pid, b->pid};
    if (units) pids.insert({c->pid, d->pid});
    const auto groups = groupsOf(pids);
    ASSERT_EQ(groups.size(), pids.size()) << "one group each, none folded into another";
    const ProcessGroup* groupA = groupWith(groups, a->pid);
    const ProcessGroup* groupB = groupWith(groups, b->pid);
    ASSERT_TRUE(groupA && groupB);
    EXPECT_EQ(groupA->bundlePath, (root / "Bad\xff.app").string());
    EXPECT_EQ(groupB->bundlePath, (root / "Bad\xfe.app").string());
    std::set<QString> keys;
    for (const auto& group : groups) keys.insert(OutsideText::key(group.id));
    EXPECT_EQ(keys.size(), groups.size()) << "each group keeps a key of its own";
    if (units) {
        EXPECT_EQ(groupWith(groups, c->pid)->id, "app:Bad\xff");
        EXPECT_EQ(groupWith(groups, d->pid)->id, "app:Bad\xfe");
    }

    // The overview's rows: one per group, each under its own key.
    {
        ProcessRankingModel ranking;
        ranking.update(sensorAt(1, groups));
        ProcessGroupRows rows;
        rows.setRanking(&ranking);
        rows.setLimit(12);
        ASSERT_EQ(rows.count(), static_cast<int>(groups.size()));
        std::set<QString> rowIds;
        for (int i = 0; i < rows.count(); ++i)
            rowIds.insert(rows.group(i).value(QStringLiteral("id")).toString());
        EXPECT_EQ(rowIds, keys);
    }

    // The tray's groups, from a controller that samples these processes only.
    if (units) {
        TrayControllerFixture tray(std::make_shared<ZelkorTest::QuietSystemSource>(),
                                   std::make_shared<OnlyThese>(pids));
        MenuBarController& controller = *tray.controller;
        MenuBarPanelModel panel(
            [](const MonitorKit::ShownProcess& shown, bool force, std::function<void(MonitorKit::Termination)> done) {
                ProcessActionService::shared().terminate(shown, force, std::move(done));
            },
            static_cast<int>(::getpid()));
        panel.setController(&controller);
        controller.setPopoverOpen(true);
        const auto trayIds = [&] {
            std::set<QString> ids;
            for (const QVariant& row : panel.cpuGroups())
                ids.insert(row.toMap().value(QStringLiteral("id")).toString());
            return ids;
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return trayIds() == keys; }, ZelkorTest::hangBoundMs))
            << "the tray lists " << trayIds().size() << " groups";
        panel.requestGroupTermination(OutsideText::key(groupWith(groups, d->pid)->id), QStringLiteral("Bad"));
        ASSERT_TRUE(panel.confirmReady());
        panel.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d->alive(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.statusMessage().isEmpty(); }, ZelkorTest::hangBoundMs));
        EXPECT_TRUE(c->alive()) << "the other unit's process was ended";
        controller.setPopoverOpen(false);
    }

    // The inspector: two rows in the memory and CPU tables, and each ends its own.
    SystemInspectorScreen screen;
    screen.setHardwareProbe({});
    screen.setSnapshots(sensorAt(1, groups), std::nullopt);
    for (const InspectorDomain domain : {InspectorDomain::memory, InspectorDomain::cpu}) {
        screen.model()->setSelectedDomain(domain);
        for (const auto& key : keys)
            EXPECT_GE(screen.tableOf(domain)->rowOfKey(key), 0) << rawValue(domain).toStdString();
    }
    // As the user sees it: two rows, each named and pathed by its own bytes.
    {
        InspectorViewWindow shown(screen, QSize(1200, 700));
        ASSERT_TRUE(shown.ready());
        QQuickWindow& window = shown.window;
        window.show();
        screen.model()->setSelectedDomain(InspectorDomain::memory);
        // The subtitles read the differing byte ("\\xff" and "\\xfe"), so the rows tell apart.
        EXPECT_NE(OutsideText::shownBytes(groupA->bundlePath), OutsideText::shownBytes(groupB->bundlePath));
        for (const auto* group : {groupA, groupB})
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return findShown(window.contentItem(), OutsideText::shownBytes(group->bundlePath)); }, ZelkorTest::hangBoundMs))
                << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        const ShotFolder out("ZELKOR_INSPECTOR_SHOTS");
        saveShot(window, out, QStringLiteral("inspector-byte-apart.png"));
    }
    const auto endRow = [&](const QString& key, const QString& action) {
        screen.model()->showToast(QString());
        screen.rowAction(key, action);
        EXPECT_TRUE(screen.confirmationPending());
        screen.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
    };
    if (units) {
        screen.model()->setSelectedDomain(InspectorDomain::cpu);
        endRow(OutsideText::key(groupWith(groups, c->pid)->id), QStringLiteral("button"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !c->alive(); }, ZelkorTest::hangBoundMs));
    }
    EXPECT_TRUE(a->alive() && b->alive());

    // The port release of one bundle's process leaves the other bundle's running.
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !screen.model()->isScanningNetwork() &&
                   screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(a->pid)) >= 0 &&
                   screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(b->pid)) >= 0;
        }, ZelkorTest::hangBoundMs));
    endRow(QString::number(b->pid), QStringLiteral("releasePort:%1").arg(b->port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !b->alive(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(a->alive()) << "the other bundle's process was ended";

    // And the last bundle ends from its own memory row.
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    endRow(OutsideText::key(groupA->id), QStringLiteral("button"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !a->alive(); }, ZelkorTest::hangBoundMs));

    a.reset();
    b.reset();
    c.reset();
    d.reset();
    std::error_code error;
    fs::remove_all(root, error);
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}
