/*
 * Runs package removal against real system services, but inside a private mount namespace, so that
 * neither the machine's packages nor its bus are touched. The first test builds a small package
 * system with two packages, waits until the service answers, simulates a removal and then carries
 * it out. The second hides the system bus and checks that the failure is explained and that a
 * command to type is still offered.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "Platform/PackageManager.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/PrivatePackageSystem.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using ZelkorTest::PrivatePackageSystem;

TEST(PackageManager, ARemovalShowsItsDependentsFirstAndThenRemovesThemThroughPackageKit) {
    // Outside the namespace the test only starts its rerun and returns; the steps below are for
    // the run inside it.
    if (!ZelkorTest::inPrivateMountNamespace()) {
        ZelkorTest::rerunInMountNamespace();
        return;
    }
    if (!PrivatePackageSystem::toolsPresent()) GTEST_SKIP() << "PackageKit, polkit, D-Bus or dpkg is missing";
    // Installed into a package database of the test's own, never the machine's.
    PrivatePackageSystem packages;
    if (!packages.ready()) GTEST_SKIP() << packages.why();
    ASSERT_TRUE(packages.install("zelkor-fixture-base", ""));
    // The second argument names what the package depends on, so removing the base has to take this
    // one along.
    ASSERT_TRUE(packages.install("zelkor-fixture-dependent", "zelkor-fixture-base"));
    ASSERT_TRUE(packages.startBus());
    // PackageKit takes a moment to claim its name; what this machine says is the answer then.
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    std::optional<std::string> unavailable;
    // The assignment keeps the latest reason. It is empty once the service is ready, and after the
    // deadline it holds the text the assertion prints.
    while ((unavailable = Platform::PackageManager::unavailableReason()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(unavailable) << *unavailable;
    // Up to the hang bound: a loaded machine may take minutes to read the package cache.
    const double bound = std::chrono::duration<double>(ZelkorTest::hangBound).count();

    // Only the base is asked for; the dependent must turn up in the answer by itself.
    const auto simulated = Platform::PackageManager::simulateRemoval({"zelkor-fixture-base"}, bound);
    ASSERT_FALSE(simulated.error) << *simulated.error;
    EXPECT_NE(std::find(simulated.packages.begin(), simulated.packages.end(), "zelkor-fixture-base"),
              simulated.packages.end());
    EXPECT_NE(std::find(simulated.packages.begin(), simulated.packages.end(), "zelkor-fixture-dependent"),
              simulated.packages.end())
        << "the dependent goes with it, and the confirmation must say so";
    EXPECT_TRUE(PrivatePackageSystem::installed("zelkor-fixture-base")) << "a simulation changes nothing";

    // A package that is not installed must give an error that names it, not an empty list that
    // would look like a removal without effect.
    const auto missing = Platform::PackageManager::simulateRemoval({"zelkor-fixture-never-installed"}, bound);
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->english().find("zelkor-fixture-never-installed"), std::string::npos)
        << *missing.error;

    // The same request as the simulation, now for real: both packages the simulation listed must
    // be gone afterwards.
    const auto removed = Platform::PackageManager::remove({"zelkor-fixture-base"}, bound);
    ASSERT_FALSE(removed.error) << *removed.error;
    EXPECT_FALSE(PrivatePackageSystem::installed("zelkor-fixture-base"));
    EXPECT_FALSE(PrivatePackageSystem::installed("zelkor-fixture-dependent"));
}

TEST(PackageManager, WithoutASystemBusItSaysWhyAndNamesTheCommand) {
    if (!ZelkorTest::inPrivateMountNamespace()) {
        ZelkorTest::rerunInMountNamespace();
        return;
    }
    // An empty /run/dbus: no system bus at all, as in a container.
    fs::create_directories("/run/dbus");
    // The mount covers whatever the folder held, including a bus socket. In the private namespace
    // this stays invisible to the rest of the machine.
    ASSERT_EQ(::mount("zelkor-test-nobus", "/run/dbus", "tmpfs", 0, "size=1m"), 0);
    const auto reason = Platform::PackageManager::unavailableReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("system bus"), std::string::npos) << *reason;
    // With no bus the removal must come back with an error and list no package as removed.
    const auto outcome = Platform::PackageManager::remove({"htop"});
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.packages.empty());
    // The command is plain text built from the names in the order given, so it works without the
    // bus.
    EXPECT_EQ(Platform::PackageManager::removalCommand({"htop", "vim"}), "sudo apt remove htop vim");
    ::umount2("/run/dbus", MNT_DETACH);
}
