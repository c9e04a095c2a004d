// The storage store's flags, scans and suppression over fake engines and a manual clock,
// the never-clean list and its stored form, and the clean history.
#include <gtest/gtest.h>

#include <Platform/UserDefaults.hpp>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "ProStorageStore.hpp"
#include "WhitelistCodec.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace ZelkorPro;
using namespace std::chrono_literals;

namespace {

struct FakeEngine {
    bool scanned = false;
    bool busy = false;
    int scans = 0;
    std::vector<bool> forces;
    std::function<void()> pending;
    std::vector<fs::path> listing;

    StorageScanTarget target() {
        return {[this] { return scanned; }, [this] { return busy; },
                [this](bool force, std::function<void()> done) {
                    ++scans;
                    forces.push_back(force);
                    busy = true;
                    pending = std::move(done);
                },
                [this] { return listing; }};
    }
    void finish() {
        busy = false;
        scanned = true;
        auto done = std::move(pending);
        pending = nullptr;
        if (done) done();
    }
};

struct ManualClock {
    std::chrono::milliseconds now{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> tasks;
    void advance(std::chrono::milliseconds by) {
        now += by;
        while (!tasks.empty() && tasks.begin()->first <= now) {
            auto task = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            task();
        }
    }
};

struct StoreFixture {
    QTemporaryDir dir;
    fs::path home = fs::path(dir.path().toStdString()) / "home";
    FakeEngine full, ai, models, apps, orphans;
    ManualClock clock;
    std::optional<fs::path> analyzerFolder;
    std::vector<fs::path> invalidated;
    std::vector<std::vector<fs::path>> watchRequests;
    std::unique_ptr<ProStorageStore> store;

    StoreFixture() {
        StorageStoreSeams seams;
        seams.fullClean = full.target();
        seams.ai = ai.target();
        seams.models = models.target();
        seams.apps = apps.target();
        seams.orphans = orphans.target();
        seams.analyzer = {[this] { return analyzerFolder; }, [this](const fs::path& p) { invalidated.push_back(p); }};
        seams.layout = [this] { return Platform::HomeLayout(home); };
        seams.after = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            clock.tasks.emplace(clock.now + delay, std::move(task));
        };
        seams.watch = [this](std::vector<fs::path> folders) { watchRequests.push_back(std::move(folders)); };
        store = std::make_unique<ProStorageStore>(std::move(seams));
    }
    std::string at(const std::string& relative) const { return (home / relative).string(); }
    std::array<bool, 6> flags() const {
        return {store->fullCleanDirty(), store->aiDirty(),      store->modelsDirty(),
                store->appsDirty(),      store->orphansDirty(), store->diskDirty()};
    }
};

}  // namespace

TEST(StorageStore, ChangedPathsMarkTheResultsBuiltFromThem) {
    //                     full   ai     models apps   orphans disk
    struct Case {
        std::string path;
        std::array<bool, 6> expected;
    };
    // Relative paths are below the home folder.
    const std::vector<Case> cases{
        {"Library/Caches/com.x/file", {true, true, true, false, true, false}},
        {".cache/thumbnails/a.png", {true, true, true, false, true, false}},
        {".config/Code/Cache/x", {true, true, true, false, true, false}},
        {".var/app/org.gimp.GIMP/cache/x", {true, false, false, false, true, false}},
        {".claude/projects/p.jsonl", {false, true, false, false, false, false}},
        {".ollama/models/blobs/sha", {false, true, true, false, false, false}},
        {"mlx_models/m", {false, false, true, false, false, false}},
        {"Library/Preferences/x.plist", {false, false, false, false, true, false}},
        {"/Applications/Safari.app/Contents/Info.plist", {false, false, false, true, true, false}},
        {"Applications/Tool.app", {false, false, false, true, true, false}},
        {".local/share/flatpak/app/org.x/current", {true, true, true, true, true, false}},
        // A shared prefix is not a parent folder.
        {"/Applications Old/x", {false, false, false, false, false, false}},
        {"Library/CachesOld/x", {false, false, false, false, false, false}},
        {".claudette/x", {false, false, false, false, false, false}},
        {"Documents/report.txt", {false, false, false, false, false, false}},
        // The app's own writes and the Trash its cleaners fill change no result.
        {".local/share/ZelkorPro/history.sqlite-journal", {false, false, false, false, false, false}},
        {".local/share/ZelkorPro/AISessionBackups/x", {false, false, false, false, false, false}},
        {".config/ZelkorPro/defaults.json", {false, false, false, false, false, false}},
        {".cache/ZelkorPro/icons/a.png", {false, false, false, false, false, false}},
        {".local/state/ZelkorPro/x", {false, false, false, false, false, false}},
        {".local/share/Trash/files/go-build", {false, false, false, false, false, false}},
        {".local/share/Trash/info/go-build.trashinfo", {false, false, false, false, false, false}},
        // GVfs's metadata daemon rewrites its journal for every file moved to the Trash.
        {".local/share/gvfs-metadata/home-8b900d20.log", {false, false, false, false, false, false}},
        {".local/share/ZelkorProX/x", {true, true, true, false, true, false}},
    };
    for (const auto& c : cases) {
        StoreFixture fresh;
        fresh.store->handleFileChanges({c.path.front() == '/' ? c.path : fresh.at(c.path)});
        EXPECT_EQ(fresh.flags(), c.expected) << c.path;
    }
}

