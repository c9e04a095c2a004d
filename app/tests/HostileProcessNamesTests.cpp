// Real processes named with each entry of the shared hostile table, seen through every
// screen that lists processes: the inspector in each domain with its detail panel and
// launch chain, its confirmation and toast, the overview's process rows and the tray
// panel. Each name shows as one plain line, isolated, and nothing warns or crashes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "InspectorFixtures.hpp"
#include "InspectorViewWindow.hpp"
#include "MenuBarPanelModel.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "OutsideText.hpp"
#include "ProcessGroupRows.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "SystemInspectorScreen.hpp"
#include "ZelkorTest/HostileNames.hpp"
#include "ZelkorTest/ForkedChild.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using MonitorKit::ProcessGroup;
using ZelkorTest::HostileName;

namespace {

constexpr std::size_t commBytes = 15;  // what the kernel keeps of a process name

/// A child that names itself with the first 15 bytes of `name`, holds a listening loopback
/// socket (so the network domain lists it) and sleeps until killed.
struct NamedChild {
    pid_t pid = -1;
    explicit NamedChild(const std::string& name) {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener, 1), 0);
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid = ::fork();
        if (pid == 0) {
            char comm[commBytes + 1] = {};
            std::memcpy(comm, name.data(), std::min(name.size(), commBytes));
            ZelkorTest::nameForkedChild(comm);
            ::close(ready[0]);
            (void)!::write(ready[1], "x", 1);
            for (;;) ::pause();
        }
        ::close(listener);
        ::close(ready[1]);
        char byte;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
    }
    ~NamedChild() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

/// How a screen shows the process `pid` named `name`: its table entry, with the kernel's
/// cut (the long entry is cut on a character boundary); a process without a name is named
/// by its pid.
QString shownProcessName(const HostileName& name, pid_t pid) {
    if (name.raw.empty()) return QStringLiteral("\u2068pid %1\u2069").arg(pid);
    if (name.raw.size() <= commBytes) return QString::fromStdString(name.shown);
    return QStringLiteral("\u2068") + QString::fromStdString(name.raw.substr(0, commBytes)) + QStringLiteral("\u2069");
}

