/*
 * Drives DiskCleaner through scans and cleans of throwaway home folders, then checks the states it
 * published, its results and selection, its summary and what is left on disk. The engine gets two
 * queue executors, one for its owner and one for workers, and queued work runs only when a test
 * takes it off. That gives the tests a gap between scan and clean in which to grow, replace, track
 * or remove files. The usual order is to set the home, scan, drain, adjust the selection, clean
 * and drain again, since results and summaries of queued work are not there before the drain.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "DiskCleanTestSupport.hpp"
#include "DiskCleanerKit/DiskCleaner.hpp"
#include "GitRepos.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

namespace {

namespace fs = std::filesystem;
using namespace DiskCleanerKit;
using namespace DiskCleanerKit::CleanStates;
using namespace DiskCleanTest;

// Set up before main(): the Trash these tests fill is a temporary folder.
[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

// Member order matters: `home` is built from `root`, and the engine is handed both executors, so
// each must be declared before what uses it.
struct Harness {
    TempDir root;
    fs::path home = root / "home";
    QueueExecutor owner, workers;
    DiskCleaner engine{owner, workers, ArtifactEnvironment{std::nullopt, std::chrono::system_clock::now()}};
    std::vector<CleanState> states;
    std::function<void()> beforeEachWorkerTask;

    Harness() {
        fs::create_directories(home);
        // Keeps every state in the order it was published, so tests can compare whole sequences
        // and not just the last state. The observer holds `this`, so a Harness has to stay where
        // it was built.
        engine.setObserver([this](DiskCleaner::Property p) {
            if (p == DiskCleaner::Property::state) states.push_back(engine.state());
        });
        engine.setHomeURL(home);
    }
    // Runs queued work on the test's own thread until both queues are empty. The short-circuit
    // takes a worker task first and an owner task only when no worker task is waiting. Both queues
    // are looked at again after each task, because a task may have queued more work on either one.
    void drain() {
        for (;;) {
            if (beforeEachWorkerTask) beforeEachWorkerTask();
            if (workers.runOne() || owner.runOne()) continue;
            break;
        }
    }
};

TEST(DiskCleanerEngine, ScanPublishesNonEmptyCategoriesInOrderAndSelectsRecommended) {
    Harness h;
    writeAged(h.home / "Downloads/a.dmg", 3000, 1);
    writeAged(h.home / "Downloads/b.pkg", 1000, 1);
    writeAged(h.home / ".Trash/old", 2000, 1);
    bool done = false;
    h.engine.scan([&] { done = true; });
    // The scan has only been queued at this point, so no results may show yet.
    EXPECT_FALSE(h.engine.hasResults());
    h.drain();
    ASSERT_TRUE(done);
    ASSERT_EQ(h.engine.results().size(), 2u);
    // The Trash comes first although the downloads were written first: results follow the category
    // order, not the order of files on disk.
    EXPECT_EQ(h.engine.results()[0].category, CleanCategory::trash);
    EXPECT_EQ(h.engine.results()[1].category, CleanCategory::downloads);
    EXPECT_EQ(h.engine.state(), CleanState{Completed{}});
    // Ten scanning states and one completed state make 11. Only two categories have results, so
    // the empty ones publish a state too, and adding a category changes this number.
    EXPECT_EQ(h.states.size(), 11u) << "one scanning state per category, then completed";
    EXPECT_EQ(h.engine.selectedCount(), 2u) << "the downloads, not the Trash";
    EXPECT_FALSE(h.engine.isCategoryFullySelected(CleanCategory::trash));
    // Nothing was listed as a large file, and a category without items counts as not fully
    // selected.
    EXPECT_FALSE(h.engine.isCategoryFullySelected(CleanCategory::largeFiles));

    // Selecting the Trash still never moves it.
    h.engine.selectAllInCategory(CleanCategory::trash);
    EXPECT_TRUE(h.engine.isCategoryFullySelected(CleanCategory::trash));
    // This leaves the Trash item as the whole selection, so the clean below has nothing it may
    // move.
    h.engine.deselectAllInCategory(CleanCategory::downloads);
    std::optional<CleanSummary> summary;
    bool called = false;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; called = true; });
    // There is no drain before this check: with nothing to move, the callback runs inside clean()
    // and gets no summary.
    EXPECT_TRUE(called);
    EXPECT_FALSE(summary.has_value());
    EXPECT_TRUE(fs::exists(h.home / ".Trash/old"));

    // This Harness only lends its executors. The cleaner built on them never gets a home, and
    // scan() fails at once, without a drain.
    Harness homeless;
    DiskCleaner bare(homeless.owner, homeless.workers);
    bare.scan();
    EXPECT_EQ(bare.state(), CleanState{Failed{"No home directory set"}});
}

TEST(DiskCleanerEngine, DestroyedWithWorkInFlightLeavesItsGoneOwnerAlone) {
    // The cleaner and then its owner executor go before a worker took a scan step: it
    // never starts, and nothing is posted to the dead owner or reaches the cleaner.
    TempDir root;
    fs::create_directories(root / "home");
    ZelkorTest::DisposableOwner owner;
    QueueExecutor workers;
    // Held by pointer so that the test can destroy the cleaner by hand while its scan step is
    // still queued.
    auto engine =
        std::make_unique<DiskCleaner>(*owner, workers, ArtifactEnvironment{std::nullopt, std::chrono::system_clock::now()});
    engine->setHomeURL(root / "home");
    bool done = false;
    engine->scan([&] { done = true; });
    // Proves that a step really is waiting; without one, the loop below would run nothing and the
    // test would pass for no reason.
    ASSERT_EQ(workers.pending(), 1u);
    engine.reset();
    owner.destroy();
    while (workers.runOne()) {
    }
    EXPECT_FALSE(done);
}

TEST(DiskCleanerEngine, FailedMovesStayListedAndSelected) {
    Harness h;
    writeAged(h.home / "Downloads/one.dmg", 3000, 1);
    writeAged(h.home / "Downloads/two.dmg", 2000, 1);
    writeAged(h.home / "Downloads/three.pkg", 1000, 1);
    writeAged(h.home / "Library/Developer/Xcode/DerivedData/x", 1000, 1);
    h.engine.scan();
    h.drain();
    ASSERT_EQ(h.engine.selectedCount(), 4u);
    // Three downloads and one DerivedData entry make the four; dropping the latter leaves three
    // items to clean.
    h.engine.deselectAllInCategory(CleanCategory::developerTools);
    // Forgets the scan's states so that the comparison below sees the clean alone.
    h.states.clear();
    // The second item vanishes before its turn and cannot be moved.
    fs::remove(h.home / "Downloads/two.dmg");
    std::optional<CleanSummary> summary;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; });
    h.drain();
    ASSERT_TRUE(summary.has_value());
    // Progress counts items dealt with, not items moved: it reaches 3 of 3 although two.dmg fails,
    // and only the final state says that 2 were cleaned.
    const std::vector<CleanState> progress = {
        {Cleaning{0, 3}}, {Cleaning{1, 3}}, {Cleaning{2, 3}}, {Cleaning{3, 3}}, {Cleaned{summary->bytesFreed, 2}}};
    EXPECT_EQ(h.states, progress);
    EXPECT_EQ(summary->itemsCleaned, 2);
    EXPECT_EQ(summary->categoriesCleaned, std::vector<std::string>{"Downloads"});
    // The deselected developer tools stay listed at index 0, and the downloads stay at index 1
    // with the one item that failed.
    ASSERT_EQ(h.engine.results().size(), 2u);
    const CleanScanResult& downloads = h.engine.results()[1];
    ASSERT_EQ(downloads.items.size(), 1u);
    EXPECT_EQ(downloads.items[0].displayName, "two.dmg");
    EXPECT_TRUE(h.engine.selectedItems().count(downloads.items[0].id));
    EXPECT_FALSE(fs::exists(h.home / "Downloads/one.dmg"));
    // A reset must not lose the summary of the last clean.
    h.engine.reset();
    EXPECT_EQ(h.engine.lastSummary(), summary);
}

// What is reported freed is what moved, measured when it moves: a download that grew
// after the scan counts at its new size, one with another name outside counts nothing.
TEST(DiskCleanerEngine, FreedBytesAreMeasuredWhenTheItemsMove) {
    Harness h;
    writeAged(h.home / "Downloads/growing.dmg", 3000, 1);
    writeAged(h.home / "Downloads/steady.pkg", 5000, 1);
    writeAged(h.home / "Downloads/linked.pkg", 70'000, 1);
    fs::create_directories(h.home / "keep");
    fs::create_hard_link(h.home / "Downloads/linked.pkg", h.home / "keep/linked.pkg");
    h.engine.scan();
    h.drain();
    ASSERT_EQ(h.engine.selectedCount(), 3u);
    std::ofstream(h.home / "Downloads/growing.dmg", std::ios::binary | std::ios::app) << std::string(900'000, 'g');
    // Measured before the clean, while the files are still at these paths. linked.pkg is left out
    // of the sum because its data stays reachable through keep/linked.pkg.
    const std::int64_t atClean =
        DiskAnalyzerKit::FastDiskUsage::measure(h.home / "Downloads/growing.dmg", false).bytes +
        DiskAnalyzerKit::FastDiskUsage::measure(h.home / "Downloads/steady.pkg", false).bytes;
    std::optional<CleanSummary> summary;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; });
    h.drain();
    ASSERT_TRUE(summary.has_value());
    // All three moved, so linked.pkg counts as an item even though it adds no bytes.
    EXPECT_EQ(summary->itemsCleaned, 3);
    EXPECT_EQ(summary->bytesFreed, atClean);
}

// The clean moves the items the scan listed, not their names: a download replaced
// since the scan (another file, a link to the user's documents) stays where it is, and
// only the untouched one is counted.
TEST(DiskCleanerEngine, AnItemReplacedSinceTheScanStays) {
    Harness h;
    writeAged(h.home / "Downloads/old.pkg", 5000, 1);
    writeAged(h.home / "Downloads/swapped.pkg", 5000, 1);
    writeAged(h.home / "Downloads/linked.pkg", 5000, 1);
    DiskCleanTest::write(h.home / "Documents/thesis.txt", "mine\n");
    h.engine.scan();
    h.drain();
    ASSERT_EQ(h.engine.selectedCount(), 3u);
    // The original is renamed, not deleted, so its inode stays in use and the new file must get
    // another. Name and size are the same as before, so those alone cannot reveal the swap.
    fs::rename(h.home / "Downloads/swapped.pkg", h.home / "swapped.aside");
    writeAged(h.home / "Downloads/swapped.pkg", 5000, 1);
    fs::rename(h.home / "Downloads/linked.pkg", h.home / "linked.aside");
    fs::create_symlink(h.home / "Documents/thesis.txt", h.home / "Downloads/linked.pkg");
    std::optional<CleanSummary> summary;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; });
    h.drain();
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->itemsCleaned, 1);
    EXPECT_FALSE(fs::exists(h.home / "Downloads/old.pkg"));
    EXPECT_TRUE(fs::exists(h.home / "Downloads/swapped.pkg"));
    // Looks at the link itself; fs::exists would follow it and report on thesis.txt instead.
    EXPECT_TRUE(fs::is_symlink(h.home / "Downloads/linked.pkg"));
}

// A build folder is offered for what its repository recorded at the scan: one committed
// to, or holding a key file, by the time it would move stays in place.
TEST(DiskCleanerEngine, AnArtifactTrackedOrHoldingAKeySinceTheScanStays) {
    Harness h;
    const fs::path app = h.home / "Projects/app";
    const fs::path tool = h.home / "Projects/tool";
    // Each repository commits only its README, so `target` is untracked when the scan sees it.
    for (const fs::path& repo : {app, tool}) {
        DiskCleanTest::write(repo / "README", "x\n");
        DiskCleanTest::git(repo, {"init", "-q"});
        DiskCleanTest::git(repo, {"add", "README"});
        DiskCleanTest::git(repo, {"commit", "-q", "-m", "start"});
        writeAged(repo / "target/out.o", 5000, 30);
    }
    h.engine.scan();
    h.drain();
    // Selects both folders explicitly, so the test does not depend on what the scan preselects.
    h.engine.selectAllInCategory(CleanCategory::projectArtifacts);
    ASSERT_EQ(h.engine.selectedCount(), 2u);
    DiskCleanTest::git(app, {"add", "-f", "target/out.o"});
    DiskCleanTest::git(app, {"commit", "-q", "-m", "vendored"});
    // The key file is never added to git; its presence in the folder is enough to hold the move
    // back.
    DiskCleanTest::write(tool / "target/deploy-keypair.json", "[1,2,3]");
    std::optional<CleanSummary> summary;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; });
    h.drain();
    ASSERT_TRUE(summary.has_value());
    // Items were chosen and tried, so there is a summary with a count of 0, unlike a clean with
    // nothing to move, which gives no summary.
    EXPECT_EQ(summary->itemsCleaned, 0);
    EXPECT_TRUE(fs::exists(app / "target/out.o"));
    EXPECT_TRUE(fs::exists(tool / "target/out.o"));
}

// A mount reached through a chosen item stays: a file bind-mounted into Downloads and a
// build folder holding a bind-mounted volume are refused, stay listed and selected.
TEST(DiskCleanerEngine, ItemsThatAreOrHoldMountsStayWithTheVolume) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    Harness h;
    writeAged(h.home / "Downloads/plain.dmg", 3000, 1);
    writeAged(h.home / "Downloads/image.iso", 2000, 1);
    writeAged(h.root / "volume/image.iso", 5000, 1);
    writeAged(h.root / "volume/precious", 100, 1);
    writeAged(h.home / "Library/Developer/Xcode/DerivedData/Project/build.log", 1000, 1);
    // Both mounts are declared after the Harness and so are destroyed before its temporary folder
    // is.
    const auto file = ZelkorTest::ScopedMount::bind(h.root / "volume/image.iso", h.home / "Downloads/image.iso");
    const auto folder =
        ZelkorTest::ScopedMount::bind(h.root / "volume", h.home / "Library/Developer/Xcode/DerivedData/Project/usb");
    ASSERT_TRUE(file.mounted() && folder.mounted());
    h.engine.scan();
    h.drain();
    for (const CleanScanResult& result : h.engine.results()) h.engine.selectAllInCategory(result.category);
    const std::size_t chosen = h.engine.selectedCount();
    // A lower bound is enough, since the check after the clean works from whatever number was
    // chosen.
    ASSERT_GE(chosen, 3u);
    std::optional<CleanSummary> summary;
    h.engine.clean([&](std::optional<CleanSummary> s) { summary = s; });
    h.drain();
    ASSERT_TRUE(summary.has_value());
    EXPECT_FALSE(fs::exists(h.home / "Downloads/plain.dmg"));
    EXPECT_TRUE(fs::exists(h.home / "Downloads/image.iso"));
    EXPECT_TRUE(fs::exists(h.root / "volume/image.iso"));
    EXPECT_TRUE(fs::exists(h.root / "volume/precious"));
    EXPECT_TRUE(fs::exists(h.home / "Library/Developer/Xcode/DerivedData/Project/usb/precious"));
    // Moved items leave the selection and refused ones stay: with 3 chosen and 1 cleaned, 2 remain
    // selected.
    EXPECT_EQ(h.engine.selectedCount(), chosen - static_cast<std::size_t>(summary->itemsCleaned));
    bool isoListed = false;
    for (const CleanScanResult& result : h.engine.results())
        for (const CleanItem& item : result.items) isoListed = isoListed || item.displayName == "image.iso";
    EXPECT_TRUE(isoListed);
}

// The engine lives as long as the app: a folder that was too fresh to preselect at one
// scan is preselected by a scan days later, without a new engine.
TEST(DiskCleanerEngine, AgeCutOffsMoveWithTheClockOfEachScan) {
    TempDir root;
    const fs::path home = root / "home";
    writeAged(home / "Projects/loose/node_modules/pkg/index.js", 5000, 3);
    writeAged(home / "Projects/loose/package.json", 10, 3);
    QueueExecutor owner, workers;
    auto now = std::chrono::system_clock::now();
    // The clock reads `now` by reference, so moving the variable changes the time the next scan
    // sees, while the environment keeps the time it was built with.
    DiskCleaner engine{owner, workers, ArtifactEnvironment{std::nullopt, now}, [&] { return now; }};
    engine.setHomeURL(home);
    // Scans afresh and tells whether the first project artifact found is selected.
    auto preselected = [&] {
        engine.scan();
        ZelkorTest::drain(owner, workers);
        for (const auto& result : engine.results())
            for (const auto& item : result.items)
                if (item.category == CleanCategory::projectArtifacts) return engine.selectedItems().count(item.id) > 0;
        // Fails loudly, because a bare false would let a folder that was never listed pass as one
        // that is merely not preselected.
        ADD_FAILURE() << "the artifact folder was not offered";
        return false;
    };
    EXPECT_FALSE(preselected());
    // The folder's age goes from 3 to 13 days without touching a file, which takes it past the
    // cut-off.
    now += std::chrono::hours(24 * 10);
    EXPECT_TRUE(preselected());
}

}  // namespace
