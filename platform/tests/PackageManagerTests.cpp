/*
 * Removes real Debian packages through PackageKit, inside a private mount namespace with a package
 * database and system bus of the test's own. Two small packages are built and installed, one
 * depending on the other; then the bus, polkit and PackageKit are started, the removal is
 * simulated, and finally it is carried out. dpkg is asked directly whether the packages are there,
 * so the check does not rest on PackageKit's report. A second test hides the bus and expects a
 * reason, an error and a command line instead.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "Platform/PackageManager.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/PrivatePackageSystem.hpp"
#include "ZelkorTest/TempDir.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Starts a program with its output discarded and returns its pid, or -1 if it could not be
// started. The first argument must be a full path, as posix_spawn does not search PATH. The argv
// pointers refer to the strings in args, which is this function's own copy and lives until the
// spawn has returned.
pid_t start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than setting errno, so only 0 means success.
    return rc == 0 ? pid : -1;
}

int runToEnd(std::vector<std::string> args) {
    const pid_t pid = start(std::move(args));
    if (pid < 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 stands for a program that did not start or was ended by a signal; exit codes are never
    // negative.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What dpkg itself says, not what PackageKit reported.
bool installed(const std::string& name) {
    // The single quotes keep the shell from expanding ${db:Status-Status}, which is a field for
    // dpkg-query.
    const std::string command = "/usr/bin/dpkg-query -W -f='${db:Status-Status}' " + name + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    char status[64] = {};
    const std::size_t read = std::fread(status, 1, sizeof status - 1, pipe);
    ::pclose(pipe);
    // The whole status has to match: a package removed with its configuration left behind reads
    // "config-files", and an unknown one gives no text.
    return std::string(status, read) == "installed";
}

// A package of the test's own: "Depends" lets one package need another.
void installPackage(const fs::path& scratch, const std::string& name, const std::string& depends) {
    const fs::path root = scratch / name;
    fs::create_directories(root / "DEBIAN");
    fs::create_directories(root / "usr/share" / name);
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // before dpkg-deb reads it.
    std::ofstream(root / "DEBIAN/control") << "Package: " << name << "\nVersion: 1.0\nArchitecture: all\n"
                                           << "Maintainer: Test <test@example.invalid>\n"
                                           << (depends.empty() ? "" : "Depends: " + depends + "\n")
                                           << "Description: a package of the package manager tests\n";
    std::ofstream(root / "usr/share" / name / "data") << name;
    const std::string deb = (scratch / (name + ".deb")).string();
    // A failed ASSERT leaves only this function; the calling test is marked as failed but
    // continues.
    ASSERT_EQ(runToEnd({"/usr/bin/dpkg-deb", "--root-owner-group", "-b", root.string(), deb}), 0);
    ASSERT_EQ(runToEnd({"/usr/bin/dpkg", "-i", deb}), 0);
}

// A system bus of the test's own with polkit and PackageKit on it, as a machine has
// them: only inside a private mount namespace, where /run/dbus is the test's.
class PrivateSystemBus {
  public:
    explicit PrivateSystemBus(const fs::path& scratch) {
        const fs::path config = scratch / "system-bus.conf";
        std::ofstream(config)
            << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
  </policy>
  <includedir>/usr/share/dbus-1/system.d</includedir>
  <includedir>/etc/dbus-1/system.d</includedir>
</busconfig>
)";
        fs::create_directories("/run/dbus");
        // The tmpfs covers whatever the machine has in /run/dbus. A constructor cannot use ASSERT,
        // so the outcome is kept for the test to check through mounted().
        m_mounted = ::mount("zelkor-test-bus", "/run/dbus", "tmpfs", 0, "size=1m") == 0;
        if (!m_mounted) return;
        // --nofork keeps the daemon in the started process, so the stored pid is the one to signal
        // and wait for later.
        m_pids.push_back(
            start({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"}));
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // polkit and PackageKit connect to the bus as they start, so the socket has to exist
        // first.
        while (!fs::exists("/run/dbus/system_bus_socket") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        m_pids.push_back(start({"/usr/lib/polkit-1/polkitd", "--no-debug"}));
        m_pids.push_back(start({"/usr/libexec/packagekitd"}));
    }
    ~PrivateSystemBus() {
        // Stops the daemons in reverse order, the bus last. The test for a positive pid matters:
        // kill with -1, the value of a failed start, would signal every process this one may
        // signal.
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            if (*it > 0) {
                ::kill(*it, SIGTERM);
                ::waitpid(*it, nullptr, 0);
            }
        // MNT_DETACH takes the mount away even if something still holds a file in it.
        if (m_mounted) ::umount2("/run/dbus", MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

  private:
    bool m_mounted = false;
    std::vector<pid_t> m_pids;
};

}  // namespace

TEST(PackageManager, ARemovalShowsItsDependentsFirstAndThenRemovesThemThroughPackageKit) {
    // Outside a private namespace the test only asks for the rerun and returns, because everything
    // below changes mounts and packages.
    if (!ZelkorTest::inPrivateMountNamespace()) {
        ZelkorTest::rerunInMountNamespace();
        return;
    }
    for (const char* tool :
         {"/usr/libexec/packagekitd", "/usr/lib/polkit-1/polkitd", "/usr/bin/dbus-daemon", "/usr/bin/dpkg"})
        if (::access(tool, X_OK) != 0) GTEST_SKIP() << tool << " is not installed";
    // Installed into a package database of the test's own, never the machine's.
    const ZelkorTest::PrivatePackageSystem packages;
    if (!packages.ready()) GTEST_SKIP() << packages.why();
    ZelkorTest::TempDir scratch("package-manager");
    // The base goes first: dpkg -i fails for a package whose dependency is not installed.
    installPackage(scratch.path(), "zelkor-fixture-base", "");
    installPackage(scratch.path(), "zelkor-fixture-dependent", "zelkor-fixture-base");
    // Declared after the packages and the scratch folder, so it is destroyed before them and the
    // daemons stop first.
    PrivateSystemBus bus(scratch.path());
    ASSERT_TRUE(bus.mounted());
    // PackageKit takes a moment to claim its name; what this machine says is the answer then.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // Lives outside the loop so that the last reason can be shown if the 60 seconds run out.
    std::optional<std::string> unavailable;
    while ((unavailable = Platform::PackageManager::unavailableReason()) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(unavailable) << *unavailable;

    const auto simulated = Platform::PackageManager::simulateRemoval({"zelkor-fixture-base"});
    ASSERT_FALSE(simulated.error) << *simulated.error;
    EXPECT_NE(std::find(simulated.packages.begin(), simulated.packages.end(), "zelkor-fixture-base"),
              simulated.packages.end());
    EXPECT_NE(std::find(simulated.packages.begin(), simulated.packages.end(), "zelkor-fixture-dependent"),
              simulated.packages.end())
        << "the dependent goes with it, and the confirmation must say so";
    EXPECT_TRUE(installed("zelkor-fixture-base")) << "a simulation changes nothing";

    const auto missing = Platform::PackageManager::simulateRemoval({"zelkor-fixture-never-installed"});
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->english().find("zelkor-fixture-never-installed"), std::string::npos)
        << *missing.error;

    // Only the base is named, yet the dependent must go too, as the simulation announced.
    const auto removed = Platform::PackageManager::remove({"zelkor-fixture-base"});
    ASSERT_FALSE(removed.error) << *removed.error;
    EXPECT_FALSE(installed("zelkor-fixture-base"));
    EXPECT_FALSE(installed("zelkor-fixture-dependent"));
    // Clears what dpkg may still record; the exit code is ignored because both packages are
    // already removed.
    runToEnd({"/usr/bin/dpkg", "--purge", "zelkor-fixture-dependent", "zelkor-fixture-base"});
}

TEST(PackageManager, WithoutASystemBusItSaysWhyAndNamesTheCommand) {
    if (!ZelkorTest::inPrivateMountNamespace()) {
        ZelkorTest::rerunInMountNamespace();
        return;
    }
    // An empty /run/dbus: no system bus at all, as in a container.
    fs::create_directories("/run/dbus");
    ASSERT_EQ(::mount("zelkor-test-nobus", "/run/dbus", "tmpfs", 0, "size=1m"), 0);
    const auto reason = Platform::PackageManager::unavailableReason();
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("system bus"), std::string::npos) << *reason;
    const auto outcome = Platform::PackageManager::remove({"htop"});
    ASSERT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.packages.empty());
    // The command is plain text built from the names and needs no bus.
    EXPECT_EQ(Platform::PackageManager::removalCommand({"htop", "vim"}), "sudo apt remove htop vim");
    ::umount2("/run/dbus", MNT_DETACH);
}
