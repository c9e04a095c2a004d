#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "ZelkorTest/OwnerTeardown.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;
using Usage = DiskAnalyzerKit::FastDiskUsage::Usage;

struct Harness {
    TempDir root;
    fs::path apps = root / "Applications";
    // The owner can be destroyed before the harness, as the app's GUI executor can.
    ZelkorTest::DisposableOwner ownerSlot;
    QueueExecutor& owner = *ownerSlot;
    QueueExecutor workers;
    ZelkorTest::BusyWorker measuring;
    bool holdMeasuring = false;
    std::vector<std::vector<fs::path>> measured;
    std::int64_t nextSize = 4096;
    std::unique_ptr<AppManager> manager;
    int appsNotifications = 0;

    Harness() {
        fs::create_directories(apps);
        AppManagerEnvironment env;
        env.applicationFolders = std::vector<fs::path>{apps};
        env.flatpakInstallations = std::vector<FlatpakInstallation>{{root / "flatpak", AppSource::flatpakUser}};
        env.languages = std::vector<std::string>{};
        env.measure = [this](const std::vector<fs::path>& paths) {
            if (holdMeasuring) measuring.block();
            measured.push_back(paths);
            std::vector<Usage> out;
            for (std::size_t i = 0; i < paths.size(); ++i) out.push_back({nextSize, 1, std::nullopt});
            return out;
        };
        manager = std::make_unique<AppManager>(owner, workers, root / "home", env);
        manager->setObserver([this](AppManager::Property p) {
            if (p == AppManager::Property::apps) ++appsNotifications;
        });
    }
    void addApp(const std::string& file, const std::string& name, const std::string& id, const std::string& v = "1") {
        makeBundle(apps / file, {{"CFBundleIdentifier", id}, {"CFBundleName", name}, {"CFBundleShortVersionString", v}});
    }
    void scan(bool force) {
        manager->scanInstalledApps(force);
        drain(owner, workers);
    }
};

TEST(AppManagerTest, SizesInBatchesOfEightInNameOrder) {
    Harness h;
    for (int i = 1; i <= 20; ++i) h.addApp("A" + std::to_string(i) + ".app", "App " + std::to_string(i), "org.a" + std::to_string(i));
    bool published = false;
    h.manager->scanInstalledApps(false, [&] {
        published = true;
        EXPECT_TRUE(h.measured.empty());
        EXPECT_FALSE(h.manager->isScanning());
        EXPECT_TRUE(h.manager->apps().front().isSizeCalculating);
    });
    EXPECT_TRUE(h.manager->isScanning());
    drain(h.owner, h.workers);
    EXPECT_TRUE(published);
    ASSERT_EQ(h.measured.size(), 3u);
    EXPECT_EQ(h.measured[0].size(), 8u);
    EXPECT_EQ(h.measured[1].size(), 8u);
    EXPECT_EQ(h.measured[2].size(), 4u);
    EXPECT_EQ(h.measured[0][1].filename(), "A2.app");
    EXPECT_EQ(h.measured[1][0].filename(), "A9.app");
    for (const auto& app : h.manager->apps()) {
        EXPECT_FALSE(app.isSizeCalculating);
        EXPECT_EQ(app.sizeBytes, 4096);
    }
    EXPECT_TRUE(h.manager->lastAppsScanDate());
}

TEST(AppManagerTest, RescanReusesTheCacheUntilTheBundleChanges) {
    Harness h;
    h.addApp("One.app", "One", "org.one");
    h.addApp("Two.app", "Two", "org.two");
    h.scan(false);
    ASSERT_EQ(h.measured.size(), 1u);

    h.appsNotifications = 0;
    h.scan(false);
    EXPECT_EQ(h.measured.size(), 1u);
    EXPECT_EQ(h.appsNotifications, 0);
    EXPECT_EQ(h.manager->apps()[0].sizeBytes, 4096);

    // Updated in place: same path, new version (the folder date may not move).
    h.addApp("Two.app", "Two", "org.two", "2");
    h.nextSize = 8192;
    h.scan(false);
    ASSERT_EQ(h.measured.size(), 2u);
    EXPECT_EQ(h.measured[1], std::vector<fs::path>{fs::canonical(h.apps / "Two.app")});
    EXPECT_EQ(h.manager->apps()[1].sizeBytes, 8192);

    h.scan(true);
    ASSERT_EQ(h.measured.size(), 3u);
    EXPECT_EQ(h.measured[2].size(), 2u);
}

