// Reads fixture files the test and its fake tools wrote (QFile::open).
// The uninstaller and orphan residue screens over the real app manager on a fixture
// machine (".app" bundles, a Flatpak installation, a home with both the macOS and the
// XDG layout): the list decisions, the detail pane's figures and ticks, the uninstall
// flow end to end into the tests' temporary Trash, and the orphan removal with its
// history row.
#include <gtest/gtest.h>

#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <InstalledAppsKit/DebianPackages.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/Xdg.hpp>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <thread>
#include <unistd.h>
#include <utility>

#include "AppIconProvider.hpp"
#include "AppListLogic.hpp"
#include "AppManagerScreenModel.hpp"
#include "ByteText.hpp"
#include "CleanHistory.hpp"
#include "CleanerScreenFixtures.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "ManyInstalledApps.hpp"
#include "OrphanResidueScreenModel.hpp"
#include "ProStorageStore.hpp"
#include "QmlTestSupport.hpp"
#include "ScreenShooter.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/PrivatePackageSystem.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace ZelkorPro::Testing;
using AppManagerKit::InstalledApp;

namespace {

// A name or path as every screen shows it: between the isolates that keep it apart.
QString iso(const QString& text) { return QChar(0x2068) + text + QChar(0x2069); }
// The text inside those isolates.
QString read(const QString& shown) {
    EXPECT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069))) << shown.toStdString();
    return shown.mid(1, shown.size() - 2);
}

// ---- the screens over a fixture machine --------------------------------------

class GuiExecutor final : public BaseKit::Executor {
  public:
    void post(Task task) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(task), Qt::QueuedConnection);
    }
};

struct Machine {
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    fs::path home = root / "home";
    fs::path apps = root / "Applications";
    fs::path library = home / "Library";
    Platform::UserDefaults defaults{root / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    // Outlives every fixture: work still in flight when a test ends posts its (dropped)
    // result here after the manager is gone.
    static inline GuiExecutor gui;
    // Closed, app sizing waits: the list shows before any size is known.
    std::shared_ptr<std::atomic<bool>> sizingOpen = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<AppManagerKit::AppManager> manager;
    std::unique_ptr<ProStorageStore> store;

    /// `adjust` changes the manager's environment before it is made.
    explicit Machine(const std::function<void(AppManagerKit::AppManagerEnvironment&)>& adjust = {}) {
        makeBundle(apps / "Notes.app", "com.example.notes", "Notes", "2.1", 60000);
        makeBundle(apps / "Calculator.app", "com.apple.calculator", "Calculator", "11.0", 20000);
        makeBundle(apps / "Zed.app", "dev.zed.Zed", "Zed", "0.160", 40000);
        makeFlatpak(root / "flatpak", "org.gimp.GIMP", "GNU Image Manipulation Program");
        // A helper app whose identifier extends the Notes one: its files are its own.
        makeBundle(apps / "NotesHelper.app", "com.example.notes.helper", "Notes Helper", "1.0", 8000);
        writeFile(library / "Application Support/com.example.notes/db.sqlite", 24000);
        writeFile(library / "Caches/com.example.notes/cache.bin", 16000);
        writeFile(library / "Preferences/com.example.notes.plist", 3000);
        writeFile(library / "Logs/com.example.notes.sync/log.txt", 9000);
        writeFile(home / ".config/com.example.notes/settings.ini", 2000);  // Application Support, XDG side
        writeFile(library / "Caches/com.example.notes.helper/h.bin", 6000);
        writeFile(library / "Caches/com.example.notes2/other.bin", 6000);  // another app's name
        writeFile(home / ".var/app/org.gimp.GIMP/config/gimprc", 11000);   // the Flatpak's sandbox data
        writeFile(library / "Application Support/com.gone.writer/doc.db", 18000);
        writeFile(library / "Caches/com.gone.player/x.bin", 7000);
        writeFile(library / "Caches/com.gone.kept/x.bin", 5000);
        writeFile(home / "Documents/notes.txt", 100);

        AppManagerKit::AppManagerEnvironment env;
        env.applicationFolders = std::vector<fs::path>{apps};
        env.flatpakInstallations =
            std::vector<AppManagerKit::FlatpakInstallation>{{root / "flatpak", AppManagerKit::AppSource::flatpakUser}};
        env.languages = std::vector<std::string>{};
        env.measure = [open = sizingOpen](const std::vector<fs::path>& paths) {
            while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return AppManagerKit::measureAtUtilityPriority(paths);
        };
        env.desktopEntryFolders = std::vector<fs::path>{};
        env.appImageFolders = std::vector<fs::path>{root / "AppImages"};
        // A stand-in for the Flatpak command that only records how it was called.
        fs::create_directories(root / "bin");
        std::ofstream(root / "bin/flatpak") << "#!/bin/sh\necho \"$@\" >> '" << (root / "flatpak-calls").string() << "'\n";
        fs::permissions(root / "bin/flatpak", fs::perms::owner_all);
        env.flatpakExecutable = (root / "bin/flatpak").string();
        if (adjust) adjust(env);
        manager = std::make_unique<AppManagerKit::AppManager>(gui, BaseKit::WorkerPool::shared(), home, env);

        StorageStoreSeams seams;
        seams.apps = appListTarget(*manager);
        seams.orphans = orphanListTarget(*manager);
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        store = std::make_unique<ProStorageStore>(std::move(seams));
        manager->setObserver([s = store.get()](AppManagerKit::AppManager::Property p) { emit s->appManagerChanged(int(p)); });
    }
    ~Machine() {
        *sizingOpen = true;
        manager->setObserver({});
    }
};

struct UninstallerFixture : Machine {
    explicit UninstallerFixture(const std::function<void(AppManagerKit::AppManagerEnvironment&)>& adjust = {})
        : Machine(adjust) {}
    std::unique_ptr<AppManagerScreenModel> model = std::make_unique<AppManagerScreenModel>(*store, *manager);

    QVariant view(const char* key) const { return model->view().value(QString::fromLatin1(key)); }
    bool listed() {
        model->appear();
        return QTest::qWaitFor(
                   [&] {
                       return !manager->apps().empty() && model->appRowsCurrent() && !view("sizing").toBool();
                   }, ZelkorTest::hangBoundMs) &&
               rowsCurrent();
    }
    // The app rows, built on a worker, show what was asked for last.
    bool rowsCurrent() const { return QTest::qWaitFor([&] { return model->appRowsCurrent(); }, ZelkorTest::hangBoundMs); }
    // The leftover rows and ticks, made on a worker, show what was asked for last.
    bool ticked() const {
        return QTest::qWaitFor([&] { return model->ticksCurrent(); }, ZelkorTest::hangBoundMs);
    }
    // The row key of the first record with this identifier.
    QString keyOf(const char* id) const {
        for (const InstalledApp& app : manager->apps())
            if (app.bundleID == id) return AppManagerScreenModel::appKey(app);
        return {};
    }
    // Selects the first record with this identifier and waits for its own leftovers (not
    // those of the app selected before).
    bool select(const char* id) {
        model->setSelectedAppKey(keyOf(id));
        std::optional<fs::path> url;
        for (const InstalledApp& app : manager->apps())
            if (app.bundleID == id && !url) url = app.bundleURL;
        return QTest::qWaitFor(
            [&] {
                return manager->leftoversOwner() == url && view("hasSelection").toBool() &&
                       model->appRowsCurrent() && model->ticksCurrent() && !view("sizing").toBool();
            }, ZelkorTest::hangBoundMs);
    }
    QStringList leftoverTitles(bool onlyChecked = false) const {
        QStringList out;
        for (const auto& row : model->leftovers()->rows())
            if (row.value(QStringLiteral("kind")) == QStringLiteral("file") &&
                (!onlyChecked || row.value(QStringLiteral("checked")).toBool()))
                out << read(row.value(QStringLiteral("title")).toString());
        return out;
    }
    int leftoverRow(const QString& title) const {
        const auto& rows = model->leftovers()->rows();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (rows[i].value(QStringLiteral("title")) == title || rows[i].value(QStringLiteral("title")) == iso(title))
                return i;
        return -1;
    }
};

}  // namespace

TEST(AppManagerScreen, ListStartPageAndEmptyStates) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    EXPECT_FALSE(f.view("loading").toBool());
    EXPECT_EQ(f.model->apps()->count(), 5);
    EXPECT_EQ(f.view("countText").toString(), QStringLiteral("5 个应用"));
    EXPECT_EQ(f.view("appsCountText").toString(), QStringLiteral("5 款"));
    EXPECT_EQ(f.view("appsCaption").toString(), QStringLiteral("可卸载 4 款 · 系统组件 1 款"));
    // The start page names the folders the search really reads: the XDG folders, and
    // the macOS ones only because this fixture home has them. Apple's help cache has no
    // counterpart here.
    const QVariantList locations = f.model->locations();
    QStringList folders;
    // Folders are outside names; the dotfiles' row is our own pattern.
    for (const QVariant& row : locations) {
        const QString folder = row.toMap().value(QStringLiteral("folder")).toString();
        folders << (folder.startsWith(QChar(0x2068)) ? read(folder) : folder);
    }
    EXPECT_EQ(folders, (QStringList{QStringLiteral("~/Library/Application Support"), QStringLiteral("~/.config"),
                                    QStringLiteral("~/.local/share"), QStringLiteral("~/Library/Caches"),
                                    QStringLiteral("~/.cache"), QStringLiteral("~/Library/Preferences"),
                                    QStringLiteral("~/.var/app"), QStringLiteral("~/Library/Logs"),
                                    QStringLiteral("~/.local/state"), QStringLiteral("~/.<软件包名>rc、~/.<软件包名>/")}));
    ASSERT_EQ(locations.size(), 10);
    EXPECT_EQ(locations[1].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("应用支持文件、偏好设置"));
    EXPECT_EQ(locations[6].toMap().value(QStringLiteral("matchText")).toString(), QStringLiteral("精确定位"));
    EXPECT_EQ(locations[4].toMap().value(QStringLiteral("matchText")).toString(), QStringLiteral("全域穿透"));
    // A package's dotfiles in the home itself are searched too, and named with the rest.
    EXPECT_EQ(locations[9].toMap().value(QStringLiteral("matchText")).toString(), QStringLiteral("精确定位"));
    EXPECT_FALSE(locations[8].toMap().value(QStringLiteral("last")).toBool());
    EXPECT_TRUE(locations[9].toMap().value(QStringLiteral("last")).toBool());
    EXPECT_EQ(f.view("locationCountText").toString(), QStringLiteral("10 处目录"));
    EXPECT_EQ(f.view("introText").toString(),
              QStringLiteral("安全卸载第三方应用，穿透检索主目录下 10 处配置、缓存与数据目录中散落的隐藏缓存与沙盒残留。"));
    EXPECT_EQ(f.view("searchScopeText").toString(), QStringLiteral("穿透 10 处目录全量检索"));

    // The Flatpak is listed under its desktop name; only the Apple app is locked.
    for (const auto& row : f.model->apps()->rows())
        EXPECT_EQ(row.value(QStringLiteral("isProtected")).toBool(),
                  row.value(QStringLiteral("bundleID")) == QStringLiteral("com.apple.calculator"));
    const InstalledApp* gimp = nullptr;
    for (const InstalledApp& app : f.manager->apps())
        if (app.bundleID == "org.gimp.GIMP") gimp = &app;
    ASSERT_NE(gimp, nullptr);
    EXPECT_EQ(gimp->name, "GNU Image Manipulation Program");

    // The footer total and card 2 follow the search; card 1 does not.
    const QString allSize = f.view("filteredSizeText").toString();
    f.model->setSearchQuery(QStringLiteral("ZED"));
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_EQ(f.model->apps()->count(), 1);
    EXPECT_NE(f.view("filteredSizeText").toString(), allSize);
    EXPECT_EQ(f.view("totalText").toString(), QStringLiteral("共占用 ") + f.view("filteredSizeText").toString());
    EXPECT_EQ(f.view("appsCountText").toString(), QStringLiteral("5 款"));

    f.model->setSearchQuery(QStringLiteral("nothing-like-this"));
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_FALSE(f.view("hasApps").toBool());
    EXPECT_EQ(f.view("emptyText").toString(), QStringLiteral("无匹配应用"));
    EXPECT_TRUE(f.view("showClearSearch").toBool());
    f.model->setSearchQuery(QString());
    f.model->setFilterCategory(2);
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_EQ(f.model->apps()->count(), 1);
    f.manager->removeApps({f.apps / "Calculator.app"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->apps().size() == 4; }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_FALSE(f.view("hasApps").toBool());
    EXPECT_EQ(f.view("emptyText").toString(), QStringLiteral("未找到符合条件的应用"));
    EXPECT_FALSE(f.view("showClearSearch").toBool());

    // Refresh clears the selection at once and rescans.
    f.model->setFilterCategory(0);
    ASSERT_TRUE(f.select("dev.zed.Zed"));
    f.model->refreshApps();
    EXPECT_TRUE(f.model->selectedAppKey().isEmpty());
    EXPECT_FALSE(f.view("hasSelection").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->apps().size() == 5 && !f.manager->isScanning(); }, ZelkorTest::hangBoundMs));
}

