// The analyzer model: listing a folder on disk, the request flow (cache, history,
// overlapping and cancelled listings) over queued executors, and the cache upkeep.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include "DiskAnalyzerKit/DiskAnalyzer.hpp"
#include "StorageTestSupport.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"
#include "ZelkorTest/QueueExecutor.hpp"

namespace {

using namespace DiskAnalyzerKit;
using StorageTest::TempDir;
using StorageTest::writeFile;
using ZelkorTest::QueueExecutor;
namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<DiskEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.name);
    return out;
}

DiskEntry folder(const std::string& path, std::int64_t bytes, std::int64_t files) {
    return DiskEntry::make(path, fs::path(path).filename(), bytes, true, std::nullopt, files);
}
DiskEntry file(const std::string& path, std::int64_t bytes) {
    return DiskEntry::make(path, fs::path(path).filename(), bytes, false, std::nullopt, 0);
}

// An analyzer whose listings come from a table and finish only when the test says so.
struct Harness {
    QueueExecutor owner, workers;
    DiskAnalyzer analyzer{owner, workers};
    std::map<std::string, std::vector<DiskEntry>> listings;
    std::vector<std::string> listed;
    std::vector<DiskAnalyzer::Property> changes;
    std::vector<DiskAnalyzerState> states;
    // The total as an observer of the entries sees it.
    std::vector<std::int64_t> totalsSeenWithEntries;

    Harness() {
        analyzer.setLister([this](const fs::path&, const fs::path& url, bool, const CancelFlag&) {
            listed.push_back(url.string());
            std::vector<DiskEntry> out;
            // Fresh ids for every listing, as a real walk makes them.
            for (const auto& e : listings[standardizedPath(url)])
                out.push_back(DiskEntry::make(e.url, e.name, e.sizeBytes, e.isDirectory, e.modificationDate,
                                              e.fileCount));
            return out;
        });
        analyzer.setObserver([this](DiskAnalyzer::Property p) {
            changes.push_back(p);
            if (p == DiskAnalyzer::Property::state) states.push_back(analyzer.state());
            if (p == DiskAnalyzer::Property::entries) totalsSeenWithEntries.push_back(analyzer.totalSize());
        });
    }
    void finish() { ZelkorTest::drain(owner, workers); }
    std::vector<std::string> cachedPaths() const {
        std::vector<std::string> out;
        for (const auto& [key, list] : analyzer.cache()) out.push_back(key.path);
        return out;
    }
};

TEST(DiskAnalyzerList, ChildrenBySizeWithoutEmptiesLinksOrMounts) {
    TempDir dir;
    const fs::path root = dir / "home";
    writeFile(root / "small", 4096);
    writeFile(root / "same-a", 8192);
    writeFile(root / "same-b", 8192);
    writeFile(root / "empty", 0);
    fs::create_symlink(root / "small", root / "link");
    writeFile(root / "big/one", 20000);
    writeFile(root / "big/sub/two", 30000);
    writeFile(root / "twin/x", 8192);  // a folder as large as a file lists after the files
    fs::create_directories(root / "hollow/deeper");
    writeFile(root / "hollow/deeper/zero", 0);
    writeFile(root / ".hidden/h", 4096);

    CancelFlag flag;
    const auto all = DiskAnalyzer::listChildren(root, true, flag).entries;
    ASSERT_EQ(all.size(), 6u) << ::testing::PrintToString(names(all));
    EXPECT_EQ(all[0].name, "big");
    EXPECT_TRUE(all[0].isDirectory);
    EXPECT_EQ(all[0].fileCount, 2);
    EXPECT_EQ(all[0].sizeBytes, FastDiskUsage::measure(root / "big", false).bytes);
    EXPECT_EQ(all[0].url, root / "big");
    // Equal sizes: the two files in directory order, then the folder.
    const auto listing = BulkDirectoryWalker::readDirectory(root, true, std::nullopt);
    std::vector<std::string> order;
    for (const auto& e : listing->entries)
        if (e.name == "same-a" || e.name == "same-b") order.push_back(e.name);
    order.push_back("twin");
    const auto allNames = names(all);
    EXPECT_EQ(std::vector<std::string>(allNames.begin() + 1, allNames.begin() + 4), order);
    // A file and a folder of equal size: the file first.
    EXPECT_EQ(all[4].name, "small");
    EXPECT_EQ(all[5].name, ".hidden");
    EXPECT_FALSE(all[0].isLargeFile());

    const auto visible = DiskAnalyzer::listChildren(root, false, flag).entries;
    EXPECT_EQ(visible.size(), 5u);
    EXPECT_TRUE(DiskAnalyzer::listChildren(root / "small", true, flag).entries.empty());
    EXPECT_TRUE(DiskAnalyzer::listChildren(root / "missing", true, flag).entries.empty());
    EXPECT_TRUE(DiskAnalyzer::listChildren(root / "link", true, flag).entries.empty());

    // Cancelled before it starts: every folder measures as nothing and is left out.
    CancelFlag cancelled;
    cancelled.cancel();
    const auto partial = DiskAnalyzer::listChildren(root, true, cancelled).entries;
    EXPECT_EQ(partial.size(), 3u);
    for (const auto& e : partial) EXPECT_FALSE(e.isDirectory) << e.name;
}

