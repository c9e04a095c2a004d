/*
 * Measures how long threads ran and how long they waited for a processor, from the kernel's
 * schedstat files. Callers can read one thread's counters, or take a snapshot of all of the
 * process's threads by id. The counters only grow during a thread's life, so two snapshots are
 * subtracted, earlier first, to get the seconds in between.
 */
#include "Platform/RunQueueWait.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>

namespace Platform {

namespace {

// Consumes the number from the caller's view, so a second call reads the next field. The digits
// must end at a space, a newline or the end of the text, so "12x" is refused.
std::optional<std::uint64_t> number(std::string_view& rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{} || end == rest.data()) return std::nullopt;
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\n') return std::nullopt;
    return value;
}

}  // namespace

// Uses the first two fields and ignores the rest: "5000 200 7" gives 5000 ns run and 200 ns
// waited.
std::optional<ThreadRunTimes> threadRunTimesOfSchedstatLine(std::string_view line) {
    const auto ran = number(line);
    if (!ran) return std::nullopt;
    const auto waited = number(line);
    if (!waited) return std::nullopt;
    return ThreadRunTimes{*ran, *waited};
}

std::optional<std::map<int, ThreadRunTimes>> readOwnThreadRunTimes(const SystemRoots& roots) {
    const std::string folder = (roots.proc / "self" / "task").string();
    const int taskFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (taskFd < 0) return std::nullopt;
    // On success the stream owns taskFd and closedir closes it, so it is closed by hand only when
    // fdopendir fails. Until then it also serves openat below.
    DIR* tasks = ::fdopendir(taskFd);
    if (tasks == nullptr) {
        ::close(taskFd);
        return std::nullopt;
    }
    std::map<int, ThreadRunTimes> out;
    bool unreadable = false;
    while (const dirent* task = ::readdir(tasks)) {
        const std::string_view entry(task->d_name);
        int tid = 0;
        const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), tid);
        if (error != std::errc{} || end != entry.data() + entry.size()) continue;  // ".", ".."
        const std::string name = std::string(task->d_name) + "/schedstat";
        const int fd = ::openat(taskFd, name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // A thread that ended meanwhile has no file; a kernel without the
            // statistics has none for any thread.
            unreadable = unreadable || errno != ENOENT;
            continue;
        }
        char buffer[128];
        const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
        ::close(fd);
        // A thread can end between the open and the read, so a failed read skips that thread and
        // not the whole snapshot.
        if (got <= 0) continue;
        if (const auto times =
                threadRunTimesOfSchedstatLine(std::string_view(buffer, static_cast<std::size_t>(got))))
            out[tid] = *times;
    }
    ::closedir(tasks);
    // One file refused for a reason other than being gone drops the whole snapshot, so totals are
    // not built from part of the threads.
    if (out.empty() || unreadable) return std::nullopt;
    return out;
}

std::optional<ThreadRunTimes> readCallingThreadRunTimes(const SystemRoots& roots) {
    const std::string path = (roots.proc / "thread-self" / "schedstat").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buffer[128];
    const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    return threadRunTimesOfSchedstatLine(std::string_view(buffer, static_cast<std::size_t>(got)));
}

// A thread missing from before counts from zero, and one missing from after adds nothing. A thread
// going from 3000000000 to 5000000000 ns of running adds 2.0 seconds.
RunQueueTimes runQueueTimesBetween(const std::map<int, ThreadRunTimes>& before,
                                   const std::map<int, ThreadRunTimes>& after) {
    std::uint64_t ran = 0, waited = 0;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        ThreadRunTimes start = then == before.end() ? ThreadRunTimes{} : then->second;
        // A thread id the kernel gave again to a new thread starts below the old counts.
        if (now.ranNs < start.ranNs || now.waitedNs < start.waitedNs) start = {};
        ran += now.ranNs - start.ranNs;
        waited += now.waitedNs - start.waitedNs;
    }
    return {static_cast<double>(ran) / 1e9, static_cast<double>(waited) / 1e9};
}

}  // namespace Platform
