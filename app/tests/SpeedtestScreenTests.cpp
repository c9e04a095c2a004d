// The speed-test screen and its server picker: the read-out, latency and ordering rules,
// runs against a loopback speed server through the screen's model (history row, keep-awake
// balance, review event, cancel, failure, leaving during a run), the picker's probes, and
// the screen offscreen. With ZELKOR_SCREENSHOT_DIR set, the idle, running, completed,
// failed and picker faces are saved there as PNGs.
#include <gtest/gtest.h>
#include "ZelkorTest/RefusingPort.hpp"

#include <QDir>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include "../../network-test-kit/tests/LoopbackSpeedServer.hpp"
#include "HelperTestSupport.hpp"
#include "HistoryRecordsModel.hpp"
#include "HistoryStore.hpp"
#include "KeepAwakeManager.hpp"
#include "QmlTestSupport.hpp"
#include "ReviewPromptManager.hpp"
#include "SleepInhibitor.hpp"
#include "SpeedtestViewModel.hpp"
#include "TempDefaults.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using NetworkTestKit::SpeedtestServer;
using NetworkTestKit::SpeedtestState;
using NetworkTestKit::Uuid;
using NetworkTestKit::Testing::LoopbackSpeedServer;

namespace {

TEST(SpeedtestScreenLogic, ReadoutLatencyToneAndQuality) {
    const std::pair<double, const char*> readouts[] = {
        {123.4, "123"}, {99.96, "100.0"}, {12.34, "12.3"}, {1.234, "1.23"}, {0, "0.00"}, {9.999, "10.00"}};
    for (const auto& [mbps, text] : readouts) EXPECT_EQ(speedtestReadout(mbps), QString::fromUtf8(text)) << mbps;

    struct Row {
        double ms;
        const char* tone;
        const char* quality;
    };
    const Row rows[] = {{19.9, "green", "Excellent"}, {20, "green", "Great"},  {49.9, "green", "Great"},
                        {50, "orange", "Good"},       {149.9, "orange", "Good"}, {150, "red", "Slow"}};
    for (const Row& row : rows) {
        EXPECT_EQ(latencyTone(row.ms), QString::fromLatin1(row.tone)) << row.ms;
        EXPECT_STREQ(latencyQuality(row.ms), row.quality) << row.ms;
    }
    // Rows stored before missing uploads were kept apart hold 0 and read as they did.
    EXPECT_EQ(speedtestHistoryTrailing(95.4e6, 0), QStringLiteral("↓95 ↑0 Mbps"));
    EXPECT_EQ(speedtestHistoryTrailing(95.4e6, SpeedtestRecord::noUpload), QStringLiteral("↓95 ↑— Mbps"));
    EXPECT_EQ(speedtestHistoryTrailing(812.6e6, 40.49e6), QStringLiteral("↓813 ↑40 Mbps"));

    // A completed download-only run shows its download on the gauge; a missing upload is no figure.
    SpeedtestState done = SpeedtestState::completed({12, 50e6, std::nullopt, std::nullopt, "x", {}});
    EXPECT_DOUBLE_EQ(speedtestLiveMbps(done), 50);
    EXPECT_EQ(speedtestDoneCount(SpeedtestPhase::Completed), 3);
    EXPECT_EQ(speedtestActiveIndex(SpeedtestPhase::Completed), -1);
}

SpeedtestServer row(const std::string& name, const std::string& region) {
    return SpeedtestServer(Uuid::random(), name, "City", "ZZ", "Sponsor", region, "http://127.0.0.1:9", "/d",
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, std::nullopt);
}

std::vector<std::string> names(const std::vector<SpeedtestServer>& servers) {
    std::vector<std::string> out;
    for (const SpeedtestServer& server : servers) out.push_back(server.name());
    return out;
}

TEST(ServerPickerOrdering, RegionsAndLatencyOrderWithinARegion) {
    const std::vector<SpeedtestServer> catalogue{row("a", "Europe"),  row("b", "Europe"), row("c", "Europe"),
                                                 row("d", "Europe"),  row("e", "Europe"), row("f", "Europe"),
                                                 row("z1", "Zulu"),   row("m1", "Mars"),  row("g", "Global")};
    EXPECT_EQ(orderedRegions(catalogue, {"Global", "Nowhere", "Europe"}),
              (std::vector<std::string>{"Global", "Europe", "Mars", "Zulu"}));

    ServerPings pings;
    EXPECT_EQ(names(serversInRegion(catalogue, "Europe", pings)),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}))
        << "an empty map keeps catalogue order";
    // a unreachable, b 40 ms, c not measured, d 12 ms, e unreachable (0), f 40 ms (tie with b).
    pings[catalogue[0].id()] = -1;
    pings[catalogue[1].id()] = 40;
    pings[catalogue[3].id()] = 12;
    pings[catalogue[4].id()] = 0;
    pings[catalogue[5].id()] = 40;
    EXPECT_EQ(names(serversInRegion(catalogue, "Europe", pings)),
              (std::vector<std::string>{"d", "b", "f", "c", "a", "e"}));
    EXPECT_EQ(latencySortKey(pings, catalogue[2].id()), std::numeric_limits<double>::max() / 2);

    std::vector<std::pair<std::string, std::size_t>> sections;
    for (const std::string& region : orderedRegions(SpeedtestServer::bundled(), SpeedtestServer::regionOrder())) {
        sections.emplace_back(region, serversInRegion(SpeedtestServer::bundled(), region, {}).size());
    }
    EXPECT_EQ(sections, (std::vector<std::pair<std::string, std::size_t>>{
                            {"Global", 2}, {"China Mainland", 3}, {"Asia Pacific", 9}, {"Europe", 12},
                            {"North America", 12}}));
}

