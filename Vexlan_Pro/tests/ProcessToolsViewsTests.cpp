/*
 * Covers the lookup of desktop entries, the text shown for shares, sizes and rates, the loading of
 * one process's details, and pictures of the process views. The lookup test writes small .desktop
 * files into temporary folders and queries an index built over them. The detail test sets a slow
 * load against a fast one to check that only the newest result is kept. The picture test samples
 * live processes and feeds the first row of the list to the detail panel, so its steps depend on
 * each other.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AppDesktopIndex.hpp"
#include "ProcessDetailModel.hpp"
#include "ProcessText.hpp"
#include "QmlTestSupport.hpp"
#include "SensorMonitorModel.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// A fresh folder for each instance, removed with all its content when it goes out of scope.
struct TempFolder {
    fs::path path;
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "zelkor-apps-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs a writable buffer and not a literal.
        path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        // With an error code remove_all reports a failure there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    // Creates missing parent folders, which a name such as kde/viewer.desktop needs. The stream is
    // a temporary, so the file is closed and complete when the call returns.
    void write(const std::string& relative, const std::string& text) const {
        fs::create_directories((path / relative).parent_path());
        std::ofstream(path / relative) << text;
    }
};

}  // namespace

TEST(AppDesktopIndexTest, NamesIconsAndExecutablesFromApplicationFolders) {
    TempFolder user;
    TempFolder system;
    TempFolder flatpak;
    // The command starts with env and a variable assignment and ends with a field code. The index
    // has to skip all three and keep /opt/editor/bin/editor-bin.
    user.write("org.example.Editor.desktop",
               "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nName[de_AT]=Editor AT\n"
               "Icon=accessories-text-editor\nExec=env GTK_THEME=dark /opt/editor/bin/editor-bin %F\n");
    // Has the same id as the user's entry but sits in a later folder, so the earlier one wins and
    // "Shadowed" must not appear.
    system.write("org.example.Editor.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    system.write("kde/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nTryExec=viewer\nExec=viewer\n");
    system.write("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=gone\n");
    system.write("link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=https://example.com\n");
    flatpak.write("org.gimp.GIMP.desktop",
                  "[Desktop Entry]\nType=Application\nName=GNU Image Manipulation Program\nName[zh_CN]=GIMP 图像编辑器\n"
                  "Icon=org.gimp.GIMP\nExec=/usr/bin/flatpak run --branch=stable org.gimp.GIMP %U\n");

    // Locales are given from most to least specific, so Name[de_AT] is taken before Name[de].
    AppDesktopIndex german({user.path, system.path, flatpak.path}, {"de_AT", "de"});
    EXPECT_EQ(german.forApplicationId("org.example.Editor"),
              (DesktopAppInfo{"org.example.Editor", "Editor AT", "accessories-text-editor"}));
    EXPECT_EQ(german.forExecutable("/opt/editor/bin/editor-bin")->desktopId, "org.example.Editor");

    AppDesktopIndex chinese({user.path, system.path, flatpak.path}, {"zh_CN", "zh"});
    // The entry has no Chinese name, so the plain Name is used.
    EXPECT_EQ(chinese.forApplicationId("org.example.Editor")->name, "Editor");
    EXPECT_EQ(chinese.forApplicationId("org.gimp.GIMP"),
              (DesktopAppInfo{"org.gimp.GIMP", "GIMP 图像编辑器", "org.gimp.GIMP"}));
    // No icon named; the id of a subfolder entry joins with "-".
    EXPECT_EQ(chinese.forApplicationId("kde-viewer"), (DesktopAppInfo{"kde-viewer", "Viewer", ""}));
    // The entry says just "viewer", yet the full path of the program has to find it.
    EXPECT_EQ(chinese.forExecutable("/usr/bin/viewer")->name, "Viewer");
    // Hidden entries, links and the flatpak launcher itself name nothing.
    EXPECT_EQ(chinese.forApplicationId("gone"), std::nullopt);
    EXPECT_EQ(chinese.forExecutable("/usr/bin/gone"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("link"), std::nullopt);
    // The GIMP entry's command starts with this program. If the launcher were indexed, a process
    // running it for some other app would be shown as GIMP.
    EXPECT_EQ(chinese.forExecutable("/usr/bin/flatpak"), std::nullopt);
    EXPECT_EQ(chinese.forApplicationId("org.unknown.App"), std::nullopt);
}

TEST(ProcessTextTest, SharesBytesAndRates) {
    // Below 10 there is one decimal and from 10 on none. The choice follows the rounded value:
    // 9.94 gives "9.9", but 9.95 gives "10" and not "10.0". A half rounds up, as 42.5 to "43".
    // Exact zero is "0" while 0.04 is "0.0", and negative or NaN input also reads "0".
    const std::vector<std::pair<double, QString>> shares{
        {0, "0"}, {0.04, "0.0"}, {3.54, "3.5"}, {9.94, "9.9"}, {9.95, "10"}, {9.96, "10"}, {42.5, "43"},
        {-1, "0"}, {std::numeric_limits<double>::quiet_NaN(), "0"}};
    for (const auto& [value, text] : shares) EXPECT_EQ(ProcessText::share(value), text) << value;
    // Units step by 1024. KB is rounded to a whole number, so 1536 bytes, or 1.5 KB, gives "2 KB";
    // larger units keep decimals, as in 1.5 MB and 2.25 GB, but drop trailing zeros.
    const std::vector<std::pair<double, QString>> counts{
        {0, "0 bytes"}, {1, "1 byte"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {1536, "2 KB"},
        {1048576, "1 MB"}, {1572864, "1.5 MB"}, {2415919104.0, "2.25 GB"}};
    for (const auto& [value, text] : counts) EXPECT_EQ(ProcessText::bytes(value), text) << value;
    // A rate loses its fraction before formatting: 512.7 gives 512, not 513. Zero, negative and
    // NaN rates all read "0 KB/s", unlike a zero count, which reads "0 bytes".
    const std::vector<std::pair<double, QString>> rates{
        {0, "0 KB/s"}, {-5, "0 KB/s"}, {std::numeric_limits<double>::quiet_NaN(), "0 KB/s"},
        {2048.9, "2 KB/s"}, {512.7, "512 bytes/s"}};
    for (const auto& [value, text] : rates) EXPECT_EQ(ProcessText::rate(value), text) << value;
}

TEST(ProcessDetailModelTest, TheLatestRequestWinsAndStaleResultsAreDropped) {
    ProcessDetailModel model;
    // The first load is held up in its unit lookups, so the second overtakes it.
    const pid_t self = ::getpid();
    // Only the lookup for this test's own pid sleeps, so the load of pid 1 can finish first.
    model.setSources({}, [self](std::int32_t pid) -> std::optional<std::string> {
        if (pid == self) std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return std::nullopt;
    });
    std::vector<int> loaded;
    // Notes the pid each time a change leaves the model idle. A stale result that got through
    // would show up as a second entry.
    QObject::connect(&model, &ProcessDetailModel::changed, [&] {
        if (!model.isLoading()) loaded.push_back(model.loadedPidOrMinus());
    });
    // load() returns before the work is done, so the second request is made while the first is
    // still running.
    model.load(self);
    EXPECT_TRUE(model.isLoading());
    model.load(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 10000));
    QTest::qWait(400);  // the slow first load has finished by now and was discarded
    EXPECT_EQ(loaded, std::vector<int>{1});
    ASSERT_TRUE(model.chain());
    // The chain ends with the process that was asked for.
    EXPECT_EQ(model.chain()->chain.back().pid, 1);

    // The same pid again does nothing; a pid that does not exist gives no chain and
    // no thread count, rather than a made-up one.
    model.load(1);
    // A new request sets isLoading() before load() returns, as checked after the first load, so
    // false here means that none was started.
    EXPECT_FALSE(model.isLoading());
    // This is 1073741808, far above the largest pid Linux gives out (4194304), so no process can
    // have it.
    model.load(0x3ffffff0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 10000));
    EXPECT_FALSE(model.chain());
    EXPECT_EQ(model.threadCount(), std::nullopt);
    // This variant gives -1 where the other has no value.
    EXPECT_EQ(model.threadCountOrMinus(), -1);
}

// Renders the top-processes card with live rows, the detail panel of its first group
// and the why-running view of this test into $ZELKOR_PROCESS_SHOTS (skipped when unset).
TEST(ProcessToolsShots, CardPanelAndWhyRunning) {
    const QString out = qEnvironmentVariable("ZELKOR_PROCESS_SHOTS");
    if (out.isEmpty()) GTEST_SKIP() << "set ZELKOR_PROCESS_SHOTS to a folder to take the screenshots";
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    SensorMonitorModel monitor;
    // Process sampling is switched on before the start, so the first samples already include
    // processes.
    monitor.setSamplesProcesses(true);
    monitor.start();

    // Returns null after recording a failure, so each caller asserts on the result. The component
    // is gone on return, but the object it made lives on.
    auto render = [&](const QString& file, const QVariantMap& properties) -> QObject* {
        QQmlComponent component(&engine, QUrl(Testing::moduleUrl + file));
        QObject* object = component.createWithInitialProperties(properties);
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    };
    // Shows the item in a window of its own, waits until ready() is true, then takes the picture.
    // An ASSERT in here leaves only this lambda, not the test.
    auto shoot = [&](QObject* object, const QSize& size, const char* name, const std::function<bool()>& ready) {
        auto* item = qobject_cast<QQuickItem*>(object);
        ASSERT_TRUE(item);
        auto* window = new QQuickWindow;
        window->resize(size);
        window->setColor(QColor("#f2f2f7"));
        item->setParentItem(window->contentItem());
        item->setPosition(QPointF(12, 12));
        // Leaves a 12 px margin on both sides: in a 460 px window the item is 436 px wide. The
        // height is left to the item.
        item->setWidth(size.width() - 24);
        window->show();
        // Gives up after 15 seconds and records a failure, but still takes the picture, which
        // shows how far the view got.
        EXPECT_TRUE(QTest::qWaitFor(ready, 15000)) << name;
        QTest::qWait(400);
        window->grabWindow().save(out + QLatin1Char('/') + QString::fromLatin1(name));
    };

    QObject* card = render("ProcessListView.qml", {{"monitor", QVariant::fromValue(&monitor)}});
    ASSERT_TRUE(card);
    shoot(card, QSize(460, 420), "processes-1-top-card.png",
          [&] { return card->property("rows").toList().size() >= 5; });
    // Read after the shot, which has waited for at least five rows.
    const auto rows = card->property("rows").toList();
    ASSERT_FALSE(rows.isEmpty());

    // Both values come from the same row, so the panel's share matches its group.
    QObject* panel = render("ProcessDetailPanel.qml",
                            {{"group", rows.front()}, {"cpuSharePercent", rows.front().toMap()["cpuPercent"]}});
    ASSERT_TRUE(panel);
    // This ready check is a fixed wait and then reports true. qWait keeps events running, so
    // results from the workers can reach the panel meanwhile.
    shoot(panel, QSize(520, 520), "processes-2-detail-panel.png", [] {
        QTest::qWait(1500);  // the chain and children load on the worker pool
        return true;
    });

    // The test's own pid is certain to exist while the view looks it up.
    QObject* why = render("ProcessWhyRunningView.qml",
                          {{"pid", static_cast<int>(::getpid())}, {"fallbackName", QStringLiteral("tests")}});
    ASSERT_TRUE(why);
    shoot(why, QSize(344, 300), "processes-3-why-running.png",
          [&] { return why->property("state").toString() == QStringLiteral("loaded"); });
    monitor.stop();
}
