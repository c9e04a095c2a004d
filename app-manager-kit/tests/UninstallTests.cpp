#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "BaseKit/ByteFormat.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "DiskAnalyzerKit/ConfirmedSize.hpp"
#include "Platform/Xdg.hpp"
#include "ZelkorTest/AppImageFixture.hpp"
#include "ZelkorTest/TemporaryTrash.hpp"

// POSIX leaves it to the program to declare this variable; the real Trash test copies it into the
// environment of the gio command.
extern char** environ;

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;

// Set up before main(): the Trash these tests fill is a temporary folder.
[[maybe_unused]] const ZelkorTest::TemporaryTrash& trashEarly = ZelkorTest::temporaryTrash();

// Writes a shell script and makes it executable, so that it can stand in for the flatpak program.
// The body starts on the second line, after the interpreter line.
void writeScript(const fs::path& path, const std::string& body) {
    writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// One manager with its own home, application folder and recorded Trash. Member order matters: root
// comes first because home and apps are derived from it, and manager comes last so that it is
// destroyed before the executors and the state its hooks use.
struct Harness {
    TempDir root;
    fs::path home = root / "home";
    fs::path apps = root / "Applications";
    // Nothing queued here runs by itself. A test drains both, or runs a single step with runOne,
    // which is how it fixes the order in which work and results meet.
    QueueExecutor owner, workers;
    std::vector<std::vector<fs::path>> trashCalls;
    std::set<fs::path> refuse;
    // Numbers the moved items, so two with the same file name do not collide in the "moved"
    // folder.
    int movedCount = 0;
    /// Measures the applications for real when set; otherwise each holds 1000 bytes.
    bool realSizes = false;
    std::unique_ptr<AppManager> manager;

    // Builds the folders, then the environment, then the manager. The hooks capture this, so a
    // Harness has to stay where it was built. With realTrash the trash hook is left unset and the
    // manager uses its own.
    explicit Harness(bool realTrash = false, double flatpakTimeout = 10.0) {
        fs::create_directories(home);
        fs::create_directories(apps);
        AppManagerEnvironment env;
        env.applicationFolders = std::vector<fs::path>{apps};
        // One installation for each way flatpak is told where to work: the user's, the system's,
        // and a further system one with a name. The name "extra" is what later appears as
        // --installation=extra.
        env.flatpakInstallations =
            std::vector<FlatpakInstallation>{{root / "user-flatpak", AppSource::flatpakUser, ""},
                                             {root / "system-flatpak", AppSource::flatpakSystem, ""},
                                             {root / "extra-flatpak", AppSource::flatpakSystem, "extra"}};
        env.languages = std::vector<std::string>{};
        // Gives one usage for each path, in the same order. realSizes is read at each call and not
        // at construction, so a test can switch to real sizes halfway through.
        env.measure = [this](const std::vector<fs::path>& paths) {
            if (realSizes) return DiskAnalyzerKit::FastDiskUsage::measureAll(paths);
            return std::vector<DiskAnalyzerKit::FastDiskUsage::Usage>(paths.size(), {1000, 1, {}});
        };
        // No program exists at this path until a test writes one there with writeScript.
        env.flatpakExecutable = (root / "bin/flatpak").string();
        env.flatpakTimeout = flatpakTimeout;
        // What is not refused leaves its place, as from a real Trash.
        if (!realTrash)
            env.trash = [this](const std::vector<fs::path>& paths, const auto&) {
                // Recorded before any refusal is decided, so a test sees what was asked for and
                // not just what moved.
                trashCalls.push_back(paths);
                // One answer per path, in the order of the paths: empty for an item that moved, a
                // sentence for one that stayed. The continue below keeps a refused path from
                // getting a second answer.
                std::vector<std::optional<BaseKit::Sentence>> out;
                for (const auto& p : paths) {
                    if (refuse.count(p)) {
                        out.push_back(BaseKit::Sentence("Refused by the test"));
                        continue;
                    }
                    out.push_back(std::nullopt);
                    std::error_code ec;
                    // The error_code forms keep a failed step from throwing out of the hook into
                    // the manager's work.
                    fs::create_directories(root / "moved", ec);
                    // The counter goes up before use, so the first item becomes moved/1 whatever
                    // its own name was.
                    fs::rename(p, root / "moved" / std::to_string(++movedCount), ec);
                }
                return out;
            };
        // Comes last because the manager is handed the finished environment; a hook set on env
        // after this line would not belong to it.
        manager = std::make_unique<AppManager>(owner, workers, home, env);
    }
    // Returns after both queues have been drained, so apps() can be read straight away.
    void scan() {
        manager->scanInstalledApps(false);
        drain(owner, workers);
    }
    // Gives the first record with this identifier, as a reference into the manager's own list.
    // Copy it before a scan or removal changes that list. Where two records share an identifier,
    // look them up by path instead, since this finds just one of them.
    const InstalledApp& app(const std::string& id) const {
        for (const auto& a : manager->apps())
            if (a.bundleID == id) return a;
        throw std::runtime_error("no app " + id);
    }
    // Replaces the manager's current leftovers by those of this application and returns them. The
    // same search sets leftoversOwner and leftoversHeldBy, which tests read right after this call.
    std::vector<LeftoverFile> leftoversOf(const InstalledApp& a) {
        manager->findLeftovers(a);
        drain(owner, workers);
        return manager->leftovers();
    }
    // The callback writes into a local by reference, which holds because the queues are drained
    // before this function returns. If the callback is not run, the caller gets a default
    // UninstallResult.
    UninstallResult uninstall(const InstalledApp& a, const std::vector<LeftoverFile>& chosen) {
        UninstallResult result;
        manager->uninstall(a, chosen, [&](UninstallResult r) { result = r; });
        drain(owner, workers);
        return result;
    }
};

// Follows one application through a refused and then a successful removal, after a protected one.
// The order under test is that the bundle is tried alone first, and its leftovers are handed over
// once it has gone.
TEST(UninstallTest, BundleFirstThenLeftovers) {
    Harness h;
    makeBundle(h.apps / "Editor.app", {{"CFBundleIdentifier", "com.example.editor"}});
    makeBundle(h.apps / "Safari.app", {{"CFBundleIdentifier", "com.apple.Safari"}});
    for (const char* p : {".config/com.example.editor/a", ".cache/com.example.editor/b",
                          ".local/share/com.example.editor/c", ".config/com.apple.Safari/d"})
        writeFile(h.home / p, "data");
    h.scan();

    // A protected application: nothing moves, nothing changes.
    const auto safari = h.app("com.apple.Safari");
    const auto safariLeft = h.leftoversOf(safari);
    ASSERT_EQ(safariLeft.size(), 1u);
    // A removal that does nothing is equal to a default result: no item moved, nothing freed, no
    // reason given.
    EXPECT_EQ(h.uninstall(safari, safariLeft), UninstallResult{});
    EXPECT_TRUE(h.trashCalls.empty());

    // The bundle cannot move: its leftovers stay too, and the reason is given.
    const auto editor = h.app("com.example.editor");
    const auto left = h.leftoversOf(editor);
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(h.manager->leftoversOwner(), editor.bundleURL);
    // Refusing the bundle and none of the leftovers shows that they stay because of the bundle,
    // not because the Trash turned them down.
    h.refuse.insert(editor.bundleURL);
    const auto failed = h.uninstall(editor, left);
    EXPECT_FALSE(failed.appTrashed);
    EXPECT_EQ(failed.leftoversTrashed, 0);
    EXPECT_TRUE(failed.failureReason);
    // A single call holding the bundle alone means the leftovers were not even offered to the
    // Trash.
    ASSERT_EQ(h.trashCalls.size(), 1u);
    EXPECT_EQ(h.trashCalls[0], std::vector<fs::path>{editor.bundleURL});
    EXPECT_EQ(h.manager->leftovers().size(), 3u);
    EXPECT_EQ(h.manager->apps().size(), 2u);
    // Each chosen leftover is named as staying, with why.
    ASSERT_EQ(failed.kept.size(), 3u);
    // The kept list follows the order of the chosen leftovers, so both can be walked with one
    // index.
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_EQ(failed.kept[i].url, left[i].url);
        EXPECT_NE(failed.kept[i].reason.source.find("not removed"), std::string::npos);
    }

    // The bundle moves, one leftover of three does not.
    h.refuse = {left[1].url};
    // Drops the call recorded for the failed attempt, so that the counts below belong to the
    // second one.
    h.trashCalls.clear();
    const auto done = h.uninstall(editor, left);
    EXPECT_TRUE(done.appTrashed);
    EXPECT_EQ(done.leftoversTrashed, 2);
    // The refused left[1] is missing from the sum. What counts is the application, 1000 bytes from
    // the measure hook, and the two leftovers that moved.
    EXPECT_EQ(done.bytesFreed, left[0].sizeBytes + left[2].sizeBytes + editor.sizeBytes);
    ASSERT_EQ(h.trashCalls.size(), 2u);
    EXPECT_EQ(h.trashCalls[0], std::vector<fs::path>{editor.bundleURL});
    // All three were offered, since the refusal comes from the Trash itself; the count of two
    // above comes from its answers.
    EXPECT_EQ(h.trashCalls[1].size(), 3u);
    EXPECT_EQ(h.manager->apps().size(), 1u);
    // The list empties although left[1] is still on disk, because the application it was listed
    // for has gone.
    EXPECT_TRUE(h.manager->leftovers().empty());
}