TEST(AppManagerScreen, SizesFillInWhileTheListShows) {
    UninstallerFixture f;
    *f.sizingOpen = false;
    f.model->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->apps()->count() == 5; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.view("sizing").toBool());
    for (const auto& row : f.model->apps()->rows()) {
        EXPECT_EQ(row.value(QStringLiteral("sizeText")).toString(), QStringLiteral("计算中..."));
        EXPECT_FALSE(row.value(QStringLiteral("sizeKnown")).toBool());
    }
    *f.sizingOpen = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.view("sizing").toBool(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(f.rowsCurrent());
    for (const auto& row : f.model->apps()->rows()) {
        EXPECT_NE(row.value(QStringLiteral("sizeText")).toString(), QStringLiteral("计算中..."));
        EXPECT_TRUE(row.value(QStringLiteral("sizeKnown")).toBool());
    }
}

TEST(AppManagerScreen, FilterSearchAndSortTable) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    struct Case {
        int filter;
        const char* query;
        int sort;
        QStringList ids;
    };
    const QString notes = QStringLiteral("com.example.notes"), helper = QStringLiteral("com.example.notes.helper"),
                  calc = QStringLiteral("com.apple.calculator"), zed = QStringLiteral("dev.zed.Zed"),
                  gimp = QStringLiteral("org.gimp.GIMP");
    const Case cases[] = {
        {0, "", 0, {notes, zed, gimp, calc, helper}},
        {0, "", 1, {calc, gimp, notes, helper, zed}},
        {1, "", 1, {gimp, notes, helper, zed}},
        {2, "", 0, {calc}},
        {0, "EXAMPLE", 0, {notes, helper}},   // the identifier, whatever its case
        {1, "notes", 1, {notes, helper}},
        {0, "gimp", 0, {gimp}},               // found by its ID, not its name
        {2, "notes", 0, {}},
    };
    for (const Case& c : cases) {
        f.model->setFilterCategory(c.filter);
        f.model->setSearchQuery(QString::fromLatin1(c.query));
        f.model->setSortOption(c.sort);
        ASSERT_TRUE(f.rowsCurrent());
        QStringList ids;
        for (const auto& row : f.model->apps()->rows()) ids << row.value(QStringLiteral("bundleID")).toString();
        EXPECT_EQ(ids, c.ids) << c.filter << " " << c.query << " " << c.sort;
        EXPECT_EQ(f.view("countText").toString(), QStringLiteral("%1 个应用").arg(c.ids.size()));
    }
}

TEST(AppManagerScreen, DetailPaneFiguresAndTicks) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    // Leftovers are found on both layouts; the helper's and another app's look-alike
    // files are not among them. Only names that are the identifier itself arrive
    // ticked: "com.example.notes.sync" merely begins with it.
    QStringList names = f.leftoverTitles();
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("com.example.notes"), QStringLiteral("com.example.notes"),
                                  QStringLiteral("com.example.notes"), QStringLiteral("com.example.notes.plist"),
                                  QStringLiteral("com.example.notes.sync")}));
    QStringList ticked = f.leftoverTitles(true);
    ticked.sort();
    EXPECT_EQ(ticked, (QStringList{QStringLiteral("com.example.notes"), QStringLiteral("com.example.notes"),
                                   QStringLiteral("com.example.notes"), QStringLiteral("com.example.notes.plist")}));
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (5/6)"));
    f.model->toggleLeftover(f.leftoverRow(QStringLiteral("com.example.notes.sync")));
    EXPECT_EQ(f.leftoverTitles(true).size(), 5);
    QStringList groups;
    for (const auto& row : f.model->leftovers()->rows())
        if (row.value(QStringLiteral("kind")) == QStringLiteral("group"))
            groups << row.value(QStringLiteral("title")).toString() + row.value(QStringLiteral("countText")).toString();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("应用支持文件(2 项)"), QStringLiteral("缓存与临时数据(1 项)"),
                                   QStringLiteral("偏好设置(1 项)"), QStringLiteral("运行诊断日志(1 项)")}));
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (6/6)"));
    EXPECT_EQ(f.view("selectAllSymbol").toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(f.view("actionCountText").toString(), QStringLiteral("已勾选 6 项 · 释放总空间"));
    EXPECT_EQ(f.view("confirmTitle").toString(), QStringLiteral("确认卸载 %1？").arg(iso("Notes")));

    // The freed size is the bundle plus every ticked leftover, as the manager measured them.
    const InstalledApp& notes = *std::find_if(f.manager->apps().begin(), f.manager->apps().end(),
                                              [](const InstalledApp& a) { return a.bundleID == "com.example.notes"; });
    std::int64_t leftoverBytes = 0;
    for (const auto& file : f.manager->leftovers()) leftoverBytes += file.sizeBytes;
    const auto text = [](std::int64_t bytes) { return QString::fromStdString(FullCleanerKit::fileByteCount(bytes)); };
    EXPECT_EQ(f.view("selectedSizeText").toString(), text(notes.sizeBytes + leftoverBytes));
    EXPECT_EQ(f.view("confirmMessage").toString(),
              QStringLiteral("应用程序本体及选中的 5 项残留文件将被安全移至废纸篓，共释放 %1。可在废纸篓中随时还原。")
                  .arg(text(notes.sizeBytes + leftoverBytes)));
    EXPECT_EQ(f.view("distributionText").toString(),
              QStringLiteral("总计: %1 (本体 %2 + 残留 %3)")
                  .arg(text(notes.sizeBytes + leftoverBytes), text(notes.sizeBytes), text(leftoverBytes)));
    EXPECT_DOUBLE_EQ(f.view("leftoverShare").toDouble(),
                     double(leftoverBytes) / double(notes.sizeBytes + leftoverBytes));

    // Select all clears everything, and the uninstall is then refused.
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (0/6)"));
    EXPECT_EQ(f.view("selectAllSymbol").toString(), QStringLiteral("circle"));
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
    EXPECT_EQ(f.view("selectedSizeText").toString(), text(0));

    // A group tick selects its files only; unticking one row clears the group's tick,
    // and pressing the group then selects it whole again.
    const int support = f.leftoverRow(QStringLiteral("应用支持文件"));
    ASSERT_GE(support, 0);
    f.model->toggleGroup(support);
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.leftoverTitles(true), (QStringList{QStringLiteral("com.example.notes"), QStringLiteral("com.example.notes")}));
    EXPECT_TRUE(f.model->leftovers()->rows()[support].value(QStringLiteral("checked")).toBool());
    f.model->toggleLeftover(support + 1);
    EXPECT_FALSE(f.model->leftovers()->rows()[support].value(QStringLiteral("checked")).toBool());
    f.model->toggleGroup(support);
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.leftoverTitles(true).size(), 2);
    EXPECT_EQ(f.view("selectAllSymbol").toString(), QStringLiteral("minus.circle.fill"));
    EXPECT_TRUE(f.view("uninstallEnabled").toBool());

    // Leftovers only: the bundle is off and the message says so.
    f.model->selectLeftoversOnly();
    ASSERT_TRUE(f.ticked());
    EXPECT_FALSE(f.model->includeAppBundle());
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (5/6)"));
    EXPECT_EQ(f.view("selectedSizeText").toString(), text(leftoverBytes));
    EXPECT_EQ(f.view("confirmMessage").toString(),
              QStringLiteral("将仅清理选中的 5 项关联残留文件，保留应用程序本体。可在废纸篓中随时还原。"));

    // A protected app: the bundle cannot be ticked and no uninstall is offered.
    ASSERT_TRUE(f.select("com.apple.calculator"));
    EXPECT_TRUE(f.view("isProtected").toBool());
    EXPECT_FALSE(f.model->includeAppBundle());
    f.model->toggleIncludeAppBundle();
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_FALSE(f.model->includeAppBundle());
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (0/1)"));
}

TEST(AppManagerScreen, ALeftoverSearchForAnEarlierSelectionIsDiscarded) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    f.model->setSelectedAppKey(f.keyOf("com.example.notes"));
    f.model->setSelectedAppKey(f.keyOf("dev.zed.Zed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->leftoversOwner() == f.apps / "Zed.app"; }, ZelkorTest::hangBoundMs));
    QTest::qWait(300);
    EXPECT_EQ(f.manager->leftoversOwner(), f.apps / "Zed.app");
    EXPECT_TRUE(f.leftoverTitles().isEmpty());
    EXPECT_TRUE(f.model->selectedLeftovers().empty());
    EXPECT_FALSE(f.view("hasLeftovers").toBool());
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选关联文件与残留 (1/1)"));
    EXPECT_TRUE(f.view("confirmMessage").toString().startsWith(QStringLiteral("应用程序本体及选中的 0 项")));

    // The row menu's uninstall on another app moves the selection there with no ticks:
    // until its leftovers arrive the dialog counts none and the app's size alone.
    f.model->requestUninstall(f.keyOf("com.example.notes"));
    EXPECT_EQ(f.model->selectedAppKey(), f.keyOf("com.example.notes"));
    EXPECT_EQ(f.view("confirmTitle").toString(), QStringLiteral("确认卸载 %1？").arg(iso("Notes")));
    EXPECT_TRUE(f.view("confirmMessage").toString().startsWith(QStringLiteral("应用程序本体及选中的 0 项")));
    EXPECT_TRUE(f.leftoverTitles().isEmpty());  // Zed's list is not shown as Notes'
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->selectedLeftovers().size() == 4; }, ZelkorTest::hangBoundMs));
    // On the app already selected it changes no ticks.
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    ASSERT_EQ(f.model->selectedLeftovers().size(), 5u);
    f.model->requestUninstall(f.keyOf("com.example.notes"));
    EXPECT_EQ(f.model->selectedLeftovers().size(), 5u);
}

namespace {

// Whether the tests' Trash holds an item that came from `path`.
bool inTrash(const fs::path& path) {
    const QByteArray wanted = "Path=" + QUrl::toPercentEncoding(QString::fromStdString(path.string()), "/");
    for (const auto& entry : fs::directory_iterator(Platform::Xdg::dataHome() / "Trash/info")) {
        QFile info(QString::fromStdString(entry.path().string()));
        if (info.open(QIODevice::ReadOnly) && info.readAll().split('\n').contains(wanted)) return true;
    }
    return false;
}

}  // namespace

TEST(AppManagerScreen, UninstallMovesTheBundleAndTickedLeftoversOnly) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    // The sync log only begins with the identifier: it stays unless the user ticks it.
    ASSERT_EQ(f.model->selectedLeftovers().size(), 4u);
    const auto homeBefore = checksums(f.home);
    const auto appsBefore = checksums(f.apps);
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));

    const std::vector<fs::path> gone = {f.library / "Application Support/com.example.notes",
                                        f.library / "Caches/com.example.notes",
                                        f.library / "Preferences/com.example.notes.plist",
                                        f.home / ".config/com.example.notes"};
    EXPECT_EQ(checksums(f.home), without(homeBefore, gone));
    EXPECT_EQ(checksums(f.apps), without(appsBefore, {f.apps / "Notes.app"}));
    for (const fs::path& path : gone) EXPECT_TRUE(inTrash(path)) << path;
    EXPECT_TRUE(inTrash(f.apps / "Notes.app"));

    EXPECT_TRUE(f.model->resultText().startsWith(QStringLiteral("已将 %1 及其 4 项残留文件移至废纸篓，共释放 ").arg(iso("Notes"))))
        << f.model->resultText().toStdString();
    EXPECT_TRUE(f.model->selectedAppKey().isEmpty());
    EXPECT_FALSE(f.view("hasSelection").toBool());
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_EQ(f.model->apps()->count(), 4);
    EXPECT_EQ(f.store->suppressDepth(), 1);  // released 3 s later
}

TEST(AppManagerScreen, FlatpakUninstallRunsFlatpakAndTrashesItsSandboxData) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("org.gimp.GIMP"));
    EXPECT_EQ(f.leftoverTitles(true), QStringList{QStringLiteral("org.gimp.GIMP")});
    const auto homeBefore = checksums(f.home);
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    QFile calls(QString::fromStdString((f.root / "flatpak-calls").string()));
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    EXPECT_EQ(calls.readAll(), QByteArray("uninstall --noninteractive --user org.gimp.GIMP\n"));
    EXPECT_EQ(checksums(f.home), without(homeBefore, {f.home / ".var/app/org.gimp.GIMP"}));
    EXPECT_TRUE(inTrash(f.home / ".var/app/org.gimp.GIMP"));
    // flatpak uninstall deletes: the words say so, and only the sandbox data went to the Trash.
    EXPECT_TRUE(f.model->resultText().startsWith(
        QStringLiteral("已通过 flatpak uninstall 卸载 %1（无法撤销），并将 1 项残留文件移至废纸篓，共释放 ")
            .arg(iso("GNU Image Manipulation Program"))))
        << f.model->resultText().toStdString();
    ASSERT_TRUE(f.rowsCurrent());
    EXPECT_EQ(f.model->apps()->count(), 4);
}