TEST(StorageStore, AnalyzerFolderIsInvalidatedPathByPath) {
    StoreFixture f;
    f.store->handleFileChanges({f.at("Documents/a")});
    EXPECT_FALSE(f.store->diskDirty());

    f.analyzerFolder = f.home / "Documents";
    EXPECT_EQ(f.store->watchedPaths().back(), f.home / "Documents");
    QSignalSpy diskChanged(f.store.get(), &ProStorageStore::diskDirtyChanged);
    f.store->handleFileChanges({f.at("Documents/a"), f.at("Pictures/b"), f.at("Documents/sub/c")});
    EXPECT_TRUE(f.store->diskDirty());
    EXPECT_EQ(f.invalidated, (std::vector<fs::path>{f.home / "Documents/a", f.home / "Documents/sub/c"}));
    f.store->handleFileChanges({f.at("Documents/d")});
    EXPECT_EQ(diskChanged.count(), 1);  // already set: no second notification
    f.store->handleFileChanges({});
    EXPECT_EQ(f.invalidated.size(), 3u);
}

TEST(StorageStore, ChangesDuringSuppressionAreHeldAndOnlyTheRemovedItemsDropped) {
    StoreFixture f;
    const std::string removed = f.at(".cache/go-build");
    f.store->beginSuppression();
    f.store->beginSuppression();
    f.store->handleFileChanges({removed, removed + "/ab/cd"});
    f.store->endSuppressionAfterDelay(std::vector<std::string>{removed});
    f.clock.advance(1000ms);
    f.store->handleFileChanges({f.at(".claude/x"), f.at(".cache/go-buildx")});
    f.store->endSuppressionAfterDelay(std::vector<std::string>{});
    EXPECT_EQ(f.store->suppressDepth(), 2);

    f.clock.advance(2000ms);  // the first bracket ends 3 s after its operation
    EXPECT_EQ(f.store->suppressDepth(), 1);
    EXPECT_EQ(f.flags(), (std::array<bool, 6>{}));

    f.clock.advance(1000ms);  // the last one: held changes outside the removed item count
    EXPECT_EQ(f.store->suppressDepth(), 0);
    EXPECT_TRUE(f.store->aiDirty());
    EXPECT_TRUE(f.store->fullCleanDirty());  // .cache/go-buildx is not below the removed folder

    StoreFixture g;
    g.store->beginSuppression();
    g.store->handleFileChanges({g.at(".cache/x/y")});
    g.store->endSuppressionAfterDelay(std::vector<std::string>{g.at(".cache/x")});
    g.clock.advance(3000ms);
    EXPECT_EQ(g.flags(), (std::array<bool, 6>{}));
    // A late extra end never takes the depth below 0.
    g.store->endSuppressionAfterDelay(std::vector<std::string>{});
    g.clock.advance(3000ms);
    EXPECT_EQ(g.store->suppressDepth(), 0);
}