class CountingInhibitor : public SleepInhibitor {
public:
    class Inhibition : public SleepInhibition {};
    void acquire(const QString&, Done done) override { done(std::make_unique<Inhibition>(), QString()); }
};

// A screen model over a loopback speed server, a temporary history and fake services.
class SpeedtestScreenTest : public ::testing::Test {
protected:
    SpeedtestScreenTest() {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        api = server.apiServer("Loopback API");
        file = server.fileServer("Loopback File");
        offline = SpeedtestServer(Uuid::random(), "Closed Port", "Nowhere", "ZZ", "None", "Europe",
                                  refusing.url(), "/__down", std::nullopt, std::nullopt, std::nullopt,
                                  "bytes", 1, std::nullopt);
    }
    ~SpeedtestScreenTest() override {
        screen.reset();
        window.reset();
        settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    std::unique_ptr<SpeedtestViewModel> makeModel() {
        SpeedtestViewModel::Services services;
        services.history = &history;
        services.keepAwake = &keepAwake;
        services.reviewPrompt = &review;
        services.catalogue = {api, file, offline};
        services.regionOrder = {"Global", "Europe"};
        services.defaultServer = api;
        services.downloadSizeBytes = 2 * 1024 * 1024;
        services.uploadSizeBytes = 1024 * 1024;
        return std::make_unique<SpeedtestViewModel>(std::move(services));
    }

    /// The screen's services over a catalogue of servers in one "Global" region, the first the default.
    SpeedtestViewModel::Services servicesOver(std::vector<SpeedtestServer> catalogue) {
        SpeedtestViewModel::Services services;
        services.history = &history;
        services.keepAwake = &keepAwake;
        services.reviewPrompt = &review;
        services.defaultServer = catalogue.front();
        services.catalogue = std::move(catalogue);
        services.regionOrder = {"Global"};
        return services;
    }

    bool runToEnd(SpeedtestViewModel& model) {
        QSignalSpy finished(&model, &SpeedtestViewModel::runFinished);
        model.go();
        return waitUntil([&] { return finished.count() > 0; });
    }

    int pingRequests() const {
        int count = 0;
        for (const auto& seen : server.requests()) count += seen.method == "HEAD" || seen.method == "GET" ? 1 : 0;
        return count;
    }

    qint64 reviewEvents() { return temp.defaults.integerValue(QStringLiteral("reviewPrompt.events"), 0); }

    WarningCollector warnings;
    LoopbackSpeedServer server;
    ZelkorTest::RefusingPort refusing;
    SpeedtestServer api = server.apiServer();
    SpeedtestServer file = server.fileServer();
    SpeedtestServer offline = server.apiServer();
    QTemporaryDir dir;
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    TempDefaults temp;
    CountingInhibitor inhibitor;
    KeepAwakeManager keepAwake{temp.defaults, inhibitor};
    ReviewPromptManager review{temp.defaults};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> screen;
};

TEST_F(SpeedtestScreenTest, CompletedRunsAreSavedWithTheirFiguresAndCloseTheirKeepAwakeRequest) {
    auto model = makeModel();
    ASSERT_TRUE(runToEnd(*model));
    ASSERT_TRUE(model->hasResult()) << model->phaseLabel().toStdString();
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_EQ(reviewEvents(), 1);
    auto rows = history.speedtestRecords();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_GT(rows[0].latencyMs, 0);
    EXPECT_GT(rows[0].downloadBps, 0);
    EXPECT_GT(rows[0].uploadBps, 0);
    // The list follows once the store has written the row on its own thread.
    EXPECT_TRUE(waitUntil([&] { return model->history()->count() == 1; }));
    EXPECT_EQ(model->goState(), static_cast<int>(GoButtonState::Again));
    EXPECT_EQ(model->doneCount(), 3);

    // A download-only server: straight from the download to completed; no upload figure,
    // so the record says so and its line shows no upload rate.
    const int fileRow = 1;  // Global: api, file (catalogue order before any ping)
    ASSERT_EQ(model->pickerRows()->data(model->pickerRows()->index(fileRow), ServerPickerRows::NameRole).toString(),
              QStringLiteral("Loopback File"));
    QSignalSpy serverChanged(model.get(), &SpeedtestViewModel::serverChanged);
    model->selectServer(fileRow);
    EXPECT_EQ(serverChanged.count(), 1);
    EXPECT_FALSE(model->serverHasUpload());
    ASSERT_TRUE(runToEnd(*model));
    ASSERT_TRUE(model->hasResult());
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_EQ(reviewEvents(), 2);
    rows = history.speedtestRecords();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_GT(rows[0].downloadBps, 0);
    EXPECT_FALSE(rows[0].hasUpload());
    EXPECT_EQ(rows[0].uploadBps, SpeedtestRecord::noUpload);
    EXPECT_TRUE(model->historyTrailing(rows[0].downloadBps, rows[0].uploadBps).endsWith(QStringLiteral("↑— Mbps")));
    ASSERT_TRUE(waitUntil([&] { return model->history()->count() == 2; }));
    const QModelIndex newest = model->history()->index(0);
    EXPECT_LT(model->history()->data(newest, HistoryRecordsModel::UploadBpsRole).toDouble(), 0);
    // Choosing a server with uploads while that result stands: its Upload item has no figure.
    model->selectServer(0);
    EXPECT_TRUE(model->serverHasUpload());
    EXPECT_EQ(model->resultUpload(), QStringLiteral("—"));
    model->selectServer(fileRow);

    // Reselecting the current server changes nothing.
    serverChanged.clear();
    model->selectServer(fileRow);
    EXPECT_EQ(serverChanged.count(), 0);

    model->deleteRecord(0);
    EXPECT_EQ(history.speedtestRecords().size(), 1);
}

TEST_F(SpeedtestScreenTest, CancelFailureAndLeavingSaveNothingAndBalanceKeepAwake) {
    server.updateFaults([](auto& faults) { faults.rateLimit = 256 * 1024; });
    auto model = makeModel();

    // GO while downloading cancels: idle again, nothing saved, request closed.
    QSignalSpy finished(model.get(), &SpeedtestViewModel::runFinished);
    model->go();
    EXPECT_EQ(keepAwake.depth(), 1);
    ASSERT_TRUE(waitUntil([&] { return model->phase() == static_cast<int>(SpeedtestPhase::Downloading); }));
    EXPECT_EQ(model->activeIndex(), 1);
    EXPECT_FALSE(model->gaugeIdle());
    model->go();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(model->phase(), static_cast<int>(SpeedtestPhase::Idle));
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_TRUE(history.speedtestRecords().isEmpty());
    EXPECT_EQ(reviewEvents(), 0);

    // A download refused by the server: failed with Ping still active.
    server.updateFaults([](auto& faults) {
        faults.rateLimit = 0;
        faults.downloadStatus = 500;
    });
    ASSERT_TRUE(runToEnd(*model));
    EXPECT_EQ(model->phase(), static_cast<int>(SpeedtestPhase::Failed));
    EXPECT_EQ(model->pipPhase(), static_cast<int>(SpeedtestPhase::Pinging));
    EXPECT_EQ(model->activeIndex(), 0);
    EXPECT_EQ(model->readout(), QStringLiteral("0.00"));
    EXPECT_EQ(model->goState(), static_cast<int>(GoButtonState::Again));
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_TRUE(history.speedtestRecords().isEmpty());

    // Leaving the screen during a run: cancelled, nothing saved, the request closed once.
    server.updateFaults([](auto& faults) {
        faults.downloadStatus = 200;
        faults.rateLimit = 256 * 1024;
    });
    const auto other = keepAwake.begin();  // someone else's request stays open
    model->go();
    ASSERT_TRUE(waitUntil([&] { return model->running(); }));
    EXPECT_EQ(keepAwake.depth(), 2);
    model.reset();
    EXPECT_EQ(keepAwake.depth(), 1);
    settle(20);
    EXPECT_TRUE(history.speedtestRecords().isEmpty());
    keepAwake.end(other.token);
}

// A server that takes connections and never answers: the screen shows the run from the
// tap (while the runner still asks the server about itself), a tap then cancels it in
// plain view, and a run left alone ends as unreachable within seconds, not minutes.
TEST_F(SpeedtestScreenTest, ADeadServerShowsTheRunFromTheTapAndFailsWithinSeconds) {
    NetworkTestKit::Testing::Tarpit tarpit;
    SpeedtestViewModel model(servicesOver({tarpit.server()}));
    QSignalSpy finished(&model, &SpeedtestViewModel::runFinished);

    const auto expectShownRunning = [&model](const char* when) {
        EXPECT_TRUE(model.running()) << when;
        EXPECT_EQ(model.phase(), static_cast<int>(SpeedtestPhase::Pinging)) << when;
        EXPECT_EQ(model.goState(), static_cast<int>(GoButtonState::Running)) << when;
        EXPECT_EQ(model.description(), QStringLiteral("Measuring latency…")) << when;
    };
    model.go();
    expectShownRunning("at the tap");
    model.go();
    EXPECT_EQ(model.phase(), static_cast<int>(SpeedtestPhase::Idle));
    EXPECT_EQ(model.goState(), static_cast<int>(GoButtonState::Idle));
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    EXPECT_EQ(keepAwake.depth(), 0);

    finished.clear();
    model.go();
    expectShownRunning("at the tap");
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; })) << "still " << model.phaseLabel().toStdString();
    EXPECT_EQ(model.phase(), static_cast<int>(SpeedtestPhase::Failed));
    EXPECT_EQ(model.pipPhase(), static_cast<int>(SpeedtestPhase::Pinging));
    const auto* failed = model.state().as<SpeedtestState::Failed>();
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->message, "Server unreachable: no answer to three requests in a row");
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_TRUE(history.speedtestRecords().isEmpty());
}

