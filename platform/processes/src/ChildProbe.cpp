/*
 * Runs a probe in a forked child and returns the first line it sends through a pipe, so a probe
 * that hangs or crashes leaves the caller with an empty string. The parent polls the pipe until a
 * newline, end of file or the deadline, then reaps the child.
 */
#include "Platform/ChildProbe.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Platform {

std::string firstLineFromChild(const std::function<std::string()>& probe, std::chrono::milliseconds timeout) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (child == 0) {
        ::close(fds[0]);
        const std::string line = probe() + "\n";
        [[maybe_unused]] const auto written = ::write(fds[1], line.data(), line.size());
        // Nothing of the parent's (its files, its atexit handlers) is the child's to finish.
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (line.find('\n') == std::string::npos && line.size() < 4096) {
        // Worked out afresh on each pass, so interrupted polls and partial reads do not extend the
        // timeout.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{fds[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char buffer[512];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    // No newline means a timeout, an early end or an overlong line: the partial text is dropped,
    // and the kill keeps waitpid from blocking on a hung probe.
    if (line.find('\n') == std::string::npos) {
        ::kill(child, SIGKILL);
        line.clear();
    }
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!line.empty()) line.erase(line.find('\n'));
    return line;
}

}  // namespace Platform