// A removal by one screen makes every other result that still lists the path (or a path
// inside or around it) stale at once; the remover's own result has dropped it already.
TEST(StorageStore, ARemovalMarksEveryOtherResultThatListsThePathStale) {
    StoreFixture f;
    const fs::path conversations = f.home / ".cache/lm-studio/conversations";
    f.full.listing = {f.home / ".cache/fontconfig"};
    f.ai.listing = {f.home / ".cache/pip", conversations / "1.json"};
    f.models.listing = {f.home / ".cache/lm-studio"};
    f.orphans.listing = {f.home / ".cache/lm-studio-old"};
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{conversations.string() + "/"});
    EXPECT_TRUE(f.store->aiDirty());
    EXPECT_TRUE(f.store->modelsDirty());
    EXPECT_FALSE(f.store->fullCleanDirty());
    EXPECT_FALSE(f.store->orphansDirty());
    f.clock.advance(3000ms);
    EXPECT_EQ(f.store->suppressDepth(), 0);

    // A result too long for the GUI thread is walked on a worker; its flag follows.
    f.orphans.listing = {conversations / "2.json"};
    StorageScanTarget walkedLater = f.orphans.target();
    walkedLater.listed = {};
    walkedLater.listedLater = [&f] { return [listing = f.orphans.listing] { return listing; }; };
    f.store->setAppTargets(f.apps.target(), std::move(walkedLater));
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{conversations.string()});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.store->orphansDirty(); }, ZelkorTest::hangBoundMs));
    f.clock.advance(3000ms);
}

// Stale is what a result still lists of what went: once the other screen's own clean
// found the path gone and dropped it, its banner goes; a change the watcher saw, or a
// removal it still lists, keeps it.
TEST(StorageStore, AResultStaleOnlyByARemovalItNoLongerListsIsFreshAgain) {
    StoreFixture f;
    const fs::path logs = f.home / ".cache/lm-studio/server-logs";
    f.full.listing = {logs, f.home / ".cache/fontconfig"};
    f.ai.listing = {logs / "2024-05.log", f.home / ".cache/pip"};
    f.models.listing = {logs};
    // The full clean takes the logs: the AI tool list and the model list still show them.
    f.full.listing = {f.home / ".cache/fontconfig"};
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{logs.string()});
    f.clock.advance(3000ms);
    ASSERT_TRUE(f.store->aiDirty());
    ASSERT_TRUE(f.store->modelsDirty());
    f.store->handleFileChanges({f.at("models/m.gguf")});
    ASSERT_TRUE(f.store->modelsDirty());
    // The AI clean finds its item gone and drops it; the model list saw a change of its own.
    f.ai.listing = {f.home / ".cache/pip"};
    f.models.listing = {};
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{});
    f.clock.advance(3000ms);
    EXPECT_FALSE(f.store->aiDirty());
    EXPECT_TRUE(f.store->modelsDirty());
    EXPECT_FALSE(f.store->fullCleanDirty());
    // Stale again by another removal, a later one that it still lists keeps the banner.
    f.ai.listing = {logs, f.home / ".cache/pip"};
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{logs.string()});
    f.store->beginSuppression();
    f.store->endSuppressionAfterDelay(std::vector<std::string>{});
    f.clock.advance(3000ms);
    EXPECT_TRUE(f.store->aiDirty());
}

// What a clean writes besides removing its items: the Trash entries, then the history
// row and GVfs's metadata journal (inside the bracket or after it has closed). None of it
// makes a result stale, and the explorer showing the home folder still hears of every change.
TEST(StorageStore, ACleanLeavesNoStaleFlag) {
    StoreFixture f;
    f.analyzerFolder = f.home;
    const std::string removed = f.at(".cache/go-build");
    f.store->beginSuppression();
    f.store->handleFileChanges({removed + "/ab/cd", removed, f.at(".local/share/Trash/files/go-build"),
                                f.at(".local/share/Trash/info/go-build.trashinfo")});
    f.store->endSuppressionAfterDelay(std::vector<std::string>{removed});
    f.store->handleFileChanges({f.at(".local/share/ZelkorPro/history.sqlite-journal")});
    f.clock.advance(3000ms);
    f.store->handleFileChanges({f.at(".local/share/ZelkorPro/history.sqlite"), f.at(".config/ZelkorPro/defaults.json"),
                                f.at(".local/share/gvfs-metadata/home")});
    EXPECT_EQ(f.flags(), (std::array<bool, 6>{}));
    EXPECT_EQ(f.invalidated.size(), 6u);
}