// Connections to `port` of this machine that the kernel has completed and nobody has
// closed, from the kernel's own table.
int establishedTo(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        const auto colon = local.find(':');
        if (colon != std::string::npos && std::stoi(local.substr(colon + 1), nullptr, 16) == port && state == "01")
            ++count;
    }
    return count;
}

// Every server of the list is probed at the same moment: against servers that never answer,
// a pass lasts as long as one probe, not as long as the list divided among a few threads.
TEST_F(SpeedtestScreenTest, ThePickerProbesEveryServerAtOnce) {
    NetworkTestKit::Testing::Tarpit tarpit;
    const std::size_t servers = SpeedtestServer::bundled().size();
    std::vector<SpeedtestServer> catalogue;
    for (std::size_t i = 0; i < servers; ++i) catalogue.push_back(tarpit.server());
    SpeedtestViewModel model(servicesOver(std::move(catalogue)));
    model.pickerOpened();
    // Each probe's first request holds its connection for 3 s: all of them at once, or the
    // count never gets there.
    EXPECT_TRUE(waitUntil([&] { return establishedTo(tarpit.port()) >= static_cast<int>(servers); }))
        << establishedTo(tarpit.port()) << " of " << servers << " probes connected";
    ASSERT_TRUE(waitUntil([&] { return !model.isPinging(); }));
    QAbstractListModel* rows = model.pickerRows();
    for (int i = 0; i < rows->rowCount(); ++i)
        EXPECT_EQ(rows->data(rows->index(i), ServerPickerRows::PingStateRole).toInt(), 2) << "offline, row " << i;
}

