#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "ZelkorTest/OwnerTeardown.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"
#include "ZelkorTest/WithoutReadOverride.hpp"
#include "FullCleanTestSupport.hpp"
#include "BaseKit/PathContainment.hpp"
#include "FullCleanerKit/FullCleaner.hpp"
#include "Platform/Trash.hpp"
#include "Platform/Xdg.hpp"

namespace {

namespace fs = std::filesystem;
using namespace FullCleanerKit;
using namespace FullCleanerKit::FullCleanStates;
using namespace FullCleanTest;

// Set up before main(): the Trash these tests fill is a temporary folder.
[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

struct Harness {
    TempDir root;
    fs::path home = root / "home";
    // The owner can be destroyed before the harness, as the app's GUI executor can.
    ZelkorTest::DisposableOwner ownerSlot;
    QueueExecutor& owner = *ownerSlot;
    QueueExecutor workers;
    std::unique_ptr<FullCleaner> engine;
    std::vector<FullCleanState> states;
    std::vector<std::optional<std::string>> tools;

    explicit Harness(const std::function<void(ScannerEnvironment&)>& adjust = {}) {
        fs::create_directories(home);
        ScannerEnvironment env;
        env.applicationFolders = {};
        env.flatpakInstallations = std::vector<InstalledAppsKit::FlatpakInstallation>{
            {root / "flatpak", InstalledAppsKit::AppSource::flatpakUser}};
        env.desktopEntryFolders = std::vector<fs::path>{};
        env.appImageFolders = std::vector<fs::path>{};
        env.toolSearchDirectories = {root / "tools"};
        env.toolQueryTimeout = 5.0;
        env.toolCleanupTimeout = 5.0;
        env.now = fixedNow;
        if (adjust) adjust(env);
        engine = std::make_unique<FullCleaner>(owner, workers, env);
        engine->setObserver([this](FullCleaner::Property p) {
            if (p == FullCleaner::Property::state) states.push_back(engine->state());
            if (p == FullCleaner::Property::runningTool) tools.push_back(engine->runningTool());
        });
        engine->setHomeURL(home);
    }

    /// Runs worker and owner tasks until nothing is left; workers newest-first when
    /// `reverse`, so categories finish in the opposite order of their start.
    void drain(bool reverse = false) {
        for (;;) {
            if (reverse ? workers.runNewest() : workers.runOldest()) continue;
            if (owner.runOldest()) continue;
            break;
        }
    }

    const FullCleanScanResult* result(FullCleanCategory c) const {
        for (const auto& r : engine->results())
            if (r.category == c) return &r;
        return nullptr;
    }
    const FullCleanItem* item(const fs::path& url) const {
        for (const auto& r : engine->results())
            for (const auto& i : r.items)
                if (i.url == url) return &i;
        return nullptr;
    }
    std::optional<FullCleanSummary> clean() {
        std::optional<FullCleanSummary> out;
        bool called = false;
        engine->clean([&](std::optional<FullCleanSummary> s) {
            out = std::move(s);
            called = true;
        });
        drain();
        EXPECT_TRUE(called);
        return out;
    }
};

bool present(const fs::path& p) { return fs::exists(fs::symlink_status(p)); }

TEST(FullCleaner, ScanKeepsRequestedOrderWhenCategoriesFinishBackwards) {
    Harness h;
    writeAged(h.home / "Library/Caches/old/f", 4000, 30);
    writeAged(h.home / "Library/Caches/new/f", 4000, 1);
    writeAged(h.home / ".var/app/org.a.App/cache/c/f", 4000, 30);
    writeAged(h.home / "Library/Preferences/com.gone.app.plist", 100, 30);
    writeAged(h.home / "Library/Developer/Xcode/iOS DeviceSupport/17/f", 100, 30);

    bool finished = false;
    h.engine->scan(allFullCleanCategories(), [&] { finished = true; });
    EXPECT_EQ(h.engine->state(), (FullCleanState{Scanning{0, 9, FullCleanCategory::userSystemCaches}}));
    // A second scan while this one runs changes nothing.
    h.engine->scan({FullCleanCategory::appLeftovers});
    EXPECT_EQ(h.workers.pending(), 9u);
    h.drain(true);

    ASSERT_TRUE(finished);
    ASSERT_EQ(h.states.size(), 10u);
    const std::vector<FullCleanCategory>& all = allFullCleanCategories();
    for (int k = 1; k <= 8; ++k)
        EXPECT_EQ(h.states[k], (FullCleanState{Scanning{k, 9, all[9 - k]}})) << k;
    EXPECT_EQ(h.states.back(), FullCleanState{Completed{}});
    EXPECT_TRUE(h.engine->lastScanDate().has_value());

    std::vector<FullCleanCategory> order;
    for (const auto& r : h.engine->results()) order.push_back(r.category);
    EXPECT_EQ(order, (std::vector<FullCleanCategory>{FullCleanCategory::userSystemCaches, FullCleanCategory::appContainers,
                                                    FullCleanCategory::appLeftovers,
                                                    FullCleanCategory::xcodeDeviceSupport}));
    // Recommended items are selected, leftovers and young items are not.
    EXPECT_TRUE(h.engine->selectedItems().count(h.item(h.home / "Library/Caches/old")->id));
    EXPECT_FALSE(h.engine->selectedItems().count(h.item(h.home / "Library/Caches/new")->id));
    EXPECT_FALSE(h.engine->isCategoryFullySelected(FullCleanCategory::appLeftovers));
    h.engine->selectAllInCategory(FullCleanCategory::appLeftovers);
    EXPECT_TRUE(h.engine->isCategoryFullySelected(FullCleanCategory::appLeftovers));
    h.engine->selectAllInCategory(FullCleanCategory::goBuildCache);
    EXPECT_FALSE(h.engine->isCategoryFullySelected(FullCleanCategory::goBuildCache));

    const std::size_t count = h.engine->selectedCount();
    const std::int64_t selected = h.engine->selectedCleanable();
    h.engine->toggleSelection(Uuid::random());
    EXPECT_EQ(h.engine->selectedCount(), count + 1);
    EXPECT_EQ(h.engine->selectedCleanable(), selected);

    Harness homeless;
    homeless.engine = std::make_unique<FullCleaner>(homeless.owner, homeless.workers);
    homeless.engine->scan(allFullCleanCategories());
    EXPECT_EQ(homeless.engine->state(), FullCleanState{Failed{"No home directory set"}});
}

TEST(FullCleaner, DestroyedWhileScanningWaitsForTheScan) {
    // The cleaner goes while a worker scans: the destruction returns only once the scan
    // ended (the clock and tools the cleaner was given may go right after it), and its
    // result neither reaches the cleaner nor the owner executor, which goes next.
    ZelkorTest::BusyWorker busy;
    Harness h([&](ScannerEnvironment& env) {
        env.now = [&] {
            busy.block();
            return fixedNow();
        };
    });
    writeAged(h.home / "Library/Caches/old/f", 4000, 30);
    bool finished = false;
    h.engine->scan({FullCleanCategory::userSystemCaches}, [&] { finished = true; });
    std::thread worker([&] { h.workers.runOne(); });
    EXPECT_TRUE(ZelkorTest::destructionWaitsFor(busy, [&] { h.engine.reset(); }));
    h.ownerSlot.destroy();
    worker.join();
    EXPECT_EQ(h.workers.pending(), 0u);
    EXPECT_FALSE(finished);
}

TEST(FullCleaner, CleanFeedsTheTrashInBatchesOfSixteen) {
    Harness h;
    std::int64_t expectedBytes = 0;
    for (int i = 0; i < 40; ++i) writeAged(h.home / ".cache" / ("c" + std::to_string(i)) / "f", 5000, 30);
    h.engine->scan({FullCleanCategory::userSystemCaches});
    h.drain();
    ASSERT_EQ(h.engine->selectedCount(), 40u);
    expectedBytes = h.engine->selectedCleanable();
    h.states.clear();

    const auto summary = h.clean();
    ASSERT_TRUE(summary.has_value());
    const std::vector<FullCleanState> progress = {
        {Cleaning{0, 40}}, {Cleaning{16, 40}}, {Cleaning{32, 40}}, {Cleaning{40, 40}}, {Cleaned{expectedBytes, 40}}};
    EXPECT_EQ(h.states, progress);
    EXPECT_EQ(summary->itemsCleaned, 40);
    EXPECT_EQ(summary->bytesFreed, expectedBytes);
    EXPECT_EQ(summary->bytesMovedToTrash, expectedBytes);
    EXPECT_EQ(summary->categoriesCleaned, std::vector<std::string>{"User Caches (Full)"});
    EXPECT_FALSE(h.engine->hasResults());
    EXPECT_EQ(h.engine->selectedCount(), 0u);
    for (int i = 0; i < 40; ++i) EXPECT_FALSE(present(h.home / ".cache" / ("c" + std::to_string(i))));

    EXPECT_FALSE(h.clean().has_value()) << "nothing selected: no summary";
    h.engine->reset();
    EXPECT_EQ(h.engine->state(), FullCleanState{Idle{}});
    EXPECT_EQ(h.engine->lastSummary(), summary);
}

TEST(FullCleaner, ToolCleanupsRunOnceMeasureWhatTheyFreedAndKeepFailures) {
    Harness h([](ScannerEnvironment& env) { env.toolCleanupTimeout = 0.5; });
    const fs::path brewCache = h.root / "brew-cache";
    writeAged(brewCache / "old-bottle", 60000, 1);
    writeAged(brewCache / "kept", 8000, 1);
    const fs::path goCache = h.home / ".cache/go-build";
    writeAged(goCache / "00/obj", 9000, 1);
    writeAged(h.home / ".cache/other/f", 3000, 30);
    writeExecutable(h.root / "tools/brew",
                    "#!/bin/sh\n"
                    "case \"$1\" in\n"
                    "  --cache) echo '" + brewCache.string() + "' ;;\n"
                    "  cleanup) [ \"$2\" = --prune=all ] && rm -f '" + (brewCache / "old-bottle").string() + "' ;;\n"
                    "  *) exit 2 ;;\n"
                    "esac\n");
    writeExecutable(h.root / "tools/go",
                    "#!/bin/sh\n"
                    "if [ \"$1\" = env ]; then echo '" + goCache.string() + "'; exit 0; fi\n"
                    "sleep 20\n");
    h.engine->scan(allFullCleanCategories());
    h.drain();
    const FullCleanItem* brew = h.item(brewCache);
    const FullCleanItem* go = h.item(goCache);
    ASSERT_TRUE(brew && go);
    // The Go cache lives inside ~/.cache but is listed only once, by its own category.
    EXPECT_EQ(h.result(FullCleanCategory::userSystemCaches)->items.size(), 1u);
    const Uuid brewId = brew->id;
    const std::int64_t brewScanned = brew->sizeBytes;
    struct stat bottle {};
    ASSERT_EQ(::stat((brewCache / "old-bottle").c_str(), &bottle), 0);
    const Uuid goId = go->id;
    h.engine->deselectAll();
    h.engine->toggleSelection(brewId);
    h.engine->toggleSelection(goId);
    h.states.clear();

    const auto summary = h.clean();
    ASSERT_TRUE(summary.has_value());
    ASSERT_GE(h.states.size(), 4u);
    EXPECT_EQ(h.states[0], (FullCleanState{Cleaning{0, 2}}));
    EXPECT_EQ(h.states[1], (FullCleanState{Cleaning{1, 2}}));
    EXPECT_EQ(h.states[2], (FullCleanState{Cleaning{2, 2}}));
    EXPECT_EQ(h.tools, (std::vector<std::optional<std::string>>{"brew", std::nullopt, "go", std::nullopt}));
    EXPECT_EQ(summary->itemsCleaned, 1);
    EXPECT_EQ(summary->categoriesCleaned, std::vector<std::string>{"Homebrew Cache"});
    // Freed is what the cleanup removed (the old bottle), not the whole scanned folder.
    EXPECT_EQ(summary->bytesFreed, static_cast<std::int64_t>(bottle.st_blocks) * 512);
    EXPECT_LT(summary->bytesFreed, brewScanned);
    EXPECT_EQ(summary->bytesMovedToTrash, 0);
    EXPECT_TRUE(present(brewCache / "kept"));
    EXPECT_FALSE(present(brewCache / "old-bottle"));
    EXPECT_EQ(h.item(brewCache), nullptr);
    // The timed-out Go cleanup counts nothing and stays listed and selected.
    ASSERT_NE(h.item(goCache), nullptr);
    EXPECT_TRUE(h.engine->selectedItems().count(h.item(goCache)->id));
    EXPECT_TRUE(present(goCache / "00/obj"));
}

TEST(FullCleanerMends, NestedItemsMoveOnceAndWhitelistHoldsUntilTheMove) {
    Harness h;
    // A removed Flatpak's container is a leftover; its caches are container items inside it.
    writeAged(h.home / ".var/app/org.gone.App/cache/fontconfig/f", 7000, 30);
    writeAged(h.home / ".var/app/org.gone.App/data/d", 2000, 30);
    // A leftover in the cache folder is not offered a second time by the sweep.
    writeAged(h.home / ".cache/com.gone.tool/f", 3000, 30);
    writeAged(h.home / ".cache/protected/f", 3000, 30);
    writeAged(h.home / ".cache/above-entry/inner/f", 3000, 30);
    writeAged(h.home / ".cache/swapped/f", 3000, 30);
    writeAged(h.home / "Documents/precious", 3000, 30);
    writeAged(h.home / ".var/app/org.kept.App/cache/c/f", 3000, 30);
    makeFlatpak(h.root / "flatpak", "org.kept.App");

    h.engine->scan(allFullCleanCategories());
    h.drain();
    const fs::path leftover = h.home / ".var/app/org.gone.App";
    const fs::path nested = leftover / "cache/fontconfig";
    ASSERT_TRUE(h.item(leftover) && h.item(nested));
    EXPECT_EQ(h.result(FullCleanCategory::appLeftovers)->items.size(), 2u);
    for (const auto& i : h.result(FullCleanCategory::userSystemCaches)->items)
        EXPECT_NE(i.url.filename(), "com.gone.tool");
    EXPECT_EQ(h.engine->totalCleanable(),
              h.result(FullCleanCategory::appLeftovers)->totalSize() +
                  h.result(FullCleanCategory::userSystemCaches)->totalSize() +
                  h.item(h.home / ".var/app/org.kept.App/cache/c")->sizeBytes)
        << "the nested container cache is part of its leftover's size";

    const std::int64_t leftoverBytes =
        h.item(leftover)->sizeBytes + h.item(h.home / ".cache/com.gone.tool")->sizeBytes;
    h.engine->selectAllInCategory(FullCleanCategory::appLeftovers);
    h.engine->selectAllRecommended();
    h.engine->setWhitelist({h.home / ".cache/protected", h.home / ".cache/above-entry/inner",
                            h.home / ".var/app/org.kept.App", h.home / "Documents"});
    std::optional<FullCleanSummary> summary;
    h.engine->clean([&](std::optional<FullCleanSummary> s) { summary = std::move(s); });
    // Between the decision and the move, a cleanable folder is swapped for a link to a
    // protected one: the check right before the move must catch it.
    fs::remove_all(h.home / ".cache/swapped");
    fs::create_directory_symlink(h.home / "Documents", h.home / ".cache/swapped");
    h.drain();

    ASSERT_TRUE(summary.has_value());
    EXPECT_FALSE(present(leftover));
    EXPECT_FALSE(present(h.home / ".cache/com.gone.tool"));
    for (const char* kept : {".cache/protected/f", ".cache/above-entry/inner/f", ".var/app/org.kept.App/cache/c/f",
                             "Documents/precious", ".cache/swapped"})
        EXPECT_TRUE(present(h.home / kept)) << kept;
    EXPECT_EQ(h.item(nested), nullptr) << "went with its leftover";
    EXPECT_NE(h.item(h.home / ".cache/swapped"), nullptr);
    EXPECT_TRUE(h.engine->selectedItems().count(h.item(h.home / ".cache/swapped")->id));
    EXPECT_EQ(summary->itemsCleaned, 3) << "leftover, its nested cache, the cache-folder leftover";
    EXPECT_EQ(summary->bytesFreed, leftoverBytes) << "the nested cache is not counted twice";
    EXPECT_EQ(summary->categoriesCleaned,
              (std::vector<std::string>{"App Container Caches", "Uninstalled App Leftovers"}));
}

// What of the user's came into a ticked item after the scan keeps it where it is, and
// the reason names what was found, not only the item: the user sees which file it was.
TEST(FullCleanerMends, AnItemThatGotTheUsersDataSinceTheScanStaysNamingWhatWasFound) {
    Harness h;
    writeAged(h.home / ".cache/tool/http/entry", 3000, 30);
    writeAged(h.home / ".cache/other/f", 3000, 30);
    h.engine->scan({FullCleanCategory::userSystemCaches});
    h.drain();
    ASSERT_TRUE(h.item(h.home / ".cache/tool") && h.item(h.home / ".cache/other"));
    h.engine->selectAllRecommended();
    ZelkorTest::writeFile(h.home / ".cache/tool/saved/notes.db",
                          std::string("SQLite format 3\0", 16) + std::string(4096, 'd'));
    h.engine->clean([](std::optional<FullCleanSummary>) {});
    h.drain();
    EXPECT_TRUE(present(h.home / ".cache/tool/saved/notes.db"));
    EXPECT_FALSE(present(h.home / ".cache/other"));
    ASSERT_EQ(h.engine->lastCleanFailures().size(), 1u);
    EXPECT_EQ(h.engine->lastCleanFailures().front().first, h.home / ".cache/tool");
    EXPECT_NE(h.engine->lastCleanFailures().front().second.english().find(
                  (h.home / ".cache/tool/saved/notes.db").string()),
              std::string::npos)
        << h.engine->lastCleanFailures().front().second.english();
}

// The uninstaller's notion of installed holds here too: the user's own home, with a
// desktop entry found through $XDG_DATA_DIRS, an AppImage, its desktop integration, a
// Flatpak and the target of a removed link. None of their files is offered, so even
// "select all" and a clean leave them; a name nothing installed has still goes.
TEST(FullCleanerMends, LeftoversOfAnyInstalledCopyAreNeverOffered) {
    const fs::path home = Platform::Xdg::homeDir();  // the temporary home of this process
    const char* savedDirs = std::getenv("XDG_DATA_DIRS");
    const std::string saved = savedDirs ? savedDirs : "";
    Harness h([](ScannerEnvironment& env) {
        env.desktopEntryFolders.reset();
        env.appImageFolders.reset();
    });
    ::setenv("XDG_DATA_DIRS", (h.root.path().string() + "/x:/usr/share").c_str(), 1);
    writeAged(h.root / "x/applications/org.xdd.App.desktop", 20, 30);
    writeAged(home / "Applications/Tool-2.1-x86_64.AppImage", 20, 30);
    const fs::path integration = Platform::Xdg::dataHome() / "applications/appimagekit_9a8b7c-Named.desktop";
    fs::create_directories(integration.parent_path());
    std::ofstream(integration) << "[Desktop Entry]\nName=Named\nExec=\"/media/usb/Named-1.0.AppImage\" %U\n";
    makeFlatpak(h.root / "flatpak", "org.flat.Installed");
    writeInfoPlist(h.root / "real/Linked.app", "com.example.Linked", false);
    const std::vector<std::string> kept = {"org.xdd.App", "com.example.Tool", "com.example.Named", "org.flat.Installed",
                                           "com.example.Linked"};
    for (const std::string& name : kept) writeAged(home / ".config" / name / "settings", 3000, 30);
    writeAged(home / ".config/com.example.Gone/settings", 3000, 30);

    h.engine->setHomeURL(home);
    h.engine->setLinkTargets({h.root / "real/Linked.app"});
    h.engine->scan({FullCleanCategory::appLeftovers});
    h.drain();
    std::vector<std::string> offered;
    for (const auto& item : h.result(FullCleanCategory::appLeftovers)->items)
        offered.push_back(item.url.filename().string());
    EXPECT_EQ(offered, std::vector<std::string>{"com.example.Gone"});
    h.engine->selectAllInCategory(FullCleanCategory::appLeftovers);
    ASSERT_TRUE(h.clean().has_value());
    EXPECT_FALSE(present(home / ".config/com.example.Gone"));
    for (const std::string& name : kept) EXPECT_TRUE(present(home / ".config" / name / "settings")) << name;

    for (const std::string& name : kept) fs::remove_all(home / ".config" / name);
    fs::remove_all(home / "Applications");
    fs::remove(integration);
    if (savedDirs)
        ::setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}

}  // namespace

namespace {

// A known cache of 1,000 units beside one file its tool does not make there.
struct SplitCache {
    const char* name;
    fs::path folder;
    fs::path (*unit)(const fs::path& folder, int i);
    fs::path foreign;
};

}  // namespace

// A known cache with one thing that must stay is still the one row the user knows it as,
// sized without what stays, beside one unticked row for what stays; the clean takes the
// cache's units and leaves the foreign file and the cache's folder.
TEST(FullCleanerMends, AKnownCacheKeepingAForeignFileIsOneTickedRowAndOneKeptRow) {
    const std::vector<SplitCache> cases = {
        {"yarn", ".cache/yarn",
         [](const fs::path& folder, int i) {
             return folder / "v6" / ("npm-pkg" + std::to_string(i) + "-1.0.0-abc-integrity") / "node_modules" /
                    ("pkg" + std::to_string(i)) / "index.js";
         },
         ".cache/yarn/v6/todo-for-release.txt"},
        {"uv", ".cache/uv",
         [](const fs::path& folder, int i) {
             return folder / "archive-v0" / ("E" + std::to_string(i)) / "pkg" / "__init__.py";
         },
         ".cache/uv/todo-for-release.txt"},
    };
    for (const SplitCache& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const fs::path cache = h.home / c.folder;
        for (int i = 0; i < 1000; ++i) writeAged(c.unit(cache, i), 100, 30);
        if (std::string(c.name) == "uv")
            ZelkorTest::writeFile(cache / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
        writeAged(h.home / c.foreign, 100, 30);
        h.engine->scan({FullCleanCategory::userSystemCaches});
        h.drain();

        std::vector<const FullCleanItem*> rows;
        for (const auto& r : h.engine->results())
            for (const auto& i : r.items)
                if (BaseKit::isSameOrInside(i.url.native(), cache.native())) rows.push_back(&i);
        ASSERT_EQ(rows.size(), 2u);
        const FullCleanItem* all = h.item(cache);
        const FullCleanItem* kept = h.item(h.home / c.foreign);
        ASSERT_TRUE(all && kept);
        // Its units: each package, or a bucket whose every entry is one.
        EXPECT_FALSE(all->units.empty());
        EXPECT_EQ(all->unitsKept, 1u);
        EXPECT_TRUE(all->keptNote.empty());
        EXPECT_TRUE(h.engine->selectedItems().count(all->id));
        std::int64_t unitsBytes = 0;
        for (const CacheUnit& unit : all->units) unitsBytes += unit.usage.bytes;
        EXPECT_EQ(all->sizeBytes, unitsBytes);
        EXPECT_FALSE(h.engine->selectedItems().count(kept->id));
        EXPECT_NE(kept->keptNote.english().find("not known to be a cache"), std::string::npos) << kept->keptNote;
        EXPECT_EQ(h.engine->selectedCount(), 1u);
        const std::int64_t shown = all->sizeBytes;

        const auto summary = h.clean();
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->itemsCleaned, 1);
        EXPECT_EQ(summary->bytesMovedToTrash, shown);
        EXPECT_TRUE(present(h.home / c.foreign));
        EXPECT_TRUE(present(cache));
        for (int i = 0; i < 1000; ++i) ASSERT_FALSE(present(c.unit(cache, i))) << i;
        EXPECT_TRUE(h.engine->lastCleanFailures().empty());
        // What stays is still listed, unticked; the row that went is gone.
        EXPECT_FALSE(h.item(cache));
        ASSERT_TRUE(h.item(h.home / c.foreign));
    }
}

namespace {

// A known cache's entries that no layout names never become a row each: uv's records of
// interpreters are its own and go with it, a bucket of thousands of files its layout does
// not know stays as one row, and a yarn cache holding many foreign files keeps them as
// one row of its folder. A cache's kept rows are never more than its own entries; the
// clean leaves every file of what stays.
TEST(FullCleanerMends, ACachesUnknownEntriesNeverBecomeARowEach) {
    Harness h;
    const fs::path uv = h.home / ".cache/uv", yarn = h.home / ".cache/yarn";
    for (int i = 0; i < 50; ++i) writeAged(uv / "archive-v0" / ("E" + std::to_string(i)) / "pkg/__init__.py", 100, 30);
    for (int i = 0; i < 2000; ++i) writeAged(uv / "interpreter-v4" / ("i" + std::to_string(i) + ".msgpack"), 100, 30);
    for (int i = 0; i < 2000; ++i) writeAged(uv / "python-v0" / ("part" + std::to_string(i) + ".partial"), 100, 30);
    ZelkorTest::writeFile(uv / "CACHEDIR.TAG", "Signature: 8a477f597d28d172789f06886806bc55\n");
    for (int i = 0; i < 20; ++i)
        writeAged(yarn / "v6" / ("npm-pkg" + std::to_string(i) + "-1.0.0-abc-integrity") / "package.json", 100, 30);
    for (int i = 0; i < 300; ++i) writeAged(yarn / "v6" / ("note" + std::to_string(i) + ".txt"), 100, 30);
    h.engine->scan({FullCleanCategory::userSystemCaches});
    h.drain();

    std::map<std::string, std::pair<bool, std::string>> rows;
    for (const auto& r : h.engine->results())
        for (const auto& i : r.items)
            if (BaseKit::isSameOrInside(i.url.native(), uv.native()) ||
                BaseKit::isSameOrInside(i.url.native(), yarn.native()))
                rows[i.url.lexically_relative(h.home).string()] = {h.engine->selectedItems().count(i.id) > 0,
                                                                   i.keptNote.english()};
    const std::map<std::string, std::pair<bool, std::string>> expected = {
        {".cache/uv", {true, ""}},
        {".cache/uv/python-v0",
         {false, "Kept, not known to be a cache: " + (uv / "python-v0/part0.partial").string()}},
        {".cache/yarn/v6", {false, "Kept, not known to be a cache: " + (yarn / "v6/note0.txt").string()}},
    };
    EXPECT_EQ(rows, expected);
    const FullCleanItem* all = h.item(uv);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->unitsKept, 1u);

