/*
 * Gives tests a throwaway folder, files with chosen sizes and ages, and executors that run tasks
 * only on request. Ages count back from fixedNow(), so a test must use that same instant as its
 * present. Posted tasks wait in a QueueExecutor until runOne() or drain() runs them on the calling
 * thread, which makes the order of background work repeatable.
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

namespace AICleanTest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "aiclean-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so `pattern` holds the real path
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        // The error code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    // A copy would delete the same folder a second time, while the other object still used it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return m_path; }
    fs::path operator/(const fs::path& child) const { return m_path / child; }

private:
    fs::path m_path;
};

inline std::chrono::system_clock::time_point fixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000));
}

/// Writes `bytes` of data, dated `ageDays` before fixedNow().
inline void writeAged(const fs::path& path, std::size_t bytes, double ageDays = 0) {
    fs::create_directories(path.parent_path());
    {
        // This block closes the stream before the dates are set; a later flush would change the
        // modification time again.
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'd');
    }
    // Fractions of a day work: 1.5 days become 129,600 seconds.
    const auto when = fixedNow() - std::chrono::seconds(static_cast<std::int64_t>(ageDays * 86'400));
    const std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
    const timespec times[2] = {{s, 0}, {s, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
}

/// Queues tasks; the test runs them.
class QueueExecutor final : public Platform::Executor {
public:
    void post(Task task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    bool runOne() {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_tasks.empty()) return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Runs outside the lock, so the task can post to this same queue without deadlock.
        task();
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<Task> m_tasks;
};

/// Runs worker and owner tasks until both are idle.
inline void drain(QueueExecutor& owner, QueueExecutor& workers) {
    // The owner gets a turn only when the worker queue is empty, and the loop ends once both are.
    while (workers.runOne() || owner.runOne()) {
    }
}

}  // namespace AICleanTest