// A link in an application folder is not the application: removing it frees the link
// alone, and the files of the application it points to stay with that application.
TEST(UninstallTest, LinkedBundleIsALinkRemovalThatKeepsTheTargetsLeftovers) {
    Harness h;
    // The real bundle lies outside the scanned application folder, so the link is the one record
    // the scan lists.
    makeBundle(h.root / "real/Tool.app", {{"CFBundleIdentifier", "com.example.tool"}});
    fs::create_directory_symlink(h.root / "real/Tool.app", h.apps / "Tool.app");
    writeFile(h.home / ".config/com.example.tool/settings", "live");
    writeFile(h.home / ".cache/com.example.tool/c", "cache");
    h.scan();
    const InstalledApp linked = h.app("com.example.tool");
    ASSERT_TRUE(linked.isSymlink);
    // Not offered: the application is still there.
    EXPECT_TRUE(h.leftoversOf(linked).empty());
    // The target is compared in its canonical form, since the temporary folder itself may be
    // reached through a link.
    EXPECT_EQ(h.manager->leftoversHeldBy(), fs::canonical(h.root / "real/Tool.app"));
    // Even a list made without that check does not take them.
    const auto stale = searchLeftovers("com.example.tool", Platform::HomeLayout(h.home), {});
    // The free search knows nothing of other copies and finds both the .config and the .cache
    // folder. That makes it a list the removal has to turn down by itself.
    ASSERT_EQ(stale.size(), 2u);
    const auto result = h.uninstall(linked, stale);
    EXPECT_TRUE(result.appTrashed);
    EXPECT_TRUE(result.removedLinkOnly);
    EXPECT_EQ(result.leftoversTrashed, 0);
    EXPECT_EQ(result.leftoversKeptFor, fs::canonical(h.root / "real/Tool.app"));
    // What the link itself takes up is freed, not the size of the application behind it.
    EXPECT_EQ(result.bytesFreed, linked.linkSizeBytes);
    ASSERT_EQ(h.trashCalls.size(), 1u);
    // The path handed to the Trash is that of the link. Resolving it first would have moved the
    // real application.
    EXPECT_EQ(h.trashCalls[0], std::vector<fs::path>{h.apps / "Tool.app"});
    EXPECT_TRUE(h.manager->apps().empty());
}

// One identifier listed twice (a Flatpak in the user's and the system installation,
// two ".app" copies): each record is its own row, and the files named after the
// identifier belong to whichever copy remains.
TEST(UninstallTest, OneIdentifierInTwoPlacesKeepsItsLeftoversForTheOtherCopy) {
    Harness h;
    // Like flatpak, it removes the deployment of the installation it is told.
    writeScript(h.root / "bin/flatpak",
                "echo \"$@\" >> \"$(dirname \"$0\")/args\"\n"
                "case \"$3\" in --user) rm -rf \"$(dirname \"$0\")/../user-flatpak/app/$4\";; "
                "--system) rm -rf \"$(dirname \"$0\")/../system-flatpak/app/$4\";; esac\nexit 0\n");
    makeFlatpak(h.root / "user-flatpak", "org.example.Twin", "[Application]\nname=org.example.Twin\n");
    makeFlatpak(h.root / "system-flatpak", "org.example.Twin", "[Application]\nname=org.example.Twin\n");
    makeBundle(h.apps / "Pad.app", {{"CFBundleIdentifier", "com.example.pad"}});
    makeBundle(h.apps / "Pad 2.app", {{"CFBundleIdentifier", "com.example.pad"}});
    writeFile(h.home / ".var/app/org.example.Twin/config/c", "twin");
    writeFile(h.home / ".config/com.example.pad/settings", "pad");
    h.scan();
    // Two identifiers with two places each give four records; none is merged with its twin.
    ASSERT_EQ(h.manager->apps().size(), 4u);

    // The copy at first is removed while second is still installed, then second goes as well. The
    // leftover is the folder both copies share.
    struct Case {
        fs::path first, second;
        std::string id;
        fs::path leftover;
    };
    const std::vector<Case> cases = {
        {h.root / "user-flatpak/app/org.example.Twin", h.root / "system-flatpak/app/org.example.Twin",
         "org.example.Twin", h.home / ".var/app/org.example.Twin"},
        {h.apps / "Pad 2.app", h.apps / "Pad.app", "com.example.pad", h.home / ".config/com.example.pad"},
    };
    for (const Case& c : cases) {
        // Looks a record up by its path, because the identifier fits two of them. It returns a
        // copy, which stays valid when the removal changes the list.
        const auto record = [&](const fs::path& url) {
            for (const auto& a : h.manager->apps())
                if (a.bundleURL == url) return a;
            throw std::runtime_error("not listed: " + url.string());
        };
        const InstalledApp first = record(c.first);
        EXPECT_TRUE(h.leftoversOf(first).empty()) << c.id;
        EXPECT_EQ(h.manager->leftoversHeldBy(), c.second);
        // Made past the manager, so it holds the shared folder even though the manager has just
        // offered nothing.
        const auto stale = searchLeftovers(c.id, Platform::HomeLayout(h.home), {}, true);
        ASSERT_EQ(stale.size(), 1u);
        h.trashCalls.clear();
        const auto removed = h.uninstall(first, stale);
        EXPECT_TRUE(removed.appTrashed);
        EXPECT_EQ(removed.leftoversTrashed, 0);
        EXPECT_EQ(removed.leftoversKeptFor, c.second);
        for (const auto& call : h.trashCalls)
            EXPECT_EQ(std::count(call.begin(), call.end(), c.leftover), 0) << c.id;
        // The copy that remains now owns them, and they go with it.
        const InstalledApp second = record(c.second);
        // Has to be searched again after the first removal: the same folder that was held back for
        // this copy a moment ago is now its own to give up.
        const auto left = h.leftoversOf(second);
        ASSERT_EQ(left.size(), 1u) << c.id;
        EXPECT_FALSE(h.manager->leftoversHeldBy());
        const auto last = h.uninstall(second, left);
        EXPECT_EQ(last.leftoversTrashed, 1);
        EXPECT_FALSE(last.leftoversKeptFor);
    }
    // Each Flatpak went through its own installation.
    EXPECT_EQ(readFileText(h.root / "bin/args"),
              "uninstall --noninteractive --user org.example.Twin\nuninstall --noninteractive --system org.example.Twin\n");
}

