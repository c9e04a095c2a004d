/*
 * Adds up the processor time used by threads of the idle scheduling class across the whole process
 * table. The reader walks every numeric folder under proc and its task folder, passes each
 * thread's stat line to the parser, and turns the summed ticks into seconds. Only threads alive
 * during the walk count, so a later total can be smaller.
 */
#include "Platform/IdleClassTime.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "Platform/ProcessStatLine.hpp"

namespace Platform {

namespace {

constexpr int schedIdlePolicy = 5;

bool allDigits(const char* name) {
    if (name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

/// Reads a small stat file relative to `dir` in one read; empty when unreadable.
std::string readStat(int dir, const std::string& relative) {
    const int fd = ::openat(dir, relative.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(1024, '\0');
    const ssize_t got = ::read(fd, text.data(), text.size());
    ::close(fd);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace

std::optional<std::uint64_t> idleClassTicksOfStatLine(std::string_view line) {
    const auto stat = parseProcessStatLine(line, 41);
    if (!stat) return std::nullopt;
    const auto policy = stat->number<int>(41);
    const auto nice = stat->number<int>(19);
    const auto user = stat->number<std::uint64_t>(14);
    const auto system = stat->number<std::uint64_t>(15);
    // A thread with a positive nice value is left out even under the idle policy: policy 5, nice
    // 0, user 120 and system 30 give 150 ticks, while nice 10 gives none.
    if (!policy || !nice || !user || !system || *policy != schedIdlePolicy || *nice > 0) return std::nullopt;
    return *user + *system;
}

std::optional<double> readIdleClassSeconds(const SystemRoots& roots) {
    DIR* proc = ::opendir(roots.proc.c_str());
    if (proc == nullptr) return std::nullopt;
    const int procFd = ::dirfd(proc);
    std::uint64_t ticks = 0;
    while (const dirent* process = ::readdir(proc)) {
        if (!allDigits(process->d_name)) continue;
        const std::string taskFolder = std::string(process->d_name) + "/task";
        const int taskFd = ::openat(procFd, taskFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (taskFd < 0) continue;  // ended meanwhile
        // On success the stream owns taskFd and closedir closes it; only a failed fdopendir leaves
        // it to be closed by hand.
        DIR* tasks = ::fdopendir(taskFd);
        if (tasks == nullptr) {
            ::close(taskFd);
            continue;
        }
        while (const dirent* task = ::readdir(tasks)) {
            if (!allDigits(task->d_name)) continue;
            if (const auto t =
                    idleClassTicksOfStatLine(readStat(taskFd, std::string(task->d_name) + "/stat")))
                ticks += *t;
        }
        ::closedir(tasks);
    }
    ::closedir(proc);
    // Ticks per second, asked for once; at 100, a sum of 250 ticks is 2.5 seconds.
    static const long hz = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100;
    }();
    return static_cast<double>(ticks) / static_cast<double>(hz);
}

bool ownProcessIsIdleClass() {
    // Pid 0 asks about the calling thread.
    return ::sched_getscheduler(0) == SCHED_IDLE;
}

}  // namespace Platform