// An AppImage named like the Flatpak may be using its files: they are listed apart and
// never ticked, not even by "select all", and stay when the Flatpak goes.
TEST(AppManagerScreen, AFlatpakSaysItUninstallsAndLeavesWhatAnAppImageMayUse) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    writeFile(f.root / "AppImages/GIMP-2.10.38-x86_64.AppImage", 4000);
    ASSERT_TRUE(f.select("org.gimp.GIMP"));
    EXPECT_EQ(f.leftoverTitles(), QStringList{QStringLiteral("org.gimp.GIMP")});
    EXPECT_TRUE(f.leftoverTitles(true).isEmpty());
    EXPECT_FALSE(f.view("inUseText").toString().isEmpty());
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    f.model->selectLeftoversOnly();
    ASSERT_TRUE(f.ticked());
    f.model->toggleGroup(0);
    ASSERT_TRUE(f.ticked());
    EXPECT_TRUE(f.leftoverTitles(true).isEmpty());
    f.model->setSelectedAppKey(QString());
    ASSERT_TRUE(f.select("org.gimp.GIMP"));
    EXPECT_EQ(f.view("actionText").toString(), QStringLiteral("卸载（无法撤销）"));
    EXPECT_EQ(f.view("confirmActionText").toString(), QStringLiteral("卸载"));
    const QString confirm = f.view("confirmMessage").toString();
    EXPECT_TRUE(confirm.contains(QStringLiteral("flatpak uninstall")) && confirm.contains(QStringLiteral("无法撤销")) &&
                !confirm.contains(QStringLiteral("随时还原")))
        << confirm.toStdString();
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(f.home / ".var/app/org.gimp.GIMP/config/gimprc"));
    EXPECT_TRUE(f.model->resultText().startsWith(
        QStringLiteral("已通过 flatpak uninstall 卸载 %1（无法撤销），并将 0 项残留文件").arg(iso("GNU Image Manipulation Program"))))
        << f.model->resultText().toStdString();
}

// Where the search for AppImages stopped short, an app's files found by its name alone
// may be an unreached AppImage's too: held apart with why, out of the first ticks and of
// select-all. A Flatpak's own folder, which no AppImage writes, stays its own.
TEST(AppManagerScreen, AnAppImageSearchCutShortHoldsLeftoversFoundByNameApart) {
    UninstallerFixture f([](AppManagerKit::AppManagerEnvironment& env) { env.appImageSearchBudget = 12; });
    for (int i = 0; i < 40; ++i) writeFile(f.home / "src/big" / ("f" + std::to_string(i)), 10);
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    ASSERT_TRUE(f.manager->leftoversAppImageSearchCutShort());
    EXPECT_FALSE(f.leftoverTitles().isEmpty());
    EXPECT_TRUE(f.leftoverTitles(true).isEmpty()) << f.leftoverTitles(true).join(QStringLiteral(", ")).toStdString();
    for (const auto& file : f.manager->leftovers()) EXPECT_TRUE(file.beyondAppImageSearch) << file.url;
    for (const auto& row : f.model->leftovers()->rows()) {
        if (row.value(QStringLiteral("kind")) == QStringLiteral("file")) {
            EXPECT_EQ(row.value(QStringLiteral("reasonText")).toString(), QStringLiteral("可能属于未搜索到的 AppImage"));
        }
    }
    const fs::path stopped = f.manager->leftoversAppImageSearchCutShort()->stoppedIn;
    const QString said = f.view("inUseText").toString();
    EXPECT_TRUE(said.contains(QStringLiteral("读完 12 项后停在 ") +
                              iso(QStringLiteral("~/") + QString::fromStdString(stopped.lexically_relative(f.home).string()))))
        << said.toStdString();
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_TRUE(f.leftoverTitles(true).isEmpty());

    ASSERT_TRUE(f.select("org.gimp.GIMP"));
    EXPECT_EQ(f.leftoverTitles(true), QStringList{QStringLiteral("org.gimp.GIMP")});
    EXPECT_TRUE(f.view("inUseText").toString().isEmpty()) << f.view("inUseText").toString().toStdString();
}

TEST(AppManagerScreen, LeftoversOnlyRemovalKeepsTheAppSelected) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    f.model->toggleSelectAll();  // everything on (the guessed name was not)
    ASSERT_TRUE(f.ticked());
    f.model->toggleSelectAll();  // everything off
    ASSERT_TRUE(f.ticked());
    f.model->toggleLeftover(f.leftoverRow(QStringLiteral("com.example.notes.plist")));
    f.model->toggleLeftover(f.leftoverRow(QStringLiteral("com.example.notes.sync")));
    ASSERT_FALSE(f.model->includeAppBundle());
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->resultText().startsWith(QStringLiteral("已将 2 项残留文件移至废纸篓，共释放 ")));
    EXPECT_EQ(f.model->selectedAppKey(), f.keyOf("com.example.notes"));
    EXPECT_TRUE(f.model->selectedLeftovers().empty());
    EXPECT_EQ(f.leftoverTitles().size(), 3);
    EXPECT_TRUE(fs::exists(f.apps / "Notes.app/Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(f.library / "Logs/com.example.notes.sync"));
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.notes/cache.bin"));

    // Nothing ticked and the bundle off: the button says why it cannot act, and a removal
    // asked anyway moves nothing and opens with that reason, not with a guess.
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
    EXPECT_FALSE(f.view("uninstallBlockedText").toString().isEmpty());
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.model->resultText(), QStringLiteral("未移动任何残留文件：没有选中可移动的项目。"));
    EXPECT_EQ(f.leftoverTitles().size(), 3);
}

// One identifier listed twice, a linked bundle and the never-clean list, through the
// screen: each copy is its own row, a copy's removal leaves the files the other copy
// uses, a link goes alone, and protected leftovers stay, each said in the result.
TEST(AppManagerScreen, CopiesLinksAndTheNeverCleanListInTheFlow) {
    UninstallerFixture f;
    makeBundle(f.apps / "Notes Copy.app", "com.example.notes", "Notes", "2.0", 5000);
    makeBundle(f.root / "opt/Pad.app", "com.example.pad", "Pad", "1.0", 7000);
    fs::create_directory_symlink(f.root / "opt/Pad.app", f.apps / "Pad.app");
    writeFile(f.library / "Caches/com.example.pad/p.bin", 4000);
    ASSERT_TRUE(f.listed());
    const QString original = QString::fromStdString((f.apps / "Notes.app").string());
    const QString copy = QString::fromStdString((f.apps / "Notes Copy.app").string());
    QStringList notesKeys;
    for (const auto& row : f.model->apps()->rows())
        if (row.value(QStringLiteral("bundleID")) == QStringLiteral("com.example.notes"))
            notesKeys << row.value(QStringLiteral("appKey")).toString();
    notesKeys.sort();
    EXPECT_EQ(notesKeys, (QStringList{copy, original}));

    const auto chosen = [&](const QString& key) {
        f.model->setSelectedAppKey(key);
        return QTest::qWaitFor(
            [&] {
                return f.manager->leftoversOwner() && f.model->appRowsCurrent() && f.model->ticksCurrent() &&
                       !f.view("sizing").toBool();
            }, ZelkorTest::hangBoundMs);
    };
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    ASSERT_TRUE(chosen(copy));
    EXPECT_EQ(f.view("name").toString(), iso("Notes"));
    EXPECT_EQ(f.view("bundlePath").toString(), iso(copy));
    EXPECT_TRUE(f.leftoverTitles().isEmpty());
    EXPECT_EQ(f.view("leftoversHeldText").toString(),
              QStringLiteral("同一应用的另一份副本（%1）仍在使用这些残留文件，卸载此副本时不会清理。").arg(iso(original)));
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->resultText().contains(QStringLiteral("同一应用的另一份副本（%1）仍在使用其残留文件，已保留。").arg(iso(original))))
        << f.model->resultText().toStdString();
    EXPECT_FALSE(fs::exists(f.apps / "Notes Copy.app"));
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.notes/cache.bin"));

    // The remaining copy owns them now; one of them is protected.
    ASSERT_TRUE(chosen(original));
    EXPECT_EQ(f.leftoverTitles(true).size(), 4);
    EXPECT_TRUE(f.view("leftoversHeldText").toString().isEmpty());
    f.manager->setWhitelist({f.library / "Caches/com.example.notes"});
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->resultText().startsWith(QStringLiteral("已将 %1 及其 3 项残留文件移至废纸篓").arg(iso("Notes"))));
    EXPECT_TRUE(f.model->resultText().endsWith(QStringLiteral("\n1 项位于永不清理名单中，已保留未动。")))
        << f.model->resultText().toStdString();
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.notes/cache.bin"));
    EXPECT_FALSE(fs::exists(f.library / "Application Support/com.example.notes"));

    // A link: the promise and the result are the link's, the application stays whole.
    ASSERT_TRUE(chosen(QString::fromStdString((f.apps / "Pad.app").string())));
    EXPECT_TRUE(f.leftoverTitles().isEmpty());
    EXPECT_TRUE(f.view("confirmMessage").toString().startsWith(QStringLiteral("将仅移除链接 ")));
    // What the link itself takes: nothing where its target fits in its inode, a block
    // where the temporary folder's path is longer.
    struct stat link {};
    ASSERT_EQ(::lstat((f.apps / "Pad.app").c_str(), &link), 0);
    EXPECT_EQ(f.view("selectedSizeText").toString(),
              QString::fromStdString(FullCleanerKit::fileByteCount(static_cast<std::int64_t>(link.st_blocks) * 512)));
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->resultText().startsWith(QStringLiteral("已将链接 %1 移至废纸篓").arg(iso(QString::fromStdString((f.apps / "Pad.app").string())))))
        << f.model->resultText().toStdString();
    EXPECT_TRUE(f.model->resultText().contains(QStringLiteral("它指向的应用程序仍在原处，其残留文件已保留。")));
    EXPECT_FALSE(fs::is_symlink(f.apps / "Pad.app"));
    EXPECT_TRUE(fs::exists(f.root / "opt/Pad.app/Contents/Info.plist"));
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.pad/p.bin"));
}

namespace {

// The app row of the first record with this identifier.
QVariantMap appRowOf(const UninstallerFixture& f, const char* id) {
    for (const auto& row : f.model->apps()->rows())
        if (row.value(QStringLiteral("bundleID")).toString() == QString::fromLatin1(id)) return row;
    return {};
}

struct OrphanFixture : Machine {
    using Machine::Machine;
    std::unique_ptr<OrphanResidueScreenModel> model =
        std::make_unique<OrphanResidueScreenModel>(*store, *manager, history, whitelist);
    QVariant view(const char* key) const { return model->view().value(QString::fromLatin1(key)); }
    // A bulk tick, made on a worker, shows.
    bool ticked() const {
        return QTest::qWaitFor([&] { return model->ticksCurrent(); }, ZelkorTest::hangBoundMs);
    }
    QStringList names() const {
        QStringList out;
        for (const auto& row : model->rows()->rows()) out << read(row.value(QStringLiteral("name")).toString());
        return out;
    }
};

// The screens as an ordinary user sees the fixture machine, so that a folder with no
// permissions cannot be read (root reads everything). Every thread of the process changes
// (glibc applies setresuid to all); root is kept as the saved id to come back to.
class AsNobody {
  public:
    explicit AsNobody(const fs::path& tree) : m_root(::geteuid() == 0) {
        if (!m_root) return;
        for (auto it = fs::recursive_directory_iterator(tree); it != fs::recursive_directory_iterator(); ++it)
            (void)::lchown(it->path().c_str(), 65534, 65534);
        (void)::lchown(tree.c_str(), 65534, 65534);
    }
    void enter() { m_in = m_root && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0; }
    void leave() {
        if (!std::exchange(m_in, false)) return;
        (void)::setresuid(0, 0, 0);
        (void)::setresgid(0, 0, 0);
    }
    ~AsNobody() { leave(); }

  private:
    bool m_root;
    bool m_in = false;
};

// A folder made unreadable for the test, readable again when the test ends.
struct Locked {
    fs::path folder;
    explicit Locked(fs::path f) : folder(std::move(f)) { fs::permissions(folder, fs::perms::none); }
    ~Locked() { fs::permissions(folder, fs::perms::owner_all); }
};

}  // namespace

// Two listings whose paths differ only in a byte that is not UTF-8 are two rows: the one
// clicked is the one shown, and the one removed, byte for byte.
TEST(AppManagerScreen, TwoAppsWhosePathsDifferInABadByteStayApart) {
    using namespace std::string_view_literals;
    UninstallerFixture f;
    const fs::path one = f.apps / std::string("Bad\xff.app"sv);
    const fs::path two = f.apps / std::string("Bad\xfe.app"sv);
    makeBundle(one, "com.bad.one", "Bad One", "1.0", 3000);
    makeBundle(two, "com.bad.two", "Bad \u202Eowt", "1.0", 5000);
    ASSERT_TRUE(f.listed());
    ASSERT_FALSE(f.keyOf("com.bad.one").isEmpty());
    EXPECT_NE(f.keyOf("com.bad.one"), f.keyOf("com.bad.two"));
    ASSERT_TRUE(f.select("com.bad.two"));
    EXPECT_EQ(f.view("bundleID").toString(), QStringLiteral("com.bad.two"));
    EXPECT_EQ(f.view("name").toString(), QStringLiteral("\u2068Bad owt\u2069"));
    EXPECT_EQ(f.view("bundlePath").toString(),
              QStringLiteral("\u2068") + QString::fromStdString(f.apps.string()) + QStringLiteral("/Bad\\xfe.app\u2069"));
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(one / "Contents/Info.plist"));
    EXPECT_FALSE(fs::exists(two));
    const QByteArray wanted = "Path=" + QByteArray::fromStdString(two.native()).toPercentEncoding("/");
    bool trashed = false;
    for (const auto& entry : fs::directory_iterator(Platform::Xdg::dataHome() / "Trash/info")) {
        // The info file is named after the item, bytes and all.
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);) trashed = trashed || QByteArray::fromStdString(line) == wanted;
    }
    EXPECT_TRUE(trashed) << "the Trash names the removed listing by its own bytes";
    ASSERT_FALSE(f.keyOf("com.bad.one").isEmpty());
    EXPECT_TRUE(f.keyOf("com.bad.two").isEmpty());
}