TEST(AppManagerTest, TwoCopiesOfOneAppKeepTheirOwnSizes) {
    Harness h;
    h.addApp("Copy.app", "Same", "org.same");
    fs::create_directories(h.root / "elsewhere");
    makeBundle(h.root / "elsewhere/Copy.app", {{"CFBundleIdentifier", "org.same"}, {"CFBundleName", "Same"}});
    fs::create_directory_symlink(h.root / "elsewhere/Copy.app", h.apps / "Linked.app");
    int call = 0;
    h.manager.reset();
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{h.apps};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.measure = [&](const std::vector<fs::path>& paths) {
        std::vector<Usage> out;
        for (const auto& p : paths) out.push_back({p.parent_path().filename() == "elsewhere" ? 111 : 222, 1, {}});
        ++call;
        return out;
    };
    AppManager manager(h.owner, h.workers, h.root / "home", env);
    manager.scanInstalledApps(false);
    drain(h.owner, h.workers);
    ASSERT_EQ(manager.apps().size(), 2u);
    for (const auto& app : manager.apps()) {
        EXPECT_FALSE(app.isSizeCalculating) << app.bundleURL;
        EXPECT_EQ(app.sizeBytes, app.bundleURL.filename() == "Linked.app" ? 111 : 222);
    }
}

TEST(AppManagerTest, ANewScanDropsTheBatchInFlight) {
    Harness h;
    for (int i = 0; i < 10; ++i) h.addApp("B" + std::to_string(i) + ".app", "B" + std::to_string(i), "org.b" + std::to_string(i));
    h.manager->scanInstalledApps(false);
    h.workers.runOne();  // list
    h.owner.runOne();    // publish, first batch queued
    h.workers.runOne();  // first batch measured, its result queued
    h.nextSize = 1;
    h.manager->scanInstalledApps(false);
    drain(h.owner, h.workers);
    for (const auto& app : h.manager->apps()) EXPECT_EQ(app.sizeBytes, 1) << app.name;
    EXPECT_EQ(h.measured.size(), 3u);  // the dropped batch, then 8 + 2
}

TEST(AppManagerTest, DestroyedWhileListingOrSizingWaitsAndLeavesItsGoneOwnerAlone) {
    // The manager and then its owner executor go while a listing waits for a worker or
    // a worker sizes: a listing not started never runs; the destruction returns only
    // once the sizing ended (the measurer it was given may go right after it), and
    // nothing is posted to the dead owner or reaches the manager.
    for (const bool sizing : {false, true}) {
        SCOPED_TRACE(sizing ? "sizing" : "listing");
        Harness h;
        h.addApp("C.app", "C", "org.c");
        h.holdMeasuring = sizing;
        h.manager->scanInstalledApps(false);
        std::thread worker;
        if (sizing) {
            ASSERT_TRUE(h.workers.runOne());  // list
            ASSERT_TRUE(h.owner.runOne());    // publish; the first batch goes to the workers
            ASSERT_EQ(h.workers.pending(), 1u);
            worker = std::thread([&] { h.workers.runOne(); });
            EXPECT_TRUE(ZelkorTest::destructionWaitsFor(h.measuring, [&] { h.manager.reset(); }));
        } else {
            h.manager.reset();
        }
        h.ownerSlot.destroy();
        if (worker.joinable()) worker.join();
        while (h.workers.runOne()) {
        }
        EXPECT_EQ(h.measured.size(), sizing ? 1u : 0u);
    }
}

