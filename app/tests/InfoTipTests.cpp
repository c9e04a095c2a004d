// The ⓘ tips of the cleaner, AI-clean, orphan and duplicate screens: each one opens its
// explanation when pressed (Space, Return, a click), Escape closes it again, and the
// window goes on drawing meanwhile (an explanation laid out against its own height kept
// the GUI thread polishing forever, and nothing was drawn).
#include <gtest/gtest.h>

#include <BaseKit/ManualExecutor.hpp>
#include <Platform/Xdg.hpp>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "CleanerScreenFixtures.hpp"
#include "DuplicateAutoShare.hpp"
#include "DuplicateFoldModel.hpp"
#include "DuplicateFoldScreenModel.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Works the info tips of four screens as a user would and checks that each explanation opens,
// shows its text, lets the window draw and closes again. Each test prepares its screen, waits
// until the content has arrived, and passes the window to pressEveryTip(), which does the
// checking. The tips are collected once at the start, so a screen must have finished loading
// before it is handed over. Waits run the event loop up to hangBoundMs, so a stuck screen ends in
// a failure.
std::vector<QQuickItem*> shownTips(QQuickWindow& window) {
    std::vector<QQuickItem*> tips;
    visitItems(window.contentItem(), [&](QQuickItem* item) {
        // The QML engine may add a generated suffix to a component's class name, so only the
        // beginning is compared.
        if (QString::fromUtf8(item->metaObject()->className()).startsWith(QLatin1String("CleanerInfoTip")) &&
            item->isVisible() && item->width() > 0)
            tips.push_back(item);
    });
    return tips;
}

// Null when the tip has no such property or it holds no object; the callers check for that.
QObject* explanationOf(QQuickItem* tip) { return tip->property("explanation").value<QObject*>(); }

// A Qt Quick popup reports opened only once its enter transition is over, so this stays false
// while it is still appearing.
bool opened(QQuickItem* tip) {
    QObject* popup = explanationOf(tip);
    return popup && popup->property("opened").toBool();
}

// Not the opposite of opened(): during the exit transition a popup is no longer opened but still
// visible, and neither function returns true. A tip without a popup counts as closed.
bool closed(QQuickItem* tip) {
    QObject* popup = explanationOf(tip);
    return !popup || !popup->property("visible").toBool();
}

// The window draws a frame once asked to: a GUI thread stuck laying out draws none.
bool draws(QQuickWindow& window) {
    // The spy is attached before the update is requested, so the frame cannot slip by uncounted.
    // The request is needed because a window with nothing to change may draw no frame.
    QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
    window.update();
    return QTest::qWaitFor([&] { return swapped.count() > 0; }, ZelkorTest::hangBoundMs);
}

// Presses every tip the screen shows in each way a user can, and closes each with
// Escape; `screen` names the screen in failures. At least `atLeast` tips must show.
void pressEveryTip(QQuickWindow& window, const char* screen, std::size_t atLeast) {
    SCOPED_TRACE(screen);
    // Collecting starts here, so warnings from loading the screen are not held against the tips.
    WarningCollector warnings;
    const auto tips = shownTips(window);
    // Without a minimum, a screen showing no tips would pass with the loop never run.
    ASSERT_GE(tips.size(), atLeast) << "tips shown";
    enum class Press { space, enter, click };
    for (std::size_t i = 0; i < tips.size(); ++i) {
        // Events run during the presses and may destroy the tip; the QPointer then turns null and
        // the check before the next press reports it.
        QPointer<QQuickItem> tip = tips[i];
        for (const Press press : {Press::space, Press::enter, Press::click}) {
            SCOPED_TRACE(testing::Message() << "tip " << i << " of " << tips.size() << ", pressed by "
                                            << (press == Press::space ? "Space" : press == Press::enter ? "Return" : "click"));
            ASSERT_TRUE(tip);
            if (press == Press::click) {
                // The click goes to the tip's centre in window coordinates: a 16 by 16 tip at
                // (100, 40) is hit at (108, 48).
                QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier,
                                  tip->mapToScene(QPointF(tip->width() / 2, tip->height() / 2)).toPoint());
            } else {
                // Keys go to the item with active focus, so the key is sent only once the tip has
                // it.
                tip->forceActiveFocus(Qt::TabFocusReason);
                ASSERT_TRUE(QTest::qWaitFor([&] { return tip->hasActiveFocus(); }, ZelkorTest::hangBoundMs));
                QTest::keyClick(&window, press == Press::space ? Qt::Key_Space : Qt::Key_Return);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return opened(tip); }, ZelkorTest::hangBoundMs)) << "the explanation never opened";
            EXPECT_TRUE(draws(window)) << "nothing drawn while the explanation is open";
            const auto* text = qobject_cast<QQuickItem*>(explanationOf(tip)->property("contentItem").value<QObject*>());
            ASSERT_NE(text, nullptr);
            // The popup must show the tip's own text, and a height above 0 shows that it was
            // really laid out.
            EXPECT_EQ(text->property("text").toString(), tip->property("text").toString());
            EXPECT_GT(text->height(), 0);
            QTest::keyClick(&window, Qt::Key_Escape);
            // Waiting until it is gone keeps the next press from meeting a popup that is still
            // closing.
            ASSERT_TRUE(QTest::qWaitFor([&] { return closed(tip); }, ZelkorTest::hangBoundMs)) << "Escape left it open";
            EXPECT_TRUE(draws(window));
        }
    }
    // Only layout loops and binding loops fail the test; other warnings collected here are
    // ignored.
    EXPECT_FALSE(warnings.joined().contains(QStringLiteral("polish()"))) << warnings.joined().toStdString();
    EXPECT_FALSE(warnings.joined().contains(QStringLiteral("Binding loop"))) << warnings.joined().toStdString();
}

}  // namespace

