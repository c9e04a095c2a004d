#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "AppFixtures.hpp"
#include "AppManagerKit/AppManager.hpp"
#include "Platform/PackageManager.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/PrivatePackageSystem.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace {

using namespace AppManagerKit;
using namespace InstalledAppsKit;
using namespace AppTest;
using namespace std::chrono_literals;
using ZelkorTest::PrivatePackageSystem;

// Through the real PackageKit, on a package system of the test's own: the confirmation
// names the package and its dependent; another dependent installed before the click
// makes the click refuse, remove nothing and name both lists. Confirmed again, exactly
// the three go, and the result names each of them.
TEST(PackageRemoval, ADependentInstalledAfterTheConfirmationRefusesTheClick) {
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace();
    if (!PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "PackageKit, polkit, D-Bus or dpkg is missing";
    TempDir scratch;
    PrivatePackageSystem packages(scratch.path());
    ASSERT_TRUE(packages.ready());
    ASSERT_TRUE(packages.install("zelkor-removal-base", "", 300'000));
    ASSERT_TRUE(packages.install("zelkor-removal-plugin", "zelkor-removal-base", 200'000));
    ASSERT_TRUE(packages.startBus());
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    std::optional<std::string> unavailable;
    while ((unavailable = Platform::PackageManager::unavailableReason()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(unavailable) << *unavailable;

    QueueExecutor owner, workers;
    AppManagerEnvironment env;
    env.applicationFolders = std::vector<fs::path>{};
    env.flatpakInstallations = std::vector<FlatpakInstallation>{};
    env.languages = std::vector<std::string>{};
    // PackageKit itself, waited for up to the hang bound: a loaded machine may take minutes
    // to read the package cache, which the program's own limit would call a failure.
    const double bound = std::chrono::duration<double>(ZelkorTest::hangBound).count();
    env.simulatePackageRemoval = [bound](const std::vector<std::string>& names) {
        return Platform::PackageManager::simulateRemoval(names, bound);
    };
    env.removePackages = [bound](const std::vector<std::string>& names) {
        return Platform::PackageManager::removeExactly(names, bound);
    };
    AppManager manager(owner, workers, scratch / "home", env);
    InstalledApp app;
    app.source = AppSource::debianPackage;
    app.name = "Removal Base";
    app.bundleID = "zelkor-removal-base";
    app.packageName = "zelkor-removal-base";
    app.bundleURL = scratch / "zelkor-removal-base.desktop";
    app.isSizeCalculating = false;
    auto preview = [&] {
        std::optional<RemovalPreview> shown;
        manager.previewRemoval(app, [&](RemovalPreview p) { shown = p; });
        drain(owner, workers);
        return shown.value_or(RemovalPreview{});
    };
    auto click = [&](const std::vector<std::string>& confirmed) {
        std::optional<UninstallResult> result;
        manager.uninstall(
            app, {}, [&](UninstallResult r) { result = r; }, confirmed);
        drain(owner, workers);
        return result.value_or(UninstallResult{});
    };

    const RemovalPreview confirmed = preview();
    ASSERT_FALSE(confirmed.error) << *confirmed.error;
    EXPECT_EQ(confirmed.packages, (std::vector<std::string>{"zelkor-removal-base", "zelkor-removal-plugin"}));
    // dpkg's file lists of both: at least their data, never the base's alone.
    ASSERT_TRUE(confirmed.bytes);
    EXPECT_GE(*confirmed.bytes, 500'000);

    ASSERT_TRUE(packages.install("zelkor-removal-extra", "zelkor-removal-base"));
    UninstallResult result = click(confirmed.packages);
    EXPECT_FALSE(result.appTrashed);
    ASSERT_TRUE(result.failureReason);
    const std::string why = result.failureReason->english();
    EXPECT_NE(why.find("confirmed: zelkor-removal-base, zelkor-removal-plugin;"), std::string::npos) << why;
    EXPECT_NE(why.find("zelkor-removal-extra"), std::string::npos) << why;
    for (const char* name : {"zelkor-removal-base", "zelkor-removal-plugin", "zelkor-removal-extra"})
        EXPECT_TRUE(PrivatePackageSystem::installed(name)) << name << ": nothing is removed";

    const RemovalPreview again = preview();
    ASSERT_FALSE(again.error) << *again.error;
    ASSERT_EQ(again.packages.size(), 3u);
    result = click(again.packages);
    ASSERT_TRUE(result.appTrashed) << (result.failureReason ? result.failureReason->english() : "");
    std::vector<std::string> named = result.packagesRemoved;
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string>{"zelkor-removal-base", "zelkor-removal-extra",
                                               "zelkor-removal-plugin"}));
    EXPECT_GE(result.bytesFreed, 500'000);
    for (const char* name : {"zelkor-removal-base", "zelkor-removal-plugin", "zelkor-removal-extra"})
        EXPECT_FALSE(PrivatePackageSystem::installed(name)) << name;
}

}  // namespace