// What the user protected stays, whichever removal asks for it, and the result says so.
TEST(UninstallTest, NeverCleanListHoldsForUninstallAndLeftoverRemoval) {
    Harness h;
    // Mail loses one of its three leftovers to the list, while Kept is on the list itself.
    makeBundle(h.apps / "Mail.app", {{"CFBundleIdentifier", "com.example.mail"}});
    makeBundle(h.apps / "Kept.app", {{"CFBundleIdentifier", "com.example.kept"}});
    writeFile(h.home / ".config/com.example.mail/accounts", "a");
    writeFile(h.home / ".cache/com.example.mail/c", "c");
    writeFile(h.home / ".local/share/com.example.mail/d", "d");
    h.scan();
    const InstalledApp mail = h.app("com.example.mail");
    const auto left = h.leftoversOf(mail);
    ASSERT_EQ(left.size(), 3u);
    // Added after the search: the removal asks again right before moving.
    h.manager->setWhitelist({h.home / ".config/com.example.mail", h.apps / "Kept.app"});
    const auto result = h.uninstall(mail, left);
    EXPECT_TRUE(result.appTrashed);
    EXPECT_EQ(result.leftoversTrashed, 2);
    // Counts the protected .config folder; the other two leftovers make up the count of two above.
    EXPECT_EQ(result.keptByWhitelist, 1);
    for (const auto& call : h.trashCalls)
        EXPECT_EQ(std::count(call.begin(), call.end(), h.home / ".config/com.example.mail"), 0);

    // A protected application is not removed at all.
    h.trashCalls.clear();
    const auto kept = h.uninstall(h.app("com.example.kept"), {});
    EXPECT_FALSE(kept.appTrashed);
    // The same counter covers the application itself, here with no leftovers chosen at all.
    EXPECT_EQ(kept.keptByWhitelist, 1);
    EXPECT_TRUE(h.trashCalls.empty());
    EXPECT_EQ(h.manager->apps().size(), 1u);

    // Leftovers alone: the protected one stays listed.
    writeFile(h.home / ".config/com.example.kept/k", "k");
    writeFile(h.home / ".cache/com.example.kept/k", "k");
    const auto keptLeft = h.leftoversOf(h.app("com.example.kept"));
    ASSERT_EQ(keptLeft.size(), 2u);
    // The entry is a file inside the .cache folder and not the folder offered for removal. Moving
    // the folder would take the file along, so the whole folder has to stay.
    h.manager->setWhitelist({h.home / ".cache/com.example.kept/k"});
    UninstallResult only;
    // Removes leftovers without touching their application. Harness has no helper for this, so the
    // result is caught and the queues are drained by hand.
    h.manager->trashLeftovers(keptLeft, [&](UninstallResult r) { only = r; });
    drain(h.owner, h.workers);
    EXPECT_EQ(only.leftoversTrashed, 1);
    EXPECT_EQ(only.keptByWhitelist, 1);
    ASSERT_EQ(h.manager->leftovers().size(), 1u);
    EXPECT_EQ(h.manager->leftovers()[0].url, h.home / ".cache/com.example.kept");
}

// Runs each outcome of the flatpak program: success in two installations, an exit with an error,
// and a run that outlasts its limit. The sandbox data may follow only after a success.
TEST(UninstallTest, FlatpakThroughItsOwnCommand) {
    // The last two fields have defaults, so a case that names neither runs against the system
    // installation.
    struct Case {
        std::string script;
        double timeout;
        bool removed;
        std::string reason;
        // The installation it is deployed in, and what names that one to flatpak.
        std::string installation = "system-flatpak";
        std::string named = "--system";
    };
    // Writes the arguments to a file beside the script, which the test reads to see how flatpak
    // was called. Each case has its own Harness, so one overwriting line is enough.
    const std::string recordArgs = "echo \"$@\" > \"$(dirname \"$0\")/args\"\nexit 0\n";
    // The failing case expects the script's error output to be part of the reason. In the last
    // one, exec replaces the shell by sleep, so the process that was started is the one that runs
    // past the 0.5 limit and no child is left behind it.
    const std::vector<Case> cases = {
        {recordArgs, 10.0, true, ""},
        {recordArgs, 10.0, true, "", "extra-flatpak", "--installation=extra"},
        {"echo 'error: org.example.Foo/x86_64/stable not installed' >&2\nexit 1\n", 10.0, false,
         "flatpak uninstall failed: error: org.example.Foo/x86_64/stable not installed"},
        {"exec sleep 30\n", 0.5, false, "flatpak uninstall did not finish in time"},
    };
    for (const Case& c : cases) {
        // The limit goes in at construction, because the manager receives its environment there.
        Harness h(false, c.timeout);
        writeScript(h.root / "bin/flatpak", c.script);
        const fs::path deploy =
            makeFlatpak(h.root / c.installation, "org.example.Foo", "[Application]\nname=org.example.Foo\n");
        writeFile(h.home / ".var/app/org.example.Foo/config/settings", "s");
        h.scan();
        const auto app = h.app("org.example.Foo");
        const auto left = h.leftoversOf(app);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].kind, LeftoverKind::containers);
        EXPECT_TRUE(left[0].isExactMatch);
        const auto result = h.uninstall(app, left);
        EXPECT_EQ(result.appTrashed, c.removed) << c.script;
        // A removal that worked has no reason, which reads as the empty text those cases expect.
        EXPECT_EQ(result.failureReason.value_or("").english(), c.reason);
        if (c.removed) {
            EXPECT_EQ(readFileText(h.root / "bin/args"),
                      "uninstall --noninteractive " + c.named + " org.example.Foo\n");
            ASSERT_EQ(h.trashCalls.size(), 1u);
            // The sandbox data is the one item sent to the Trash. The deployment is left to the
            // flatpak command and is not moved as a folder.
            EXPECT_EQ(h.trashCalls[0], std::vector<fs::path>{h.home / ".var/app/org.example.Foo"});
            // This script deletes nothing, so the deployment is still on disk: the record is
            // dropped on the strength of the command's success.
            EXPECT_TRUE(h.manager->apps().empty());
        } else {
            // A Flatpak that stayed keeps its data: nothing went to the Trash.
            EXPECT_TRUE(h.trashCalls.empty());
            EXPECT_EQ(h.manager->apps().size(), 1u);
            EXPECT_TRUE(fs::exists(deploy));
        }
    }
}