TEST_F(SpeedtestScreenTest, PickerMeasuresOnceAndOrdersByLatency) {
    auto model = makeModel();
    QAbstractListModel* rows = model->pickerRows();
    const int before = pingRequests();
    model->pickerOpened();
    EXPECT_TRUE(model->isPinging());
    ASSERT_TRUE(waitUntil([&] { return !model->isPinging(); }));
    const int afterFirst = pingRequests();
    EXPECT_GE(afterFirst - before, 2 * 3) << "three probes per reachable server";

    // The closed port is offline and the reachable servers show a latency.
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex index = rows->index(i);
        const bool closed = rows->data(index, ServerPickerRows::NameRole).toString() == QStringLiteral("Closed Port");
        EXPECT_EQ(rows->data(index, ServerPickerRows::PingStateRole).toInt(), closed ? 2 : 1) << i;
        EXPECT_EQ(rows->data(index, ServerPickerRows::LatencyTextRole).toString().isEmpty(), closed) << i;
    }
    EXPECT_FALSE(model->serverLatency().isEmpty());
    EXPECT_EQ(model->serverLatencyTone(), QStringLiteral("green"));

    model->pickerOpened();
    EXPECT_FALSE(model->isPinging());
    settle(20);
    EXPECT_EQ(pingRequests(), afterFirst) << "a second opening must not probe again";

    model->refreshPings();
    EXPECT_TRUE(model->isPinging());
    ASSERT_TRUE(waitUntil([&] { return !model->isPinging(); }));
    EXPECT_GT(pingRequests(), afterFirst);
}