// A change the watcher saw before a result's scan began is in that result already: it
// never marks it stale, however late its batch arrives; one seen after does, and results
// scanned before it are marked by it as ever.
TEST(StorageStore, AChangeSeenBeforeAScanBeganNeverMarksItsResultStale) {
    StoreFixture f;
    const auto before = std::chrono::steady_clock::now();
    f.store->scanFullCleanIfNeeded(true);
    f.full.finish();
    const auto after = std::chrono::steady_clock::now() + 1ms;
    using Change = Platform::FsChangeWatcher::Change;
    // Gathered behind an earlier change: it arrives after the scan, seen before it began.
    f.store->handleChangesSeen({Change{f.at("Library/Caches/com.x/old"), before}});
    EXPECT_FALSE(f.store->fullCleanDirty());
    // The AI result was never scanned since: the same change is news to it.
    EXPECT_TRUE(f.store->aiDirty());
    f.store->handleChangesSeen(
        {Change{f.at("Library/Caches/com.x/old"), before}, Change{f.at("Library/Caches/com.x/new"), after}});
    EXPECT_TRUE(f.store->fullCleanDirty());
}

TEST(StorageStore, ScansStartOnceAndNeverWhileTheEngineWorks) {
    StoreFixture f;
    f.store->handleFileChanges({f.at(".cache/x")});
    ASSERT_TRUE(f.store->fullCleanDirty());

    f.store->scanFullCleanIfNeeded(false);
    f.store->scanFullCleanIfNeeded(true);  // busy: refused
    EXPECT_EQ(f.full.scans, 1);
    f.full.finish();
    EXPECT_FALSE(f.store->fullCleanDirty());

    f.store->handleFileChanges({f.at(".cache/x")});
    f.store->scanFullCleanIfNeeded(false);  // scanned once: a stale result waits for the banner
    EXPECT_EQ(f.full.scans, 1);
    EXPECT_TRUE(f.store->fullCleanDirty());

    // Cleaning counts as busy for every engine.
    f.ai.busy = true;
    EXPECT_FALSE(f.store->rescanAI());
    f.store->scanAIIfNeeded(true);
    EXPECT_EQ(f.ai.scans, 0);
    f.ai.busy = false;
    EXPECT_TRUE(f.store->rescanAI());
    EXPECT_EQ(f.ai.scans, 1);

    f.store->scanAppsIfNeeded(true);
    EXPECT_EQ(f.apps.forces, std::vector<bool>{true});
}