TEST(InfoTips, FullCleanScreen) {
    const fs::path cache = Platform::Xdg::cacheHome();
    // Both files must exist before the view loads, so that its scan has something to list.
    writeFile(cache / "google-chrome/Default/Cache/tip_1", 300'000);
    writeFile(cache / "pip/http/tip/0f1e", 90'000);
    ScreenShooter s({}, {900, 720});
    ASSERT_TRUE(s.load("ProCleanerView.qml"));
    QObject* model = s.model();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // All three are asked in the same poll: a false scanning by itself would not tell a
            // finished scan from one that has yet to begin.
            return model->property("contentMode").toInt() == 3 && !model->property("scanning").toBool() &&
                   model->property("rowsCurrent").toBool();
        }, ZelkorTest::hangBoundMs));
    // The model being ready does not mean its rows are drawn, so a row's name is awaited before
    // tips are collected.
    ASSERT_TRUE(s.shows(QStringLiteral("google-chrome")));
    pressEveryTip(s.window, "full clean", 1);
}

TEST(InfoTips, AICleanScreen) {
    const fs::path home = Platform::Xdg::homeDir();
    writeFile(home / ".claude/cache/tip-alpha", 40'000);
    writeFile(home / ".codex/cache/tip-beta", 12'000);
    ScreenShooter s({}, {900, 720});
    ASSERT_TRUE(s.load("AICleanView.qml"));
    QObject* model = s.model();
    // The model is known here only as a QObject, so rescan is called by name.
    QMetaObject::invokeMethod(model, "rescan");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return model->property("hasGroups").toBool() && !model->property("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    pressEveryTip(s.window, "AI clean", 1);
}

TEST(InfoTips, OrphanScreen) {
    ScreenShooter s({}, {1040, 700});
    ASSERT_TRUE(s.load("OrphanResidueView.qml"));
    // This screen is given no files: its heading is enough, and the tip must show without results.
    ASSERT_TRUE(s.shows(QStringLiteral("孤立残留排查")));
    pressEveryTip(s.window, "orphans", 1);
}

TEST(InfoTips, DuplicateScreen) {
    const std::string root = "/home/ada";
    DedupKit::ScanReport report;
    report.filesScanned = 3;
    report.groups.push_back({48'000'000, {{root + "/Videos/talk.mp4"}, {root + "/Downloads/talk.mp4"}}});
    BaseKit::ManualExecutor executor;
    DuplicateEngine engine;
    // Every scan returns a copy of the prepared report, so the paths under /home/ada are never
    // looked up by it.
    engine.scan = [&](const DedupKit::ScanOptions&, std::shared_ptr<DedupKit::DedupCancellation>,
                      DedupKit::Scanner::Progress) { return std::optional(report); };
    engine.canShare = [](const std::string&) { return true; };
    engine.runs = [](const DedupKit::DedupContext&) { return std::vector<DedupKit::Run>{}; };
    engine.executor = &executor;
    DuplicateFoldModel model(DedupKit::DedupContext{"/nonexistent", DedupKit::DedupPolicy::unsandboxed}, engine);
    TempDefaults defaults;
    AutoShareSeams autoSeams;
    autoSeams.now = [] { return std::chrono::system_clock::now(); };
    // Drops the callback, so nothing the scheduler postpones can run in the middle of the test.
    autoSeams.after = [](std::chrono::milliseconds, std::function<void()>) {};
    autoSeams.executor = &executor;
    autoSeams.conditions = [] { return DedupKit::AutoRun::Conditions{0, true, std::nullopt}; };
    DuplicateAutoShare scheduler(defaults.defaults, model, autoSeams);
    DuplicateScreenSeams seams;
    seams.beginSuppression = [] {};
    seams.endSuppression = [](std::vector<std::string>) {};
    seams.record = [](qint64, qint64, const QStringList&) {};
    seams.home = [&] { return fs::path(root); };
    seams.now = [] { return std::chrono::system_clock::now(); };
    // Declared after the model and the scheduler it works with, so it is destroyed before them;
    // the view that uses it comes later still and goes first.
    DuplicateFoldScreenModel screenModel(model, scheduler, seams);

    QQmlEngine qml;
    qml.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&qml, QUrl(moduleUrl + QStringLiteral("DuplicateFoldView.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&screenModel)}}));
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(object.get());
    QQuickWindow window;
    window.resize(900, 640);
    // This sets only the visual parent; the unique_ptr goes on owning the item. The size is set by
    // hand because a plain QQuickWindow does not resize its children.
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 640));
    window.show();
    screenModel.scan();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Work given to this executor waits for runAll(). Calling it on each poll also runs
            // what earlier work has queued since.
            executor.runAll();
            return screenModel.hasReport() && screenModel.hasSections();
        }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findShown(window.contentItem(), QStringLiteral("可共享的副本")); }, ZelkorTest::hangBoundMs));
    pressEveryTip(window, "duplicates", 1);
}

