#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
    std::filesystem::path m_where;
    bool m_mounted = false;
};

}  // namespace ZelkorTest
