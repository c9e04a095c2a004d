#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace ZelkorTest {

inline constexpr const char* kMountNamespaceVariable = "ZELKOR_STORAGE_TEST_IN_MOUNT_NS";

/// True inside the copy of the test run that `rerunInMountNamespace` started.
inline bool inPrivateMountNamespace() {
    return std::getenv(kMountNamespaceVariable) != nullptr;
}

/// Runs the current test again in a private mount namespace (unshare -m), where it
/// may mount volumes that nobody else sees and that vanish with the process. Skips
/// with the reason when not root or when the kernel refuses the namespace. `more`
/// asks unshare for further namespaces of the run's own ("--net": no socket of any
/// other process is seen).
inline void rerunInMountNamespace(const std::vector<std::string>& more = {}) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> args{"/usr/bin/unshare", "-m", "--propagation", "private"};
    args.insert(args.end(), more.begin(), more.end());
    args.insert(args.end(), {self, filter});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env{std::string(kMountNamespaceVariable) + "=1"};
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    if (spawned != 0) GTEST_SKIP() << "unshare could not start";
    int status = 0;
    ::waitpid(child, &status, 0);
    if (text.find("[  PASSED  ] 1 test") != std::string::npos) return;
    if (text.find("[  SKIPPED ] 1 test") != std::string::npos)
        GTEST_SKIP() << "skipped inside the mount namespace:\n" << text;
    if (text.find("[ RUN      ]") == std::string::npos)
        GTEST_SKIP() << "the kernel refused a private mount namespace";
    ADD_FAILURE() << "run in a private mount namespace failed:\n" << text;
}

/// A mount inside the private namespace, undone when the object goes away (before
/// the temporary folder holding it is removed).
class ScopedMount {
  public:
    /// A small tmpfs at `where`.
    static ScopedMount tmpfs(const std::filesystem::path& where) {
        std::filesystem::create_directories(where);
        return ScopedMount(where, ::mount("zelkor-test", where.c_str(), "tmpfs", 0, "size=16m") == 0);
    }
    /// `source` shown again at `where`, as `mount --bind` does.
    /// A folder is mounted over a folder (made when missing), a file over a file.
    static ScopedMount bind(const std::filesystem::path& source, const std::filesystem::path& where) {
        if (std::filesystem::is_directory(source)) std::filesystem::create_directories(where);
        return ScopedMount(where, ::mount(source.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) == 0);
    }
    /// A fresh btrfs file system in the image file `image` (made sparse, 256 MiB) on a
    /// loop device, mounted at `where`; the loop device goes when it is unmounted. When
    /// it cannot be had, `why` says why (no mkfs.btrfs, no loop device, no btrfs).
    static ScopedMount btrfs(const std::filesystem::path& image, const std::filesystem::path& where,
                             std::string& why) {
        std::filesystem::create_directories(where);
        if (::access("/usr/sbin/mkfs.btrfs", X_OK) != 0) {
            why = "mkfs.btrfs is not installed (btrfs-progs, scripts/deps)";
            return ScopedMount(where, false);
        }
        std::error_code ec;
        std::filesystem::create_directories(image.parent_path(), ec);
        {
            const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || ::ftruncate(fd, 256 << 20) != 0) {
                if (fd >= 0) ::close(fd);
                why = "cannot make the image file";
                return ScopedMount(where, false);
            }
            ::close(fd);
        }
        if (quietly({"/usr/sbin/mkfs.btrfs", "-q", "-f", image.string()}) != 0) {
            why = "mkfs.btrfs failed";
            return ScopedMount(where, false);
        }
        if (quietly({"/usr/bin/mount", "-t", "btrfs", "-o", "loop", image.string(), where.string()}) != 0) {
            why = "the kernel refused to mount a btrfs loop image (no loop device or no btrfs)";
            return ScopedMount(where, false);
        }
        return ScopedMount(where, true);
    }
    /// Makes a btrfs subvolume at `where`, whose folder is on a btrfs volume.
    static bool btrfsSubvolume(const std::filesystem::path& where) {
        return quietly({"/usr/bin/btrfs", "subvolume", "create", where.string()}) == 0;
    }
    ScopedMount(ScopedMount&& other) noexcept : m_where(other.m_where), m_mounted(other.m_mounted) {
        other.m_mounted = false;
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    ~ScopedMount() {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

  private:
    ScopedMount(std::filesystem::path where, bool mounted) : m_where(std::move(where)), m_mounted(mounted) {}
    // Runs a tool with its output thrown away; its exit status, -1 when it did not run.
    static int quietly(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) return -1;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::path m_where;
    bool m_mounted = false;
};

/// A btrfs volume that is the temporary folder ($TMPDIR) while this lives, so that the
/// fixtures a test makes in the temporary folder (QTemporaryDir, TempDir) are on it. Its
/// image lies in the temporary folder it replaces. Inside the private namespace only.
class BtrfsTemporaryFolder {
  public:
    BtrfsTemporaryFolder() {
        const char* before = std::getenv("TMPDIR");
        if (before) m_before = before;
        std::string folder = (std::filesystem::temp_directory_path() / "btrfs-XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            m_why = "cannot make a folder for the image";
            return;
        }
        m_folder = folder;
        m_volume =
            std::make_unique<ScopedMount>(ScopedMount::btrfs(m_folder / "image", m_folder / "top", m_why));
        if (m_volume->mounted()) ::setenv("TMPDIR", (m_folder / "top").c_str(), 1);
    }
    ~BtrfsTemporaryFolder() {
        if (m_before)
            ::setenv("TMPDIR", m_before->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        m_volume.reset();
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }
    BtrfsTemporaryFolder(const BtrfsTemporaryFolder&) = delete;
    BtrfsTemporaryFolder& operator=(const BtrfsTemporaryFolder&) = delete;
    bool mounted() const { return m_volume && m_volume->mounted(); }
    /// Why there is no volume.
    const std::string& why() const { return m_why; }

  private:
    std::optional<std::string> m_before;
    std::filesystem::path m_folder;
    std::unique_ptr<ScopedMount> m_volume;
    std::string m_why;
};

}  // namespace ZelkorTest
