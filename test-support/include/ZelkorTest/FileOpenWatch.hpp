#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace ZelkorTest {

/// The files opened below a folder while it watches (the kernel's open events, one
/// watch per folder that exists when it starts): tells a walk that only lists and looks
/// from one that reads what it walks. Folders opened are not counted.
class FileOpenWatch {
  public:
    explicit FileOpenWatch(const std::filesystem::path& root) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        add(root);
        for (auto it = std::filesystem::recursive_directory_iterator(root);
             it != std::filesystem::recursive_directory_iterator(); ++it)
            if (it->is_directory() && !it->is_symlink()) add(it->path());
    }
    ~FileOpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileOpenWatch(const FileOpenWatch&) = delete;
    FileOpenWatch& operator=(const FileOpenWatch&) = delete;

    bool valid() const { return m_fd >= 0 && !m_folders.empty(); }

    /// Every file opened since the watch began (or since the last call), as paths.
    std::set<std::filesystem::path> opened() {
        std::set<std::filesystem::path> out;
        alignas(inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if ((event->mask & IN_ISDIR) || event->len == 0) continue;
                const auto folder = m_folders.find(event->wd);
                if (folder != m_folders.end()) out.insert(folder->second / event->name);
            }
        }
        return out;
    }

  private:
    void add(const std::filesystem::path& folder) {
        const int wd = ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ONLYDIR);
        if (wd >= 0) m_folders[wd] = folder;
    }

    int m_fd;
    std::map<int, std::filesystem::path> m_folders;
};

}  // namespace ZelkorTest