class SpeedtestViewTest : public SpeedtestScreenTest {
protected:
    // The screen goes before the component it was built from.
    ~SpeedtestViewTest() override {
        screen.reset();
        window.reset();
    }

    void show(SpeedtestViewModel* model) {
        // The component outlives the screen: deferred parts (animations) are built from it later.
        component = std::make_unique<QQmlComponent>(&engine, QUrl(moduleUrl + QStringLiteral("SpeedtestView.qml")));
        ASSERT_TRUE(component->isReady()) << component->errorString().toStdString();
        screen.reset(qobject_cast<QQuickItem*>(
            component->createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model)}})));
        ASSERT_NE(screen, nullptr) << component->errorString().toStdString();
        model->setParent(screen.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(760, 1000);
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(760, 1000));
        window->show();
        settle();
    }
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (root->objectName() == name) return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name)) return found;
        }
        return nullptr;
    }
    QString textOf(const char* name) const {
        QQuickItem* found = findItem(screen.get(), QString::fromUtf8(name));
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    bool shown(const char* name) const {
        QQuickItem* found = findItem(screen.get(), QString::fromUtf8(name));
        return found && found->isVisible();
    }
    std::unique_ptr<QQmlComponent> component;

    void shoot(const QString& name) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        if (folder.isEmpty()) return;
        settle(10);
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grabWindow().save(QDir(folder).filePath(name)));
    }
};