// Two searches overlap here: the first one's result is ready but not yet delivered when the second
// is asked for. The list must end up belonging to the application chosen last.
TEST(UninstallTest, LateLeftoversOfAnotherAppAreDropped) {
    Harness h;
    makeBundle(h.apps / "A.app", {{"CFBundleIdentifier", "com.example.a"}});
    makeBundle(h.apps / "B.app", {{"CFBundleIdentifier", "com.example.b"}});
    writeFile(h.home / ".config/com.example.a/x", "a");
    writeFile(h.home / ".config/com.example.b/x", "b");
    h.scan();
    for (const auto& a : h.manager->apps()) h.manager->updateAppSize(a.bundleURL, 1);
    // Leaves both queues empty, so that the single step run below is A's search and not some
    // earlier work.
    drain(h.owner, h.workers);
    h.manager->findLeftovers(h.app("com.example.a"));
    h.workers.runOne();  // A's search finished, its result waits for the owner
    // Asked for before the owner has handled A's result. Draining now delivers A's result too, and
    // it has to be dropped rather than replace or join B's.
    h.manager->findLeftovers(h.app("com.example.b"));
    drain(h.owner, h.workers);
    ASSERT_EQ(h.manager->leftovers().size(), 1u);
    EXPECT_EQ(h.manager->leftovers()[0].url, h.home / ".config/com.example.b");
    EXPECT_EQ(h.manager->leftoversOwner(), h.app("com.example.b").bundleURL);
}

// Two equal folders differ in one thing: a desktop entry carries the name of the first. The
// manager is built by hand here because the test needs no application folder and no Flatpak.
TEST(UninstallTest, ApplicationsOfDesktopEntriesAreNotOrphans) {
    TempDir root;
    const fs::path home = root / "home";
    writeFile(home / ".local/share/applications/com.example.Desk.desktop", "[Desktop Entry]\nName=Desk\n");
    writeFile(home / ".config/com.example.Desk/settings", std::string(3000, 'x'));
    writeFile(home / ".config/com.example.Gone/settings", std::string(3000, 'x'));
    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    // Set but empty, as is the next list, so that the desktop entry is what accounts for
    // com.example.Desk.
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    AppManager manager(owner, workers, home, env);
    // No scan of the installed applications comes before this, so the orphan scan has to find the
    // desktop entry by itself.
    manager.scanOrphanLeftovers();
    drain(owner, workers);
    ASSERT_EQ(manager.orphanLeftovers().size(), 1u);
    EXPECT_EQ(manager.orphanLeftovers()[0].name, "com.example.Gone");
    EXPECT_FALSE(manager.isScanningOrphans());
    EXPECT_TRUE(manager.lastOrphanScanDate());
}

TEST(UninstallTest, OrphansOnTheNeverCleanListStay) {
    Harness h(false);
    writeFile(h.home / ".config/com.example.gone/settings", std::string(3000, 's'));
    writeFile(h.home / ".config/com.example.kept/settings", std::string(3000, 'k'));
    h.manager->scanOrphanLeftovers();
    drain(h.owner, h.workers);
    ASSERT_EQ(h.manager->orphanLeftovers().size(), 2u);
    // An entry below the orphan protects the whole folder.
    h.manager->setWhitelist({h.home / ".config/com.example.kept/settings"});
    UninstallResult result;
    h.manager->trashOrphans(h.manager->orphanLeftovers(), [&](UninstallResult r) { result = r; });
    drain(h.owner, h.workers);
    EXPECT_EQ(result.leftoversTrashed, 1);
    // An orphan that stayed is still listed after the removal, so the user can see it was not
    // taken.
    ASSERT_EQ(h.manager->orphanLeftovers().size(), 1u);
    EXPECT_EQ(h.manager->orphanLeftovers()[0].url, h.home / ".config/com.example.kept");
}

