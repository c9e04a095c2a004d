// The storage store with its real engines on a fixture home and fixture application
// places (never this machine's Flatpaks or application folders): the app list and the
// leftover search run through the app manager, the never-clean list reaches the AI
// cleaner (also when it changes later), and the disk analyzer's folder is the one whose
// changes mark the explorer stale.
#include "CleanerWhitelist.hpp"
#include "ProStorageStore.hpp"

#include <AICleanKit/AICleaner.hpp>
#include <AppManagerKit/AppManager.hpp>
#include <DiskAnalyzerKit/DiskAnalyzer.hpp>
#include <FullCleanerKit/FullCleaner.hpp>
#include <Platform/UserDefaults.hpp>

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;

namespace {

// The parent folders are made first because an output stream creates a file but no missing
// directory.
void writeFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << std::string(bytes, 'x');
}

// Member order matters: each path is built from the one above it, the whitelist refers to the
// defaults, and the store is declared last so that it is destroyed first, while the whitelist, the
// defaults and the temporary folder still exist.
struct EngineFixture {
    QTemporaryDir dir;
    fs::path root = fs::path(dir.path().toStdString());
    fs::path home = root / "home";
    fs::path flatpaks = root / "flatpak";
    Platform::UserDefaults defaults{root / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    std::unique_ptr<ProStorageStore> store;

    EngineFixture() {
        fs::create_directories(home);
        // One Flatpak application, so the app list has something to size.
        writeFile(flatpaks / "app/org.example.Tool/current/active/files/bin/tool", 4096);
        // This write relies on the one above, which created the active folder on the way to its
        // bin folder; a stream alone could not open a file there.
        std::ofstream(flatpaks / "app/org.example.Tool/current/active/metadata")
            << "[Application]\nname=org.example.Tool\n";
        auto apps = std::make_shared<AppManagerKit::AppManagerEnvironment>();
        apps->applicationFolders = std::vector<fs::path>{root / "Applications"};
        apps->flatpakInstallations =
            std::vector<AppManagerKit::FlatpakInstallation>{{flatpaks, AppManagerKit::AppSource::flatpakUser}};
        apps->languages = std::vector<std::string>{};
        apps->desktopEntryFolders = std::vector<fs::path>{};
        apps->appImageFolders = std::vector<fs::path>{};
        StorageStoreSeams seams;
        // The lambda reads home through the fixture's own address, so the store must not outlive
        // the fixture.
        seams.layout = [this] { return Platform::HomeLayout(home); };
        // Watching does nothing here, so the tests report changes themselves by calling
        // handleFileChanges.
        seams.watch = [](std::vector<fs::path>) {};
        seams.appEnvironment = std::move(apps);
        store = std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
    }
};

// The names of the application leftovers a full scan offers; empty if it never ends.
std::set<std::string> offeredAppLeftovers(FullCleanerKit::FullCleaner& full) {
    bool scanned = false;
    // The scan reports its end through the callback, and qWaitFor below runs the event loop until
    // the flag is set.
    full.scan({FullCleanerKit::FullCleanCategory::appLeftovers}, [&] { scanned = true; });
    std::set<std::string> offered;
    // The empty set on a timeout cannot pass for a good result, because callers also expect
    // com.example.Gone to be offered.
    if (!QTest::qWaitFor([&] { return scanned; }, ZelkorTest::hangBoundMs)) return offered;
    // Only the last path component is kept, so a leftover folder .config/com.example.Gone appears
    // as com.example.Gone.
    for (const auto& result : full.results())
        for (const auto& item : result.items) offered.insert(item.url.filename().string());
    return offered;
}

}  // namespace