bool isBidiControl(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

/// `text` holds `name` once, and no bidirectional control but the isolate around it.
::testing::AssertionResult holdsIsolated(const QString& text, const QString& name) {
    const qsizetype at = text.indexOf(name);
    QString rest = text;
    if (at >= 0) rest.remove(at, name.size());
    const bool stray = std::any_of(rest.begin(), rest.end(), isBidiControl);
    if (at >= 0 && !stray && !rest.contains(QLatin1Char('\n'))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text.toStdString() << "\" does not hold \"" << name.toStdString()
                                         << "\" once, isolated, on one line";
}

/// Visible text items (Text, Label) below `from` showing exactly `text`.
void collectShowing(QQuickItem* from, const QString& text, std::vector<QQuickItem*>& out) {
    if (!from || !from->isVisible()) return;
    if (from->inherits("QQuickText") && from->width() > 0 && from->property("text").toString() == text)
        out.push_back(from);
    for (QQuickItem* child : from->childItems()) collectShowing(child, text, out);
}
std::vector<QQuickItem*> showing(QQuickItem* from, const QString& text) {
    std::vector<QQuickItem*> out;
    collectShowing(from, text, out);
    return out;
}

/// Items below `from` that show `part` some other way than through a plain-text item: a
/// control's own label, or a text item left to guess the format.
QStringList notPlain(QQuickItem* from, const QString& part) {
    QStringList out;
    if (!from) return out;
    const bool draws = from->inherits("QQuickText") || from->inherits("QQuickControl");
    if (draws && from->property("text").toString().contains(part)) {
        QQuickItem* drawn = from->inherits("QQuickText") ? from : from->property("contentItem").value<QQuickItem*>();
        const bool plain = drawn && drawn->inherits("QQuickText") && drawn->property("textFormat").toInt() == 0;
        if (!plain) out << QString::fromLatin1(from->metaObject()->className());
    }
    for (QQuickItem* child : from->childItems()) out << notPlain(child, part);
    return out;
}

std::vector<ProcessGroup> sampledGroupsWith(const std::set<pid_t>& pids) {
    MonitorKit::ProcessScanner scanner;
    MonitorKit::ProcessSampler sampler(scanner);
    std::vector<ProcessGroup> kept;
    for (auto& group : MonitorKit::ProcessGrouping::fold(sampler.sampleAll()))
        if (std::any_of(group.members.begin(), group.members.end(), [&](const auto& m) { return pids.count(m.pid); }))
            kept.push_back(group);
    return kept;
}

struct Named {
    const HostileName* entry;
    std::unique_ptr<NamedChild> child;
    QString shown;
    QString key;
};

}  // namespace

TEST(HostileProcessNames, EveryProcessScreenShowsEachNamePlainAndIsolated) {
    WarningCollector warnings;
    std::vector<Named> named;
    std::set<pid_t> pids;
    for (const HostileName& entry : ZelkorTest::hostileNames()) {
        auto child = std::make_unique<NamedChild>(entry.raw);
        const pid_t pid = child->pid;
        named.push_back({&entry, std::move(child), shownProcessName(entry, pid), {}});
        pids.insert(pid);
    }
    const std::vector<ProcessGroup> groups = sampledGroupsWith(pids);
    for (Named& n : named)
        for (const ProcessGroup& group : groups)
            for (const auto& member : group.members)
                if (member.pid == n.child->pid) n.key = OutsideText::key(group.id);

    SystemInspectorScreen screen;
    screen.setHardwareProbe({});
    screen.setSnapshots(sensorAt(1, groups), std::nullopt);
    InspectorViewWindow shown(screen, QSize(1200, 1100));
    ASSERT_TRUE(shown.ready());
    QQmlEngine& engine = shown.engine;
    QQuickWindow& window = shown.window;
    window.show();

    const auto rowsShowEveryName = [&](const char* where) {
        SCOPED_TRACE(where);
        for (const Named& n : named) {
            SCOPED_TRACE(std::string(n.entry->what));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !showing(window.contentItem(), n.shown).empty(); }, ZelkorTest::hangBoundMs))
                << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(notPlain(window.contentItem(), n.shown), QStringList());
        }
    };

    for (const InspectorDomain domain : {InspectorDomain::memory, InspectorDomain::cpu, InspectorDomain::gpu}) {
        screen.model()->setSelectedDomain(domain);
        if (domain == InspectorDomain::gpu && screen.gpuAbsent()) continue;
        rowsShowEveryName(rawValue(domain).toStdString().c_str());
    }
    screen.model()->setSelectedDomain(InspectorDomain::network);
    screen.appear();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return !screen.model()->isScanningNetwork() &&
               std::all_of(named.begin(), named.end(), [&](const Named& n) {
                   return screen.tableOf(InspectorDomain::network)->rowOfKey(QString::number(n.child->pid)) >= 0;
               });
    }, ZelkorTest::hangBoundMs));
    rowsShowEveryName("network");

    // The detail panel names the selected process in its header and in its launch chain.
    screen.model()->setSelectedDomain(InspectorDomain::memory);
    for (const Named& n : named) {
        SCOPED_TRACE(std::string(n.entry->what));
        screen.select(n.key);
        EXPECT_EQ(screen.detailName(), n.shown);
        // The chain tells names apart byte by byte: an undecodable byte or a control reads as
        // its escape there, so it may differ from the row's and the header's form.
        const QString chained =
            n.entry->raw.empty() ? n.shown : OutsideText::shownBytes(n.entry->raw.substr(0, commBytes));
        const std::size_t sameForm = chained == n.shown ? 3 : 2;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return showing(window.contentItem(), n.shown).size() >= sameForm &&
                       !showing(window.contentItem(), chained).empty();
            }, ZelkorTest::hangBoundMs))
            << "the row, the panel's header and the chain (" << chained.toStdString()
            << "); shown: " << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(notPlain(window.contentItem(), n.shown), QStringList());
        EXPECT_EQ(notPlain(window.contentItem(), chained), QStringList());
    }
    screen.select(QString());

    // The overview's process rows and the tray panel's rows, over the same groups.
    QQmlComponent processRow(&engine, QUrl(moduleUrl + QStringLiteral("ProcessRow.qml")));
    QQmlComponent trayRow(&engine, QUrl(moduleUrl + QStringLiteral("PanelGroupRow.qml")));
    for (const Named& n : named) {
        SCOPED_TRACE(std::string(n.entry->what));
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const ProcessGroup& g) {
            return OutsideText::key(g.id) == n.key;
        });
        ASSERT_NE(group, groups.end());
        const auto rowData = ProcessGroupRows::rowOf(*group, 1);
        EXPECT_EQ(rowData.name, n.shown);
        std::unique_ptr<QObject> overview(processRow.createWithInitialProperties(
            {{"groupName", rowData.name}, {"firstPid", n.child->pid}, {"membersText", rowData.membersText}}));
        ASSERT_TRUE(overview) << processRow.errorString().toStdString();
        std::unique_ptr<QObject> tray(trayRow.createWithInitialProperties(
            {{"group", QVariantMap{{"id", n.key}, {"name", OutsideText::shown(group->name)}}}}));  // as the panel's rows give it
        ASSERT_TRUE(tray) << trayRow.errorString().toStdString();
        for (QObject* row : {overview.get(), tray.get()}) {
            auto* item = qobject_cast<QQuickItem*>(row);
            item->setParentItem(window.contentItem());
            item->setWidth(400);
            item->setHeight(24);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !showing(item, n.shown).empty(); }, ZelkorTest::hangBoundMs))
                << shownTexts(item).join(QStringLiteral(" | ")).toStdString();
            EXPECT_EQ(notPlain(item, n.shown), QStringList());
        }
    }

    // The tray's confirmation and its outcome line.
    MenuBarPanelModel panel(
        [](const MonitorKit::ShownProcess&, bool, std::function<void(MonitorKit::Termination)> done) {
            done(MonitorKit::TerminationOutcome::exited);
        },
        1);
    for (const Named& n : named) {
        SCOPED_TRACE(std::string(n.entry->what));
        if (n.entry->raw.empty()) continue;  // the tray is handed the name the rows show
        panel.requestProcessTermination(n.child->pid, 1, OutsideText::shown(n.entry->raw.substr(0, commBytes)), false);
        EXPECT_TRUE(holdsIsolated(panel.confirmText(), n.shown));
        EXPECT_TRUE(panel.confirmText().contains(QStringLiteral("(PID %1)").arg(n.child->pid)));
        panel.confirmTermination();
        EXPECT_TRUE(holdsIsolated(panel.statusMessage(), n.shown));
    }

    // The inspector's confirmation, drawn, then the toast of the real ending.
    for (Named& n : named) {
        SCOPED_TRACE(std::string(n.entry->what));
        screen.rowAction(n.key, QStringLiteral("button"));
        ASSERT_TRUE(screen.confirmationPending());
        EXPECT_TRUE(holdsIsolated(screen.confirmationTitle(), n.shown));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !showing(window.contentItem(), screen.confirmationTitle()).empty(); }, ZelkorTest::hangBoundMs));
        screen.model()->showToast(QString());
        const pid_t pid = n.child->pid;
        std::thread reaper([pid] { ::waitpid(pid, nullptr, 0); });
        screen.confirmTermination();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !screen.model()->toastText().isEmpty(); }, ZelkorTest::hangBoundMs));
        reaper.join();
        n.child->pid = -1;
        const QString toast = screen.model()->toastText();
        EXPECT_TRUE(holdsIsolated(toast, n.shown));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !showing(window.contentItem(), toast).empty(); }, ZelkorTest::hangBoundMs))
            << shownTexts(window.contentItem()).join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(notPlain(window.contentItem(), n.shown), QStringList());
    }
    const ShotFolder out("ZELKOR_INSPECTOR_SHOTS");
    saveShot(window, out, QStringLiteral("inspector-hostile-names.png"));
    shown.object.reset();
    settle();
    EXPECT_EQ(warnings.joined(), QString());
}