// What the user confirmed is what moves: an orphan or leftover that grew beyond its
// confirmed size stays, named with its reason; the others go, and what they freed is what
// they held when they went.
TEST(UninstallTest, ItemsThatGrewSinceTheyWereOfferedStay) {
    // Three orphans start out alike in kind, then one grows, one is left alone and one shrinks.
    // Growth alone holds an item back; a smaller size is still within what was confirmed.
    Harness h(false);
    const fs::path grows = h.home / ".config/com.example.grows";
    const fs::path same = h.home / ".config/com.example.same";
    const fs::path shrinks = h.home / ".config/com.example.shrinks";
    writeFile(grows / "settings", std::string(4096, 'g'));
    writeFile(same / "settings", std::string(4096, 's'));
    writeFile(shrinks / "a", std::string(4096, 'a'));
    writeFile(shrinks / "b", std::string(200'000, 'b'));
    h.manager->scanOrphanLeftovers();
    drain(h.owner, h.workers);
    // A copy, since it has to keep the sizes of the scan while the files change and the manager's
    // list is updated.
    const std::vector<OrphanLeftover> offered = h.manager->orphanLeftovers();
    ASSERT_EQ(offered.size(), 3u);
    std::int64_t confirmedGrown = 0;
    for (const OrphanLeftover& orphan : offered)
        if (orphan.url == grows) confirmedGrown = orphan.sizeBytes;
    // Adds 8 << 20 bytes, which is 8 MiB, to a folder that was confirmed with a 4096 byte file in
    // it.
    writeFile(grows / "log", std::string(8 << 20, 'l'));
    fs::remove(shrinks / "b");
    // Measured after the changes and before the removal. Afterwards the folders that moved can no
    // longer be measured at their paths.
    const std::int64_t grownNow = DiskAnalyzerKit::FastDiskUsage::measure(grows, false).bytes;
    const std::int64_t freed = DiskAnalyzerKit::FastDiskUsage::measure(same, false).bytes +
                               DiskAnalyzerKit::FastDiskUsage::measure(shrinks, false).bytes;
    UninstallResult result;
    h.manager->trashOrphans(offered, [&](UninstallResult r) { result = r; });
    drain(h.owner, h.workers);
    EXPECT_EQ(result.leftoversTrashed, 2);
    // The shrunk orphan counts with what it holds now. Its confirmed size, with the 200,000 byte
    // file still in it, would give too large a sum.
    EXPECT_EQ(result.bytesFreed, freed);
    ASSERT_EQ(result.kept.size(), 1u);
    EXPECT_EQ(result.kept[0].url, grows);
    const BaseKit::Sentence reason = result.kept[0].reason;
    EXPECT_EQ(reason, DiskAnalyzerKit::grownSinceConfirmed(confirmedGrown, grownNow));
    // Spells the sentence out as well, so a change to the shared wording or a swap of the two
    // sizes is noticed here.
    EXPECT_EQ(reason.english(),
              "It holds " + BaseKit::ByteFormat::size(grownNow, BaseKit::ByteUnits::decimal) +
                  " now, more than the " +
                  BaseKit::ByteFormat::size(confirmedGrown, BaseKit::ByteUnits::decimal) + " confirmed");
    EXPECT_TRUE(fs::exists(grows / "log"));
    ASSERT_EQ(h.manager->orphanLeftovers().size(), 1u);
    EXPECT_EQ(h.manager->orphanLeftovers()[0].url, grows);

    // The leftovers of an application that goes are held to the same.
    makeBundle(h.apps / "Mail.app", {{"CFBundleIdentifier", "com.example.mail"}});
    writeFile(h.home / ".config/com.example.mail/accounts", std::string(4096, 'a'));
    writeFile(h.home / ".cache/com.example.mail/c", std::string(4096, 'c'));
    h.scan();
    const InstalledApp mail = h.app("com.example.mail");
    const auto left = h.leftoversOf(mail);
    ASSERT_EQ(left.size(), 2u);
    // Grows the cache between the search and the click, while left still carries the size that was
    // found before.
    writeFile(h.home / ".cache/com.example.mail/more", std::string(8 << 20, 'm'));
    const std::int64_t accounts =
        DiskAnalyzerKit::FastDiskUsage::measure(h.home / ".config/com.example.mail", false).bytes;
    const auto removed = h.uninstall(mail, left);
    EXPECT_TRUE(removed.appTrashed);
    EXPECT_EQ(removed.leftoversTrashed, 1);
    ASSERT_EQ(removed.kept.size(), 1u);
    EXPECT_EQ(removed.kept[0].url, h.home / ".cache/com.example.mail");
    EXPECT_TRUE(removed.kept[0].reason.source.starts_with("It holds"));
    EXPECT_TRUE(fs::exists(h.home / ".cache/com.example.mail/more"));
    EXPECT_FALSE(fs::exists(h.home / ".config/com.example.mail"));
    // The application counts with the 1000 bytes of the hook, since realSizes is still off, and
    // the leftover with its measured size.
    EXPECT_EQ(removed.bytesFreed, mail.sizeBytes + accounts);

    // So is the application itself: grown, it stays and so do its leftovers; unchanged, it
    // goes and frees what it held.
    h.realSizes = true;
    makeBundle(h.apps / "Grows.app", {{"CFBundleIdentifier", "com.example.grows"}});
    makeBundle(h.apps / "Same.app", {{"CFBundleIdentifier", "com.example.same"}});
    h.scan();
    const InstalledApp grownApp = h.app("com.example.grows");
    const InstalledApp sameApp = h.app("com.example.same");
    ASSERT_GT(grownApp.sizeBytes, 0);
    // Written after both records were copied, so grownApp still holds the smaller size from the
    // scan.
    writeFile(h.apps / "Grows.app/Contents/Resources/cache", std::string(8 << 20, 'r'));
    const auto stays = h.uninstall(grownApp, {});
    EXPECT_FALSE(stays.appTrashed);
    ASSERT_TRUE(stays.failureReason);
    // Compares the sentence before its sizes are filled in, as the numbers differ from those of
    // the orphan above.
    EXPECT_EQ(stays.failureReason->source, reason.source);
    EXPECT_TRUE(fs::exists(h.apps / "Grows.app"));
    const auto goes = h.uninstall(sameApp, {});
    EXPECT_TRUE(goes.appTrashed);
    EXPECT_EQ(goes.bytesFreed, sameApp.sizeBytes);
}

// A leftover or orphan holding what the user cannot read has no size that is its whole:
// it is listed held back, naming what cannot be read, and stays at the click even when
// offered as movable, whether a folder inside it or the whole of it is unreadable.
TEST(UninstallTest, WhatCannotBeReadInFullIsHeldBackAndStays) {
    // Two choices give four cases: leftover or orphan, and the item itself or a folder inside it
    // being closed.
    struct Case {
        const char* name;
        bool orphan;
        bool wholeUnreadable;
    };
    for (const Case& c : {Case{"leftover, a folder inside unreadable", false, false},
                          Case{"leftover, unreadable whole", false, true},
                          Case{"orphan, a folder inside unreadable", true, false},
                          Case{"orphan, unreadable whole", true, true}}) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        const fs::path item = h.home / (c.orphan ? ".config/com.example.gone" : ".config/com.example.mail");
        writeFile(item / "small", std::string(8192, 's'));
        writeFile(item / "locked/big", std::string(1 << 20, 'b'));
        if (!c.orphan) makeBundle(h.apps / "Mail.app", {{"CFBundleIdentifier", "com.example.mail"}});
        // The folder that loses its permissions is also the one the reason has to name: the item
        // itself when it is closed whole, otherwise "locked" below it.
        const fs::path unreadable = c.wholeUnreadable ? item : item / "locked";
        // Permission bits do not stop root from reading, so under root the test would find nothing
        // unreadable unless it changes its user.
        const bool root = ::geteuid() == 0;
        if (root) {
            // Hands the tree to the id the test is about to take, so that the closed folder is the
            // one thing this user cannot read. lchown changes a link itself and leaves its target
            // alone.
            ASSERT_EQ(::lchown(h.root.path().c_str(), 65534, 65534), 0);
            for (auto it = fs::recursive_directory_iterator(h.root.path()); it != fs::recursive_directory_iterator();
                 ++it) {
                ASSERT_EQ(::lchown(it->path().c_str(), 65534, 65534), 0);
            }
        }
        fs::permissions(unreadable, fs::perms::none);
        // As an ordinary user, every thread (glibc applies setresuid to all), root kept
        // as the saved id to come back to.
        const bool dropped = root && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
        // From here to the restore use EXPECT and not ASSERT. A failing ASSERT returns from the
        // test at once and would leave the process with the lowered id for the tests that follow.
        std::optional<BaseKit::Sentence> listedReason;
        bool listed = false;
        UninstallResult result;
        if (c.orphan) {
            h.manager->scanOrphanLeftovers();
            drain(h.owner, h.workers);
            std::vector<OrphanLeftover> offered;
            for (const OrphanLeftover& o : h.manager->orphanLeftovers())
                if (o.url == item) {
                    listed = true;
                    listedReason = o.refusal;
                    offered.push_back(o);
                    // Clears the refusal on the copy, as if the item had been listed as movable.
                    // The removal then has to find the unreadable part itself.
                    offered.back().refusal.reset();
                }
            h.manager->trashOrphans(offered, [&](UninstallResult r) { result = r; });
            drain(h.owner, h.workers);
        } else {
            h.scan();
            const InstalledApp mail = h.app("com.example.mail");
            std::vector<LeftoverFile> offered;
            for (const LeftoverFile& f : h.leftoversOf(mail))
                if (f.url == item) {
                    listed = true;
                    listedReason = f.refusal;
                    offered.push_back(f);
                    offered.back().refusal.reset();
                }
            result = h.uninstall(mail, offered);
            // The application goes even though its leftover is held back; an unreadable leftover
            // does not block the bundle.
            EXPECT_TRUE(result.appTrashed);
        }
        if (dropped) {
            // The user id comes back first and the group after it, the reverse of the way down.
            // Both work because root was kept as the saved id.
            ASSERT_EQ(::setresuid(0, 0, 0), 0);
            ASSERT_EQ(::setresgid(0, 0, 0), 0);
        }
        const BaseKit::Sentence why{BaseKit::RunTimeText::marked("Cannot be read in full: %1"), {unreadable.string()}};
        EXPECT_TRUE(listed);
        EXPECT_EQ(listedReason, why);
        EXPECT_EQ(result.leftoversTrashed, 0);
        ASSERT_EQ(result.kept.size(), 1u);
        EXPECT_EQ(result.kept[0].url, item);
        EXPECT_EQ(result.kept[0].reason, why);
        // Opened again so that the check below can look inside and the temporary folder can be
        // cleared.
        fs::permissions(unreadable, fs::perms::owner_all);
        EXPECT_TRUE(fs::exists(item / "locked/big"));
        for (const auto& call : h.trashCalls)
            EXPECT_EQ(std::count(call.begin(), call.end(), item), 0);
    }
    // So is the application itself, measured again at the click.
    Harness h(false);
    // The unreadable part is found by measuring, which the fixed size of the hook would skip.
    h.realSizes = true;
    const fs::path bundle = h.apps / "Locked.app";
    makeBundle(bundle, {{"CFBundleIdentifier", "com.example.locked"}});
    writeFile(bundle / "Contents/locked/big", std::string(1 << 20, 'b'));
    // Scanned while everything can be read, so the record carries a whole size and no refusal. The
    // folder is closed afterwards, which leaves the click as the moment to notice it.
    h.scan();
    const InstalledApp locked = h.app("com.example.locked");
    ASSERT_GT(locked.sizeBytes, 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::lchown(h.root.path().c_str(), 65534, 65534), 0);
        for (auto it = fs::recursive_directory_iterator(h.root.path()); it != fs::recursive_directory_iterator(); ++it) {
            ASSERT_EQ(::lchown(it->path().c_str(), 65534, 65534), 0);
        }
    }
    fs::permissions(bundle / "Contents/locked", fs::perms::none);
    // The group is changed before the user, because a process that has given up root as its user
    // may no longer change its group freely. When the test is not run by root, nothing is dropped
    // and the plain permissions do the work.
    const bool dropped = root && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
    const UninstallResult stays = h.uninstall(locked, {});
    if (dropped) {
        ASSERT_EQ(::setresuid(0, 0, 0), 0);
        ASSERT_EQ(::setresgid(0, 0, 0), 0);
    }
    EXPECT_FALSE(stays.appTrashed);
    EXPECT_EQ(stays.failureReason, (BaseKit::Sentence{BaseKit::RunTimeText::marked("Cannot be read in full: %1"),
                                                      {(bundle / "Contents/locked").string()}}));
    EXPECT_TRUE(h.trashCalls.empty());
    fs::permissions(bundle / "Contents/locked", fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(bundle / "Contents/locked/big"));
}

