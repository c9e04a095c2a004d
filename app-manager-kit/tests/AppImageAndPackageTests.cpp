#include <gtest/gtest.h>

#include <algorithm>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "ZelkorTest/AppImageFixture.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;

// Set up before main(): the Trash these tests fill is a temporary folder.
[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

const InstalledApp* findApp(const AppManager& manager, const std::string& id) {
    for (const InstalledApp& app : manager.apps())
        if (app.bundleID == id) return &app;
    return nullptr;
}

bool inTrash(const fs::path& original) {
    const fs::path info = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/info";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(info, ec)) {
        const std::string text = readFileText(entry.path());
        if (text.find("Path=" + original.string() + "\n") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

TEST(AppImageApps, ListedFromTheUsersFoldersAndRemovedToTheTrashWithTheirIntegration) {
    if (!ZelkorTest::haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    TempDir root;
    const fs::path home = root / "home";
    // A Chinese desktop names the download folder in its language.
    writeFile(home / ".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"\n");
    const fs::path inApplications = home / "Applications/Joiner-1.0-x86_64.AppImage";
    const fs::path downloaded = home / "下载/Viewer-2.1-aarch64.AppImage";
    ZelkorTest::makeAppImage(inApplications);
    ZelkorTest::AppImageSpec viewer;
    viewer.desktopName = "org.example.Viewer.desktop";
    viewer.desktopEntry = "[Desktop Entry]\nType=Application\nName=Viewer\n";
    viewer.machine = 183;
    ZelkorTest::makeAppImage(downloaded, viewer);
    // The integration a desktop tool made for the first one, and one for another file.
    const fs::path entry = home / ".local/share/applications/appimagekit_0a1b2c-Joiner.desktop";
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Joiner\nExec=\"" + inApplications.string() +
                         "\" %U\n");
    const fs::path icon = home / ".local/share/icons/hicolor/256x256/apps/appimagekit_0a1b2c_joiner.png";
    writeFile(icon, "png");
    const fs::path otherEntry = home / ".local/share/applications/appimagekit_ffff-Other.desktop";
    writeFile(otherEntry, "[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/Other.AppImage\n");

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    AppManager manager(owner, workers, home, env);
    manager.scanInstalledApps(false);
    drain(owner, workers);

    const InstalledApp* joiner = findApp(manager, "joiner");
    ASSERT_NE(joiner, nullptr);
    EXPECT_EQ(joiner->name, "Joiner");
    EXPECT_EQ(joiner->version, "1.4.2");
    EXPECT_EQ(joiner->architecture, "Intel");
    EXPECT_FALSE(joiner->isSizeCalculating);
    EXPECT_GT(joiner->sizeBytes, 0);
    const InstalledApp* viewerApp = findApp(manager, "org.example.Viewer");
    ASSERT_NE(viewerApp, nullptr) << "an AppImage in the localised download folder is listed";
    EXPECT_EQ(viewerApp->version, "2.1");
    EXPECT_EQ(viewerApp->architecture, "Apple Silicon");

    std::optional<UninstallResult> result;
    manager.uninstall(*joiner, {}, [&](UninstallResult r) { result = r; });
    drain(owner, workers);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->appTrashed);
    EXPECT_FALSE(result->failureReason);
    for (const fs::path& gone : {inApplications, entry, icon}) {
        EXPECT_FALSE(fs::exists(gone)) << gone;
        EXPECT_TRUE(inTrash(gone)) << gone << " can be put back from the Trash";
    }
    EXPECT_TRUE(fs::exists(otherEntry)) << "another AppImage's integration stays";
    EXPECT_TRUE(fs::exists(downloaded));
    EXPECT_EQ(findApp(manager, "joiner"), nullptr);
}

TEST(PackagedApps, RemovedThroughThePackageManagerAfterAPreviewOfWhatGoesWithThem) {
    TempDir root;
    QueueExecutor owner, workers;
    std::vector<std::vector<std::string>> removed;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    env.simulatePackageRemoval = [](const std::vector<std::string>& names) {
        Platform::PackageManager::Outcome outcome;
        outcome.packages = {"plugin-for-" + names.front(), names.front()};
        return outcome;
    };
    env.removePackages = [&](const std::vector<std::string>& names) {
        removed.push_back(names);
        Platform::PackageManager::Outcome outcome;
        if (names.front() == "stubborn") outcome.error = "Authorization failed";
        return outcome;
    };
    AppManager manager(owner, workers, root / "home", env);

    InstalledApp app;
    app.source = AppSource::debianPackage;
    app.bundleID = "viewer";
    app.packageName = "viewer-gtk";
    app.bundleURL = root / "viewer.desktop";
    app.sizeBytes = 4096;
    app.isSizeCalculating = false;

    // Its leftovers are found by the rules of any application: by its desktop file ID,
    // and by a package name only when that is as certain a name.
    InstalledApp identified = app;
    identified.bundleID = "org.example.Viewer";
    writeFile(root / "home/.config/org.example.Viewer/settings.ini", "a=1");
    writeFile(root / "home/.config/viewer-gtk/state", "b=2");
    manager.findLeftovers(identified);
    drain(owner, workers);
    std::set<fs::path> leftovers;
    for (const LeftoverFile& file : manager.leftovers()) leftovers.insert(file.url);
    EXPECT_EQ(leftovers, (std::set<fs::path>{root / "home/.config/org.example.Viewer"}));

    std::optional<RemovalPreview> preview;
    manager.previewRemoval(app, [&](RemovalPreview p) { preview = p; });
    drain(owner, workers);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->packages, (std::vector<std::string>{"viewer-gtk", "plugin-for-viewer-gtk"}));
    EXPECT_EQ(preview->command, "sudo apt remove viewer-gtk");
    EXPECT_TRUE(removed.empty()) << "a preview removes nothing";

    std::optional<UninstallResult> result;
    manager.uninstall(app, {}, [&](UninstallResult r) { result = r; });
    drain(owner, workers);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->appTrashed);
    EXPECT_EQ(removed, (std::vector<std::vector<std::string>>{{"viewer-gtk"}}));

    InstalledApp stubborn = app;
    stubborn.packageName = "stubborn";
    result.reset();
    manager.uninstall(stubborn, {}, [&](UninstallResult r) { result = r; });
    drain(owner, workers);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->appTrashed);
    ASSERT_TRUE(result->failureReason);
    EXPECT_NE(result->failureReason->english().find("Authorization failed"), std::string::npos);

    InstalledApp essential = app;
    essential.isProtected = true;
    removed.clear();
    result.reset();
    manager.uninstall(essential, {}, [&](UninstallResult r) { result = r; });
    drain(owner, workers);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->appTrashed);
    EXPECT_TRUE(removed.empty()) << "a protected package is never handed to the package manager";
}
