#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// A descriptor that pins the process holding `pid` now (pidfd_open), close-on-exec;
/// -1 with errno set when the process is gone (ESRCH) or the kernel has no such
/// descriptors (ENOSYS). The caller owns it.
int openProcessHandle(pid_t pid);

/// Sends `signal` (0 only checks) to the process a handle of openProcessHandle pins:
/// never to a later process under the same pid. 0 when delivered, else the errno.
int signalProcessHandle(int handle, int signal);

/// One process held by a pidfd: whatever happens to its pid afterwards, signals
/// sent through this handle reach that process or nobody, never a later process
/// that reuses the pid. Move-only; closes the descriptor when destroyed.
class PinnedProcess {
  public:
    /// Pins the process that holds `pid` now (pidfd_open). On failure the handle is
    /// not valid() and openError() holds the errno (ESRCH: no such process).
    explicit PinnedProcess(pid_t pid);
    /// Takes over a pidfd obtained elsewhere (SO_PEERPIDFD); a negative fd gives an
    /// invalid handle.
    static PinnedProcess adopt(int pidfd);
    ~PinnedProcess();
    PinnedProcess(PinnedProcess&& other) noexcept;
    PinnedProcess& operator=(PinnedProcess&& other) noexcept;
    PinnedProcess(const PinnedProcess&) = delete;
    PinnedProcess& operator=(const PinnedProcess&) = delete;

    bool valid() const { return m_fd >= 0; }
    int openError() const { return m_openError; }
    int fd() const { return m_fd; }

    /// Sends `signal` (0 only checks); 0 when delivered, else the errno (EPERM:
    /// another user's process, ESRCH: it has exited).
    int sendSignal(int signal) const;
    /// Whether the process has not exited yet.
    bool alive() const { return valid() && sendSignal(0) == 0; }
    /// Waits up to `within` for the process to exit; true once it has (a zombie
    /// not yet reaped counts as exited).
    bool waitForExit(std::chrono::milliseconds within) const;
    /// The kernel's number for the pinned process's lifetime (its pidfs inode): never
    /// given to another process while the machine runs, where a pid and a start time
    /// to the clock tick are (a pid handed out again within the tick). Absent where
    /// the kernel's pidfds carry no such number.
    std::optional<std::uint64_t> lifetime() const;

  private:
    PinnedProcess() = default;
    int m_fd = -1;
    int m_openError = 0;
};

/// The lifetime number (PinnedProcess::lifetime) of the process <proc>/<pid> names,
/// checked to be the one started at `startTicks`; absent where it cannot be told: no
/// such process, a kernel without the number, or a <proc> that is not this pid
/// namespace's live table (whose numbers a pidfd would not name).
std::optional<std::uint64_t> readProcessLifetime(pid_t pid, std::uint64_t startTicks, const SystemRoots& roots = {});

/// The number of threads of <proc>/<pid> (the "Threads:" line of status); absent
/// when it cannot be read or is below 1.
std::optional<int> readThreadCount(pid_t pid, const SystemRoots& roots = {});

}  // namespace Platform
