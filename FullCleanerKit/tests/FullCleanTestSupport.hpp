/*
 * Supplies scratch folders, dated files, runnable scripts and a hand-driven executor for tests.
 * File ages count from fixedNow() rather than the real clock, so a scanner under test must be
 * given that same time for the ages to hold. QueueExecutor holds posted work until the test asks
 * for it, which lets a test choose how two tasks are ordered.
 */
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Platform/Executor.hpp"

namespace FullCleanTest {

namespace fs = std::filesystem;

/// A fresh folder below the system temp folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        // The string must stay writable, because mkdtemp fills in the X characters in place.
        std::string pattern = (fs::temp_directory_path() / "fullclean-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        // Clean-up errors are dropped, since a destructor must not throw.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& child) const { return m_path / child; }

private:
    fs::path m_path;
};

/// The fixed "now" of the scanner tests.
inline std::chrono::system_clock::time_point fixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
}

/// Writes `bytes` of data and dates the file `ageDays` before fixedNow().
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays) {
    fs::create_directories(path.parent_path());
    {
        // Closed by the inner scope before the dates are set, as a later write would renew the
        // modification time.
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'd');
    }
    // An age of 1 day gives 1,799,913,600 seconds; a negative age dates the file after fixedNow().
    const auto when = fixedNow() - std::chrono::seconds(static_cast<std::int64_t>(ageDays * 86'400));
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline void writeExecutable(const fs::path& path, const std::string& script) {
    fs::create_directories(path.parent_path());
    {
        // The stream has to be closed before the script is started: Linux refuses to execute a
        // file that is open for writing.
        std::ofstream out(path);
        out << script;
    }
    // Replaces the mode with 0755, whatever the umask left.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

/// An executor that only queues; the test runs the tasks, in either order.
class QueueExecutor final : public Platform::Executor {
public:
    // Nothing runs here, even on the calling thread. The lock allows posts from other threads.
    void post(Task task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    bool runOldest() { return runOne(true); }
    bool runNewest() { return runOne(false); }
    std::size_t pending() {
        std::lock_guard lock(m_mutex);
        return m_tasks.size();
    }

private:
    // Returns false on an empty queue. After posting A, B and C, runNewest() runs C and leaves A
    // and B in order.
    bool runOne(bool oldest) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return false;
            if (oldest) {
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            } else {
                task = std::move(m_tasks.back());
                m_tasks.pop_back();
            }
        }
        // Runs after the lock is released, so a task may post to this same executor; with the lock
        // held that would deadlock.
        task();
        return true;
    }
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

}  // namespace FullCleanTest
