#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "Platform/UserDefaults.hpp"
#include "ZelkorTest/AppImageFixture.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;

[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

// A manager over a fixture home; each one stands for one launch of the application.
struct Launch {
    QueueExecutor owner, workers;
    std::unique_ptr<Platform::UserDefaults> settings;
    std::unique_ptr<AppManager> manager;

    Launch(const fs::path& root, const fs::path& home, const std::optional<fs::path>& settingsFile) {
        AppManagerEnvironment env;
        env.applicationFolders = std::vector<fs::path>{root / "apps"};
        env.flatpakInstallations = std::vector<FlatpakInstallation>{};
        env.languages = std::vector<std::string>{};
        env.desktopEntryFolders = std::vector<fs::path>{};
        env.measure = [](const std::vector<fs::path>& paths) {
            std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> out;
            for (const fs::path& p : paths) out.push_back(DiskAnalyzerKit::FastDiskUsage::measure(p, false));
            return out;
        };
        // A store read from the file as a new process reads it.
        if (settingsFile) {
            settings = std::make_unique<Platform::UserDefaults>(*settingsFile);
            env.settings = settings.get();
        }
        manager = std::make_unique<AppManager>(owner, workers, home, env);
        manager->scanInstalledApps(false);
        drain(owner, workers);
    }
    std::vector<std::string> orphanNames() {
        manager->scanOrphanLeftovers();
        drain(owner, workers);
        std::vector<std::string> names;
        for (const OrphanLeftover& orphan : manager->orphanLeftovers())
            if (!orphan.possiblyInUse) names.push_back(orphan.name);
        return names;
    }
    UninstallResult run(const std::function<void(std::function<void(UninstallResult)>)>& call) {
        UninstallResult result;
        call([&](UninstallResult r) { result = r; });
        drain(owner, workers);
        return result;
    }
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The application a removed link led to is still installed in every later launch:
// nothing named after it is offered as an orphan, however long ago the link went. An
// AppImage is known by the desktop file ID inside it, which its file name need not tell.
TEST(InstalledKnowledge, ALinksTargetStaysInstalledInEveryLaterLaunch) {
    struct Case {
        const char* name;
        std::string id;
        /// Makes the application below `root` and returns where it is and where its link goes.
        std::function<std::pair<fs::path, fs::path>(const fs::path& root)> make;
    };
    const Case cases[] = {
        {"a bundle", "com.example.link",
         [](const fs::path& root) {
             makeBundle(root / "elsewhere/Link.app", {{"CFBundleIdentifier", "com.example.link"}});
             return std::pair{root / "elsewhere/Link.app", root / "apps/Link.app"};
         }},
        {"an AppImage", "org.example.Writer",
         [](const fs::path& root) {
             ZelkorTest::AppImageSpec spec;
             spec.desktopName = "org.example.Writer.desktop";
             spec.desktopEntry = "[Desktop Entry]\nType=Application\nName=Writer\n";
             ZelkorTest::makeAppImage(root / "elsewhere/Writer.AppImage", spec);
             return std::pair{root / "elsewhere/Writer.AppImage", root / "home/Applications/Writer.AppImage"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.id == "org.example.Writer" && !ZelkorTest::haveSquashfsTools()) continue;
        TempDir root;
        const fs::path home = root / "home";
        const fs::path settingsFile = root / "settings/defaults.json";
        fs::create_directories(root / "apps");
        const auto [target, link] = c.make(root.path());
        fs::create_directories(link.parent_path());
        fs::create_symlink(target, link);
        writeFile(home / ".config" / c.id / "settings", std::string(4000, 's'));
        writeFile(home / ".cache" / c.id / "cache", std::string(4000, 'c'));

        {
            Launch first(root.path(), home, settingsFile);
            ASSERT_EQ(first.manager->apps().size(), 1u);
            const InstalledApp listed = first.manager->apps()[0];
            ASSERT_EQ(listed.bundleID, c.id);
            const auto removed = first.run([&](auto done) { first.manager->uninstall(listed, {}, done); });
            ASSERT_TRUE(removed.removedLinkOnly);
            EXPECT_LT(removed.bytesFreed, listed.sizeBytes) << "only the link went";
            EXPECT_FALSE(contains(first.orphanNames(), c.id));
        }
        ASSERT_FALSE(fs::exists(fs::symlink_status(link)));
        for (int launch = 0; launch < 2; ++launch) {
            Launch later(root.path(), home, settingsFile);
            EXPECT_TRUE(later.manager->apps().empty());
            EXPECT_EQ(later.manager->linkTargets().count(fs::canonical(target)), 1u);
            EXPECT_FALSE(contains(later.orphanNames(), c.id)) << "launch " << launch + 2;
        }
        // Without the settings the next launch knows nothing of it: the test sees the fault.
        Launch forgetful(root.path(), home, std::nullopt);
        EXPECT_TRUE(contains(forgetful.orphanNames(), c.id));
        // Once the target is gone too, its files are orphans.
        fs::remove_all(target);
        Launch after(root.path(), home, settingsFile);
        EXPECT_TRUE(contains(after.orphanNames(), c.id));
    }
}

// Every link a scan lists is remembered at once, and all of them in the next launch.
TEST(InstalledKnowledge, EveryLinkAScanListsIsRememberedForTheNextLaunch) {
    TempDir root;
    const fs::path settingsFile = root / "settings/defaults.json";
    fs::create_directories(root / "apps");
    std::set<fs::path> targets;
    for (int i = 0; i < 40; ++i) {
        const fs::path target = root / "elsewhere" / ("App" + std::to_string(i) + ".app");
        makeBundle(target, {{"CFBundleIdentifier", "com.example.app" + std::to_string(i)}});
        fs::create_directory_symlink(target, root / "apps" / target.filename());
        targets.insert(fs::canonical(target));
    }
    { Launch first(root.path(), root / "home", settingsFile); }
    Launch later(root.path(), root / "home", settingsFile);
    EXPECT_EQ(later.manager->linkTargets(), targets);
}

// A home reached through a link, as "/home/u" -> "/disk1/u". Moving it copies the home
// to another disk and re-points the link there, as a user moving the home does; the
// old copy stays behind.
struct LinkedHome {
    fs::path root, home;
    int place = 1;
    explicit LinkedHome(const fs::path& root) : root(root), home(root / "home/u") {
        fs::create_directories(at(1));
        fs::create_directories(home.parent_path());
        fs::create_directory_symlink(at(1), home);
    }
    fs::path at(int disk) const { return root / ("disk" + std::to_string(disk)) / "u"; }
    void moveTo(int disk) {
        fs::create_directories(at(disk).parent_path());
        fs::copy(at(place), at(disk), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        fs::remove(home);
        fs::create_directory_symlink(at(disk), home);
        place = disk;
    }
};

void storeTargets(const fs::path& settingsFile, const std::vector<std::string>& kept) {
    std::vector<std::uint8_t> bytes;
    for (const std::string& path : kept) {
        bytes.insert(bytes.end(), path.begin(), path.end());
        bytes.push_back(0);
    }
    Platform::UserDefaults(settingsFile).setData(AppManager::linkTargetsKey, bytes);
}

std::vector<std::string> storedTargets(const fs::path& settingsFile) {
    const auto bytes = Platform::UserDefaults(settingsFile).dataValue(AppManager::linkTargetsKey);
    std::vector<std::string> kept(1);
    for (const std::uint8_t byte : bytes.value_or(std::vector<std::uint8_t>{}))
        if (byte == 0)
            kept.emplace_back();
        else
            kept.back().push_back(static_cast<char>(byte));
    kept.pop_back();
    return kept;
}

// A link's target inside a home reached through a link is known by its place in the
// home: after the home moved to another disk and its link was re-pointed, the
// application there is still the one remembered, and a target outside the home stays
// the path it was.
TEST(InstalledKnowledge, ATargetInsideALinkedHomeFollowsTheHomeToItsNewDisk) {
    TempDir root;
    LinkedHome h(root.path());
    const fs::path settingsFile = root / "settings/defaults.json";
    makeBundle(h.home / "Apps/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}});
    makeBundle(root / "opt/Tool.app", {{"CFBundleIdentifier", "com.example.tool"}});
    fs::create_directories(root / "apps");
    fs::create_directory_symlink(h.home / "Apps/Foo.app", root / "apps/Foo.app");
    fs::create_directory_symlink(root / "opt/Tool.app", root / "apps/Tool.app");
    writeFile(h.home / ".config/com.example.foo/settings", std::string(4000, 's'));
    writeFile(h.home / ".config/com.example.tool/settings", std::string(4000, 't'));
    {
        Launch first(root.path(), h.home, settingsFile);
        ASSERT_EQ(first.manager->apps().size(), 2u);
        for (const InstalledApp& link : std::vector<InstalledApp>(first.manager->apps())) {
            const auto removed = first.run([&](auto done) { first.manager->uninstall(link, {}, done); });
            ASSERT_TRUE(removed.removedLinkOnly);
            // Where the application stays is told as the home names it.
            const fs::path stays =
                link.bundleID == "com.example.foo" ? h.home / "Apps/Foo.app" : fs::canonical(root / "opt/Tool.app");
            EXPECT_EQ(removed.leftoversKeptFor, stays);
        }
    }
    const std::set<fs::path> remembered{h.home / "Apps/Foo.app", fs::canonical(root / "opt/Tool.app")};
    for (const int disk : {2, 3}) {
        SCOPED_TRACE("moved to disk " + std::to_string(disk));
        const fs::path old = h.at(h.place);
        h.moveTo(disk);
        {
            // Both copies still hold the application: the one of today's home counts.
            Launch later(root.path(), h.home, settingsFile);
            EXPECT_EQ(later.manager->linkTargets(), remembered);
        }
        fs::remove_all(old / "Apps/Foo.app");
        Launch later(root.path(), h.home, settingsFile);
        EXPECT_EQ(later.manager->linkTargets(), remembered);
        const auto orphans = later.orphanNames();
        EXPECT_FALSE(contains(orphans, "com.example.foo"));
        EXPECT_FALSE(contains(orphans, "com.example.tool"));
    }
    // Without the settings the application in the home is unknown: the test sees the fault.
    Launch forgetful(root.path(), h.home, std::nullopt);
    EXPECT_TRUE(contains(forgetful.orphanNames(), "com.example.foo"));
}

// A folder of the home that is a link of its own (~/Apps -> a data disk) is followed as
// the home is: the link named the target through it, and so it is remembered.
TEST(InstalledKnowledge, ALinkedFolderInsideTheHomeIsFollowedWhenItIsRePointed) {
    TempDir root;
    LinkedHome h(root.path());
    const fs::path settingsFile = root / "settings/defaults.json";
    makeBundle(root / "data1/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}});
    fs::create_directory_symlink(root / "data1", h.home / "Apps");
    writeFile(h.home / ".config/com.example.foo/settings", std::string(4000, 's'));
    fs::create_directories(root / "apps");
    fs::create_directory_symlink(h.home / "Apps/Foo.app", root / "apps/Foo.app");
    {
        Launch first(root.path(), h.home, settingsFile);
        const InstalledApp link = first.manager->apps().at(0);
        ASSERT_TRUE(first.run([&](auto done) { first.manager->uninstall(link, {}, done); }).removedLinkOnly);
    }
    fs::rename(root / "data1", root / "data2");
    fs::remove(h.home / "Apps");
    fs::create_directory_symlink(root / "data2", h.home / "Apps");
    Launch later(root.path(), h.home, settingsFile);
    EXPECT_EQ(later.manager->linkTargets(), std::set<fs::path>{h.home / "Apps/Foo.app"});
    EXPECT_FALSE(contains(later.orphanNames(), "com.example.foo"));
}

// What is remembered of a link is the place it names, as long as that is where it leads:
// through the home and through a linked folder inside it; never a lexical guess that a
// link on the way turns into another place.
TEST(InstalledKnowledge, ALinkIsRememberedByThePlaceItNamesWhereThatIsWhereItLeads) {
    TempDir root;
    LinkedHome h(root.path());
    makeBundle(h.home / "Apps/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}});
    makeBundle(root / "data/Bar.app", {{"CFBundleIdentifier", "com.example.bar"}});
    fs::create_directory_symlink(root / "data/Bar.app", h.home / "Apps/Bar.app");
    makeBundle(root / "opt/Tool.app", {{"CFBundleIdentifier", "com.example.tool"}});
    // A folder reached through a link, and a decoy where ".." would lead lexically.
    fs::create_directories(root / "deep/x");
    fs::create_directory_symlink(root / "deep/x", root / "linked");
    makeBundle(root / "deep/Apps/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}});
    makeBundle(root / "Apps/Foo.app", {{"CFBundleIdentifier", "com.example.decoy"}});
    fs::create_directories(h.home / "Applications");
    struct Case {
        fs::path link;
        fs::path named;
        fs::path remembered;
    };
    const std::vector<Case> cases{
        {h.home / "Applications/A.app", h.home / "Apps/Foo.app", h.home / "Apps/Foo.app"},
        {h.home / "Applications/B.app", h.at(1) / "Apps/Foo.app", h.home / "Apps/Foo.app"},
        {h.home / "Applications/C.app", "../Apps/Foo.app", h.home / "Apps/Foo.app"},
        {h.home / "Applications/D.app", h.home / "Apps/Bar.app", h.home / "Apps/Bar.app"},
        {h.home / "Applications/E.app", root / "opt/Tool.app", fs::canonical(root / "opt/Tool.app")},
        {root / "linked/F.app", "../Apps/Foo.app", fs::canonical(root / "deep/Apps/Foo.app")},
    };
    const auto paths = Platform::HomeRelativePaths::resolving(h.home);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.filename().string());
        fs::create_directory_symlink(c.named, c.link);
        EXPECT_EQ(AppManager::rememberedLinkTarget(c.link, fs::canonical(c.link), paths), c.remembered);
    }
}

// Targets an earlier version stored whole, resolved through the home's link of the time:
// still understood after the home moved, and from then on kept below the home.
TEST(InstalledKnowledge, ATargetStoredWholeByAnEarlierVersionIsStillUnderstood) {
    struct Case {
        const char* name;
        bool moveBeforeLaunch;
        bool inHome;
    };
    const std::vector<Case> cases{
        {"under the home's old place, moved since", true, true},
        {"under the home's place today", false, true},
        {"outside the home", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        LinkedHome h(root.path());
        const fs::path settingsFile = root / "settings/defaults.json";
        const fs::path bundle = c.inHome ? h.home / "Apps/Foo.app" : root / "opt/Foo.app";
        makeBundle(bundle, {{"CFBundleIdentifier", "com.example.foo"}});
        writeFile(h.home / ".config/com.example.foo/settings", std::string(4000, 's'));
        fs::create_directories(root / "apps");
        const fs::path stored = fs::canonical(bundle);
        // Stored with forms no version writes: nothing outside the home comes of them.
        storeTargets(settingsFile, {stored.string(), "../../etc/Evil.app", "Apps/../../x.app", "."});
        const fs::path expected = c.inHome ? h.home / "Apps/Foo.app" : stored;
        for (int disk = 2; disk <= 3; ++disk) {
            SCOPED_TRACE("launch " + std::to_string(disk));
            if (disk == 3 || c.moveBeforeLaunch) {
                const fs::path old = h.at(h.place);
                h.moveTo(disk);
                fs::remove_all(old / "Apps");
            }
            Launch launch(root.path(), h.home, settingsFile);
            EXPECT_EQ(launch.manager->linkTargets(), std::set<fs::path>{expected});
            EXPECT_FALSE(contains(launch.orphanNames(), "com.example.foo"));
            const auto kept = storedTargets(settingsFile);
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept.front(), c.inHome ? "Apps/Foo.app" : stored.string());
        }
    }
}

// Only a folder named as the home is taken for where the home lay: a vanished target
// elsewhere is not traded for an application that happens to share its last folders.
TEST(InstalledKnowledge, AVanishedTargetOutsideAnyEarlierHomeIsNotTakenForOneInTheHome) {
    TempDir root;
    LinkedHome h(root.path());
    const fs::path settingsFile = root / "settings/defaults.json";
    makeBundle(h.home / "Apps/Foo.app", {{"CFBundleIdentifier", "com.example.foo"}});
    writeFile(h.home / ".config/com.example.foo/settings", std::string(4000, 's'));
    fs::create_directories(root / "apps");
    const fs::path vanished = root / "mnt/Apps/Foo.app";
    storeTargets(settingsFile, {vanished.string()});
    Launch launch(root.path(), h.home, settingsFile);
    EXPECT_EQ(launch.manager->linkTargets(), std::set<fs::path>{vanished});
    EXPECT_TRUE(contains(launch.orphanNames(), "com.example.foo"));
}

// An AppImage in the download folder of a desktop in another language: its settings
// are never a plain orphan, whatever the folder is called.
TEST(InstalledKnowledge, AnAppImageInTheUsersOwnDownloadFolderKeepsItsSettings) {
    TempDir root;
    const fs::path home = root / "home";
    fs::create_directories(root / "apps");
    writeFile(home / ".config/user-dirs.dirs",
              "XDG_DESKTOP_DIR=\"$HOME/桌面\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    writeFile(home / "下载/Joiner-1.0-x86_64.AppImage",
              "\x7f"
              "ELF");
    writeFile(home / "桌面/Painter-2.3.AppImage",
              "\x7f"
              "ELF");
    writeFile(home / ".config/com.example.Joiner/data", std::string(3000, 'j'));
    writeFile(home / ".config/com.example.Painter/data", std::string(3000, 'p'));
    writeFile(home / ".config/com.example.Gone/data", std::string(3000, 'g'));

    Launch launch(root.path(), home, std::nullopt);
    launch.manager->scanOrphanLeftovers();
    drain(launch.owner, launch.workers);
    std::map<std::string, bool> inUse;
    for (const OrphanLeftover& orphan : launch.manager->orphanLeftovers())
        inUse[orphan.name] = orphan.possiblyInUse;
    EXPECT_EQ(inUse,
              (std::map<std::string, bool>{
                  {"com.example.Gone", false}, {"com.example.Joiner", true}, {"com.example.Painter", true}}));
}

// A leftover or an orphan holding a mount is known before anyone confirms: it carries
// the Trash's reason, its size leaves the mounted volume out, and a removal that is
// asked for it anyway names it with that reason.
TEST(InstalledKnowledge, AFolderHoldingAMountIsMarkedBeforeTheRemoval) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    TempDir root;
    const fs::path home = root / "home";
    makeBundle(root / "apps/Mnt.app", {{"CFBundleIdentifier", "com.example.Mnt"}});
    writeFile(home / ".config/com.example.Mnt/own", std::string(3000, 'o'));
    writeFile(home / ".cache/com.example.Mnt/plain", std::string(3000, 'p'));
    writeFile(home / ".config/com.example.Away/own", std::string(3000, 'a'));
    writeFile(home / ".config/com.example.Fine/own", std::string(3000, 'f'));
    // A volume of 512 KB bind-mounted inside each: on the same device, so only the
    // mount itself tells.
    writeFile(root / "volume/big", std::string(512 * 1024, 'v'));
    const auto leftoverMount =
        ZelkorTest::ScopedMount::bind(root / "volume", home / ".config/com.example.Mnt/mounted");
    const auto orphanMount =
        ZelkorTest::ScopedMount::bind(root / "volume", home / ".config/com.example.Away/deep/mnt");
    ASSERT_TRUE(leftoverMount.mounted() && orphanMount.mounted());

    Launch launch(root.path(), home, std::nullopt);
    const InstalledApp app = launch.manager->apps().at(0);
    launch.manager->findLeftovers(app);
    drain(launch.owner, launch.workers);
    const auto leftovers = launch.manager->leftovers();
    ASSERT_EQ(leftovers.size(), 2u);
    for (const LeftoverFile& file : leftovers) {
        const bool holdsMount =
            file.url.filename() == "com.example.Mnt" && file.url.parent_path().filename() == ".config";
        EXPECT_EQ(file.refusal.has_value(), holdsMount) << file.url;
        EXPECT_LT(file.sizeBytes, 256 * 1024) << file.url << ": the mounted volume is not counted";
    }
    launch.manager->scanOrphanLeftovers();
    drain(launch.owner, launch.workers);
    std::map<std::string, bool> refused;
    for (const OrphanLeftover& orphan : launch.manager->orphanLeftovers())
        refused[orphan.name] = orphan.refusal.has_value();
    EXPECT_EQ(refused,
              (std::map<std::string, bool>{{"com.example.Away", true}, {"com.example.Fine", false}}));

    // Asked anyway (a list older than the mount), every item that stayed is named with why.
    const auto orphans = launch.manager->orphanLeftovers();
    const auto result = launch.run([&](auto done) { launch.manager->trashOrphans(orphans, done); });
    EXPECT_EQ(result.leftoversTrashed, 1);
    ASSERT_EQ(result.kept.size(), 1u);
    EXPECT_EQ(result.kept[0].url, home / ".config/com.example.Away");
    EXPECT_NE(result.kept[0].reason.english().find("mount point"), std::string::npos)
        << result.kept[0].reason;
    EXPECT_TRUE(fs::exists(root / "volume/big"));
    ASSERT_EQ(launch.manager->orphanLeftovers().size(), 1u);

    const auto uninstalled = launch.run([&](auto done) { launch.manager->uninstall(app, leftovers, done); });
    EXPECT_TRUE(uninstalled.appTrashed);
    EXPECT_EQ(uninstalled.leftoversTrashed, 1);
    ASSERT_EQ(uninstalled.kept.size(), 1u);
    EXPECT_EQ(uninstalled.kept[0].url, home / ".config/com.example.Mnt");
    EXPECT_TRUE(fs::exists(root / "volume/big"));
}

}  // namespace