// An application with a folder inside it the user cannot read is listed with why, not
// at the part read, and that part is never remembered for the next scan; nothing of it
// moves at the click, whether the Trash or flatpak would take it.
TEST(UninstallTest, AnApplicationItCannotReadWholeIsMarkedAtTheScanAndStays) {
    // The same unreadable folder is tried in a bundle, which would go to the Trash, and in a
    // Flatpak, which its own command would remove.
    struct Case {
        const char* name;
        bool flatpak;
    };
    for (const Case& c : {Case{"bundle", false}, Case{"Flatpak", true}}) {
        SCOPED_TRACE(c.name);
        Harness h(false);
        h.realSizes = true;
        // Does nothing but note that it was called, so the absence of its file later proves that
        // flatpak was not started.
        writeScript(h.root / "bin/flatpak", "echo \"$@\" >> \"$(dirname \"$0\")/args\"\nexit 0\n");
        // The folder that gets the readable and the locked part: "files" in the deployment of a
        // Flatpak, "Contents" in a bundle.
        const fs::path files = c.flatpak ? makeFlatpak(h.root / "user-flatpak", "org.example.Locked",
                                                       "[Application]\nname=org.example.Locked\n") / "files"
                                         : h.apps / "Locked.app/Contents";
        if (!c.flatpak) makeBundle(h.apps / "Locked.app", {{"CFBundleIdentifier", "org.example.Locked"}});
        writeFile(files / "readable", std::string(8192, 'r'));
        writeFile(files / "locked/big", std::string(1 << 20, 'b'));
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::lchown(h.root.path().c_str(), 65534, 65534), 0);
            for (auto it = fs::recursive_directory_iterator(h.root.path()); it != fs::recursive_directory_iterator();
                 ++it)
                ASSERT_EQ(::lchown(it->path().c_str(), 65534, 65534), 0);
        }
        // Everything below runs as an ordinary user where the test is root, root kept as
        // the saved id to come back to.
        const auto asNobody = [&](const std::function<void()>& work) {
            const bool dropped = root && ::setresgid(65534, 65534, 0) == 0 && ::setresuid(65534, 65534, 0) == 0;
            work();
            if (dropped) {
                ASSERT_EQ(::setresuid(0, 0, 0), 0);
                ASSERT_EQ(::setresgid(0, 0, 0), 0);
            }
        };
        fs::permissions(files / "locked", fs::perms::none);
        const BaseKit::Sentence why{BaseKit::RunTimeText::marked("Cannot be read in full: %1"),
                                    {(files / "locked").string()}};
        asNobody([&] { h.scan(); });
        const InstalledApp listed = h.app("org.example.Locked");
        EXPECT_FALSE(listed.isSizeCalculating);
        EXPECT_EQ(listed.sizeIncompleteReason, why);
        // The locked file alone holds 1 << 20 bytes, or 1 MiB, so a size below that shows it was
        // not counted; the readable file holds 8192.
        EXPECT_LT(listed.sizeBytes, 1 << 20);
        // A second scan measures it again rather than reuse the part.
        asNobody([&] { h.scan(); });
        EXPECT_EQ(h.app("org.example.Locked").sizeIncompleteReason, why);

        UninstallResult stays;
        asNobody([&] { stays = h.uninstall(h.app("org.example.Locked"), {}); });
        EXPECT_FALSE(stays.appTrashed);
        EXPECT_EQ(stays.failureReason, why);
        EXPECT_TRUE(h.trashCalls.empty());
        // The refusal comes before the command: for the Flatpak case the script would have left
        // its arguments here.
        EXPECT_FALSE(fs::exists(h.root / "bin/args"));

        // Readable again: choosing it measures it anew, as does the next scan, forced or not.
        fs::permissions(files / "locked", fs::perms::owner_all);
        // Called for its side effect. Searching the leftovers of an application also measures it
        // again, so the stale reason goes without a new scan.
        asNobody([&] { h.leftoversOf(h.app("org.example.Locked")); });
        EXPECT_FALSE(h.app("org.example.Locked").sizeIncompleteReason);
        EXPECT_GE(h.app("org.example.Locked").sizeBytes, 1 << 20);
        fs::permissions(files / "locked", fs::perms::none);
        asNobody([&] { h.scan(); });
        // The whole size measured a moment ago must not hide that the folder is closed again.
        EXPECT_EQ(h.app("org.example.Locked").sizeIncompleteReason, why);
        fs::permissions(files / "locked", fs::perms::owner_all);
        asNobody([&] { h.scan(); });
        EXPECT_FALSE(h.app("org.example.Locked").sizeIncompleteReason);
        EXPECT_GE(h.app("org.example.Locked").sizeBytes, 1 << 20);
    }
}