// The confirmation names what would go as it is when it opens, not as the selection
// found it: a ticked folder that grew since is counted at its size now, the button waits
// for that figure, and the folder goes as confirmed (it is not refused as grown).
TEST(AppManagerScreen, TheConfirmationNamesWhatWouldGoAsItIsNow) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    std::int64_t before = 0;
    for (const InstalledApp& app : f.manager->apps())
        if (app.bundleID == "com.example.notes") before += app.sizeBytes;
    bool cacheTicked = false;
    for (const auto& file : f.manager->leftovers())
        if (f.model->selectedLeftovers().count(file.id)) {
            before += file.sizeBytes;
            cacheTicked = cacheTicked || file.url == f.library / "Caches/com.example.notes";
        }
    ASSERT_TRUE(cacheTicked);
    constexpr std::int64_t grown = 3 * 1024 * 1024;
    writeFile(f.library / "Caches/com.example.notes/grown.bin", grown);

    f.model->openConfirmation();
    EXPECT_FALSE(f.view("confirmReady").toBool());
    EXPECT_EQ(f.view("confirmMessage").toString(), QStringLiteral("正在重新计算将要移除的项目现在的大小…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.view("confirmMessage").toString().contains(QStringLiteral("共释放 %1。").arg(bytesText(before + grown))))
        << f.view("confirmMessage").toString().toStdString();

    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_FALSE(fs::exists(f.library / "Caches/com.example.notes"));
    EXPECT_FALSE(fs::exists(f.apps / "Notes.app"));
    EXPECT_FALSE(f.model->resultText().contains(QStringLiteral("未移动"))) << f.model->resultText().toStdString();
}

// A copy of the same application installed before the confirmation opens keeps the
// leftovers at the removal: the confirmation, made then, leaves them out of what goes.
TEST(AppManagerScreen, AnotherCopyInstalledBeforeTheConfirmationLeavesTheLeftoversOut) {
    UninstallerFixture f;
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("com.example.notes"));
    ASSERT_FALSE(f.model->selectedLeftovers().empty());
    makeBundle(f.apps / "Notes 2.app", "com.example.notes", "Notes", "2.2", 50000);
    const std::int64_t app = DiskAnalyzerKit::FastDiskUsage::measure(f.apps / "Notes.app", true).bytes;

    f.model->openConfirmation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    const QString message = f.view("confirmMessage").toString();
    EXPECT_TRUE(message.contains(QStringLiteral("共释放 %1。").arg(bytesText(app)))) << message.toStdString();
    EXPECT_TRUE(message.contains(iso(QStringLiteral("com.example.notes")) + QStringLiteral(" 不会移动："))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString((f.apps / "Notes 2.app").string()))) << message.toStdString();

    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_FALSE(fs::exists(f.apps / "Notes.app"));
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.notes"));
}

TEST(OrphanResidueScreen, ScansTicksNothingAndHonoursTheWhitelist) {
    OrphanFixture f;
    f.model->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 4; }, ZelkorTest::hangBoundMs));
    // Every row is a guess from a folder's name (a live AppImage's settings look the
    // same): nothing is ticked until the user says so.
    EXPECT_TRUE(f.model->selectedIDs().empty());
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 0 项残留"));
    EXPECT_FALSE(f.view("trashEnabled").toBool());
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.model->selectedIDs().size(), 4u);
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 4 项残留"));
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("取消全选"));
    EXPECT_TRUE(f.view("trashEnabled").toBool());
    EXPECT_EQ(f.view("listCountText").toString(), QStringLiteral("已定位 4 处废弃残留目录"));

    // Whitelisting a row hides it from the list, the counts and the next removal.
    const int kept = static_cast<int>(f.names().indexOf(QStringLiteral("com.gone.kept")));
    ASSERT_GE(kept, 0);
    f.model->whitelistRow(kept);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 3; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 3 项残留"));
    EXPECT_EQ(f.view("listCountText").toString(), QStringLiteral("已定位 3 处废弃残留目录"));
    // Taking it off the list brings it back, still selected.
    f.whitelist.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 4; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 4 项残留"));
    f.whitelist.add(f.library / "Caches/com.gone.kept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 3; }, ZelkorTest::hangBoundMs));

    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 0 项残留"));
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选所有残留"));
    EXPECT_FALSE(f.view("trashEnabled").toBool());
    f.model->toggleRow(0);
    EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选所有残留"));
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 3 项残留"));

    // A rescan starts with nothing ticked again.
    f.model->scan(true);
    EXPECT_TRUE(f.model->selectedIDs().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->selectedIDs().empty());
    EXPECT_EQ(f.model->rows()->count(), 3);
}

// AppImages are kept anywhere in a home: settings named after one two folders below the
// usual places, or in a folder no list names, are never taken for a gone application's.
// They stay apart as possibly in use, and select-all takes only what is really gone.
TEST(OrphanResidueScreen, SettingsOfAnAppImageKeptDeeperAreNeverSelectedAsGone) {
    OrphanFixture f;
    // Not AppImages by their header (a download cut short looks the same): the name is
    // all there is, and it may be what the user runs.
    writeFile(f.home / "Applications/Vendor/Deep/Deep.AppImage", 4000);
    writeFile(f.home / "opt/Far/Far-2.0-x86_64.AppImage", 4000);
    // Beyond the depth searched: nothing tells, and nothing is held for it.
    writeFile(f.home / "a/b/c/d/Beyond.AppImage", 4000);
    writeFile(f.home / ".config/org.example.Deep/settings.ini", 3000);
    writeFile(f.home / ".config/org.example.Far/settings.ini", 3000);
    writeFile(f.home / ".config/org.example.Beyond/settings.ini", 3000);
    f.model->scan(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.names().contains(QStringLiteral("org.example.Beyond")); }, ZelkorTest::hangBoundMs));
    std::map<std::string, bool> inUse;
    for (const auto& orphan : f.manager->orphanLeftovers()) inUse[orphan.name] = orphan.possiblyInUse;
    EXPECT_TRUE(inUse.at("org.example.Deep"));
    EXPECT_TRUE(inUse.at("org.example.Far"));
    EXPECT_FALSE(inUse.at("org.example.Beyond"));
    EXPECT_FALSE(inUse.at("com.gone.writer"));
    // The whole home was read: nothing is said of a search cut short.
    EXPECT_TRUE(f.view("cutShortText").toString().isEmpty());

    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    std::set<std::string> chosen;
    for (const auto& orphan : f.manager->orphanLeftovers())
        if (f.model->selectedIDs().count(orphan.id)) chosen.insert(orphan.name);
    EXPECT_FALSE(chosen.count("org.example.Deep"));
    EXPECT_FALSE(chosen.count("org.example.Far"));
    EXPECT_TRUE(chosen.count("org.example.Beyond"));
    EXPECT_TRUE(chosen.count("com.gone.writer"));
}

// The search of the home for AppImages reads a bounded number of entries. Where it stops
// short, an AppImage it did not reach may own any of these settings: none is called gone.
// The screen says how far it read and where it stopped; the rows stay apart, out of
// select-all. A gone Flatpak's own data folder, where no AppImage writes, stays an orphan.
// What the user cannot read in full is never shown at the part read, never offered as
// one that can go: an app with an unreadable folder inside at the scan, an app and a
// ticked leftover that became unreadable after it (found when the confirmation opens).
TEST(AppManagerScreen, WhatCannotBeReadInFullHoldsItsRemovalBackWithWhy) {
    UninstallerFixture f;
    makeBundle(f.apps / "Locked.app", "com.example.locked", "Locked", "1.0", 4000);
    writeFile(f.apps / "Locked.app/Contents/Resources/big.bin", 900000);
    writeFile(f.apps / "Zed.app/Contents/Resources/big.bin", 900000);
    writeFile(f.library / "Caches/com.example.notes/blobs/b.bin", 700000);
    AsNobody nobody(f.root);
    Locked lockedApp(f.apps / "Locked.app/Contents/Resources");
    if (::geteuid() == 0) nobody.enter();
    else if (::access(lockedApp.folder.c_str(), R_OK) == 0) GTEST_SKIP() << "every folder is readable to this user";
    const auto rowText = [&](const char* id) { return appRowOf(f, id).value(QStringLiteral("sizeText")).toString(); };

    // At the scan: the row says it, the pane says it, the button is held with the folder named.
    ASSERT_TRUE(f.listed());
    EXPECT_EQ(rowText("com.example.locked"), QStringLiteral("无法完整读取"));
    EXPECT_FALSE(appRowOf(f, "com.example.locked").value(QStringLiteral("sizeKnown")).toBool());
    ASSERT_TRUE(f.select("com.example.locked"));
    EXPECT_EQ(f.view("appSizeText").toString(), QStringLiteral("无法完整读取"));
    EXPECT_TRUE(f.view("distributionText").toString().startsWith(QStringLiteral("总计: 无法完整读取 ")))
        << f.view("distributionText").toString().toStdString();
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
    const QString why = f.view("uninstallBlockedText").toString();
    EXPECT_TRUE(why.startsWith(QStringLiteral("无法卸载："))) << why.toStdString();
    EXPECT_TRUE(why.contains(QString::fromStdString(lockedApp.folder.string()))) << why.toStdString();

    // An app that became unreadable after the scan: its confirmation does not offer it,
    // and its row and button say so from then on.
    ASSERT_TRUE(f.select("dev.zed.Zed"));
    ASSERT_EQ(rowText("dev.zed.Zed"), bytesText(f.manager->appAt(f.apps / "Zed.app")->sizeBytes));
    {
        Locked lockedZed(f.apps / "Zed.app/Contents/Resources");
        f.model->openConfirmation();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.view("confirmMessage").toString().startsWith(QStringLiteral("无法卸载 ")); }, ZelkorTest::hangBoundMs))
            << f.view("confirmMessage").toString().toStdString();
        EXPECT_TRUE(f.view("confirmMessage").toString().contains(QString::fromStdString(lockedZed.folder.string())));
        EXPECT_FALSE(f.view("confirmReady").toBool());
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowText("dev.zed.Zed") == QStringLiteral("无法完整读取"); },
                                    ZelkorTest::hangBoundMs));
        EXPECT_FALSE(f.view("uninstallEnabled").toBool());
        f.model->closeConfirmation();
    }

    // A ticked leftover that became unreadable: named as staying, left out of the count
    // and of the move; the rest goes.
    ASSERT_TRUE(f.select("com.example.notes"));
    const fs::path cache = f.library / "Caches/com.example.notes";
    bool cacheTicked = false;
    for (const auto& file : f.manager->leftovers())
        cacheTicked = cacheTicked || (file.url == cache && f.model->selectedLeftovers().count(file.id));
    ASSERT_TRUE(cacheTicked);
    const qint64 ticked = static_cast<qint64>(f.leftoverTitles(true).size());
    Locked lockedCache(cache / "blobs");
    f.model->openConfirmation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    const QString message = f.view("confirmMessage").toString();
    EXPECT_TRUE(message.contains(QStringLiteral("选中的 %1 项残留文件").arg(ticked - 1))) << message.toStdString();
    EXPECT_TRUE(message.contains(iso(QStringLiteral("com.example.notes")) + QStringLiteral(" 不会移动："))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(lockedCache.folder.string()))) << message.toStdString();
    // The click is root's where the test is: only the confirmation can have held it back.
    nobody.leave();
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_FALSE(fs::exists(f.apps / "Notes.app"));
    EXPECT_TRUE(fs::exists(cache / "blobs/b.bin"));
    EXPECT_FALSE(fs::exists(f.library / "Application Support/com.example.notes"));
    EXPECT_TRUE(f.model->resultText().contains(iso(QStringLiteral("com.example.notes")) + QStringLiteral(" 未移动：")))
        << f.model->resultText().toStdString();
}