TEST(StorageStore, OrphanSearchListsTheAppsFirstAndLeavesTheirFlag) {
    StoreFixture f;
    f.store->handleFileChanges({"/Applications/X.app"});
    bool done = false;
    f.store->scanOrphansIfNeeded(false, [&] { done = true; });
    EXPECT_EQ(f.apps.scans, 1);
    EXPECT_EQ(f.apps.forces, std::vector<bool>{false});
    EXPECT_EQ(f.orphans.scans, 0);
    f.apps.finish();
    EXPECT_EQ(f.orphans.scans, 1);
    f.orphans.finish();
    EXPECT_TRUE(done);
    EXPECT_FALSE(f.store->orphansDirty());
    EXPECT_TRUE(f.store->appsDirty());

    done = false;
    f.store->scanOrphansIfNeeded(false, [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(f.orphans.scans, 1);
}

TEST(StorageStore, WatchesTheResolvedRootsOfTheCurrentHome) {
    StoreFixture f;
    ASSERT_EQ(f.watchRequests.size(), 1u);
    const auto& watched = f.watchRequests[0];
    const auto has = [&](const fs::path& p) { return std::find(watched.begin(), watched.end(), p) != watched.end(); };
    EXPECT_TRUE(has(f.home / "Library/Caches"));
    EXPECT_TRUE(has(f.home / ".cache"));
    EXPECT_TRUE(has(f.home / ".config"));
    EXPECT_TRUE(has(f.home / ".claude"));
    EXPECT_TRUE(has("/Applications"));
    EXPECT_FALSE(has(f.home));
    f.analyzerFolder = f.home / "Music";
    f.store->restartWatching();
    EXPECT_EQ(f.watchRequests.back().back(), f.home / "Music");
}

// A watched folder made after watching began (the first program to use a cache folder
// makes it) is watched from the next scan on, by every screen's scan; without a change
// of folders the scans start no new watch.
TEST(StorageStore, AWatchedFolderMadeSinceIsWatchedFromTheNextScan) {
    StoreFixture f;
    ASSERT_EQ(f.watchRequests.size(), 1u);
    struct Case {
        const char* folder;
        std::function<void()> scan;
        FakeEngine* engine;
    };
    for (const Case& c : {Case{".cache", [&] { f.store->scanFullCleanIfNeeded(true); }, &f.full},
                          Case{".claude", [&] { f.store->scanAIIfNeeded(true); }, &f.ai},
                          Case{"mlx_models", [&] { f.store->scanModelsIfNeeded(true); }, &f.models},
                          Case{".config", [&] { f.store->scanOrphansIfNeeded(true); }, &f.orphans}}) {
        SCOPED_TRACE(c.folder);
        const auto scanOnce = [&] {
            c.scan();
            if (c.engine == &f.orphans) f.apps.finish();  // the orphans' search waits for the apps
            c.engine->finish();
        };
        const auto before = f.watchRequests.size();
        scanOnce();
        EXPECT_EQ(f.watchRequests.size(), before) << "nothing new: no restart";
        fs::create_directories(f.home / c.folder);
        scanOnce();
        ASSERT_EQ(f.watchRequests.size(), before + 1);
        const auto& watched = f.watchRequests.back();
        EXPECT_NE(std::find(watched.begin(), watched.end(), f.home / c.folder), watched.end());
    }
}

TEST(CleanerWhitelist, KeepsEntriesStandardizedSortedAndStoredAsJson) {
    QTemporaryDir dir;
    Platform::UserDefaults defaults(fs::path(dir.path().toStdString()) / "defaults.json");
    CleanerWhitelist list(defaults);
    QSignalSpy changed(&list, &CleanerWhitelist::pathsChanged);

    list.add("/Users/a/Caches/");
    list.add("/Users/a/Caches");
    list.add("/Users/a/x/../B");
    list.add("/Users/a/a");
    EXPECT_EQ(list.paths(), (std::vector<std::string>{"/Users/a/B", "/Users/a/Caches", "/Users/a/a"}));
    EXPECT_EQ(changed.count(), 3);
    list.flush();
    const auto stored = defaults.dataValue(CleanerWhitelist::defaultsKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()),
              R"(["\/Users\/a\/B","\/Users\/a\/Caches","\/Users\/a\/a"])");

    // Itself, below it and (since removing it would take the entry along) above it.
    EXPECT_TRUE(list.contains("/Users/a/Caches"));
    EXPECT_TRUE(list.contains("/Users/a/Caches/x/y"));
    EXPECT_TRUE(list.contains("/Users/a"));
    EXPECT_FALSE(list.contains("/Users/a/CachesOld"));
    EXPECT_FALSE(list.contains("/Users/a/caches"));

    list.remove("/not/there");
    EXPECT_EQ(changed.count(), 4);

    // The panel's rows change one at a time, in place.
    QAbstractItemModel* rows = list.entries();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
    list.add("/Users/a/Bz");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(rows->data(rows->index(1, 0), rows->roleNames().key("path")).toString(), QStringLiteral("/Users/a/Bz"));
    list.removeURL("/Users/a/Caches/");
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(rows->rowCount(), 3);
    EXPECT_FALSE(list.contains("/Users/a/Caches/x"));
    // A snapshot answers on any thread as the list stood when it was taken.
    const auto before = list.snapshot();
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(before->contains("/Users/a/Bz/q"));
    EXPECT_FALSE(list.snapshot()->contains("/Users/a/Bz/q"));
}

TEST(CleanerWhitelist, RoundTripsNamesThatAreNotUtf8AndKeepsAStoredListAsItIs) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "defaults.json";
    const std::string odd = std::string("/home/u/caf") + std::string("\xE9\xFF", 2) + "/\xE4\xB8\xAD\"q\\";
    {
        Platform::UserDefaults defaults(file);
        CleanerWhitelist list(defaults);
        list.add(odd);
    }
    {
        Platform::UserDefaults defaults(file);
        CleanerWhitelist list(defaults);
        EXPECT_EQ(list.paths(), std::vector<std::string>{odd});
        EXPECT_TRUE(list.contains(odd + "/inner"));
    }
    {
        // Written by hand: unsorted, a duplicate, spaces, a trailing "/".
        Platform::UserDefaults defaults(file);
        const std::string json = R"( [ "/b" , "/a/Caches/", "/b" ] )";
        defaults.setData(CleanerWhitelist::defaultsKey, std::vector<std::uint8_t>(json.begin(), json.end()));
        CleanerWhitelist list(defaults);
        EXPECT_EQ(list.paths(), (std::vector<std::string>{"/b", "/a/Caches/", "/b"}));
        EXPECT_TRUE(list.contains("/a/Caches/x"));
        list.remove("/b");
        EXPECT_EQ(list.paths(), std::vector<std::string>{"/a/Caches/"});
    }
    for (const char* bad : {"{}", "[1]", "[\"a\"", "[\"a\"] x", "[\"\\q\"]", ""})
        EXPECT_FALSE(decodeWhitelist(bad)) << bad;
    EXPECT_EQ(decodeWhitelist(R"(["\u4e2d\ud83d\ude00"])"), std::vector<std::string>{"\xE4\xB8\xAD\xF0\x9F\x98\x80"});
}