// The one test that follows items from the home and the application folder into a Trash that a
// separate program can list. It uses the temporary Trash set up before main.
TEST(UninstallTest, LeftoversAndOrphansReallyReachTheTrash) {
    Harness h(true);
    writeFile(h.home / ".config/com.example.gone/settings", std::string(3000, 's'));
    writeFile(h.home / ".var/app/org.example.Gone/data/d", std::string(3000, 'd'));
    h.manager->scanOrphanLeftovers();
    drain(h.owner, h.workers);
    ASSERT_EQ(h.manager->orphanLeftovers().size(), 2u);
    UninstallResult result;
    h.manager->trashOrphans(h.manager->orphanLeftovers(), [&](UninstallResult r) { result = r; });
    drain(h.owner, h.workers);
    EXPECT_EQ(result.leftoversTrashed, 2);
    EXPECT_FALSE(result.appTrashed);
    EXPECT_TRUE(h.manager->orphanLeftovers().empty());
    EXPECT_FALSE(fs::exists(h.home / ".config/com.example.gone"));

    // Rebuilds this process's environment as a map, so that gio runs with the same variables and
    // looks at the same Trash.
    CommandKit::Environment env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Split at the first equals sign, so a value may hold more of them: "A=b=c" gives the name
        // A and the value b=c. An entry without one is skipped.
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // A bundle and its leftover, moved for real.
    makeBundle(h.apps / "Real.app", {{"CFBundleIdentifier", "com.example.real"}});
    writeFile(h.home / ".cache/com.example.real/c", "c");
    h.scan();
    const InstalledApp real = h.app("com.example.real");
    const auto left = h.leftoversOf(real);
    ASSERT_EQ(left.size(), 1u);
    const auto removed = h.uninstall(real, left);
    EXPECT_TRUE(removed.appTrashed);
    EXPECT_EQ(removed.leftoversTrashed, 1);
    EXPECT_FALSE(fs::exists(h.apps / "Real.app"));

    // gio talks to its Trash over a session bus, and dbus-run-session provides a private one for
    // the length of the command.
    const auto listed = CommandKit::CommandRunner::run("/usr/bin/dbus-run-session", {"--", "/usr/bin/gio", "trash", "--list"},
                                                       60.0, 1 << 20, env);
    ASSERT_EQ(listed.exitCode, 0) << listed.stderrText << listed.launchError.value_or("");
    // Each line of the listing ends in a tab and the original path. Matching the tab and the line
    // end keeps a path from passing as part of a longer one.
    for (const fs::path& p : {h.home / ".config/com.example.gone", h.home / ".var/app/org.example.Gone",
                              h.apps / "Real.app", h.home / ".cache/com.example.real"})
        EXPECT_NE(listed.stdoutText.find("\t" + p.string() + "\n"), std::string::npos) << p;
}

}  // namespace