TEST(OrphanResidueScreen, AnAppImageSearchCutShortSaysWhereAndCallsNothingGone) {
    OrphanFixture f([](AppManagerKit::AppManagerEnvironment& env) { env.appImageSearchBudget = 12; });
    for (int i = 0; i < 40; ++i) writeFile(f.home / "src/big" / ("f" + std::to_string(i)), 10);
    writeFile(f.home / ".var/app/org.gone.Flat/config/x.ini", 3000);
    f.model->scan(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.names().contains(QStringLiteral("org.gone.Flat")); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(f.manager->orphanAppImageSearchCutShort());
    const fs::path stopped = f.manager->orphanAppImageSearchCutShort()->stoppedIn;
    const QString said = f.view("cutShortText").toString();
    EXPECT_TRUE(said.contains(QStringLiteral("读完 12 项后停在 ") +
                              iso(QStringLiteral("~/") + QString::fromStdString(stopped.lexically_relative(f.home).string()))))
        << said.toStdString();
    std::set<std::string> held;
    for (const auto& orphan : f.manager->orphanLeftovers()) {
        EXPECT_EQ(orphan.possiblyInUse, orphan.name != "org.gone.Flat") << orphan.name;
        if (orphan.beyondAppImageSearch) held.insert(orphan.name);
    }
    EXPECT_EQ(held, (std::set<std::string>{"com.gone.writer", "com.gone.player", "com.gone.kept", "com.example.notes2"}));
    for (const auto& row : f.model->rows()->rows()) {
        if (read(row.value(QStringLiteral("name")).toString()) == QStringLiteral("com.gone.writer")) {
            EXPECT_EQ(row.value(QStringLiteral("inUseText")).toString(), QStringLiteral("可能属于未搜索到的 AppImage"));
        }
    }

    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    std::set<std::string> chosen;
    for (const auto& orphan : f.manager->orphanLeftovers())
        if (f.model->selectedIDs().count(orphan.id)) chosen.insert(orphan.name);
    EXPECT_EQ(chosen, std::set<std::string>{"org.gone.Flat"});

    // On the screen: the list's header draws what the model says of where it stopped.
    Testing::WarningCollector warnings;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("OrphanResidueView.qml")));
    std::unique_ptr<QObject> screen(component.createWithInitialProperties(
        {{QStringLiteral("given"), QVariant::fromValue<QObject*>(f.model.get())}}));
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    QQuickWindow window;
    auto* item = qobject_cast<QQuickItem*>(screen.get());
    window.resize(900, 700);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 700));
    window.show();
    QQuickItem* drawn = findNamed(item, QStringLiteral("appImageSearchCutShort"));
    ASSERT_NE(drawn, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drawn->isVisible() && drawn->height() > 0; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(drawn->property("text").toString(), said);
    screen.reset();
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// The confirmation names what the chosen rows hold when it opens, not what the scan
// found: a folder that grew since the scan is shown at its size now, the button waits
// for that figure, and the folder goes as confirmed (it is not refused as grown).
TEST(OrphanResidueScreen, TheConfirmationNamesWhatTheChosenRowsHoldNow) {
    OrphanFixture f;
    f.model->scan(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool() && f.model->rows()->count() == 4; }, ZelkorTest::hangBoundMs));
    const int writer = static_cast<int>(f.names().indexOf(QStringLiteral("com.gone.writer")));
    ASSERT_GE(writer, 0);
    f.model->toggleRow(writer);
    writeFile(f.library / "Application Support/com.gone.writer/grown.bin", 3 * 1024 * 1024);
    const std::int64_t now =
        DiskAnalyzerKit::FastDiskUsage::measure(f.library / "Application Support/com.gone.writer", false).bytes;

    f.model->openConfirmation();
    EXPECT_FALSE(f.view("confirmReady").toBool());
    EXPECT_EQ(f.view("confirmMessage").toString(), QStringLiteral("正在重新计算选中的 1 项残留现在的大小…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.view("confirmMessage").toString(),
              QStringLiteral("选中的 1 项残留文件将被安全移至系统废纸篓，共释放 %1。可在废纸篓中随时还原。").arg(bytesText(now)));

    QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
    f.model->cleanSelected();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_FALSE(fs::exists(f.library / "Application Support/com.gone.writer"));
    EXPECT_TRUE(f.model->resultMessage().startsWith(QStringLiteral("已将 1 处孤立残留安全移至废纸篓，共释放 %1。").arg(bytesText(now))))
        << f.model->resultMessage().toStdString();
}

// A chosen orphan that became unreadable after the scan is named as staying when the
// confirmation opens, left out of its count and of the move; the rest goes.
// The installed set is read again when the confirmation opens and at the move: the
// settings of an application installed since the scan are no orphan's.
TEST(OrphanResidueScreen, AnOrphanWhoseApplicationIsInstalledSinceTheScanStays) {
    OrphanFixture f;
    f.model->scan(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool() && f.model->rows()->count() == 4; }, ZelkorTest::hangBoundMs));
    const int row = static_cast<int>(f.names().indexOf(QStringLiteral("com.gone.writer")));
    ASSERT_GE(row, 0);
    f.model->toggleRow(row);
    const std::vector<AppManagerKit::OrphanLeftover> scanned = f.manager->orphanLeftovers();
    makeBundle(f.apps / "Writer.app", "com.gone.writer", "Writer", "3.0", 30000);
    const fs::path settings = f.library / "Application Support/com.gone.writer";

    f.model->openConfirmation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmMessage").toString().contains(QStringLiteral("不会移动")); },
                                ZelkorTest::hangBoundMs));
    const QString message = f.view("confirmMessage").toString();
    EXPECT_FALSE(f.view("confirmReady").toBool()) << message.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("选中的残留现在都不能移动，没有可移动的项目。"))) << message.toStdString();
    EXPECT_TRUE(message.contains(iso(QStringLiteral("com.gone.writer")) + QStringLiteral(" 不会移动："))) << message.toStdString();

    // The move asks again itself, whatever a confirmation said: given the scan's row, it stays.
    std::optional<AppManagerKit::UninstallResult> result;
    std::vector<AppManagerKit::OrphanLeftover> writer;
    for (const AppManagerKit::OrphanLeftover& orphan : scanned)
        if (orphan.name == "com.gone.writer") writer.push_back(orphan);
    ASSERT_EQ(writer.size(), 1u);
    f.manager->trashOrphans(writer, [&](AppManagerKit::UninstallResult r) { result = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(result->leftoversTrashed, 0);
    ASSERT_EQ(result->kept.size(), 1u);
    EXPECT_EQ(result->kept[0].reason, BaseKit::Sentence(BaseKit::RunTimeText::marked("Kept: its application is installed now")));
    EXPECT_TRUE(fs::exists(settings));
}

TEST(OrphanResidueScreen, AChosenRowThatCannotBeReadInFullNowIsHeldBack) {
    OrphanFixture f;
    writeFile(f.library / "Application Support/com.gone.writer/parts/p.bin", 500000);
    AsNobody nobody(f.root);
    if (::geteuid() == 0) nobody.enter();
    f.model->scan(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.manager->lastOrphanScanDate() && !f.view("scanning").toBool() && f.model->rows()->count() == 4; }, ZelkorTest::hangBoundMs));
    for (const char* name : {"com.gone.writer", "com.gone.player"}) {
        const int row = static_cast<int>(f.names().indexOf(QString::fromLatin1(name)));
        ASSERT_GE(row, 0) << name;
        f.model->toggleRow(row);
    }
    const fs::path writer = f.library / "Application Support/com.gone.writer";
    Locked locked(writer / "parts");
    if (::geteuid() != 0 && ::access(locked.folder.c_str(), R_OK) == 0) GTEST_SKIP() << "every folder is readable to this user";
    const std::int64_t player = DiskAnalyzerKit::FastDiskUsage::measure(f.library / "Caches/com.gone.player", false).bytes;

    f.model->openConfirmation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    const QString message = f.view("confirmMessage").toString();
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("选中的 1 项残留文件将被安全移至系统废纸篓，共释放 %1。").arg(bytesText(player))))
        << message.toStdString();
    EXPECT_TRUE(message.contains(iso(QStringLiteral("com.gone.writer")) + QStringLiteral(" 不会移动："))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromStdString(locked.folder.string()))) << message.toStdString();
    // The click is root's where the test is: only the confirmation can have held it back.
    nobody.leave();
    QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
    f.model->cleanSelected();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(fs::exists(writer / "parts/p.bin"));
    EXPECT_FALSE(fs::exists(f.library / "Caches/com.gone.player"));
    EXPECT_TRUE(f.model->resultMessage().startsWith(QStringLiteral("已将 1 处孤立残留安全移至废纸篓")))
        << f.model->resultMessage().toStdString();
    EXPECT_TRUE(f.model->resultMessage().contains(iso(QStringLiteral("com.gone.writer")) + QStringLiteral(" 未移动：")))
        << f.model->resultMessage().toStdString();

    // Every chosen row unreadable: nothing is offered to move.
    const int row = static_cast<int>(f.names().indexOf(QStringLiteral("com.gone.writer")));
    ASSERT_GE(row, 0);
    if (::geteuid() == 0) nobody.enter();
    if (f.model->selectedIDs().empty()) f.model->toggleRow(row);
    f.model->openConfirmation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmMessage").toString().contains(QStringLiteral("不会移动")); },
                                ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.view("confirmMessage").toString().startsWith(QStringLiteral("选中的残留现在都不能移动，没有可移动的项目。")));
    EXPECT_FALSE(f.view("confirmReady").toBool());
    nobody.leave();
}

// Both screens name the file manager the desktop opens folders with, by the one reading
// of its default: the uninstaller's reveal button and menus, and the orphan rows' menu.
TEST(UninstallerScreens, BothNameTheDesktopsFileManager) {
    QTemporaryDir desktop;
    const fs::path root(desktop.path().toStdString());
    std::ofstream(root / "mimeapps.list") << "[Default Applications]\ninode/directory=org.example.Files.desktop\n";
    fs::create_directories(root / "share/applications");
    std::ofstream(root / "share/applications/org.example.Files.desktop")
        << "[Desktop Entry]\nType=Application\nName=Filer\nName[zh_CN]=Filer\nExec=filer %U\n";
    struct Env {
        const char* name;
        QByteArray before;
        bool had;
    };
    std::vector<Env> saved;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.string()));
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString((root / "share").string()));
    {
        OrphanFixture f;
        AppManagerScreenModel uninstaller(*f.store, *f.manager);
        const auto said = [](const QVariantMap& view, const char* key) {
            return view.value(QString::fromLatin1(key)).toString();
        };
        const QString filer = iso(QStringLiteral("Filer"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return said(f.model->view(), "revealMenuText") == QStringLiteral("在 %1 中显示").arg(filer); }, ZelkorTest::hangBoundMs))
            << said(f.model->view(), "revealMenuText").toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return said(uninstaller.view(), "revealMenuText") == QStringLiteral("在 %1 中显示").arg(filer); }, ZelkorTest::hangBoundMs))
            << said(uninstaller.view(), "revealMenuText").toStdString();
        EXPECT_EQ(said(uninstaller.view(), "revealText"), QStringLiteral("在 %1 中定位").arg(filer));
        EXPECT_EQ(said(uninstaller.view(), "revealFileMenuText"), QStringLiteral("在 %1 中显示文件").arg(filer));
    }
    for (const Env& env : saved)
        if (env.had) qputenv(env.name, env.before); else qunsetenv(env.name);
}

TEST(OrphanResidueScreen, RemovalMovesTheChosenRowsRecordsItAndKeepsWhatFailed) {
    OrphanFixture f;
    f.whitelist.add(f.library / "Caches/com.gone.kept");
    f.model->scan(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 3 && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
    f.model->toggleSelectAll();
    ASSERT_TRUE(f.ticked());
    ASSERT_EQ(f.model->selectedIDs().size(), 3u);
    // Gone before the removal: its move fails.
    fs::remove_all(f.library / "Caches/com.gone.player");
    const auto before = checksums(f.home);
    QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
    f.model->cleanSelected();
    EXPECT_EQ(f.store->suppressDepth(), 1);
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));

    EXPECT_EQ(checksums(f.home), without(before, {f.library / "Application Support/com.gone.writer",
                                                  f.library / "Caches/com.example.notes2"}));
    EXPECT_TRUE(fs::exists(f.library / "Caches/com.gone.kept/x.bin"));
    EXPECT_TRUE(f.model->resultMessage().startsWith(QStringLiteral("已将 2 处孤立残留安全移至废纸篓，共释放 ")));
    const auto records = f.history.cleanRecords();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].itemsCleaned, 2);
    EXPECT_EQ(records[0].categoryNames, QStringList{QStringLiteral("孤立残留")});
    // The failed row stays listed and selected.
    EXPECT_EQ(f.names(), QStringList{QStringLiteral("com.gone.player")});
    EXPECT_EQ(f.model->selectedIDs().size(), 1u);
    // The result names it, and why.
    EXPECT_TRUE(f.model->resultMessage().contains(iso(QStringLiteral("com.gone.player")) + QStringLiteral(" 未移动："))) 
        << f.model->resultMessage().toStdString();
    EXPECT_EQ(f.model->resultTitle(), QStringLiteral("清理完成"));

    // A run that moves nothing is not called done: it opens with the item and why.
    f.model->cleanSelected();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    EXPECT_TRUE(f.model->resultMessage().startsWith(iso(QStringLiteral("com.gone.player")) + QStringLiteral(" 未移动：")))
        << f.model->resultMessage().toStdString();
    EXPECT_EQ(f.model->resultTitle(), QStringLiteral("未能清理"));
    EXPECT_EQ(f.history.cleanRecords().size(), 1) << "nothing moved, nothing recorded";
}