TEST_F(SpeedtestViewTest, FacesOfTheScreenAndThePicker) {
    auto* model = makeModel().release();
    ASSERT_NO_FATAL_FAILURE(show(model));
    EXPECT_EQ(textOf("phaseBadge"), QStringLiteral("Ready"));
    EXPECT_EQ(textOf("serverName"), QStringLiteral("Loopback API"));
    EXPECT_TRUE(shown("emptyHistory"));
    EXPECT_FALSE(shown("historyCard"));
    EXPECT_FALSE(shown("serverDlOnly"));
    shoot(QStringLiteral("speedtest-1-idle.png"));

    server.updateFaults([](auto& faults) { faults.rateLimit = 512 * 1024; });
    QSignalSpy finished(model, &SpeedtestViewModel::runFinished);
    model->go();
    ASSERT_TRUE(waitUntil([&] { return model->liveMbps() > 0; }));
    EXPECT_EQ(textOf("phaseBadge"), QStringLiteral("Downloading"));
    EXPECT_EQ(textOf("description"), QStringLiteral("Downloading test data"));
    QQuickItem* card = findItem(screen.get(), QStringLiteral("serverCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->isEnabled());
    shoot(QStringLiteral("speedtest-2-running.png"));
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    ASSERT_TRUE(model->hasResult());
    settle();
    EXPECT_EQ(textOf("phaseBadge"), QStringLiteral("Complete"));
    EXPECT_TRUE(shown("resultStrip"));
    // The store writes the row on its own thread and tells the screen's list on the GUI
    // thread: the card shows once the list has heard of it.
    EXPECT_TRUE(waitUntil([&] { return shown("historyCard"); }));
    EXPECT_FALSE(shown("emptyHistory"));
    {
        // History lines read month, day, hour and minute, never seconds.
        const QLocale before;
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        const QString title = model->historyTitle(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 59)));
        QLocale::setDefault(before);
        EXPECT_TRUE(title.startsWith(QStringLiteral("Mar 5"))) << title.toStdString();
        EXPECT_TRUE(title.contains(QStringLiteral("2:07"))) << title.toStdString();
        EXPECT_FALSE(title.contains(QStringLiteral("59"))) << title.toStdString();
    }
    shoot(QStringLiteral("speedtest-3-completed.png"));

    server.updateFaults([](auto& faults) {
        faults.rateLimit = 0;
        faults.uploadStatus = 500;
    });
    finished.clear();
    model->go();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0; }));
    settle();
    EXPECT_EQ(textOf("phaseBadge"), QStringLiteral("Failed"));
    EXPECT_FALSE(shown("resultStrip"));
    shoot(QStringLiteral("speedtest-4-failed.png"));

    // Closing the picker while its probes run cuts none of them short: the servers that
    // answer are stored as reachable, not as offline.
    QObject* picker = screen->findChild<QObject*>(QStringLiteral("serverPicker"));
    ASSERT_NE(picker, nullptr);
    QMetaObject::invokeMethod(picker, "open");
    ASSERT_TRUE(waitUntil([&] { return model->isPinging() || !model->pings().empty(); }));
    QMetaObject::invokeMethod(picker, "close");
    ASSERT_TRUE(waitUntil([&] { return !model->isPinging(); }));
    EXPECT_EQ(model->pings().size(), 3u);
    QMetaObject::invokeMethod(picker, "open");
    settle();
    EXPECT_FALSE(model->isPinging()) << "a second opening must not probe again";
    QAbstractListModel* rows = model->pickerRows();
    for (int i = 0; i < rows->rowCount(); ++i) {
        const QModelIndex index = rows->index(i);
        const bool closed = rows->data(index, ServerPickerRows::NameRole).toString() == QStringLiteral("Closed Port");
        EXPECT_EQ(rows->data(index, ServerPickerRows::PingStateRole).toInt(), closed ? 2 : 1) << i;
    }
    EXPECT_FALSE(model->serverLatency().isEmpty());
    // Layout: every row's text starts at one x, whatever its mark, badge or latency, and
    // "Done" sits at the sheet's trailing edge.
    auto* sheet = qvariant_cast<QQuickItem*>(picker->property("contentItem"));
    ASSERT_NE(sheet, nullptr);
    std::vector<QQuickItem*> texts;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("serverText") && item->isVisible()) texts.push_back(item);
        for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(sheet);
    ASSERT_EQ(texts.size(), 3u);
    for (QQuickItem* text : texts) EXPECT_EQ(text->mapToScene({0, 0}).x(), texts[0]->mapToScene({0, 0}).x());
    QQuickItem* done = findItem(sheet, QStringLiteral("pickerDone"));
    ASSERT_NE(done, nullptr);
    const double doneRight = done->mapToScene({done->width(), 0}).x();
    const double sheetRight = sheet->mapToScene({sheet->width(), 0}).x();
    EXPECT_NEAR(doneRight, sheetRight - 16, 1.0);
    shoot(QStringLiteral("speedtest-5-picker.png"));
}

// The server card by keyboard: a Tab stop with its ring; Enter opens the picker with the
// keyboard on its first control, Tab keeps to the picker and Escape closes it.
TEST_F(SpeedtestViewTest, TheServerCardOpensThePickerByKeyboard) {
    auto* model = makeModel().release();
    ASSERT_NO_FATAL_FAILURE(show(model));
    QQuickItem* card = findItem(screen.get(), QStringLiteral("serverCard"));
    ASSERT_NE(card, nullptr);
    window->requestActivate();
    for (int i = 0; i < 40 && !card->hasActiveFocus(); ++i) QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_TRUE(card->hasActiveFocus());
    QQuickItem* ring = findItem(card, QStringLiteral("focusRing"));
    ASSERT_TRUE(ring && ring->isVisible());
    shoot(QStringLiteral("speedtest-6-card-focus.png"));

    QObject* picker = screen->findChild<QObject*>(QStringLiteral("serverPicker"));
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return picker->property("opened").toBool(); }));
    auto* sheet = qvariant_cast<QQuickItem*>(picker->property("contentItem"));
    ASSERT_NE(sheet, nullptr);
    const auto inSheet = [&] {
        QQuickItem* focused = window->activeFocusItem();
        return focused && sheet->isAncestorOf(focused);
    };
    EXPECT_TRUE(inSheet()) << "the picker opened without the keyboard";
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(window.get(), i % 2 ? Qt::Key_Backtab : Qt::Key_Tab);
        EXPECT_TRUE(inSheet()) << "Tab left the open picker";
    }
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !picker->property("visible").toBool(); }));
}

}  // namespace