    const auto summary = h.clean();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->itemsCleaned, 1);
    EXPECT_FALSE(present(uv / "archive-v0/E0"));
    EXPECT_FALSE(present(uv / "interpreter-v4/i0.msgpack"));
    for (int i = 0; i < 2000; ++i) ASSERT_TRUE(present(uv / "python-v0" / ("part" + std::to_string(i) + ".partial")));
    EXPECT_TRUE(present(yarn / "v6/npm-pkg0-1.0.0-abc-integrity/package.json"));
    EXPECT_TRUE(present(yarn / "v6/note299.txt"));
}

}  // namespace

namespace {

// A split cache of which one unit got the user's data since the scan: its other units
// go, and the result says so (one row cleaned, what it freed), while the row stays
// listed with why the unit stayed; never "nothing cleaned" beside bytes freed.
TEST(FullCleanerMends, ACleanThatTookPartOfARowSaysSo) {
    Harness h;
    const fs::path yarn = h.home / ".cache/yarn";
    for (int i = 0; i < 20; ++i)
        writeAged(yarn / "v6" / ("npm-p" + std::to_string(i) + "-1.0.0-abc-integrity") / "index.js", 4096, 30);
    writeAged(yarn / "v6/todo-for-release.txt", 100, 30);
    h.engine->scan({FullCleanCategory::userSystemCaches});
    h.drain();
    const FullCleanItem* all = h.item(yarn);
    ASSERT_TRUE(all);
    const std::int64_t shown = all->sizeBytes;
    ZelkorTest::writeFile(yarn / "v6/npm-p3-1.0.0-abc-integrity/thesis.pdf", "%PDF-1.7\n" + std::string(4000, 'x'));

    const auto summary = h.clean();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->itemsCleaned, 1);
    EXPECT_GT(summary->bytesMovedToTrash, 0);
    EXPECT_LT(summary->bytesMovedToTrash, shown);
    EXPECT_TRUE(present(yarn / "v6/npm-p3-1.0.0-abc-integrity/thesis.pdf"));
    EXPECT_FALSE(present(yarn / "v6/npm-p4-1.0.0-abc-integrity"));
    ASSERT_EQ(h.engine->lastCleanFailures().size(), 1u);
    EXPECT_NE(h.engine->lastCleanFailures().front().second.english().find("thesis.pdf"), std::string::npos)
        << h.engine->lastCleanFailures().front().second.english();
    EXPECT_TRUE(h.item(yarn)) << "the row stays for what stayed";
}

}  // namespace