// A leftover and an orphan that each hold a bind-mounted volume (of the same disk, so
// only the mount itself tells): shown unticked with the Trash's reason before anything
// is confirmed, counted in no total, never ticked by "all", and named in the results.
TEST(OrphanResidueScreen, FoldersHoldingAMountAreMarkedBeforeTheConfirmation) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const auto reasonOf = [](const std::vector<QVariantMap>& rows, const QString& key, const QString& name) {
        for (const auto& row : rows)
            if (row.value(key).toString().contains(name)) return row.value(QStringLiteral("reasonText")).toString();
        return QStringLiteral("<no row>");
    };
    {
        UninstallerFixture f;
        writeFile(f.root / "volume/big", 512 * 1024);
        const auto mount = ZelkorTest::ScopedMount::bind(f.root / "volume", f.library / "Caches/com.example.notes/usb");
        ASSERT_TRUE(mount.mounted());
        ASSERT_TRUE(f.listed());
        ASSERT_TRUE(f.select("com.example.notes"));
        const auto& rows = f.model->leftovers()->rows();
        const QString reason = reasonOf(rows, QStringLiteral("path"), QStringLiteral("Caches/com.example.notes"));
        EXPECT_TRUE(reason.contains(QStringLiteral("mount point"))) << reason.toStdString();
        // Ticked: the three other exact names only; "all" takes the fourth (a longer
        // name), and neither "all" nor a click ever takes the refused one.
        EXPECT_EQ(f.model->selectedLeftovers().size(), 3u);
        for (int row = 0; row < static_cast<int>(rows.size()); ++row)
            if (!rows[row].value(QStringLiteral("reasonText")).toString().isEmpty()) f.model->toggleLeftover(row);
        EXPECT_EQ(f.model->selectedLeftovers().size(), 3u);
        f.model->toggleSelectAll();
        ASSERT_TRUE(f.ticked());
        EXPECT_EQ(f.model->selectedLeftovers().size(), 4u);
        for (const auto& file : f.manager->leftovers())
            EXPECT_TRUE(!file.refusal || !f.model->selectedLeftovers().count(file.id)) << file.url;
        // Its size leaves the volume out, and no total counts it.
        std::int64_t others = 0;
        for (const auto& file : f.manager->leftovers()) {
            if (file.refusal) {
                EXPECT_LT(file.sizeBytes, 512 * 1024);
            } else {
                others += file.sizeBytes;
            }
        }
        EXPECT_EQ(f.view("leftoverLegend").toString(), QStringLiteral("隐藏残留数据 (%1)").arg(bytesText(others)));
        QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
        f.model->performUninstall();
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(fs::exists(f.root / "volume/big"));
        EXPECT_TRUE(fs::exists(f.library / "Caches/com.example.notes/cache.bin"));
        EXPECT_TRUE(f.model->resultText().contains(iso(QStringLiteral("com.example.notes")) + QStringLiteral(" 未移动：")))
            << f.model->resultText().toStdString();
        EXPECT_TRUE(f.model->resultText().contains(QStringLiteral("mount point")));
    }
    {
        OrphanFixture f;
        writeFile(f.root / "volume/big", 512 * 1024);
        const auto mount =
            ZelkorTest::ScopedMount::bind(f.root / "volume", f.library / "Application Support/com.gone.writer/usb");
        ASSERT_TRUE(mount.mounted());
        f.model->scan(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.model->rows()->count() == 4 && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
        const QString reason = reasonOf(f.model->rows()->rows(), QStringLiteral("name"), QStringLiteral("com.gone.writer"));
        EXPECT_TRUE(reason.contains(QStringLiteral("mount point"))) << reason.toStdString();
        EXPECT_EQ(f.view("listCountText").toString(), QStringLiteral("已定位 3 处废弃残留目录"));
        EXPECT_EQ(f.view("apartText").toString(), QStringLiteral("1 处无法移至废纸篓，未计入"));
        EXPECT_EQ(f.names().last(), QStringLiteral("com.gone.writer"));
        f.model->toggleSelectAll();
        ASSERT_TRUE(f.ticked());
        f.model->toggleRow(3);
        EXPECT_EQ(f.model->selectedIDs().size(), 3u) << "all but the refused one";
        QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
        f.model->cleanSelected();
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(fs::exists(f.library / "Application Support/com.gone.writer/doc.db"));
        EXPECT_TRUE(f.model->resultMessage().startsWith(QStringLiteral("已将 3 处孤立残留安全移至废纸篓")));
        EXPECT_TRUE(f.model->resultMessage().contains(iso(QStringLiteral("com.gone.writer")) + QStringLiteral(" 未移动：")))
            << f.model->resultMessage().toStdString();
        EXPECT_EQ(f.names(), QStringList{QStringLiteral("com.gone.writer")});
    }
}

// A leftover and an orphan that each hold a btrfs subvolume, which no mount table lists:
// the walk that sized them met it, so they show unticked with the reason before anything
// is confirmed, their sizes leave the subvolume out, and the results name them.
TEST(OrphanResidueScreen, FoldersHoldingASubvolumeAreMarkedBeforeTheConfirmation) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    const ZelkorTest::BtrfsTemporaryFolder btrfs;
    if (!btrfs.mounted()) GTEST_SKIP() << btrfs.why();
    const auto reasonOf = [](const std::vector<QVariantMap>& rows, const QString& key, const QString& name) {
        for (const auto& row : rows)
            if (row.value(key).toString().contains(name))
                return row.value(QStringLiteral("reasonText")).toString();
        return QStringLiteral("<no row>");
    };
    const QString why = QStringLiteral(", which is another volume");
    {
        UninstallerFixture f;
        const fs::path sub = f.library / "Caches/com.example.notes/sub";
        ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(sub));
        writeFile(sub / "big", 512 * 1024);
        ASSERT_TRUE(f.listed());
        ASSERT_TRUE(f.select("com.example.notes"));
        const QString reason = reasonOf(f.model->leftovers()->rows(), QStringLiteral("path"),
                                        QStringLiteral("Caches/com.example.notes"));
        EXPECT_TRUE(reason.contains(why)) << reason.toStdString();
        for (const auto& file : f.manager->leftovers()) {
            EXPECT_EQ(file.refusal.has_value(), file.url.filename() == "com.example.notes" &&
                                                    file.url.parent_path().filename() == "Caches")
                << file.url;
            if (file.refusal) {
                EXPECT_FALSE(f.model->selectedLeftovers().count(file.id));
                EXPECT_LT(file.sizeBytes, 512 * 1024);
            }
        }
        QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
        f.model->performUninstall();
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(fs::exists(sub / "big"));
        EXPECT_TRUE(f.model->resultText().contains(iso(QStringLiteral("com.example.notes")) +
                                                   QStringLiteral(" 未移动：")))
            << f.model->resultText().toStdString();
        EXPECT_TRUE(f.model->resultText().contains(why));
    }
    {
        OrphanFixture f;
        const fs::path sub = f.library / "Application Support/com.gone.writer/sub";
        ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(sub));
        writeFile(sub / "big", 512 * 1024);
        // An orphan that is a subvolume itself is a volume of its own.
        ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(f.library / "Caches/com.gone.volume"));
        writeFile(f.library / "Caches/com.gone.volume/x.bin", 7000);
        f.model->scan(false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.model->rows()->count() == 5 && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
        const auto& rows = f.model->rows()->rows();
        const QString reason = reasonOf(rows, QStringLiteral("name"), QStringLiteral("com.gone.writer"));
        EXPECT_TRUE(reason.contains(why)) << reason.toStdString();
        const QString own = reasonOf(rows, QStringLiteral("name"), QStringLiteral("com.gone.volume"));
        EXPECT_TRUE(own.contains(QStringLiteral("Is a volume of its own"))) << own.toStdString();
        EXPECT_EQ(f.view("apartText").toString(), QStringLiteral("2 处无法移至废纸篓，未计入"));
        f.model->toggleSelectAll();
        ASSERT_TRUE(f.ticked());
        EXPECT_EQ(f.model->selectedIDs().size(), 3u) << "all but the refused one";
        QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
        f.model->cleanSelected();
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(fs::exists(sub / "big"));
        EXPECT_TRUE(f.model->resultMessage().startsWith(QStringLiteral("已将 3 处孤立残留安全移至废纸篓")));
        for (const char* name : {"com.gone.writer", "com.gone.volume"})
            EXPECT_TRUE(f.model->resultMessage().contains(iso(QString::fromLatin1(name)) +
                                                          QStringLiteral(" 未移动：")))
                << f.model->resultMessage().toStdString();
        EXPECT_TRUE(fs::exists(f.library / "Caches/com.gone.volume/x.bin"));
    }
}

namespace {

// The app list finds icons on workers with its own reading of the icon themes: on this
// machine's themes and desktop entries it agrees with the toolkit's own loader, which
// the GUI thread alone may ask, about which names draw: with the folders a desktop
// session gives the toolkit, and with none (offscreen, where nothing draws by name).
TEST(AppManagerScreen, IconsFoundOffTheGuiThreadAreTheOnesTheToolkitDraws) {
    const QString themeBefore = QIcon::themeName();
    const QStringList searchBefore = QIcon::themeSearchPaths(), fallbackBefore = QIcon::fallbackSearchPaths();
    QStringList names{QStringLiteral("zelkor-no-such-icon"), QStringLiteral("/no/such/icon.png")};
    for (const fs::path& folder : Platform::Xdg::dataDirs()) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(folder / "applications", ec)) {
            std::ifstream desktop(entry.path());
            for (std::string line; std::getline(desktop, line);)
                if (line.rfind("Icon=", 0) == 0) names << QString::fromStdString(line.substr(5));
        }
        for (const char* theme : {"hicolor", "Adwaita"})
            for (const char* size : {"16x16", "48x48", "scalable"}) {
                int taken = 0;
                for (const auto& entry : fs::directory_iterator(folder / "icons" / theme / size / "apps", ec))
                    if (taken++ < 60) names << QString::fromStdString(entry.path().stem().string());
            }
    }
    names.removeDuplicates();
    QStringList themes, pixmaps;
    for (const fs::path& folder : Platform::Xdg::dataDirs()) {
        themes << QString::fromStdString((folder / "icons").string());
        pixmaps << QString::fromStdString((folder / "pixmaps").string());
    }
    int drawnWithTheme = 0;
    for (const bool session : {true, false}) {
        QIcon::setThemeSearchPaths(session ? themes : QStringList());
        QIcon::setFallbackSearchPaths(session ? pixmaps : QStringList());
        QIcon::setThemeName(session ? QStringLiteral("hicolor") : QString());
        const auto index = AppIconProvider::makeThemeIndex();
        for (const QString& name : names) {
            const bool ours = index->find(name.toStdString(), 64).has_value();
            EXPECT_EQ(ours, AppIconProvider::canDraw(name)) << name.toStdString() << (session ? " (session)" : "");
            if (session) drawnWithTheme += ours;
        }
    }
    QIcon::setThemeSearchPaths(searchBefore);
    QIcon::setFallbackSearchPaths(fallbackBefore);
    QIcon::setThemeName(themeBefore);
    EXPECT_GE(drawnWithTheme, 3) << names.size() << " names";
    std::cout << names.size() << " icon names, " << drawnWithTheme << " drawn by the themes\n";
}

}  // namespace

namespace {

// A machine with a few thousand ".app" bundles, every tenth one Apple's (protected), and
// a size for each from a table (no disk walk): "App <i>" measures (i + 1) KB.
constexpr int manyApps = 3000;
std::atomic<int> wholeListsOnGui{0}, wholeListsElsewhere{0};
std::thread::id guiThreadOfMany;

void countWholeList(std::size_t apps) {
    if (apps < std::size_t(manyApps) - 10) return;
    (std::this_thread::get_id() == guiThreadOfMany ? wholeListsOnGui : wholeListsElsewhere)++;
}

struct ManyAppsMachine : ManyInstalledApps {
    static std::int64_t sizeOf(int i) { return std::int64_t(i + 1) * 1000; }

    ManyAppsMachine()
        : ManyInstalledApps(manyApps, 0, [](const std::vector<fs::path>& paths) {
              std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> out;
              for (const fs::path& p : paths) {
                  const std::string name = p.filename().string();  // "App<i>.app"
                  out.push_back({sizeOf(std::stoi(name.substr(3, name.size() - 7))), 1, std::nullopt});
              }
              return out;
          }) {}

    QVariant view(const char* key) const { return model->view().value(QString::fromLatin1(key)); }
    // The rows and figures show what was asked for last, of the list as it is now.
    bool settled() const {
        return QTest::qWaitFor([&] { return model->appRowsCurrent() && !manager->isScanning(); }, ZelkorTest::hangBoundMs);
    }
    QStringList names(int first, int count) const {
        QStringList out;
        const auto& rows = model->apps()->rows();
        for (int r = first; r < first + count && r < int(rows.size()); ++r)
            out << read(rows[std::size_t(r)].value(QStringLiteral("name")).toString());
        return out;
    }
};

}  // namespace

