/*
 * Drives AppManager from scan to removal for AppImages and distribution packages, inside temporary
 * folders and with the package manager replaced by callbacks. A test builds files under a made-up
 * home, starts an operation, drains both executors and only then looks at the results. Leftovers
 * shown by findLeftovers are what a test passes on to uninstall, and a package's preview supplies
 * the set that is confirmed. The tests check both directions: what was confirmed goes, and what
 * was not stays.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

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

// Returns null when the application is not listed. The pointer leads to an element of the
// manager's list, so the tests look it up again after a removal instead of keeping it.
const InstalledApp* findApp(const AppManager& manager, const std::string& id) {
    for (const InstalledApp& app : manager.apps())
        if (app.bundleID == id) return &app;
    return nullptr;
}

// Searches the Trash's info files for the original path. The newline after the path makes it a
// whole-line match, so "/a/b" is not found by an entry for "/a/bc". XDG_DATA_HOME must be set,
// which the temporary Trash is there for.
bool inTrash(const fs::path& original) {
    const fs::path info = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash/info";
    std::error_code ec;
    // With the error code, a missing info folder yields no entries and the answer is false, not an
    // exception.
    for (const auto& entry : fs::directory_iterator(info, ec)) {
        const std::string text = readFileText(entry.path());
        if (text.find("Path=" + original.string() + "\n") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Follows two AppImages through listing, leftovers and removal. They differ in what is confirmed,
// which shows that the desktop integration goes only when it was named.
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
    // Machine 183 and "aarch64" in the file name both mark this image as different from the first,
    // and the listing is later expected to show another architecture for it.
    viewer.machine = 183;
    ZelkorTest::makeAppImage(downloaded, viewer);
    // The integration a desktop tool made for the first one, and one for another file.
    const fs::path entry = home / ".local/share/applications/appimagekit_0a1b2c-Joiner.desktop";
    writeFile(entry, "[Desktop Entry]\nType=Application\nName=Joiner\nExec=\"" + inApplications.string() +
                         "\" %U\n");
    // Entry and icon share the "appimagekit_0a1b2c" stem although the separator after it differs;
    // both are expected among the leftovers.
    const fs::path icon = home / ".local/share/icons/hicolor/256x256/apps/appimagekit_0a1b2c_joiner.png";
    writeFile(icon, "png");
    // Looks just like an integration file but its command names another AppImage, so a search that
    // went by the "appimagekit_" prefix alone would wrongly take it.
    const fs::path otherEntry = home / ".local/share/applications/appimagekit_ffff-Other.desktop";
    writeFile(otherEntry, "[Desktop Entry]\nType=Application\nName=Other\nExec=/opt/Other.AppImage\n");

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    // Empty lists give the scan no application folders and no Flatpak installations, so software
    // on the machine running the test does not mix in.
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    AppManager manager(owner, workers, home, env);
    manager.scanInstalledApps(false);
    // The scan is spread over both executors, so the list is looked at only after both queues have
    // been run down.
    drain(owner, workers);

    // The identifier is in lower case while the display name keeps its capital. The version comes
    // from inside the image: the file name says 1.0, yet 1.4.2 is expected.
    const InstalledApp* joiner = findApp(manager, "joiner");
    ASSERT_NE(joiner, nullptr);
    EXPECT_EQ(joiner->name, "Joiner");
    EXPECT_EQ(joiner->version, "1.4.2");
    EXPECT_EQ(joiner->architecture, "Intel");
    // Sizing belongs to the same drained work, so no second wait is needed before the size is
    // checked.
    EXPECT_FALSE(joiner->isSizeCalculating);
    EXPECT_GT(joiner->sizeBytes, 0);
    const InstalledApp* viewerApp = findApp(manager, "org.example.Viewer");
    ASSERT_NE(viewerApp, nullptr) << "an AppImage in the localised download folder is listed";
    // Nothing in this spec states a version, and the expected one is the 2.1 in the file name.
    EXPECT_EQ(viewerApp->version, "2.1");
    EXPECT_EQ(viewerApp->architecture, "Apple Silicon");

    // Its desktop integration is shown with its leftovers, and goes only as confirmed
    // there: with them for the first, left where it is for the second, whose
    // confirmation was taken without them.
    const fs::path viewerEntry = home / ".local/share/applications/appimagekit_77aa-Viewer.desktop";
    // Written after the scan and before either removal, so it also shows that the first
    // application's search does not pick up an entry that points at the second.
    writeFile(viewerEntry,
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=\"" + downloaded.string() + "\" %U\n");
    manager.findLeftovers(*joiner);
    drain(owner, workers);
    std::set<fs::path> shown;
    for (const LeftoverFile& file : manager.leftovers()) shown.insert(file.url);
    // Compared as a whole set: a missing file fails it, and so does an extra one such as the entry
    // of the other AppImage.
    EXPECT_EQ(shown, (std::set<fs::path>{entry, icon}));
    // Stays empty until the callback runs, so a removal that never reports back fails the
    // assertion instead of passing with default values.
    std::optional<UninstallResult> result;
    manager.uninstall(*joiner, manager.leftovers(), [&](UninstallResult r) { result = r; });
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
    // The application must leave the list as part of the removal; no new scan is started here.
    EXPECT_EQ(findApp(manager, "joiner"), nullptr);
    result.reset();
    // An empty leftovers list is what a confirmation without the integration file looks like.
    manager.uninstall(*findApp(manager, "org.example.Viewer"), {}, [&](UninstallResult r) { result = r; });
    drain(owner, workers);
    ASSERT_TRUE(result && result->appTrashed);
    EXPECT_FALSE(fs::exists(downloaded));
    EXPECT_TRUE(fs::exists(viewerEntry)) << "what the confirmation did not name stays";
}

// Checks the agreement between preview and removal: the set confirmed at the click must equal what
// a fresh simulation gives at that moment, otherwise nothing is removed. Later steps cover failure
// and refusal.
TEST(PackagedApps, RemovedThroughThePackageManagerWithExactlyWhatItsPreviewShowed) {
    TempDir root;
    QueueExecutor owner, workers;
    // Records the names of each removal call, so an empty vector proves that the package manager
    // was not asked to remove anything.
    std::vector<std::vector<std::string>> removed;
    // What the package manager would take now; a test changes it between preview and click.
    std::vector<std::string> dependents = {"plugin-for-viewer-gtk"};
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    // Puts the dependents first and the requested package last, on purpose unlike the order the
    // preview must show. Captured by reference, dependents can be changed between two calls.
    env.simulatePackageRemoval = [&](const std::vector<std::string>& names) {
        Platform::PackageManager::Outcome outcome;
        outcome.packages = dependents;
        outcome.packages.push_back(names.front());
        return outcome;
    };
    // Succeeds for every name but "stubborn", which lets a removal fail after its simulation went
    // through.
    env.removePackages = [&](const std::vector<std::string>& names) {
        removed.push_back(names);
        Platform::PackageManager::Outcome outcome;
        if (names.front() == "stubborn") outcome.error = "Authorization failed";
        return outcome;
    };
    // Counts 3,000,000 bytes for each package, so the total reveals how many packages were
    // counted: two give 6,000,000.
    env.packageBytes = [](const std::vector<std::string>& names) {
        return std::optional<std::int64_t>(static_cast<std::int64_t>(names.size()) * 3'000'000);
    };
    AppManager manager(owner, workers, root / "home", env);

    // Built by hand, without a scan. The identifier and the package name differ so that a mix-up
    // shows: the command and the removal must use "viewer-gtk", not "viewer".
    InstalledApp app;
    app.source = AppSource::debianPackage;
    app.bundleID = "viewer";
    app.packageName = "viewer-gtk";
    app.bundleURL = root / "viewer.desktop";
    // Far from the package total, so a preview or result that used the application's own size
    // would stand out.
    app.sizeBytes = 4096;
    app.isSizeCalculating = false;

    // If the callback never runs, an empty preview comes back and the checks on its content fail.
    auto previewOf = [&](const InstalledApp& which) {
        std::optional<RemovalPreview> preview;
        manager.previewRemoval(which, [&](RemovalPreview p) { preview = p; });
        drain(owner, workers);
        return preview.value_or(RemovalPreview{});
    };
    // Takes the confirmed package names separately from the leftovers, which are empty throughout
    // this test.
    auto uninstall = [&](const InstalledApp& which, const std::vector<std::string>& confirmed) {
        std::optional<UninstallResult> result;
        manager.uninstall(
            which, {}, [&](UninstallResult r) { result = r; }, confirmed);
        drain(owner, workers);
        return result.value_or(UninstallResult{});
    };

    const RemovalPreview preview = previewOf(app);
    // The requested package has moved to the front, although the simulation named it last.
    EXPECT_EQ(preview.packages, (std::vector<std::string>{"viewer-gtk", "plugin-for-viewer-gtk"}));
    EXPECT_EQ(preview.command, "sudo apt remove viewer-gtk");
    EXPECT_EQ(preview.bytes, 6'000'000) << "what goes is every package of the set";
    EXPECT_TRUE(removed.empty()) << "a preview removes nothing";

    // Another dependent installed between the confirmation and the click: nothing goes,
    // and both lists are named.
    dependents.push_back("second-plugin");
    // The preview still holds two packages while the simulation now gives three, so the sets no
    // longer agree.
    UninstallResult result = uninstall(app, preview.packages);
    EXPECT_FALSE(result.appTrashed);
    EXPECT_TRUE(removed.empty());
    ASSERT_TRUE(result.failureReason);
    const std::string why = result.failureReason->english();
    // The semicolon right after the second name shows that the confirmed list ends there, without
    // the new plugin; the next check finds the plugin in the message as well.
    EXPECT_NE(why.find("viewer-gtk, plugin-for-viewer-gtk;"), std::string::npos) << why;
    EXPECT_NE(why.find("second-plugin"), std::string::npos) << why;
    // No confirmed names can never equal a set that holds at least the package itself.
    EXPECT_TRUE(uninstall(app, {}).failureReason) << "a removal nobody confirmed takes nothing";
    EXPECT_TRUE(removed.empty());

    // Back to the state of the preview, so the same confirmation that was refused above is now
    // accepted.
    dependents = {"plugin-for-viewer-gtk"};
    result = uninstall(app, preview.packages);
    EXPECT_TRUE(result.appTrashed);
    // One call with both names. Being handed the full set, not just the main package, is what ties
    // the removal to what was shown.
    EXPECT_EQ(removed, (std::vector<std::vector<std::string>>{{"viewer-gtk", "plugin-for-viewer-gtk"}}))
        << "the package manager is given exactly the confirmed set";
    EXPECT_EQ(result.packagesRemoved, (std::vector<std::string>{"viewer-gtk", "plugin-for-viewer-gtk"}));
    EXPECT_EQ(result.bytesFreed, 6'000'000);

    // Its preview succeeds and is confirmed unchanged, so the only thing left to fail is the
    // removal call itself.
    InstalledApp stubborn = app;
    stubborn.packageName = "stubborn";
    removed.clear();
    result = uninstall(stubborn, previewOf(stubborn).packages);
    EXPECT_FALSE(result.appTrashed);
    ASSERT_TRUE(result.failureReason);
    // The package manager's own words have to reach the user inside the failure reason.
    EXPECT_NE(result.failureReason->english().find("Authorization failed"), std::string::npos);

    // A removal that would take an essential package of this machine (dpkg says so) is
    // refused in the preview and at the click, with no command to do it by hand.
    dependents = {"bash"};
    removed.clear();
    // The preview reports the problem as an error and leaves the command empty.
    const RemovalPreview refused = previewOf(app);
    ASSERT_TRUE(refused.error);
    EXPECT_NE(refused.error->english().find("bash"), std::string::npos) << refused.error->english();
    EXPECT_TRUE(refused.command.empty()) << refused.command;
    // Confirms precisely the set the simulation gives, so a mismatch cannot be the reason for
    // stopping; the essential package is.
    result = uninstall(app, {"viewer-gtk", "bash"});
    EXPECT_FALSE(result.appTrashed);
    EXPECT_TRUE(removed.empty());

    // With no dependents the confirmed set matches again, and only the protected flag stands in
    // the way.
    InstalledApp essential = app;
    essential.isProtected = true;
    dependents.clear();
    result = uninstall(essential, {"viewer-gtk"});
    EXPECT_FALSE(result.appTrashed);
    EXPECT_TRUE(removed.empty()) << "a protected package is never handed to the package manager";
}

// The leftovers of every kind of application are found by the names it is known by: a
// plain name as a folder or file of exactly that name in the user's config, cache, data
// and state folders, never one that only begins with it or holds it.
TEST(PackagedApps, LeftoversOfEveryKindOfAppByItsExactNames) {
    if (!ZelkorTest::haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    TempDir root;
    const fs::path home = root / "home";
    // A path below the home folder and whether some application in this test should claim it.
    struct Case {
        const char* leftover;
        bool found;
    };
    const Case cases[] = {
        {".config/viewer-gtk", true},
        {".cache/viewer-gtk", true},
        {".local/share/viewer-gtk", true},
        {".local/state/viewer-gtk", true},
        {".config/viewer", true},
        {".config/org.example.Viewer", true},
        {".config/viewer-gtk-old", false},
        {".config/myviewer-gtk", false},
        {".config/Viewer-gtk", false},
        {".cache/viewer-gtk.bak", false},
        {".config/autostart", false},
        // A Flatpak's: its ID exactly, never a longer one (its development build).
        {".config/org.example.App", true},
        {".local/share/org.example.App", true},
        {".config/org.example.App.Devel", false},
        {".local/share/org.example.App.Locale", false},
        // The AppImage's: by its embedded ID and by the name its file goes by.
        {".config/com.example.Tool", true},
        {".config/tool", true},
        {".cache/toolbox", false},
        // ... and by the names its entry gives it, exactly as written.
        {".config/Tool Studio", true},
        {".cache/ToolWindow", true},
        {".config/Tool", true},
        {".config/toolstudio", false},
        {".config/toolwindow", false},
    };
    // Every path becomes a real folder with a file in it, those not to be found too, so a false
    // row means passed over and not merely absent.
    for (const Case& c : cases) writeFile(home / c.leftover / "file", "x");
    writeFile(home / ".config/autostart/viewer.desktop", "x");
    // Kept in a folder of its own, one below the AppImage places, and integrated into the
    // desktop by an entry whose command names it in quotes.
    const fs::path image = home / "Applications/My Tools/Tool-2.0-x86_64.AppImage";
    writeFile(home / ".local/share/applications/appimagekit_9f8e-Tool.desktop",
              "[Desktop Entry]\nType=Application\nName=Tool\nExec=\"" + image.string() + "\" %U\n");
    // Gives the image several names at once: the ID "com.example.Tool", the entry name "Tool
    // Studio" and the window class "ToolWindow". The file name adds "Tool" and "tool".
    ZelkorTest::AppImageSpec spec;
    spec.desktopName = "com.example.Tool.desktop";
    spec.desktopEntry =
        "[Desktop Entry]\nType=Application\nName=Tool Studio\nName[de]=Werkzeug\nStartupWMClass=ToolWindow\n";
    ZelkorTest::makeAppImage(image, spec);

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    AppManager manager(owner, workers, home, env);
    manager.scanInstalledApps(false);
    drain(owner, workers);
    const InstalledApp* tool = findApp(manager, "com.example.Tool");
    ASSERT_NE(tool, nullptr);
    // Known by two plain names, "viewer" and "viewer-gtk", and each may have a folder of its own.
    InstalledApp viewer;
    viewer.source = AppSource::debianPackage;
    viewer.bundleID = "viewer";
    viewer.packageName = "viewer-gtk";
    viewer.bundleURL = root / "viewer.desktop";
    viewer.isSizeCalculating = false;
    // The same package under a reverse-DNS identifier, needed for the ".config/org.example.Viewer"
    // row.
    InstalledApp identified = viewer;
    identified.bundleID = "org.example.Viewer";

    // Maps each leftover, relative to the home folder, to whether it may be in use by something
    // else. The search replaces the manager's list, so the result is copied out before the next
    // call.
    auto leftoversOf = [&](const InstalledApp& app) {
        manager.findLeftovers(app);
        drain(owner, workers);
        std::map<std::string, bool> found;
        for (const LeftoverFile& file : manager.leftovers())
            found[file.url.lexically_relative(home).string()] = file.possiblyInUse;
        return found;
    };
    InstalledApp flatpak;
    flatpak.source = AppSource::flatpakUser;
    flatpak.bundleID = "org.example.App";
    flatpak.bundleURL = root / "flatpak/app/org.example.App";
    flatpak.isSizeCalculating = false;
    // Merged over three applications. emplace keeps the first entry for a path, so a folder that
    // both viewer variants find is counted once.
    std::map<std::string, bool> found = leftoversOf(viewer);
    for (const InstalledApp& other : {identified, flatpak})
        for (const auto& [path, inUse] : leftoversOf(other)) found.emplace(path, inUse);
    const std::map<std::string, bool> ofTool = leftoversOf(*tool);
    // The sum is 1 when exactly one side found the path. A folder claimed by both the tool and the
    // other applications would give 2 and fail as well.
    for (const Case& c : cases)
        EXPECT_EQ(found.count(c.leftover) + ofTool.count(c.leftover), c.found ? 1u : 0u) << c.leftover;
    // The flags matter as much as the paths: the AppImage is itself a listed application, and its
    // own names must not make it look like a second owner.
    EXPECT_EQ(ofTool, (std::map<std::string, bool>{
                          {".config/com.example.Tool", false},
                          {".config/Tool", false},
                          {".config/tool", false},
                          {".config/Tool Studio", false},
                          {".cache/ToolWindow", false},
                          {".local/share/applications/appimagekit_9f8e-Tool.desktop", false}}))
        << "an AppImage's own settings are not in use by itself";
    // 4096 bytes put the folder above the 1025-byte floor of searchOrphans. A smaller one could be
    // left out for its size, and the check below would pass without testing ownership.
    writeFile(home / ".config/com.example.Tool/big", std::string(4096, 'x'));
    manager.scanOrphanLeftovers();
    drain(owner, workers);
    for (const OrphanLeftover& orphan : manager.orphanLeftovers())
        EXPECT_NE(orphan.name, "com.example.Tool") << "the settings of an installed AppImage are no orphan";
}

namespace {

// Two listed applications that go by one name share the files of that name: an AppImage
// whose file is called "Foo" beside another one whose identifier is "foo". For either,
// "~/.config/foo" is shown as held by the other and never chosen; the files of its own
// exact identity stay its own.
TEST(PackagedApps, AFolderNamedAfterAnotherListedApplicationIsHeldByIt) {
    if (!ZelkorTest::haveSquashfsTools()) GTEST_SKIP() << "squashfs-tools is not installed";
    TempDir root;
    const fs::path home = root / "home";
    // Goes by "Foo" through its file name, while its identifier is "org.example.Foo".
    ZelkorTest::AppImageSpec named;
    named.desktopName = "org.example.Foo.desktop";
    named.desktopEntry = "[Desktop Entry]\nType=Application\nName=Foo Editor\n";
    ZelkorTest::makeAppImage(home / "Applications/Foo-1.0-x86_64.AppImage", named);
    // The counterpart: the identifier is plain "foo" and the file name says "Tools", so the two
    // images meet only in the name "foo".
    ZelkorTest::AppImageSpec plain;
    plain.desktopName = "foo.desktop";
    plain.desktopEntry = "[Desktop Entry]\nType=Application\nName=Foo Tools\n";
    ZelkorTest::makeAppImage(home / "Applications/Tools-2.0-x86_64.AppImage", plain);
    // A menu entry of another application this machine has, listed here or not.
    writeFile(root / "entries/Foo.desktop",
              "[Desktop Entry]\nType=Application\nName=F\nExec=/usr/bin/true\n");
    // Covers the shared name in two base folders, one exact identifier, and "Foo" with a capital,
    // which is a separate folder on a case-sensitive file system.
    for (const char* folder : {".config/foo", ".config/org.example.Foo", ".cache/foo", ".config/Foo"})
        writeFile(home / folder / "file", "x");

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    // Points the lookup of menu entries at the test's own folder, so that "Foo.desktop" is the
    // entry it finds there.
    env.desktopEntryFolders = std::vector<fs::path>{root / "entries"};
    AppManager manager(owner, workers, home, env);
    manager.scanInstalledApps(false);
    drain(owner, workers);
    const InstalledApp* editor = findApp(manager, "org.example.Foo");
    const InstalledApp* tools = findApp(manager, "foo");
    ASSERT_TRUE(editor && tools);
    // Expected leftovers for each application, with the display name of the other holder or an
    // empty string when nobody else holds the file.
    struct Case {
        const InstalledApp* app;
        std::map<std::string, std::string> heldBy;  // leftover -> who else holds it
    } cases[] = {
        {editor,
         {{".config/org.example.Foo", ""},
          {".config/foo", "Foo Tools"},
          {".cache/foo", "Foo Tools"},
          {".config/Foo", "Foo"}}},
        {tools, {{".config/foo", "Foo Editor"}, {".cache/foo", "Foo Editor"}}},
    };
    // Both applications are asked in turn from one scan, so the conflict is seen from either side.
    for (const Case& c : cases) {
        manager.findLeftovers(*c.app);
        drain(owner, workers);
        std::map<std::string, std::string> found;
        for (const LeftoverFile& file : manager.leftovers()) {
            found[file.url.lexically_relative(home).string()] = file.heldBy;
            // A named holder must always come with the in-use flag; the flag alone, without a
            // name, is allowed.
            EXPECT_TRUE(file.heldBy.empty() || file.possiblyInUse) << file.url;
        }
        // Compares the complete map, so the second application must not be offered ".config/Foo"
        // or ".config/org.example.Foo". For the first, ".config/Foo" is held by "Foo", which is
        // the menu entry's file name and not its Name value "F".
        EXPECT_EQ(found, c.heldBy) << c.app->bundleID;
    }
}

}  // namespace