namespace {

// A cache made unreadable after the clean's own last look, in the moment before its move
// (a folder below locked), is not moved: the clean counts nothing for it, names the part
// that cannot be read, and the cache stays listed; its readable neighbour goes.
TEST(FullCleanerMends, ACacheMadeUnreadableRightBeforeItsMoveStays) {
    ZelkorTest::inChildWithoutReadOverride([] {
        Harness h;
        const fs::path locked = h.home / ".cache/toolY", fine = h.home / ".cache/toolZ";
        writeAged(locked / "a/b/blob", 4096, 30);
        writeAged(fine / "a/b/blob", 4096, 30);
        h.engine->scan({FullCleanCategory::userSystemCaches});
        h.drain();
        ASSERT_TRUE(h.item(locked) && h.item(fine));
        Platform::setTrashMoveHookForTesting([&](const fs::path& item) {
            if (item == locked) fs::permissions(locked / "a/b", fs::perms::none);
        });
        const auto summary = h.clean();
        Platform::setTrashMoveHookForTesting({});
        fs::permissions(locked / "a/b", fs::perms::owner_all);
        ASSERT_TRUE(summary.has_value());
        EXPECT_EQ(summary->itemsCleaned, 1);
        EXPECT_TRUE(present(locked / "a/b/blob"));
        EXPECT_FALSE(present(fine));
        ASSERT_EQ(h.engine->lastCleanFailures().size(), 1u);
        EXPECT_EQ(h.engine->lastCleanFailures().front().first, locked);
        EXPECT_NE(h.engine->lastCleanFailures().front().second.english().find((locked / "a/b").string()),
                  std::string::npos)
            << h.engine->lastCleanFailures().front().second.english();
        EXPECT_TRUE(h.item(locked));
    });
}

}  // namespace

// What is installed is read again at the move: an application installed since the scan
// keeps the settings that were its leftovers.
TEST(FullCleanerMends, ALeftoverWhoseApplicationIsInstalledSinceTheScanStays) {
    Harness h([&](ScannerEnvironment& env) { env.applicationFolders = {h.root / "Applications"}; });
    writeAged(h.home / "Library/Application Support/com.b.tool/settings", 5000, 30);
    writeAged(h.home / "Library/Application Support/com.b.gone/settings", 5000, 30);
    h.engine->scan({FullCleanCategory::appLeftovers});
    h.drain();
    ASSERT_TRUE(h.item(h.home / "Library/Application Support/com.b.tool"));
    ASSERT_TRUE(h.item(h.home / "Library/Application Support/com.b.gone"));
    h.engine->selectAllInCategory(FullCleanCategory::appLeftovers);
    writeInfoPlist(h.root / "Applications/Tool.app", "com.b.tool", false);

    const auto summary = h.clean();
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->itemsCleaned, 1);
    EXPECT_TRUE(present(h.home / "Library/Application Support/com.b.tool/settings"));
    EXPECT_FALSE(present(h.home / "Library/Application Support/com.b.gone"));
}
