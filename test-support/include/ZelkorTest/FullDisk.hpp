#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace ZelkorTest {

/// A small tmpfs at `where` (inside a private mount namespace), filled to the last byte
/// on request: what a move to the Trash meets on a full disk, where the Trash's record
/// of an item cannot be written while a rename still works. Unmounted when it goes.
class FullTmpfs {
  public:
    explicit FullTmpfs(std::filesystem::path where, const char* size = "size=2m")
        : m_where(std::move(where)) {
        std::filesystem::create_directories(m_where);
        m_mounted = ::mount("zelkor-test-full", m_where.c_str(), "tmpfs", 0, size) == 0;
    }
    /// An ext2 volume of `mebibytes` in the image file `image` on a loop device instead:
    /// a disk GIO keeps a Trash folder of its own on (it keeps none on a tmpfs).
    static FullTmpfs ext2(std::filesystem::path where, const std::filesystem::path& image,
                          int mebibytes = 8) {
        FullTmpfs volume;
        volume.m_where = std::move(where);
        std::filesystem::create_directories(volume.m_where);
        const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool made = fd >= 0 && ::ftruncate(fd, off_t(mebibytes) << 20) == 0;
        if (fd >= 0) ::close(fd);
        volume.m_mounted = made && run({"/usr/sbin/mkfs.ext2", "-q", "-F", "-m", "0", image.string()}) &&
                           run({"/usr/bin/mount", "-o", "loop", image.string(), volume.m_where.string()});
        if (volume.m_mounted) std::filesystem::remove_all(volume.m_where / "lost+found");
        return volume;
    }
    FullTmpfs(FullTmpfs&& other) noexcept : m_where(other.m_where), m_mounted(other.m_mounted) {
        other.m_mounted = false;
    }
    ~FullTmpfs() {
        if (m_mounted) ::umount2(m_where.c_str(), MNT_DETACH);
    }
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;
    bool mounted() const { return m_mounted; }

    /// Writes a file until the volume has no byte left; whether it is full now.
    bool fill() const {
        const std::string filler = (m_where / ".filler").string();
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        static const char block[4096] = {};
        bool full = false;
        for (;;) {
            const ssize_t wrote = ::write(fd, block, sizeof block);
            if (wrote < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        // A last partial page: byte by byte until nothing more goes.
        while (full && ::write(fd, block, 1) == 1) {
        }
        ::close(fd);
        return full;
    }

  private:
    FullTmpfs() = default;
    static bool run(std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned != 0 || ::waitpid(child, &status, 0) != child) return false;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::filesystem::path m_where;
    bool m_mounted = false;
};

}  // namespace ZelkorTest