// With thousands of apps the screen stays right through search, category, order, size
// updates and removal, while every walk over the whole list (its copies, indexes,
// filtering and sorting) runs on workers, never on the GUI thread.
TEST(AppManagerScreen, ThousandsOfAppsAreWalkedOnWorkersOnly) {
    guiThreadOfMany = std::this_thread::get_id();
    wholeListsOnGui = 0;
    wholeListsElsewhere = 0;
    AppManagerKit::InstalledAppList::madeHook = countWholeList;
    AppListLogic::filteredAppsHook = countWholeList;
    {
        ManyAppsMachine m;
        m.model->appear();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m.manager->lastAppsScanDate() && m.settled() && !m.view("sizing").toBool(); }, ZelkorTest::hangBoundMs));
        std::int64_t all = 0;
        for (int i = 0; i < manyApps; ++i) all += ManyAppsMachine::sizeOf(i);
        EXPECT_EQ(m.model->apps()->count(), manyApps);
        EXPECT_EQ(m.view("countText").toString(), QStringLiteral("3000 个应用"));
        EXPECT_EQ(m.view("appsCaption").toString(), QStringLiteral("可卸载 2700 款 · 系统组件 300 款"));
        EXPECT_EQ(m.view("filteredSizeText").toString(), bytesText(all));
        EXPECT_EQ(m.names(0, 2), (QStringList{QStringLiteral("App 2999"), QStringLiteral("App 2998")}));

        struct Case {
            int filter;
            const char* query;
            int sort;
            int count;
            QStringList first;
        };
        const Case cases[] = {
            // "App 12", "App 120".."App 129", "App 1200".."App 1299".
            {0,
             "app 12",
             1,
             111,
             {QStringLiteral("App 12"), QStringLiteral("App 120"), QStringLiteral("App 121")}},
            {2, "", 0, 300, {QStringLiteral("App 2990"), QStringLiteral("App 2980")}},
            {1, "many.app29", 0, 100, {QStringLiteral("App 2999"), QStringLiteral("App 2998")}},
            {0, "", 1, 3000, {QStringLiteral("App 0"), QStringLiteral("App 1"), QStringLiteral("App 2")}},
        };
        for (const Case& c : cases) {
            m.model->setFilterCategory(c.filter);
            m.model->setSearchQuery(QString::fromLatin1(c.query));
            m.model->setSortOption(c.sort);
            ASSERT_TRUE(m.settled());
            EXPECT_EQ(m.model->apps()->count(), c.count) << c.query;
            EXPECT_EQ(m.view("countText").toString(), QStringLiteral("%1 个应用").arg(c.count)) << c.query;
            EXPECT_EQ(m.names(0, int(c.first.size())), c.first) << c.query;
        }

        // A size measured anew moves the app to the top and counts in the total.
        m.model->setFilterCategory(0);
        m.model->setSearchQuery(QString());
        m.model->setSortOption(0);
        const fs::path five = m.apps / "App5.app";
        m.manager->updateAppSize(five, 1'000'000'000);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m.manager->appAt(five)->sizeBytes == 1'000'000'000; }, ZelkorTest::hangBoundMs));
        ASSERT_TRUE(m.settled());
        EXPECT_EQ(m.names(0, 2), (QStringList{QStringLiteral("App 5"), QStringLiteral("App 2999")}));
        EXPECT_EQ(m.view("filteredSizeText").toString(),
                  bytesText(all - ManyAppsMachine::sizeOf(5) + 1'000'000'000));

        // The selected app is found by its key; once removed it is neither listed nor selected.
        m.model->setSelectedAppKey(AppManagerScreenModel::appKey(*m.manager->appAt(five)));
        ASSERT_TRUE(m.view("hasSelection").toBool());
        EXPECT_EQ(read(m.view("name").toString()), QStringLiteral("App 5"));
        m.manager->removeApps({five});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return m.manager->apps().size() == std::size_t(manyApps - 1); }, ZelkorTest::hangBoundMs));
        ASSERT_TRUE(m.settled());
        EXPECT_FALSE(m.view("hasSelection").toBool());
        EXPECT_EQ(m.manager->appAt(five), nullptr);
        EXPECT_EQ(m.view("countText").toString(), QStringLiteral("2999 个应用"));
        EXPECT_EQ(m.names(0, 1), QStringList{QStringLiteral("App 2999")});
        EXPECT_EQ(m.view("filteredSizeText").toString(), bytesText(all - ManyAppsMachine::sizeOf(5)));
    }
    AppManagerKit::InstalledAppList::madeHook = nullptr;
    AppListLogic::filteredAppsHook = nullptr;
    EXPECT_EQ(wholeListsOnGui, 0);
    // The scan, the sizes, the removal, the filters and the orders all walked the list.
    EXPECT_GE(wholeListsElsewhere, 10);
}

namespace {

constexpr std::size_t manyRows = 3000;
std::atomic<int> wholeRowsOnGui{0}, wholeRowsElsewhere{0};
std::thread::id guiThreadOfRows;

void countWholeRows(std::size_t rows) {
    if (rows < manyRows) return;
    (std::this_thread::get_id() == guiThreadOfRows ? wholeRowsOnGui : wholeRowsElsewhere)++;
}

// Counts, while it lives, the whole lists of rows made, compared or reticked and of
// items read for a removal, on the GUI thread and elsewhere.
struct WholeRowsWatch {
    WholeRowsWatch() {
        guiThreadOfRows = std::this_thread::get_id();
        wholeRowsOnGui = 0;
        wholeRowsElsewhere = 0;
        RowListModel::wholeRowsHook = countWholeRows;
        AppManagerKit::AppManager::chosenReadHook = countWholeRows;
    }
    ~WholeRowsWatch() {
        RowListModel::wholeRowsHook = nullptr;
        AppManagerKit::AppManager::chosenReadHook = nullptr;
    }
};

bool rowChecked(const RowListModel& rows, int row) {
    return rows.rows()[static_cast<std::size_t>(row)].value(QStringLiteral("checked")).toBool();
}

}  // namespace

// One app with thousands of leftovers: a tick changes its row and its group's; "all",
// the rows and the removal walk the list on workers only, and the figures follow each step.
TEST(AppManagerScreen, ThousandsOfLeftoversOfOneAppAreWalkedOnWorkersOnly) {
    WholeRowsWatch watch;
    {
        ManyInstalledApps m(2, 4096);
        const std::string id = ManyInstalledApps::idOf(1);
        // Named after its identifier and a part each: a bundle's own folder holds them
        // under longer names (the desktop's shared ones would hold only the exact name).
        const fs::path config = m.root / "home/Library/Preferences";
        fs::create_directories(config);
        for (std::size_t i = 0; i < manyRows; ++i)
            std::ofstream(config / (id + ".part" + std::to_string(i))) << "left";
        AppManagerScreenModel& a = *m.model;
        const auto view = [&](const char* key) {
            return a.view().value(QString::fromLatin1(key)).toString();
        };
        a.appear();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return m.manager->lastAppsScanDate() && a.appRowsCurrent() && a.apps()->count() == 2; }, ZelkorTest::hangBoundMs));
        const fs::path bundle = ManyInstalledApps::bundleOf(m.apps, 1);
        a.setSelectedAppKey(AppManagerScreenModel::appKey(*m.manager->appAt(bundle)));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return a.leftovers()->count() == int(manyRows) + 1 && a.ticksCurrent() &&
                       !m.manager->appAt(bundle)->isSizeCalculating;
            }, ZelkorTest::hangBoundMs));
        std::int64_t all = 0;
        for (const auto& file : m.manager->leftovers()) all += file.sizeBytes;
        const std::int64_t appBytes = m.manager->appAt(bundle)->sizeBytes;
        const std::int64_t one = m.manager->leftovers().front().sizeBytes;
        // Longer names than the identifier: a guess each, none ticked.
        EXPECT_TRUE(a.selectedLeftovers().empty());
        EXPECT_EQ(view("selectAllText"), QStringLiteral("全选关联文件与残留 (1/3001)"));

        struct Step {
            const char* what;
            std::function<void()> act;
            std::size_t ticked;
            QString selectAllText;
            std::int64_t bytes;
            bool first, group;
        };
        const Step steps[] = {
            {"tick one", [&] { a.toggleLeftover(1); }, 1, QStringLiteral("(2/3001)"), appBytes + one, true,
             false},
            {"leftovers only", [&] { a.selectLeftoversOnly(); }, manyRows, QStringLiteral("(3000/3001)"), all,
             true, true},
            {"untick one", [&] { a.toggleLeftover(1); }, manyRows - 1, QStringLiteral("(2999/3001)"),
             all - one, false, false},
            {"all", [&] { a.toggleSelectAll(); }, manyRows, QStringLiteral("(3001/3001)"), appBytes + all,
             true, true},
            // None; a row ticked (twice) before that shows comes after it.
            {"none, then a row",
             [&] {
                 a.toggleSelectAll();
                 a.toggleLeftover(1);
                 a.toggleLeftover(1);
             },
             1, QStringLiteral("(1/3001)"), one, true, false},
            {"leftovers again", [&] { a.selectLeftoversOnly(); }, manyRows, QStringLiteral("(3000/3001)"),
             all, true, true},
        };
        for (const Step& step : steps) {
            step.act();
            ASSERT_TRUE(QTest::qWaitFor([&] { return a.ticksCurrent(); }, ZelkorTest::hangBoundMs)) << step.what;
            EXPECT_EQ(a.selectedLeftovers().size(), step.ticked) << step.what;
            EXPECT_EQ(view("selectAllText"), QStringLiteral("全选关联文件与残留 ") + step.selectAllText)
                << step.what;
            EXPECT_EQ(view("selectedSizeText"), bytesText(step.bytes)) << step.what;
            EXPECT_EQ(rowChecked(*a.leftovers(), 1), step.first) << step.what;
            EXPECT_EQ(rowChecked(*a.leftovers(), 0), step.group) << step.what;
            EXPECT_EQ(rowChecked(*a.leftovers(), int(manyRows)), step.ticked >= manyRows - 1) << step.what;
        }

        // Gone before the removal: those stay, each named with its reason, and stay ticked.
        for (int i = 0; i < 5; ++i) fs::remove(config / (id + ".part" + std::to_string(i)));
        QSignalSpy finished(&a, &AppManagerScreenModel::uninstallFinished);
        a.performUninstall();
        EXPECT_EQ(m.store->suppressDepth(), 1);
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(a.resultText().startsWith(QStringLiteral("已将 2995 项残留文件移至废纸篓，共释放 ")))
            << a.resultText().toStdString();
        EXPECT_EQ(a.resultText().count(QStringLiteral(" 未移动：")), 5);
        EXPECT_EQ(a.leftovers()->count(), 6);
        EXPECT_EQ(a.selectedLeftovers().size(), 5u);
        EXPECT_EQ(view("selectAllText"), QStringLiteral("全选关联文件与残留 (5/6)"));
        EXPECT_TRUE(fs::exists(config / (id + ".part2999")) == false);
    }
    EXPECT_EQ(wholeRowsOnGui, 0);
    // The rows, each bulk tick and the removal's read of the chosen files.
    EXPECT_GE(wholeRowsElsewhere, 6);
}

// Thousands of orphans: "all", a tick and the removal (which partly fails) walk the list
// on workers only; the rows and figures shown are right after each step.
TEST(OrphanResidueScreen, ThousandsOfOrphansAreWalkedOnWorkersOnly) {
    WholeRowsWatch watch;
    {
        OrphanFixture f;
        for (std::size_t i = 0; i < manyRows; ++i)
            writeFile(f.home / ".config" / ("com.removed.app" + std::to_string(i)) / "settings.db", 100);
        f.model->scan(false);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return f.model->rows()->count() >= int(manyRows) && !f.view("scanning").toBool(); }, ZelkorTest::hangBoundMs));
        const int rows = f.model->rows()->count();
        std::int64_t all = 0;
        for (const auto& orphan : f.manager->orphanLeftovers()) all += orphan.sizeBytes;
        f.model->toggleSelectAll();
        ASSERT_TRUE(f.ticked());
        EXPECT_EQ(f.model->selectedIDs().size(), std::size_t(rows));
        EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 %1 项残留").arg(rows));
        EXPECT_EQ(f.view("selectedBytesText").toString(),
                  QStringLiteral("预计可释放 %1").arg(bytesText(all)));
        EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("取消全选"));
        EXPECT_TRUE(rowChecked(*f.model->rows(), rows - 1));

        // The first row (the largest) stays: unticked, it drops out of the counts.
        const QString first = f.names().front();
        f.model->toggleRow(0);
        EXPECT_FALSE(rowChecked(*f.model->rows(), 0));
        EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 %1 项残留").arg(rows - 1));
        EXPECT_EQ(f.view("selectAllText").toString(), QStringLiteral("全选所有残留"));

        for (int i = 0; i < 4; ++i)
            fs::remove_all(f.home / ".config" / ("com.removed.app" + std::to_string(i)));
        QSignalSpy finished(f.model.get(), &OrphanResidueScreenModel::cleanFinished);
        f.model->cleanSelected();
        EXPECT_EQ(f.store->suppressDepth(), 1);
        ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
        EXPECT_TRUE(f.model->resultMessage().startsWith(
            QStringLiteral("已将 %1 处孤立残留安全移至废纸篓").arg(rows - 5)))
            << f.model->resultMessage().left(200).toStdString();
        EXPECT_EQ(f.model->resultMessage().count(QStringLiteral(" 未移动：")), 4);
        // What stayed: the unticked row and, still ticked, the four that failed.
        EXPECT_EQ(f.model->rows()->count(), 5);
        EXPECT_EQ(f.model->selectedIDs().size(), 4u);
        EXPECT_EQ(f.view("selectedCountText").toString(), QStringLiteral("已选 4 项残留"));
        EXPECT_TRUE(f.names().contains(first));
    }
    EXPECT_EQ(wholeRowsOnGui, 0);
    EXPECT_GE(wholeRowsElsewhere, 3);
}