namespace {

// A Flatpak that exports its desktop entry the way flatpak does: a relative link from
// the installation's export folder into the deployment.
void makeExportingFlatpak(const fs::path& installation, const std::string& id) {
    const fs::path deploy = makeFlatpak(installation, id, "[Application]\nname=" + id + "\n");
    writeFile(deploy / "export/share/applications" / (id + ".desktop"), "[Desktop Entry]\nName=Solo\n");
    fs::create_directories(installation / "exports/share/applications");
    // The link is read from its own folder, exports/share/applications, so three steps up lead to
    // the installation. Once the deployment is deleted it points nowhere, and must not pass for
    // another installed copy.
    fs::create_symlink("../../../app/" + id + "/current/active/export/share/applications/" + id + ".desktop",
                       installation / "exports/share/applications" / (id + ".desktop"));
}

// A Flatpak removed while its identifier lives on elsewhere: another copy keeps every
// file named after it; a name an AppImage may go by is offered apart and never chosen.
TEST(UninstallTest, AFlatpakLeavesTheFilesOfEveryOtherInstalledCopy) {
    const std::string id = "org.example.Solo";
    // setup puts the other copy in place and heldBy gives the path the files are expected to be
    // kept for, empty where there is none. possiblyInUse is the mark expected on each leftover
    // still offered.
    struct Case {
        std::string what;
        std::function<void(Harness&)> setup;
        std::function<std::optional<fs::path>(Harness&)> heldBy;
        bool possiblyInUse;
    };
    // For the cases where no certain owner exists, which includes both AppImage cases: a matching
    // name is a hint and not proof.
    const auto none = [](Harness&) { return std::optional<fs::path>(); };
    const std::vector<Case> cases = {
        {"only the Flatpak", [](Harness&) {}, none, false},
        {"a desktop entry",
         [&](Harness& h) { writeFile(h.home / ".local/share/applications" / (id + ".desktop"), "[Desktop Entry]\n"); },
         [&](Harness& h) { return std::optional(h.home / ".local/share/applications" / (id + ".desktop")); }, false},
        {"the target of a removed link",
         [&](Harness& h) {
             makeBundle(h.root / "real/Solo.app", {{"CFBundleIdentifier", id}});
             fs::create_directory_symlink(h.root / "real/Solo.app", h.apps / "Solo.app");
         },
         [](Harness& h) { return std::optional(fs::canonical(h.root / "real/Solo.app")); }, false},
        {"an AppImage", [](Harness& h) { writeFile(h.home / "Applications/Solo-2.1-x86_64.AppImage", "ELF"); }, none,
         true},
        {"an AppImage's desktop integration",
         [](Harness& h) {
             // The program named in Exec does not exist here, so the entry's own file name and
             // contents have to be enough for the mark.
             writeFile(h.home / ".local/share/applications/appimagekit_5f1e2d-Solo.desktop",
                       "[Desktop Entry]\nName=Solo\nExec=/media/usb/Solo.AppImage %U\n");
         },
         none, true},
    };
    for (const Case& c : cases) {
        Harness h;
        writeScript(h.root / "bin/flatpak", "rm -rf \"$(dirname \"$0\")/../user-flatpak/app/$4\"\nexit 0\n");
        makeExportingFlatpak(h.root / "user-flatpak", id);
        writeFile(h.home / ".var/app" / id / "config/c", "sandbox");
        writeFile(h.home / ".config" / id / "settings", "settings");
        c.setup(h);
        h.scan();
        // Walks a copy, because uninstalling changes the manager's list during the loop. Just the
        // linked bundle case has such a record; its link goes first, so its target is known from
        // that removal alone.
        for (const InstalledApp& listed : std::vector<InstalledApp>(h.manager->apps())) {
            if (listed.isSymlink) {
                ASSERT_TRUE(h.uninstall(listed, {}).removedLinkOnly) << c.what;
            }
        }
        ASSERT_EQ(h.manager->apps().size(), 1u) << c.what;
        const InstalledApp flatpak = h.app(id);
        const auto offered = h.leftoversOf(flatpak);
        EXPECT_EQ(h.manager->leftoversHeldBy(), c.heldBy(h)) << c.what;
        std::vector<LeftoverFile> ticked;
        // Two paths from here: with a certain owner nothing is offered and a list made past the
        // manager is tried; otherwise both folders are offered and marked.
        if (c.heldBy(h)) {
            EXPECT_TRUE(offered.empty()) << c.what;
            // A list made before the other copy appeared does not take them either.
            ticked = searchLeftovers(id, Platform::HomeLayout(h.home), {}, true);
        } else {
            ASSERT_EQ(offered.size(), 2u) << c.what;
            for (const LeftoverFile& file : offered) {
                EXPECT_EQ(file.possiblyInUse, c.possiblyInUse) << c.what << " " << file.url;
                // Chooses what is an exact match and not possibly in use. In the AppImage cases
                // that leaves nothing, so both folders stay although the Flatpak goes.
                if (file.isExactMatch && !file.possiblyInUse) ticked.push_back(file);
            }
        }
        const UninstallResult result = h.uninstall(flatpak, ticked);
        EXPECT_TRUE(result.appTrashed) << c.what;
        // The files survive for either cause, but leftoversKeptFor names a path just for the
        // certain one.
        const bool kept = c.heldBy(h) || c.possiblyInUse;
        EXPECT_EQ(fs::exists(h.home / ".config" / id), kept) << c.what;
        EXPECT_EQ(fs::exists(h.home / ".var/app" / id), kept) << c.what;
        EXPECT_EQ(result.leftoversKeptFor, c.heldBy(h)) << c.what;
    }
}

// The orphan scan asks the same question: desktop entries of every data folder
// ($XDG_DATA_DIRS), the target of a link that went, and AppImages by name.
TEST(UninstallTest, OrphansLeaveWhatAnyInstalledCopyMayUse) {
    TempDir root;
    // The home of this process and not a folder under root, so what is written there has to be
    // removed by name at the end.
    const fs::path home = Platform::Xdg::homeDir();
    const fs::path config = home / ".config";
    const char* saved = std::getenv("XDG_DATA_DIRS");
    // Copied at once, since setenv may invalidate what getenv returned. Afterwards the pointer
    // serves only to tell whether the variable was set.
    const std::string savedDirs = saved ? saved : "";
    ::setenv("XDG_DATA_DIRS", (root.path().string() + "/x:/usr/share").c_str(), 1);
    writeFile(root / "x/applications/org.xdd.App.desktop", "[Desktop Entry]\n");
    makeBundle(root / "real/Linked.app", {{"CFBundleIdentifier", "com.example.Linked"}});
    fs::create_directories(root / "apps");
    fs::create_directory_symlink(root / "real/Linked.app", root / "apps/Linked.app");
    writeFile(home / "Applications/Tool-x86_64.AppImage", "ELF");
    writeFile(Platform::Xdg::dataHome() / "applications/appimagekit_9a8b7c-Named.desktop",
              "[Desktop Entry]\nName=Named\nExec=\"/media/usb/Named-1.0.AppImage\"\n");
    // The first two belong to a desktop entry and to the target of a link, so they must not be
    // listed. Tool and Named match AppImages and are listed with a mark, and Gone belongs to
    // nothing.
    const std::vector<std::string> names = {"org.xdd.App", "com.example.Linked", "com.example.Tool",
                                            "com.example.Named", "com.example.Gone"};
    for (const std::string& name : names) writeFile(config / name / "data", std::string(3000, 'x'));

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{root / "apps"};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    // This machine's packaged applications are not what this test lists.
    env.packagedEntryFolders = std::vector<fs::path>{};
    // Deletes instead of moving. fs::remove on a link takes the link and leaves its target, which
    // this test needs to outlive the removal.
    env.trash = [](const std::vector<fs::path>& paths, const auto&) {
        std::vector<std::optional<BaseKit::Sentence>> out;
        for (const fs::path& p : paths)
            out.push_back(fs::remove(p) ? std::nullopt : std::optional<BaseKit::Sentence>("Not removed"));
        return out;
    };
    AppManager manager(owner, workers, home, env);
    manager.scanInstalledApps(false);
    drain(owner, workers);
    ASSERT_EQ(manager.apps().size(), 1u);
    bool removed = false;
    manager.uninstall(manager.apps()[0], {}, [&](UninstallResult r) { removed = r.removedLinkOnly; });
    drain(owner, workers);
    ASSERT_TRUE(removed);
    // Runs after the link has gone, so no scanned folder leads to Linked.app any more; the manager
    // has to know its target from the removal.
    manager.scanOrphanLeftovers();
    drain(owner, workers);

    // Keeps just the names made here, as the home of the process may hold other orphans. The value
    // is the possibly in use mark.
    std::map<std::string, bool> found;
    for (const OrphanLeftover& orphan : manager.orphanLeftovers())
        if (std::find(names.begin(), names.end(), orphan.name) != names.end()) found[orphan.name] = orphan.possiblyInUse;
    EXPECT_EQ(found, (std::map<std::string, bool>{
                         {"com.example.Gone", false}, {"com.example.Named", true}, {"com.example.Tool", true}}));

    // Clears the shared home, so that later tests do not find these folders, the AppImage or its
    // desktop entry.
    for (const std::string& name : names) fs::remove_all(config / name);
    fs::remove_all(home / "Applications");
    fs::remove(Platform::Xdg::dataHome() / "applications/appimagekit_9a8b7c-Named.desktop");
    if (saved)
        ::setenv("XDG_DATA_DIRS", savedDirs.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_DIRS");
}

}  // namespace

namespace {

// What the user chose is what goes: an application whose listed bundle, link or AppImage
// was replaced at its name since the list was read stays, with the reason, and so does
// the item now there.
TEST(UninstallTest, AnApplicationReplacedSinceItWasListedStaysWithTheReason) {
    // Each case makes an application of one kind and returns the path under which the scan is
    // expected to list it.
    struct Case {
        const char* name;
        std::function<fs::path(Harness&)> make;  // gives the listed path
    };
    const Case cases[] = {
        {"a bundle",
         [](Harness& h) {
             makeBundle(h.apps / "Swapped.app", {{"CFBundleIdentifier", "com.example.swapped"}});
             return h.apps / "Swapped.app";
         }},
        {"a linked bundle",
         [](Harness& h) {
             makeBundle(h.root / "elsewhere/Linked.app", {{"CFBundleIdentifier", "com.example.linked"}});
             fs::create_symlink(h.root / "elsewhere/Linked.app", h.apps / "Linked.app");
             return h.apps / "Linked.app";
         }},
        {"an AppImage",
         [](Harness& h) {
             ZelkorTest::makeAppImage(h.home / "Applications/Swapped-1.0-x86_64.AppImage");
             return h.home / "Applications/Swapped-1.0-x86_64.AppImage";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An AppImage cannot be built without the squashfs tools, so that case is passed over
        // where they are missing.
        if (std::string(c.name) == "an AppImage" && !ZelkorTest::haveSquashfsTools()) continue;
        Harness h(true);
        const fs::path listed = c.make(h);
        h.scan();
        const auto& apps = h.manager->apps();
        // Found by path, since the cases do not share an identifier.
        const auto found = std::find_if(apps.begin(), apps.end(), [&](const InstalledApp& a) { return a.bundleURL == listed; });
        ASSERT_NE(found, apps.end());
        // Copied so that it keeps the identity recorded at the scan while the item at its path is
        // exchanged.
        const InstalledApp app = *found;
        ASSERT_TRUE(app.listedIdentity);
        // An update, or anything else, puts another item at the name.
        fs::rename(listed, h.root / "aside");
        // The replacement has the same kind and content as the original, and both exist at once,
        // so it is a different item that differs in nothing but its identity. A link is made anew
        // and not followed.
        if (fs::is_symlink(h.root / "aside"))
            fs::create_symlink(h.root / "aside", listed);
        else
            fs::copy(h.root / "aside", listed, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        // Taken after the exchange, to show later that the new item was neither moved nor
        // replaced.
        const auto now = Platform::identityOf(listed);
        const auto result = h.uninstall(app, {});
        EXPECT_FALSE(result.appTrashed);
        ASSERT_TRUE(result.failureReason);
        EXPECT_EQ(Platform::identityOf(listed), now) << "the item now at the name stays";
        // Looks at the item itself without following it, so for the linked case it is the link
        // that must still be there.
        EXPECT_TRUE(fs::symlink_status(h.root / "aside").type() != fs::file_type::not_found);
    }
}

}  // namespace
