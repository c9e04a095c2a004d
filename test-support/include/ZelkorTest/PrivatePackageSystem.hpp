#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "ZelkorTest/HangBound.hpp"

extern char** environ;

namespace ZelkorTest {

/// The machine's package system as a test may change it, inside a private mount
/// namespace only (inPrivateMountNamespace): dpkg's and apt's databases, caches and logs
/// and PackageKit's state are copy-on-write views of the machine's, so packages the test
/// installs or removes exist for the test alone; package files go below /srv, a tmpfs
/// of the test's own; and a system bus of its own carries polkit and PackageKit. The
/// machine's own package database is never written.
class PrivatePackageSystem {
  public:
    /// Over a scratch folder of its own in the temporary folder, removed with it.
    PrivatePackageSystem() {
        std::error_code ec;
        std::string folder = (std::filesystem::temp_directory_path(ec) / "packages-XXXXXX").string();
        if (ec || !::mkdtemp(folder.data())) {
            m_why = "cannot make a scratch folder for the package system";
            return;
        }
        m_ownScratch = true;
        open(folder);
    }
    explicit PrivatePackageSystem(const std::filesystem::path& scratch) { open(scratch); }
    ~PrivatePackageSystem() {
        stopBus();
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        std::error_code ec;
        if (m_ownScratch) std::filesystem::remove_all(m_scratch, ec);
    }
    PrivatePackageSystem(const PrivatePackageSystem&) = delete;
    PrivatePackageSystem& operator=(const PrivatePackageSystem&) = delete;

    /// Whether every private view is in place; nothing may be installed otherwise.
    bool ready() const { return m_ready; }
    /// Why a view could not be had, while not ready().
    const std::string& why() const { return m_why; }

    /// Builds and installs a package of `bytes` of data below /srv, with `files` (paths
    /// below /srv and their text) besides; "Depends" lets one package need another.
    /// Whether dpkg installed it.
    bool install(const std::string& name, const std::string& depends, std::size_t bytes = 100'000,
                 const std::vector<std::pair<std::string, std::string>>& files = {}) {
        namespace fs = std::filesystem;
        if (!m_ready) return false;
        const fs::path root = m_scratch / "packages" / name;
        fs::create_directories(root / "DEBIAN");
        fs::create_directories(root / "srv" / name);
        std::ofstream(root / "DEBIAN/control") << "Package: " << name << "\nVersion: 1.0\nArchitecture: all\n"
                                               << "Maintainer: Test <test@example.invalid>\n"
                                               << (depends.empty() ? "" : "Depends: " + depends + "\n")
                                               << "Description: a package of the tests\n";
        std::ofstream(root / "srv" / name / "data") << std::string(bytes, 'x');
        for (const auto& [path, text] : files) {
            fs::create_directories((root / "srv" / path).parent_path());
            std::ofstream(root / "srv" / path) << text;
        }
        const std::string deb = (m_scratch / "packages" / (name + ".deb")).string();
        return run({"/usr/bin/dpkg-deb", "--root-owner-group", "-b", root.string(), deb}) == 0 &&
               run({"/usr/bin/dpkg", "-i", deb}) == 0;
    }

    /// What dpkg itself says, not what PackageKit reported.
    static bool installed(const std::string& name) {
        const std::string command =
            "/usr/bin/dpkg-query -W -f='${db:Status-Status}' " + name + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return false;
        char status[64] = {};
        const std::size_t read = std::fread(status, 1, sizeof status - 1, pipe);
        ::pclose(pipe);
        return std::string(status, read) == "installed";
    }

    /// Starts the system bus with polkit and PackageKit on it; whether its socket came up.
    bool startBus() {
        namespace fs = std::filesystem;
        const fs::path config = m_scratch / "system-bus.conf";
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
        if (!mountOver("/run/dbus", "zelkor-test-bus", "tmpfs", "size=1m")) return false;
        m_pids.push_back(
            start({"/usr/bin/dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile"}));
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (!fs::exists("/run/dbus/system_bus_socket") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        m_pids.push_back(start({"/usr/lib/polkit-1/polkitd", "--no-debug"}));
        m_pids.push_back(start({"/usr/libexec/packagekitd"}));
        return fs::exists("/run/dbus/system_bus_socket");
    }

    /// The programs the private system needs, all installed.
    static bool toolsPresent() {
        for (const char* tool : {"/usr/libexec/packagekitd", "/usr/lib/polkit-1/polkitd",
                                 "/usr/bin/dbus-daemon", "/usr/bin/dpkg", "/usr/bin/dpkg-deb"})
            if (::access(tool, X_OK) != 0) return false;
        return true;
    }

  private:
    // The views: a tmpfs for their changes, an overlay over each folder the package tools
    // write (/usr too, for the files a package puts there), a tmpfs on /srv.
    void open(const std::filesystem::path& scratch) {
        namespace fs = std::filesystem;
        m_scratch = scratch;
        const fs::path changes = scratch / "changes";
        fs::create_directories(changes);
        if (!mountOver(changes, "tmpfs", "tmpfs", "size=1g")) {
            m_why = "the kernel refused a tmpfs for the package system's changes";
            return;
        }
        for (const char* folder : {"/var/lib/dpkg", "/var/lib/apt", "/var/cache/apt", "/var/log",
                                   "/var/lib/PackageKit", "/var/cache/PackageKit", "/usr"}) {
            fs::create_directories(folder);
            const fs::path name = fs::path(folder).relative_path().string();
            const fs::path upper = changes / name / "upper", work = changes / name / "work";
            fs::create_directories(upper);
            fs::create_directories(work);
            const std::string options = "lowerdir=" + std::string(folder) + ",upperdir=" + upper.string() +
                                        ",workdir=" + work.string();
            if (!mountOver(folder, "overlay", "overlay", options.c_str())) {
                m_why = std::string("the kernel refused an overlay over ") + folder;
                return;
            }
        }
        if (!mountOver("/srv", "tmpfs", "tmpfs", "size=64m")) {
            m_why = "the kernel refused a tmpfs on /srv";
            return;
        }
        m_ready = true;
    }

    bool mountOver(const std::filesystem::path& where, const char* source, const char* type,
                   const char* options) {
        if (::mount(source, where.c_str(), type, 0, options) != 0) return false;
        m_mounts.push_back(where);
        return true;
    }
    void stopBus() {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            if (*it > 0) {
                ::kill(*it, SIGTERM);
                ::waitpid(*it, nullptr, 0);
            }
        m_pids.clear();
    }
    static pid_t start(std::vector<std::string> args) {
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
        return rc == 0 ? pid : -1;
    }
    static int run(std::vector<std::string> args) {
        const pid_t pid = start(std::move(args));
        if (pid < 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::filesystem::path m_scratch;
    bool m_ownScratch = false;
    bool m_ready = false;
    std::string m_why;
    std::vector<std::filesystem::path> m_mounts;
    std::vector<pid_t> m_pids;
};

}  // namespace ZelkorTest