// A home reached through a link ("/home" on another disk) lists what it holds: the
// folder asked for is resolved once, and no link below it is followed.
TEST(DiskAnalyzerList, AFolderReachedThroughALinkListsButNothingBelowIsFollowed) {
    TempDir dir;
    const fs::path real = dir / "disk/home";
    writeFile(real / "file", 8192);
    writeFile(real / "folder/inside", 20000);
    writeFile(dir / "elsewhere/huge", 400000);
    fs::create_directory_symlink(dir / "elsewhere", real / "folder/link-to-elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", real / "link-to-elsewhere");
    fs::create_directory_symlink(dir / "disk", dir / "mnt");
    const fs::path viaLink = dir / "mnt/home";

    CancelFlag flag;
    const DiskListing direct = DiskAnalyzer::listChildren(real, true, flag);
    const DiskListing linked = DiskAnalyzer::listChildren(viaLink, true, flag);
    EXPECT_EQ(names(linked.entries), (std::vector<std::string>{"folder", "file"}));
    EXPECT_EQ(linked.totalSize, direct.totalSize);
    EXPECT_TRUE(linked.isComplete());
    // Rows keep the path the user walked, so the screen's "~" and the Trash see it.
    EXPECT_EQ(linked.entries.at(0).url, viaLink / "folder");
    EXPECT_EQ(linked.entries.at(0).sizeBytes, FastDiskUsage::measure(real / "folder", false).bytes);
    EXPECT_LT(linked.totalSize, 400000);
}

// Something mounted inside the listed folder is another volume's: not a row, and not
// part of the size of the folder holding it, even a bind mount of the same disk.
TEST(DiskAnalyzerList, MountsInsideTheFolderAreNoPartOfIt) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir dir;
    const fs::path root = dir / "home";
    writeFile(root / "own/a", 12000);
    writeFile(dir / "volume/big", 512 * 1024);
    const auto child = ZelkorTest::ScopedMount::bind(dir / "volume", root / "mounted");
    const auto nested = ZelkorTest::ScopedMount::bind(dir / "volume", root / "own/mnt");
    if (!child.mounted() || !nested.mounted()) GTEST_SKIP() << "the kernel refused a bind mount";
    CancelFlag flag;
    const DiskListing listing = DiskAnalyzer::listChildren(root, true, flag);
    ASSERT_EQ(names(listing.entries), std::vector<std::string>{"own"});
    EXPECT_LT(listing.entries[0].sizeBytes, 512 * 1024);
}