TEST(StorageEngines, AppListAndLeftoverSearchRunThroughTheAppManager) {
    EngineFixture f;
    AppManagerKit::AppManager* manager = f.store->appManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->homeURL(), f.home);

    // One change below an application folder sets both flags, which lets the steps below show
    // which scan clears which.
    f.store->handleFileChanges({"/Applications/Tool.app/Contents/Info.plist"});
    ASSERT_TRUE(f.store->appsDirty());
    ASSERT_TRUE(f.store->orphansDirty());

    // The leftover search lists the installed apps first, leaving their flag alone.
    bool done = false;
    f.store->scanOrphansIfNeeded(false, [&] { done = true; });
    // The app listing may be still running or already finished when the call returns, so either
    // state is accepted.
    EXPECT_TRUE(manager->isScanning() || manager->lastAppsScanDate().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, ZelkorTest::hangBoundMs));
    // This is an assertion rather than an expectation because the next line indexes the first
    // element.
    ASSERT_EQ(manager->apps().size(), 1u);
    EXPECT_EQ(manager->apps()[0].bundleID, "org.example.Tool");
    EXPECT_TRUE(manager->lastAppsScanDate().has_value());
    EXPECT_TRUE(manager->lastOrphanScanDate().has_value());
    EXPECT_FALSE(f.store->orphansDirty());
    EXPECT_TRUE(f.store->appsDirty());

    // Scanned once: appearing again starts nothing; a rescan clears the flag.
    const auto firstScan = *manager->lastAppsScanDate();
    // The apps flag is still set at this point, so this shows that a dirty list alone does not
    // start a new scan when the argument is false.
    f.store->scanAppsIfNeeded(false);
    EXPECT_FALSE(manager->isScanning());
    bool rescanned = false;
    ASSERT_TRUE(f.store->rescanApps(true, [&] { rescanned = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rescanned; }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(f.store->appsDirty());
    // Equality is allowed because two quick scans may read the same clock value.
    EXPECT_GE(*manager->lastAppsScanDate(), firstScan);
}

// The uninstaller alone knows where a linked bundle leads; the full cleaner hears of it,
// so the target's files are not offered as an uninstalled application's leftovers.
TEST(StorageEngines, TheFullCleanerKeepsTheFilesOfALinkTargetTheUninstallerKnows) {
    EngineFixture f;
    // The bundle lies outside the application folder and is reached only through the link made
    // below, so its identifier has to be found by following that link.
    fs::create_directories(f.root / "real/Linked.app/Contents");
    std::ofstream(f.root / "real/Linked.app/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.Linked</string></dict></plist>\n";
    fs::create_directories(f.root / "Applications");
    fs::create_directory_symlink(f.root / "real/Linked.app", f.root / "Applications/Linked.app");
    writeFile(f.home / ".config/com.example.Linked/settings", 3000);
    // No bundle carries this identifier, so it is the control: it must be offered, which proves
    // the leftover search really ran.
    writeFile(f.home / ".config/com.example.Gone/settings", 3000);
    bool listed = false;
    // The app scan has to finish before the full cleaner runs, since that scan is where the link's
    // target is learnt.
    ASSERT_TRUE(f.store->rescanApps(true, [&] { listed = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, ZelkorTest::hangBoundMs));
    const std::set<std::string> offered = offeredAppLeftovers(*f.store->fullCleaner());
    EXPECT_TRUE(offered.count("com.example.Gone"));
    EXPECT_FALSE(offered.count("com.example.Linked"));
}

// A link target inside a home reached through a link, learnt in one launch: after the
// home moved to another disk and its link was re-pointed, the next launch's full cleaner
// still keeps the target's files.
TEST(StorageEngines, TheFullCleanerKeepsALinkTargetsFilesAfterTheHomeMoved) {
    // EngineFixture does not fit here, as home must itself be a link and two stores must be built
    // one after the other on the same defaults.
    QTemporaryDir dir;
    const fs::path root = fs::path(dir.path().toStdString());
    const fs::path home = root / "home/u";
    fs::create_directories(root / "disk1/u/Apps/Linked.app/Contents");
    fs::create_directories(home.parent_path());
    fs::create_directory_symlink(root / "disk1/u", home);
    std::ofstream(home / "Apps/Linked.app/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.Linked</string></dict></plist>\n";
    fs::create_directories(root / "Applications");
    fs::create_directory_symlink(home / "Apps/Linked.app", root / "Applications/Linked.app");
    writeFile(home / ".config/com.example.Linked/settings", 3000);
    writeFile(home / ".config/com.example.Gone/settings", 3000);
    Platform::UserDefaults defaults{root / "defaults.json"};
    CleanerWhitelist whitelist{defaults};
    // Each call builds a new store with a new environment, so what one launch learns can reach the
    // next only through the shared defaults or the disk.
    auto launch = [&] {
        auto apps = std::make_shared<AppManagerKit::AppManagerEnvironment>();
        apps->applicationFolders = std::vector<fs::path>{root / "Applications"};
        apps->flatpakInstallations = std::vector<AppManagerKit::FlatpakInstallation>{};
        apps->languages = std::vector<std::string>{};
        apps->desktopEntryFolders = std::vector<fs::path>{};
        apps->appImageFolders = std::vector<fs::path>{};
        // The defaults are declared before both stores and so outlive them, as this raw pointer
        // requires.
        apps->settings = &defaults;
        StorageStoreSeams seams;
        seams.layout = [home] { return Platform::HomeLayout(home); };
        seams.watch = [](std::vector<fs::path>) {};
        seams.appEnvironment = std::move(apps);
        return std::make_unique<ProStorageStore>(home, whitelist, std::move(seams));
    };
    {
        // The first store lives only in this block, so it is gone before the home is moved.
        auto first = launch();
        bool listed = false;
        ASSERT_TRUE(first->rescanApps(true, [&] { listed = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, ZelkorTest::hangBoundMs));
    }
    // Only the link is removed, not its target. Without it the later launch cannot find the bundle
    // by looking in Applications and depends on what was remembered.
    fs::remove(root / "Applications/Linked.app");
    fs::create_directories(root / "disk2");
    fs::copy(root / "disk1/u", root / "disk2/u", fs::copy_options::recursive);
    // The old link must go first, because creating a link fails when the name is already taken.
    // The data under disk1 is untouched by this.
    fs::remove(home);
    fs::create_directory_symlink(root / "disk2/u", home);
    // With the old copy gone, the bundle is reachable only on disk2, so a remembered disk1 path
    // would lead nowhere.
    fs::remove_all(root / "disk1/u/Apps");

    auto later = launch();
    // No app scan is requested in this launch, so the kept files rest on what the first one
    // learnt.
    const std::set<std::string> offered = offeredAppLeftovers(*later->fullCleaner());
    EXPECT_TRUE(offered.count("com.example.Gone"));
    EXPECT_FALSE(offered.count("com.example.Linked"));
}

TEST(StorageEngines, TheAICleanerObeysTheNeverCleanList) {
    EngineFixture f;
    for (const char* name : {"a", "b", "c"}) writeFile(f.home / ".claude/logs" / name, 8192);
    f.whitelist.add(f.home / ".claude/logs/a");
    AICleanKit::AICleaner* cleaner = f.store->aiCleaner();
    std::vector<fs::path> moved;
    cleaner->setTrash([&](const std::vector<fs::path>& paths) {
        moved.insert(moved.end(), paths.begin(), paths.end());
        return std::vector<bool>(paths.size(), true);
    });
    bool scanned = false;
    ASSERT_TRUE(f.store->rescanAI([&] { scanned = true; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return scanned; }, ZelkorTest::hangBoundMs));
    // All three files count as selected, even the one listed before the scan; the list takes
    // effect when cleaning.
    ASSERT_EQ(cleaner->selectedCount(), 3u);

    // Added after the scan: the engine hears of it before it cleans.
    f.whitelist.add(f.home / ".claude/logs/b");
    std::optional<AICleanKit::AICleanOutcome> outcome;
    // A separate flag marks the end, since the outcome is optional and could arrive empty.
    bool finished = false;
    cleaner->clean([&](std::optional<AICleanKit::AICleanOutcome> o) {
        outcome = o;
        finished = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, ZelkorTest::hangBoundMs));
    ASSERT_TRUE(outcome);
    // Of the three selected files, a was listed before the scan and b after it, which leaves only
    // c.
    EXPECT_EQ(outcome->count, 1);
    EXPECT_EQ(moved, std::vector<fs::path>{f.home / ".claude/logs/c"});
}

TEST(StorageEngines, TheAnalyzersFolderDecidesWhatMarksTheExplorerStale) {
    EngineFixture f;
    writeFile(f.home / "Documents/a", 4096);
    DiskAnalyzerKit::DiskAnalyzer* analyzer = f.store->diskAnalyzer();
    ASSERT_NE(analyzer, nullptr);
    const auto before = f.store->watchedPaths();
    EXPECT_EQ(std::find(before.begin(), before.end(), f.home / "Documents"), before.end());

    bool listed = false;
    // The trailing slash is deliberate: paths with and without it compare unequal, so the check
    // below also shows that the watched folder is stored without it.
    analyzer->scan(f.home / "Documents/", true, false, [&] { listed = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(f.store->watchedPaths().back(), f.home / "Documents");
    ASSERT_EQ(analyzer->cache().size(), 1u);

    // DocumentsOld begins with the same letters as Documents, so a plain text prefix test would
    // wrongly mark the explorer stale.
    f.store->handleFileChanges({(f.home / "DocumentsOld/x").string()});
    EXPECT_FALSE(f.store->diskDirty());
    EXPECT_EQ(analyzer->cache().size(), 1u);
    // The file b is never created; the reported path alone sets the flag and empties the cache.
    f.store->handleFileChanges({(f.home / "Documents/b").string()});
    EXPECT_TRUE(f.store->diskDirty());
    EXPECT_TRUE(analyzer->cache().empty());
}