TEST(CleanHistory, RecordsOnlyRunsThatRemovedSomethingAndListsTheNewest) {
    QTemporaryDir dir;
    HistoryStore store(dir.filePath(QStringLiteral("history.sqlite")));
    EXPECT_FALSE(recordCleanHistory(store, 4096, 0, {QStringLiteral("User Caches")}));
    EXPECT_TRUE(store.cleanRecords().isEmpty());

    CleanerHistoryModel model(store);
    EXPECT_FALSE(model.hasRecords());
    for (int i = 1; i <= 7; ++i) ASSERT_TRUE(recordCleanHistory(store, 1000 * i, i, {}));
    ASSERT_TRUE(recordCleanHistory(store, 0, 1, {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_TRUE(store.save());          // the store writes on its own thread
    QCoreApplication::processEvents();  // and announces each row through the event loop
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_TRUE(model.totalText().contains(QStringLiteral("28 KB"))) << model.totalText().toStdString();
    const QModelIndex newest = model.index(0);
    EXPECT_EQ(model.data(newest, CleanerHistoryModel::CategoriesTextRole).toString(), QStringLiteral("A \u00B7 B"));
    EXPECT_EQ(model.data(newest, CleanerHistoryModel::BytesTextRole).toString(), QStringLiteral("0 字节"));
    EXPECT_TRUE(model.data(model.index(1), CleanerHistoryModel::CategoriesTextRole).toString().isEmpty());

    // What went to the Trash is not freed yet: shown apart, in the row and the total.
    ASSERT_TRUE(recordCleanHistory(store, 0, 2, {}, 5000));
    ASSERT_TRUE(recordCleanHistory(store, 3000, 2, {}, 6000));
    EXPECT_TRUE(store.save());
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.totalText().startsWith(QStringLiteral("累计释放 31 KB"))) << model.totalText().toStdString();
    EXPECT_TRUE(model.totalText().contains(QStringLiteral("11 KB 在废纸篓"))) << model.totalText().toStdString();
    EXPECT_EQ(model.data(model.index(0), CleanerHistoryModel::BytesTextRole).toString(), QStringLiteral("3 KB"));
    EXPECT_EQ(model.data(model.index(0), CleanerHistoryModel::TrashedTextRole).toString(), QStringLiteral("另有 6 KB 在废纸篓"));
    EXPECT_EQ(model.data(model.index(1), CleanerHistoryModel::BytesTextRole).toString(), QStringLiteral("5 KB 移到废纸篓"));
    EXPECT_TRUE(model.data(model.index(1), CleanerHistoryModel::TrashedTextRole).toString().isEmpty());

    model.setLimit(0);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.hasRecords());
    model.setLimit(6);
    model.remove(0);
    EXPECT_EQ(store.cleanRecords().size(), 9);
}