TEST(AppManagerTest, SizeUpdatesAndHomeChanges) {
    Harness h;
    h.addApp("D.app", "D", "org.d");
    h.scan(false);
    h.appsNotifications = 0;
    h.manager->updateAppSize(std::string("org.unknown"), 5);
    drain(h.owner, h.workers);
    EXPECT_EQ(h.appsNotifications, 0);
    h.manager->updateAppSize(std::string("org.d"), 5);
    drain(h.owner, h.workers);
    EXPECT_EQ(h.appsNotifications, 1);
    EXPECT_EQ(h.manager->apps()[0].sizeBytes, 5);
    int homeNotes = 0;
    h.manager->setObserver([&](AppManager::Property p) { homeNotes += p == AppManager::Property::homeURL; });
    h.manager->setHomeURL(h.root / "home");
    EXPECT_EQ(homeNotes, 0);
    h.manager->setHomeURL(h.root / "other");
    EXPECT_EQ(homeNotes, 1);
}

// Changes are made on a copy and published whole, in the order asked: a reader holding
// the list it took sees it unchanged, and a change that meets a list a scan published
// meanwhile is made again on that one.
TEST(AppManagerTest, ListChangesAreMadeOnCopiesInOrder) {
    Harness h;
    h.addApp("A.app", "A", "org.a");
    h.addApp("B.app", "B", "org.b");
    h.addApp("C.app", "C", "org.c");
    h.scan(false);
    const SharedAppList held = h.manager->appList();
    h.appsNotifications = 0;
    h.manager->updateAppSize(h.apps / "B.app", 7);
    h.manager->updateAppSize(h.apps / "B.app", 8);
    bool removed = false;
    h.manager->removeApps({h.apps / "A.app"}, [&] { removed = true; });
    h.manager->updateAppSize(std::string("org.c"), 9);
    EXPECT_EQ(h.manager->appList(), held) << "nothing changes on the owner thread before the copy is made";
    drain(h.owner, h.workers);
    EXPECT_TRUE(removed);
    EXPECT_EQ(h.appsNotifications, 2) << "the first change, then the three asked while it was made, as one";
    for (const InstalledApp& app : held->apps) EXPECT_EQ(app.sizeBytes, 4096) << app.name;
    ASSERT_EQ(h.manager->apps().size(), 2u);
    EXPECT_EQ(h.manager->apps()[0].sizeBytes, 8);
    EXPECT_EQ(h.manager->apps()[1].sizeBytes, 9);
    EXPECT_EQ(h.manager->appAt(h.apps / "A.app"), nullptr);
    ASSERT_NE(h.manager->appAt(h.apps / "C.app"), nullptr);
    EXPECT_EQ(h.manager->appAt(h.apps / "C.app")->name, "C");

    // A rescan lists A again; a size change made on the list before it lands on it.
    h.addApp("A.app", "A", "org.a");
    h.manager->scanInstalledApps(false);
    h.manager->updateAppSize(h.apps / "C.app", 11);
    ASSERT_TRUE(h.workers.runOne());  // the listing
    ASSERT_TRUE(h.workers.runOne());  // the change, on the list before the scan
    ASSERT_TRUE(h.owner.runOne());    // the scan publishes
    drain(h.owner, h.workers);
    ASSERT_EQ(h.manager->apps().size(), 3u);
    EXPECT_EQ(h.manager->appAt(h.apps / "C.app")->sizeBytes, 11);
    EXPECT_EQ(h.manager->appAt(h.apps / "B.app")->sizeBytes, 4096) << "from the size cache";

    // The manager goes before a worker took its changes: they never start and touch nothing.
    h.manager->updateAppSize(h.apps / "C.app", 12);
    bool then = false;
    h.manager->removeApps({h.apps / "B.app"}, [&] { then = true; });
    h.manager.reset();
    drain(h.owner, h.workers);
    EXPECT_FALSE(then);
}

TEST(AppManagerTest, UtilityPriorityMeasurementMatchesTheFullMeasure) {
    TempDir root;
    writeFile(root / "a/f", std::string(100000, 'x'));
    writeFile(root / "b", std::string(5000, 'x'));
    const auto usages = measureAtUtilityPriority({root / "a", root / "b", root / "missing"});
    ASSERT_EQ(usages.size(), 3u);
    EXPECT_EQ(usages[0], DiskAnalyzerKit::FastDiskUsage::measure(root / "a", true));
    EXPECT_EQ(usages[1], DiskAnalyzerKit::FastDiskUsage::measure(root / "b", true));
    EXPECT_EQ(usages[2].bytes, 0);
}

}  // namespace