// A packaged application on a package system of the test's own, through the screen: the
// confirmation names the package and its dependent and frees what dpkg lists for both;
// a dependent installed before the click refuses it with both lists named and removes
// nothing; a removal that would take an essential package offers no command.
TEST(AppManagerScreen, APackageGoesWithExactlyWhatItsConfirmationShowed) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    if (!ZelkorTest::PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "dpkg is missing";
    QTemporaryDir scratch;
    ZelkorTest::PrivatePackageSystem packages(scratch.path().toStdString());
    ASSERT_TRUE(packages.ready());
    ASSERT_TRUE(packages.install("zelkor-screen-viewer", "", 2'000'000,
                                 {{"zelkor-screen-viewer/applications/zelkor-screen-viewer.desktop",
                                   "[Desktop Entry]\nType=Application\nName=Screen Viewer\n"}}));
    ASSERT_TRUE(packages.install("zelkor-screen-plugin", "zelkor-screen-viewer", 1'000'000));
    auto dependents =
        std::make_shared<std::vector<std::string>>(std::vector<std::string>{"zelkor-screen-plugin"});
    auto removed = std::make_shared<std::vector<std::vector<std::string>>>();
    UninstallerFixture f([&](AppManagerKit::AppManagerEnvironment& env) {
        env.packagedEntryFolders = std::vector<fs::path>{"/srv/zelkor-screen-viewer/applications"};
        env.simulatePackageRemoval = [dependents](const std::vector<std::string>& names) {
            Platform::PackageManager::Outcome outcome;
            outcome.packages = *dependents;
            outcome.packages.push_back(names.front());
            return outcome;
        };
        env.removePackages = [removed](const std::vector<std::string>& names) {
            removed->push_back(names);
            return Platform::PackageManager::Outcome{};
        };
    });
    ASSERT_TRUE(f.listed());
    ASSERT_TRUE(f.select("zelkor-screen-viewer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("uninstallEnabled").toBool(); }, ZelkorTest::hangBoundMs));
    const QString message = f.view("confirmMessage").toString();
    EXPECT_TRUE(
        message.contains(iso("zelkor-screen-viewer") + QStringLiteral("、") + iso("zelkor-screen-plugin")))
        << message.toStdString();
    const QString both = ZelkorPro::bytesText(
        InstalledAppsKit::packageFileBytes({"zelkor-screen-viewer", "zelkor-screen-plugin"}).value_or(0));
    EXPECT_EQ(f.view("selectedSizeText").toString(), both) << "what goes is both packages' files";
    EXPECT_TRUE(message.contains(QStringLiteral("共释放 %1").arg(both))) << message.toStdString();

    dependents->push_back("zelkor-screen-extra");
    QSignalSpy finished(f.model.get(), &AppManagerScreenModel::uninstallFinished);
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    const QString result = f.model->resultText();
    EXPECT_TRUE(result.contains(QStringLiteral("zelkor-screen-viewer, zelkor-screen-plugin")) &&
                result.contains(QStringLiteral("zelkor-screen-extra")))
        << result.toStdString();
    EXPECT_FALSE(result.contains(QStringLiteral("可能没有权限"))) << "the known reason, not the guess";
    EXPECT_TRUE(removed->empty());
    EXPECT_TRUE(ZelkorTest::PrivatePackageSystem::installed("zelkor-screen-viewer"));

    // The refusal asks again at once: the confirmation shows the set as it is now, and
    // the size with it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.view("confirmMessage").toString().contains(iso("zelkor-screen-extra")); }, ZelkorTest::hangBoundMs))
        << f.view("confirmMessage").toString().toStdString();
    // A package installed from another shell rewrites dpkg's status: the confirmation
    // follows without anyone asking.
    dependents->push_back("zelkor-screen-late");
    ASSERT_TRUE(packages.install("zelkor-screen-late", "zelkor-screen-viewer", 1000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.view("confirmMessage").toString().contains(iso("zelkor-screen-late")); }, ZelkorTest::hangBoundMs))
        << f.view("confirmMessage").toString().toStdString();
    // Opening the confirmation asks once more; its button waits for that answer.
    f.model->openConfirmation();
    EXPECT_FALSE(f.view("confirmReady").toBool());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    const QString shownNow = f.view("confirmMessage").toString();
    f.model->performUninstall();
    ASSERT_TRUE(finished.wait(ZelkorTest::hangBoundMs));
    ASSERT_EQ(removed->size(), 1u) << f.model->resultText().toStdString();
    std::vector<std::string> went = removed->front();
    std::sort(went.begin(), went.end());
    EXPECT_EQ(went, (std::vector<std::string>{"zelkor-screen-extra", "zelkor-screen-late", "zelkor-screen-plugin",
                                              "zelkor-screen-viewer"}));
    for (const char* name : {"zelkor-screen-extra", "zelkor-screen-late", "zelkor-screen-plugin"})
        EXPECT_TRUE(shownNow.contains(iso(QString::fromLatin1(name)))) << name << ": what went was shown";
    EXPECT_TRUE(f.model->resultText().startsWith(QStringLiteral("已通过软件包管理器卸载"))) << f.model->resultText().toStdString();
    removed->clear();
    *dependents = {"zelkor-screen-plugin"};
    f.model->refreshApps();
    // The package manager removed nothing for real: the rescan lists it again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.keyOf("zelkor-screen-viewer").isEmpty(); }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(f.listed());

    // Taking an essential package of this machine along is refused with no command.
    *dependents = {"bash"};
    f.model->setSelectedAppKey(QString());
    ASSERT_TRUE(f.select("zelkor-screen-viewer"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return f.view("confirmMessage").toString().contains(QStringLiteral("bash")); }, ZelkorTest::hangBoundMs))
        << f.view("confirmMessage").toString().toStdString();
    EXPECT_FALSE(f.view("confirmMessage").toString().contains(QStringLiteral("apt remove")));
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
}


// vim's menu entry belongs to vim-common, whose removal takes vim too: the package that
// owns the entry is listed, and its row, its pane and its confirmation all show what that
// whole removal frees, once the package manager has said what goes ("预览中…" until then).
TEST(AppManagerScreen, APackageShowsItsWholeRemovalsSizeInRowPaneAndConfirmation) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    if (!ZelkorTest::PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "dpkg is missing";
    QTemporaryDir scratch;
    ZelkorTest::PrivatePackageSystem packages(scratch.path().toStdString());
    ASSERT_TRUE(packages.ready());
    ASSERT_TRUE(packages.install("zelkor-size-common", "", 300'000,
                                 {{"zelkor-size-common/applications/zelkor-size.desktop",
                                   "[Desktop Entry]\nType=Application\nName=Size Editor\n"}}));
    ASSERT_TRUE(packages.install("zelkor-size-editor", "zelkor-size-common", 1'500'000));
    auto answer = std::make_shared<std::atomic<bool>>(false);
    UninstallerFixture f([&](AppManagerKit::AppManagerEnvironment& env) {
        env.packagedEntryFolders = std::vector<fs::path>{"/srv/zelkor-size-common/applications"};
        env.simulatePackageRemoval = [answer](const std::vector<std::string>& names) {
            while (!*answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Platform::PackageManager::Outcome outcome;
            outcome.packages = {"zelkor-size-editor", names.front()};
            return outcome;
        };
    });
    // What the package and its dependent leave in the home: a dotfile of the exact name
    // (the user may have written it: offered, not ticked) and the dependent's state.
    writeFile(f.home / ".zelkor-size-commonrc", 2000);
    writeFile(f.home / ".zelkor-size-common-extra/x", 2000);  // another program's name
    writeFile(f.home / ".local/state/zelkor-size-editor/history", 3000);
    f.model->appear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appRowOf(f, "zelkor-size").isEmpty(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(appRowOf(f, "zelkor-size").value(QStringLiteral("sizeText")).toString(), QStringLiteral("预览中…"));
    *answer = true;
    const QString whole = ZelkorPro::bytesText(
        InstalledAppsKit::packageFileBytes({"zelkor-size-common", "zelkor-size-editor"}).value_or(0));
    const QString own = ZelkorPro::bytesText(InstalledAppsKit::packageFileBytes({"zelkor-size-common"}).value_or(0));
    ASSERT_NE(whole, own);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return appRowOf(f, "zelkor-size").value(QStringLiteral("sizeText")).toString() == whole; }, ZelkorTest::hangBoundMs))
        << appRowOf(f, "zelkor-size").value(QStringLiteral("sizeText")).toString().toStdString();
    ASSERT_TRUE(f.select("zelkor-size"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view("confirmReady").toBool(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.view("appSizeText").toString(), whole);
    EXPECT_TRUE(f.view("distributionText").toString().contains(QStringLiteral("本体 ") + whole))
        << f.view("distributionText").toString().toStdString();
    EXPECT_EQ(f.view("selectedSizeText").toString(), whole);
    EXPECT_TRUE(f.view("confirmMessage").toString().contains(QStringLiteral("共释放 ") + whole))
        << f.view("confirmMessage").toString().toStdString();
    EXPECT_EQ(appRowOf(f, "zelkor-size").value(QStringLiteral("sizeText")).toString(), whole);

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return f.ticked() && f.leftoverTitles().contains(QStringLiteral(".zelkor-size-commonrc")) &&
                   f.leftoverTitles().contains(QStringLiteral("zelkor-size-editor"));
        }, ZelkorTest::hangBoundMs))
        << f.leftoverTitles().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(f.leftoverTitles().contains(QStringLiteral(".zelkor-size-common-extra")));
    EXPECT_FALSE(f.leftoverTitles(true).contains(QStringLiteral(".zelkor-size-commonrc")));
    EXPECT_TRUE(f.leftoverTitles(true).contains(QStringLiteral("zelkor-size-editor")));
}

// With no system bus the package manager cannot be asked: the row holds its size back,
// and the uninstall button, which cannot act, says why beside it, in a Tab stop of its own.
TEST(AppManagerScreen, WithNoSystemBusTheUninstallButtonSaysWhy) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    if (!ZelkorTest::PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "dpkg is missing";
    QTemporaryDir scratch;
    ZelkorTest::PrivatePackageSystem packages(scratch.path().toStdString());
    ASSERT_TRUE(packages.ready());
    ASSERT_TRUE(packages.install("zelkor-nobus-viewer", "", 200'000,
                                 {{"zelkor-nobus-viewer/applications/zelkor-nobus.desktop",
                                   "[Desktop Entry]\nType=Application\nName=No Bus Viewer\n"}}));
    // This process's system bus is a socket nobody listens on.
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zelkor-no-system-bus", 1);
    UninstallerFixture f([&](AppManagerKit::AppManagerEnvironment& env) {
        env.packagedEntryFolders = std::vector<fs::path>{"/srv/zelkor-nobus-viewer/applications"};
    });
    ASSERT_TRUE(f.listed());
    EXPECT_EQ(appRowOf(f, "zelkor-nobus").value(QStringLiteral("sizeText")).toString(), QStringLiteral("无法预览"));
    ASSERT_TRUE(f.select("zelkor-nobus"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !f.view("uninstallBlockedText").toString().startsWith(QStringLiteral("正在")); }, ZelkorTest::hangBoundMs));
    const QString why = f.view("uninstallBlockedText").toString();
    EXPECT_TRUE(why.contains(QStringLiteral("system bus"), Qt::CaseInsensitive) || why.contains(QStringLiteral("系统总线")))
        << why.toStdString();
    EXPECT_TRUE(why.contains(QStringLiteral("apt remove"))) << "the command to do it by hand";
    EXPECT_FALSE(f.view("uninstallEnabled").toBool());
    EXPECT_EQ(f.view("selectedSizeText").toString(), QStringLiteral("无法预览")) << "no figure where none is known";

    // On the screen: the reason stands beside the button and the keyboard reaches it.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine, QUrl(Testing::moduleUrl + QStringLiteral("AppDetailPane.qml")));
    std::unique_ptr<QObject> pane(component.createWithInitialProperties({{QStringLiteral("manager"),
                                                                           QVariant::fromValue<QObject*>(f.model.get())}}));
    ASSERT_TRUE(pane) << component.errorString().toStdString();
    QQuickWindow window;
    auto* item = qobject_cast<QQuickItem*>(pane.get());
    window.resize(900, 600);
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(900, 600));
    window.show();
    QQuickItem* reason = findNamed(item, QStringLiteral("uninstallBlockedReason"));
    ASSERT_NE(reason, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reason->isVisible(); }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(reason->property("text").toString(), why);
    EXPECT_TRUE(reason->activeFocusOnTab());
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
}
