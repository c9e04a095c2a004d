#pragma once

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CommandKit/CommandRunner.hpp"
#include "ZelkorTest/FixtureFiles.hpp"
#include "ZelkorTest/TempDir.hpp"

namespace StorageTest {

namespace fs = std::filesystem;

/// A fresh folder below the system temp folder, traversable by everyone (the
/// unreadable-folder tests read it as an unprivileged user).
class TempDir : public ZelkorTest::TempDir {
public:
    TempDir() : ZelkorTest::TempDir("storage", Access::everyoneCanEnter) {}
};

inline void writeFile(const fs::path& path, std::size_t bytes, char fill = 'x') {
    ZelkorTest::writeFilled(path, bytes, fill);
}

/// The process environment plus `extra` (which wins).
inline CommandKit::Environment environmentWith(const CommandKit::Environment& extra) {
    CommandKit::Environment env;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : extra) env[k] = v;
    return env;
}

inline constexpr const char* kMountNamespaceVariable = "ZELKOR_STORAGE_TEST_IN_MOUNT_NS";

/// True inside the copy of the test run that `rerunInMountNamespace` started.
inline bool inPrivateMountNamespace() { return std::getenv(kMountNamespaceVariable) != nullptr; }

/// Runs the current test again in a private mount namespace (unshare -m), where it
/// may mount tmpfs volumes that nobody else sees and that vanish with the process.
/// Skips with the reason when not root or when the kernel refuses the namespace.
inline void rerunInMountNamespace() {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    const CommandKit::CommandResult r = CommandKit::CommandRunner::run(
        "/usr/bin/unshare", {"-m", "--propagation", "private", self, filter}, 120.0,
        CommandKit::CommandRunner::defaultOutputLimit, environmentWith({{kMountNamespaceVariable, "1"}}));
    if (r.stdoutText.find("[  PASSED  ] 1 test") != std::string::npos) return;
    if (r.stdoutText.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << "skipped inside the mount namespace:\n" << r.stdoutText;
    if (r.exitCode != 0 && r.stdoutText.find("[ RUN      ]") == std::string::npos)
        GTEST_SKIP() << "the kernel refused a private mount namespace: " << r.stderrText;
    ADD_FAILURE() << "run in a private mount namespace failed:\n" << r.stdoutText << r.stderrText;
}

/// Mounts a small tmpfs at `where` (inside the private namespace only) and unmounts
/// it again when the object goes away, so the temp folder can be removed.
class TmpfsMount {
public:
    explicit TmpfsMount(const fs::path& where) : m_where(where) {
        fs::create_directories(where);
        m_mounted = ::mount("zelkor-test", where.c_str(), "tmpfs", 0, "size=16m") == 0;
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    fs::path m_where;
    bool m_mounted = false;
};

}  // namespace StorageTest