// A btrfs subvolume below a listed folder is no mount, yet another volume, as is a
// mount: the walk that sizes the folder leaves it out and names it on the folder's row,
// so that the Trash can be refused before anyone confirms. A listing that leaves hidden
// entries out cannot vouch for what they hold, and says so.
TEST(DiskAnalyzerList, VolumesBelowAFolderAreNamedAndLeftOutOfItsSize) {
    if (!StorageTest::inPrivateMountNamespace()) return StorageTest::rerunInMountNamespace();
    TempDir dir;
    std::string why;
    const auto volume = ZelkorTest::ScopedMount::btrfs(dir / "image", dir / "home", why);
    if (!volume.mounted()) GTEST_SKIP() << why;
    const fs::path home = dir / "home";
    writeFile(home / "projects/notes", 100'000);
    fs::create_directories(home / "projects/deep");
    fs::create_directories(home / "dotted/.cache");
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(home / "projects/deep/sub"));
    ASSERT_TRUE(ZelkorTest::ScopedMount::btrfsSubvolume(home / "dotted/.cache/sub"));
    writeFile(home / "projects/deep/sub/data", 5 << 20);
    writeFile(home / "dotted/file", 100'000);
    writeFile(home / "dotted/.cache/sub/data", 1 << 20);
    writeFile(home / "mounted/file", 100'000);
    const auto tmpfs = ZelkorTest::ScopedMount::tmpfs(home / "mounted/inner/mnt");
    ASSERT_TRUE(tmpfs.mounted());
    writeFile(home / "mounted/inner/mnt/data", 1 << 20);
    writeFile(home / "plain/file", 100'000);
    const std::string sub = fs::canonical(home / "projects/deep/sub").string();
    const std::string hiddenSub = fs::canonical(home / "dotted/.cache/sub").string();
    const std::string mountPoint = fs::canonical(home / "mounted/inner/mnt").string();

    for (const bool hidden : {true, false}) {
        CancelFlag flag;
        const DiskListing listing = DiskAnalyzer::listChildren(home, hidden, flag);
        std::map<std::string, DiskEntry> row;
        for (const DiskEntry& e : listing.entries) row.emplace(e.name, e);
        ASSERT_EQ(row.size(), 4u) << hidden;
        EXPECT_EQ(row["projects"].otherVolume, sub) << hidden;
        EXPECT_EQ(row["mounted"].otherVolume, mountPoint) << hidden;
        EXPECT_EQ(row["dotted"].otherVolume, hidden ? std::optional(hiddenSub) : std::nullopt);
        EXPECT_EQ(row["plain"].otherVolume, std::nullopt) << hidden;
        for (const auto& [name, e] : row) {
            EXPECT_EQ(e.allBelowSeen, hidden) << name;
            EXPECT_LT(e.sizeBytes, 1 << 20) << name;
        }
    }
    // Sized as the uninstaller sizes its finds: the same mark, the same bytes.
    const FastDiskUsage::Usage usage = FastDiskUsage::measure(home / "projects", true);
    EXPECT_EQ(usage.otherVolume, sub);
    EXPECT_EQ(usage.bytes, FastDiskUsage::measure(home / "projects/notes", false).bytes);
}

TEST(DiskAnalyzerList, LargeFileThreshold) {
    EXPECT_FALSE(file("/a/f", DiskEntry::largeFileThreshold).isLargeFile());
    EXPECT_TRUE(file("/a/f", DiskEntry::largeFileThreshold + 1).isLargeFile());
    EXPECT_FALSE(folder("/a/d", DiskEntry::largeFileThreshold * 10, 1).isLargeFile());
}

TEST(DiskAnalyzerFlow, CacheHitsSkipScanningAndRefreshListsAgain) {
    Harness h;
    h.listings["/h"] = {folder("/h/d", 300, 3), file("/h/a", 100)};
    h.listings["/h/d"] = {file("/h/d/x", 300)};

    h.analyzer.refresh(false);  // no folder: nothing
    EXPECT_TRUE(h.listed.empty());

    bool done = false;
    h.analyzer.scan("/h/", false, false, [&] { done = true; });
    EXPECT_TRUE(h.analyzer.state().isScanning());
    EXPECT_EQ(h.analyzer.state().text, "h");
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/h/"));
    h.finish();
    EXPECT_TRUE(done);
    EXPECT_EQ(names(h.analyzer.entries()), (std::vector<std::string>{"d", "a"}));
    EXPECT_EQ(h.analyzer.totalSize(), 400);
    EXPECT_EQ(h.analyzer.totalFiles(), 2);
    EXPECT_EQ(h.totalsSeenWithEntries, std::vector<std::int64_t>{400});
    EXPECT_EQ(h.cachedPaths(), std::vector<std::string>{"/h"});

    // The same folder (another spelling) comes from the cache without passing scanning.
    h.states.clear();
    h.analyzer.scan("/h/d/..", false, false);
    EXPECT_EQ(h.listed.size(), 1u);
    EXPECT_EQ(h.states, std::vector<DiskAnalyzerState>{});
    // With the other hidden choice it is listed again.
    h.analyzer.scan("/h", true, false);
    h.finish();
    EXPECT_EQ(h.listed.size(), 2u);

    const auto before = h.analyzer.entries();
    h.analyzer.refresh(true);
    h.finish();
    EXPECT_EQ(h.listed.size(), 3u);
    EXPECT_NE(h.analyzer.entries(), before);  // a fresh listing always counts as new
}

TEST(DiskAnalyzerFlow, HistoryGoesBackAndNavigateBackTrims) {
    Harness h;
    for (const char* p : {"/a", "/b", "/c", "/d"}) h.listings[p] = {file(std::string(p) + "/f", 1)};

    h.analyzer.navigate("/a", false);  // from nothing: no history
    h.finish();
    EXPECT_TRUE(h.analyzer.navigationHistory().empty());
    EXPECT_FALSE(h.analyzer.canGoBack());
    h.analyzer.goBack(false);  // nothing to go back to
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/a"));

    for (const char* p : {"/b", "/c", "/d"}) {
        h.analyzer.navigate(p, false);
        h.finish();
    }
    EXPECT_EQ(h.analyzer.navigationHistory(), (std::vector<fs::path>{"/a", "/b", "/c"}));
    h.analyzer.navigateBack(1, false);
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/b"));
    EXPECT_EQ(h.analyzer.navigationHistory(), std::vector<fs::path>{"/a"});
    EXPECT_EQ(h.listed.size(), 4u);  // /b came back from the cache
    h.analyzer.navigateBack(5, false);
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/b"));

    h.analyzer.goBack(false);
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/a"));
    EXPECT_FALSE(h.analyzer.canGoBack());

    h.analyzer.reset();
    EXPECT_TRUE(h.analyzer.cache().empty());
    EXPECT_EQ(h.analyzer.state().kind, DiskAnalyzerState::Kind::idle);
    EXPECT_FALSE(h.analyzer.currentPath());
}

TEST(DiskAnalyzerFlow, OnlyTheLatestRequestIsShownAndCancelledListingsAreDropped) {
    Harness h;
    h.listings["/slow"] = {file("/slow/s", 5)};
    h.listings["/fast"] = {file("/fast/f", 7)};
    h.listings["/gone"] = {file("/gone/g", 9)};

    h.analyzer.scan("/slow", false, false);
    h.analyzer.scan("/fast", false, false);
    // The newer request's listing finishes first, then the older one's.
    h.workers.runNewest();
    h.owner.runOne();
    EXPECT_EQ(names(h.analyzer.entries()), std::vector<std::string>{"f"});
    h.finish();
    EXPECT_EQ(names(h.analyzer.entries()), std::vector<std::string>{"f"});
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/fast"));
    EXPECT_EQ(h.analyzer.state().kind, DiskAnalyzerState::Kind::loaded);
    // The older listing was still kept: returning to it is instant.
    EXPECT_EQ(h.cachedPaths(), (std::vector<std::string>{"/fast", "/slow"}));

    // A cache hit made while a listing runs is not overwritten when that listing ends.
    h.analyzer.scan("/gone", false, false);
    h.analyzer.scan("/slow", false, false);
    h.finish();
    EXPECT_EQ(names(h.analyzer.entries()), std::vector<std::string>{"s"});

    // Cancelled: nothing kept, the previous entries stay with state loaded.
    h.analyzer.scan("/gone", false, true);
    h.analyzer.cancel();
    h.finish();
    EXPECT_EQ(names(h.analyzer.entries()), std::vector<std::string>{"s"});
    EXPECT_EQ(h.analyzer.state().kind, DiskAnalyzerState::Kind::loaded);
    EXPECT_EQ(h.analyzer.currentPath(), fs::path("/gone"));
    EXPECT_EQ(h.analyzer.cache().at({"/gone", false})->entries.size(), 1u);  // the earlier full listing

    // Listings that finish after a reset are dropped altogether.
    h.analyzer.scan("/fast", true, false);
    h.analyzer.reset();
    h.finish();
    EXPECT_TRUE(h.analyzer.cache().empty());
    EXPECT_TRUE(h.analyzer.entries().empty());
}

TEST(DiskAnalyzerFlow, DestroyedWhileListingStopsAndWaitsForTheWalk) {
    // The analyzer goes while a worker lists and another listing waits for a worker:
    // the walk is told to stop, the destruction returns only once it ended (the lister
    // the analyzer was given may go right after it), the waiting listing never starts,
    // and nothing reaches the analyzer or its owner executor, which goes next.
    ZelkorTest::DisposableOwner owner;
    QueueExecutor workers;
    ZelkorTest::BusyWorker busy;
    auto analyzer = std::make_unique<DiskAnalyzer>(*owner, workers);
    std::atomic<int> listed{0}, stoppedWhenLetGo{0}, ended{0};
    analyzer->setLister([&](const fs::path&, const fs::path& url, bool, const CancelFlag& cancel) {
        ++listed;
        busy.block();
        if (cancel.isCancelled()) ++stoppedWhenLetGo;
        ++ended;
        return std::vector<DiskEntry>{file(url.string() + "/f", 7)};
    });
    int done = 0;
    analyzer->scan("/slow", false, false, [&] { ++done; });
    analyzer->scan("/next", false, false, [&] { ++done; });
    std::thread worker([&] { workers.runOne(); });
    int endedAtReturn = -1;
    EXPECT_TRUE(ZelkorTest::destructionWaitsFor(busy, [&] {
        analyzer.reset();
        endedAtReturn = ended.load();
    }));
    owner.destroy();
    worker.join();
    EXPECT_EQ(endedAtReturn, 1);
    EXPECT_EQ(stoppedWhenLetGo.load(), 1);
    while (workers.runOne()) {
    }
    EXPECT_EQ(listed.load(), 1);
    EXPECT_EQ(done, 0);
}

TEST(DiskAnalyzerUpkeep, InvalidateDropsTheListingsAChangeTouches) {
    struct Case {
        std::string changed;
        std::vector<std::string> kept;
    };
    const std::vector<std::string> cached{"/", "/Users", "/Users/a", "/Users/a/Documents", "/Users/a/Desktop",
                                          "/Users/ab"};
    const std::vector<Case> cases{
        {"/Users/a/Documents/x.txt", {"/Users/a/Desktop", "/Users/ab"}},
        {"/Users/a", {"/Users/ab"}},
        {"/Users/a/", {"/Users/ab"}},
        {"/", {}},
    };
    for (const auto& c : cases) {
        Harness h;
        for (const auto& p : cached) {
            h.listings[p] = {file(p + "/f", 1)};
            h.analyzer.scan(p, false, false);
            h.analyzer.scan(p, true, false);
            h.finish();
        }
        h.analyzer.invalidate(c.changed);
        std::vector<std::string> kept;
        for (const auto& [key, list] : h.analyzer.cache())
            if (!key.includeHidden) kept.push_back(key.path);
        EXPECT_EQ(kept, c.kept) << c.changed;
        EXPECT_EQ(h.analyzer.cache().size(), 2 * c.kept.size()) << c.changed;
    }
    // A change no listing covers notifies nobody.
    Harness h;
    h.listings["/Users/a"] = {file("/Users/a/f", 1)};
    h.analyzer.scan("/Users/a", false, false);
    h.finish();
    h.changes.clear();
    h.analyzer.invalidate("/Users/ab/x");
    h.analyzer.invalidate("/Other");
    EXPECT_TRUE(h.changes.empty());
    EXPECT_EQ(h.analyzer.cache().size(), 1u);
}

TEST(DiskAnalyzerUpkeep, RemoveShrinksTheFoldersAboveAndDropsThoseBelow) {
    Harness h;
    h.listings["/Users"] = {folder("/Users/a", 50'000'000, 200), folder("/Users/b", 45'000'000, 10)};
    h.listings["/Users/a"] = {folder("/Users/a/Documents", 30'000'000, 150), folder("/Users/a/Music", 20'000'000, 50)};
    h.listings["/Users/a/Documents"] = {file("/Users/a/Documents/big.iso", 10'000'000),
                                        folder("/Users/a/Documents/old", 9'000'000, 120),
                                        file("/Users/a/Documents/note", 4'000)};
    h.listings["/Users/a/Documents/old"] = {file("/Users/a/Documents/old/x", 9'000'000)};
    h.listings["/Users/a/Documents/old/deep"] = {file("/Users/a/Documents/old/deep/y", 1)};
    for (const char* p : {"/Users/a/Documents/old/deep", "/Users/a/Documents/old", "/Users", "/Users/a",
                          "/Users/a/Documents"}) {
        h.analyzer.scan(p, false, false);
        h.finish();
    }
    const auto& cache = h.analyzer.cache();
    const auto idOf = [&](const std::string& listing, const std::string& name) {
        for (const auto& e : cache.at({listing, false})->entries)
            if (e.name == name) return e.id;
        return std::uint64_t{0};
    };
    const std::uint64_t documentsID = idOf("/Users/a", "Documents");

    // A file: one byte count and one file less in every folder above. The listings are
    // made on the workers: nothing changes before they are handed over.
    const auto shownBefore = h.analyzer.listing();
    h.analyzer.remove(h.analyzer.entries().at(0));
    EXPECT_EQ(h.analyzer.listing(), shownBefore);
    h.finish();
    // The folder on screen and its cached listing stay one object.
    EXPECT_EQ(h.analyzer.listing(), cache.at({"/Users/a/Documents", false}));
    EXPECT_EQ(names(h.analyzer.entries()), (std::vector<std::string>{"old", "note"}));
    EXPECT_EQ(h.analyzer.totalFiles(), 2);
    EXPECT_EQ(h.analyzer.totalSize(), 9'004'000);
    EXPECT_EQ(names(cache.at({"/Users/a/Documents", false})->entries), (std::vector<std::string>{"old", "note"}));
    const auto& inA = cache.at({"/Users/a", false})->entries;
    EXPECT_EQ(names(inA), (std::vector<std::string>{"Documents", "Music"}));
    EXPECT_EQ(inA[0].sizeBytes, 20'000'000);
    EXPECT_EQ(inA[0].fileCount, 149);
    EXPECT_NE(inA[0].id, documentsID);
    // Re-sorted: "a" fell below "b".
    const auto& inUsers = cache.at({"/Users", false})->entries;
    EXPECT_EQ(names(inUsers), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(inUsers[1].sizeBytes, 40'000'000);
    EXPECT_EQ(inUsers[1].fileCount, 199);

    // A folder: its file count leaves every folder above; its own listings and those
    // below it are dropped.
    h.analyzer.remove(h.analyzer.entries().at(0));
    h.finish();
    EXPECT_FALSE(cache.count({"/Users/a/Documents/old", false}));
    EXPECT_FALSE(cache.count({"/Users/a/Documents/old/deep", false}));
    for (const auto& e : cache.at({"/Users/a", false})->entries)
        EXPECT_EQ(e.fileCount, e.name == "Documents" ? 29 : 50) << e.name;
    EXPECT_EQ(cache.at({"/Users", false})->entries[1].fileCount, 79);

    // Two removals asked for before either is handed over: both entries go, and the
    // folders above lose both.
    h.analyzer.navigate("/Users/a", false);
    h.finish();
    const auto shown = h.analyzer.entries();
    h.analyzer.remove(shown.at(0));
    h.analyzer.remove(shown.at(1));
    h.finish();
    EXPECT_TRUE(h.analyzer.entries().empty());
    EXPECT_FALSE(cache.count({"/Users/a/Documents", false}));
    // Every byte of "a" is gone with them.
    EXPECT_EQ(names(cache.at({"/Users", false})->entries), std::vector<std::string>{"b"});

    // An ancestor whose size would reach 0 is left out.
    const auto shrunk = DiskAnalyzer::shrinkListing({folder("/x/d", 100, 1), file("/x/f", 50)}, "/x/d/file", 100, 0);
    EXPECT_EQ(names(shrunk), std::vector<std::string>{"f"});
    const auto floor = DiskAnalyzer::shrinkListing({folder("/x/d", 300, 0)}, "/x/d/file", 100, 0);
    EXPECT_EQ(floor.at(0).fileCount, 0);

    // A folder made smaller still holds the other volume it held, unless that went too.
    DiskEntry holder = folder("/x/d", 300, 3);
    holder.otherVolume = "/x/d/keep/sub";
    holder.allBelowSeen = true;
    const auto kept = DiskAnalyzer::shrinkListing({holder}, "/x/d/file", 100, 1);
    EXPECT_EQ(kept.at(0).otherVolume, holder.otherVolume);
    EXPECT_TRUE(kept.at(0).allBelowSeen);
    const auto without = DiskAnalyzer::shrinkListing({holder}, "/x/d/keep", 100, 1);
    EXPECT_EQ(without.at(0).otherVolume, std::nullopt);
    EXPECT_FALSE(without.at(0).allBelowSeen);
}

}  // namespace
