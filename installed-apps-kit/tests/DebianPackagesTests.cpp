/*
 * Checks how dpkg's answers become a list of removable applications. The first test feeds fixed
 * text to the parsers and needs no dpkg. The other two install small packages into a package
 * system of their own, inside a private mount namespace, and compare what readPackagedApps reports
 * with what was installed. Both must be in the namespace before they set up packages, and user
 * entry folders are passed ahead of system ones because the earlier folder wins for a file name.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "CommandKit/CommandRunner.hpp"
#include "InstalledAppsKit/DebianPackages.hpp"
#include "InstalledAppsKit/InstalledCopies.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/PrivatePackageSystem.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace InstalledAppsKit;
namespace fs = std::filesystem;

TEST(DebianPackages, ReadsWhatDpkgQueryPrints) {
    // Five lines give three owners: the diversion and the error line name no package. Where
    // several packages share a path the first one listed is taken, and an architecture suffix is
    // cut, so "libc6:amd64" becomes "libc6".
    const auto owners = parsePathOwners(
        "htop: /usr/share/applications/htop.desktop\n"
        "vim-common, vim-tiny: /usr/share/applications/vim.desktop\n"
        "libc6:amd64: /usr/share/applications/odd.desktop\n"
        "diversion by dash from: /bin/sh\n"
        "dpkg-query: no path found matching pattern /nowhere.desktop\n");
    EXPECT_EQ(owners.size(), 3u);
    EXPECT_EQ(owners.at("/usr/share/applications/htop.desktop"), "htop");
    EXPECT_EQ(owners.at("/usr/share/applications/vim.desktop"), "vim-common");
    EXPECT_EQ(owners.at("/usr/share/applications/odd.desktop"), "libc6");

    // Fields are split by tabs and the fourth is a size in KiB, so 378 becomes 387072 bytes. A
    // package left in the config-files state and a line with too few fields are both dropped,
    // which leaves two of four.
    const auto facts = parsePackageFacts(
        "bash\t5.2.15-2+b8\tamd64\t7164\tyes\trequired\tinstalled\n"
        "htop\t3.2.2-2\tamd64\t378\tno\toptional\tinstalled\n"
        "gone\t1.0\tall\t10\tno\toptional\tconfig-files\n"
        "broken line\n");
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_TRUE(facts.at("bash").essential);
    EXPECT_EQ(facts.at("bash").priority, "required");
    EXPECT_EQ(facts.at("htop").installedBytes, 378 * 1024);
    EXPECT_EQ(facts.at("htop").version, "3.2.2-2");

    // Only the dependencies of desktop packages count, so libbar is absent from the result. Both
    // sides of an alternative are kept ("gdm3 | lightdm" gives two names), while version bounds
    // and ":any" are stripped.
    const auto desktop = parseDesktopDependencies(
        "task-gnome-desktop\tgnome-core (>= 1:43), gdm3 | lightdm, task-desktop\n"
        "libfoo\tlibbar\n"
        "xfce4\txfwm4:any (>= 4.18)\n");
    EXPECT_EQ(desktop, (std::set<std::string>{"gdm3", "gnome-core", "lightdm", "task-desktop", "xfwm4"}));

    // Two architectures get a display name; other values pass through unchanged.
    EXPECT_EQ(architectureOfPackage("amd64"), "Intel");
    EXPECT_EQ(architectureOfPackage("arm64"), "Apple Silicon");
    EXPECT_EQ(architectureOfPackage("all"), "all");
    EXPECT_EQ(architectureOfPackage("armhf"), "armhf");
}

namespace {

// A package of the test's own, installed with dpkg into the test's own package system
// for the test's life and purged after.
class InstalledPackage {
  public:
    // A failed build or install does not throw but leaves its output in m_error, so a test must
    // check error() before relying on the package.
    InstalledPackage(const std::string& name, const std::string& control, const std::string& desktopEntry)
        : m_name(name) {
        ZelkorTest::TempDir build("deb-build");
        const fs::path root = build.path() / name;
        fs::create_directories(root / "DEBIAN");
        fs::create_directories(root / "usr/share/applications");
        fs::create_directories(root / "usr/share" / name);
        // The extra control text follows the Description line, so it must be whole "Field: value"
        // lines, each ending in a newline. Each unnamed stream closes at the end of its statement,
        // so the files are complete before dpkg-deb reads them.
        std::ofstream(root / "DEBIAN/control")
            << "Package: " << name << "\nVersion: 2.3-1\nArchitecture: all\n"
            << "Maintainer: Test <test@example.invalid>\n"
            << "Description: a package of the uninstaller tests\n"
            << control;
        std::ofstream(root / "usr/share/applications" / (name + ".desktop")) << desktopEntry;
        std::ofstream(root / "usr/share" / name / "data") << std::string(300000, 'x');
        const fs::path deb = build.path() / (name + ".deb");
        const auto built = CommandKit::CommandRunner::run(
            "/usr/bin/dpkg-deb", {"--root-owner-group", "-b", root.string(), deb.string()});
        if (!built.succeeded()) {
            m_error = built.combinedOutput();
            return;
        }
        const auto installed = CommandKit::CommandRunner::run("/usr/bin/dpkg", {"-i", deb.string()}, 120.0);
        if (!installed.succeeded()) m_error = installed.combinedOutput();
    }
    // Runs even after a failed install, and its result is ignored. dpkg refuses to remove an
    // Essential package without the force option, which the essential fixture needs.
    ~InstalledPackage() {
        CommandKit::CommandRunner::run("/usr/bin/dpkg", {"--purge", "--force-remove-essential", m_name},
                                       120.0);
    }
    const std::string& error() const { return m_error; }

  private:
    std::string m_name;
    std::string m_error;
};

}  // namespace

TEST(DebianPackages, ListsTheDesktopEntriesInstalledPackagesOwn) {
    if (::geteuid() != 0 || ::access("/usr/bin/dpkg", X_OK) != 0)
        GTEST_SKIP() << "installing a package needs root and dpkg";
    // The outer run returns after the rerun; everything below executes only inside the namespace.
    if (!ZelkorTest::inPrivateMountNamespace()) {
        ZelkorTest::rerunInMountNamespace();
        return;
    }
    // Installed into a package database of the test's own, never the machine's.
    const ZelkorTest::PrivatePackageSystem packages;
    // Declared before the fixtures, the package system is destroyed after them, so their purges
    // still find it in place.
    if (!packages.ready()) GTEST_SKIP() << packages.why();
    const std::string entry =
        "[Desktop Entry]\nType=Application\nName=Zelkor Fixture\nName[de]=Zelkor Vorlage\nIcon=fixture\n";
    // The three packages share one entry and differ in a single trait each: a stated size, the
    // Essential flag, or NoDisplay.
    InstalledPackage plain("zelkor-fixture-app", "Priority: optional\nInstalled-Size: 400\n", entry);
    ASSERT_EQ(plain.error(), "");
    InstalledPackage essential("zelkor-fixture-essential", "Essential: yes\nPriority: optional\n", entry);
    ASSERT_EQ(essential.error(), "");
    InstalledPackage hidden("zelkor-fixture-hidden", "Priority: optional\n", entry + "NoDisplay=true\n");
    ASSERT_EQ(hidden.error(), "");

    ZelkorTest::TempDir unowned("desktop-entries");
    std::ofstream(unowned.path() / "stray.desktop") << "[Desktop Entry]\nType=Application\nName=Stray\n";
    // The user's own copy marked Hidden takes the package's entry off the menu.
    ZelkorTest::TempDir user("user-entries");
    std::ofstream(user.path() / "zelkor-fixture-essential.desktop")
        << "[Desktop Entry]\nType=Application\nHidden=true\n";
    const auto shadowed = readPackagedApps({user.path(), "/usr/share/applications"}, {});
    // An empty list would pass here too; the lookup of the same package further down, without the
    // user's folder, shows that the entry is otherwise listed.
    EXPECT_TRUE(std::none_of(shadowed.begin(), shadowed.end(), [](const InstalledApp& app) {
        return app.bundleID == "zelkor-fixture-essential";
    }));
    // Compared as a vector, so order matters: the names kept stay in the order asked.
    EXPECT_EQ(protectedPackagesAmong({"zelkor-fixture-app", "zelkor-fixture-essential", "bash"}),
              (std::vector<std::string>{"zelkor-fixture-essential", "bash"}));
    const auto apps = readPackagedApps({"/usr/share/applications", unowned.path()}, {"de"});
    // The pointer refers into apps and is valid only while that vector lives.
    auto find = [&](const std::string& id) -> const InstalledApp* {
        for (const InstalledApp& app : apps)
            if (app.bundleID == id) return &app;
        return nullptr;
    };
    const InstalledApp* app = find("zelkor-fixture-app");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->name, "Zelkor Vorlage");
    EXPECT_EQ(app->packageName, "zelkor-fixture-app");
    EXPECT_EQ(app->version, "2.3-1");
    EXPECT_EQ(app->architecture, "all");
    // 409600 bytes, from Installed-Size: 400; the 300000-byte data file would give another figure.
    EXPECT_EQ(app->sizeBytes, 400 * 1024);
    EXPECT_FALSE(app->isSizeCalculating);
    EXPECT_FALSE(app->isProtected);
    EXPECT_EQ(app->source, AppSource::debianPackage);
    EXPECT_EQ(app->icon, "fixture");
    const InstalledApp* protectedApp = find("zelkor-fixture-essential");
    ASSERT_NE(protectedApp, nullptr);
    // Protected by the Essential flag alone, since its priority is optional.
    EXPECT_TRUE(protectedApp->isProtected);
    EXPECT_EQ(find("zelkor-fixture-hidden"), nullptr) << "a hidden entry is no application to remove";
    EXPECT_EQ(find("stray"), nullptr) << "an entry no package owns is not a packaged application";
}

namespace {

// On a package system of the test's own: a user's copy of a package's menu entry that
// does not hide it (a menu editor's) keeps the application listed, by the user's name
// and at the package's own entry; a package that states no installed size is sized by
// dpkg's list of its files, not by its desktop entry.
TEST(DebianPackagesOwn, AShadowingUserEntryKeepsTheAppAndFilesGiveTheSize) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    if (!ZelkorTest::PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "dpkg is missing";
    ZelkorTest::TempDir scratch("packages");
    ZelkorTest::PrivatePackageSystem packages(scratch.path());
    ASSERT_TRUE(packages.ready());
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Shadow\n";
    ASSERT_TRUE(packages.install("zelkor-shadow-app", "", 3'000'000,
                                 {{"zelkor-shadow-app/applications/zelkor-shadow-app.desktop", entry}}));
    const fs::path system = "/srv/zelkor-shadow-app/applications";
    ZelkorTest::TempDir user("user-entries");
    std::ofstream(user.path() / "zelkor-shadow-app.desktop")
        << "[Desktop Entry]\nType=Application\nName=My Shadow\nExec=shadow --big\n";

    const auto apps = readPackagedApps({user.path(), system}, {});
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps.front().name, "My Shadow");
    EXPECT_EQ(apps.front().packageName, "zelkor-shadow-app");
    EXPECT_EQ(apps.front().bundleURL, system / "zelkor-shadow-app.desktop");
    EXPECT_GE(apps.front().sizeBytes, 3'000'000) << "its files, not its desktop entry";
    EXPECT_EQ(apps.front().shadowingEntries,
              std::vector<fs::path>{user.path() / "zelkor-shadow-app.desktop"});
    // The user's copy is the application's own, not another copy that holds its files.
    InstalledSet installed;
    // One copy is the user's entry, matched through shadowingEntries, the other the package's own,
    // matched through bundleURL; neither may count as a different copy.
    installed.copies.push_back({"zelkor-shadow-app", InstalledCopy::Kind::desktopEntry,
                                user.path() / "zelkor-shadow-app.desktop",
                                user.path() / "zelkor-shadow-app.desktop"});
    installed.copies.push_back({"zelkor-shadow-app", InstalledCopy::Kind::desktopEntry,
                                apps.front().bundleURL, apps.front().bundleURL});
    EXPECT_FALSE(installed.otherCopyOf(apps.front()));

    // What du counts for the package's folder (a tmpfs folder holds no blocks of its own).
    const auto du = CommandKit::CommandRunner::run("/usr/bin/du", {"-s", "-B1", "/srv/zelkor-shadow-app"});
    ASSERT_TRUE(du.succeeded()) << du.combinedOutput();
    // du prints the total, a tab and the path, and stoll stops at the tab. With -B1 the total is
    // allocated space in bytes, not the sum of file lengths. An absent result also fails the
    // comparison.
    EXPECT_EQ(packageFileBytes({"zelkor-shadow-app"}), std::stoll(du.stdoutText));
    EXPECT_FALSE(packageFileBytes({"zelkor-shadow-app", "zelkor-never-installed"}))
        << "a size that leaves a package out is no answer";

    // A Hidden copy still takes it off.
    std::ofstream(user.path() / "zelkor-shadow-app.desktop")
        << "[Desktop Entry]\nType=Application\nHidden=true\n";
    // Opening the stream truncated the earlier copy. The package's entry is still in the system
    // folder, so the empty list comes from the Hidden line alone.
    EXPECT_TRUE(readPackagedApps({user.path(), system}, {}).empty());
}

}  // namespace
