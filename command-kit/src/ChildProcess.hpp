#pragma once

#include <signal.h>
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/UniqueFd.hpp"

namespace CommandKit {

using Platform::UniqueFd;

/// One started program, leader of its own process group, with the read ends of its
/// standard output and standard error pipes.
///
/// The child is not reaped before `reap()`, even after it has exited: as long as it
/// is our unreaped child, neither its pid nor its process-group id can be handed to
/// another process, so signalling either one can never hit a stranger. Destroying a
/// ChildProcess that was never reaped reaps it if it has exited, or hands it to the
/// orphan reaper, so no run leaves a zombie behind.
class ChildProcess {
public:
    struct Launch {
        std::unique_ptr<ChildProcess> child;  // null when the start failed
        UniqueFd stdoutRead;
        UniqueFd stderrRead;
        std::string error;  // why the start failed
    };

    /// Starts `executable` (which must be absolute) with `arguments`, /dev/null as
    /// standard input, one new pipe per output stream, default signal handling, an
    /// empty signal mask and no other descriptor of ours. `environment` replaces the
    /// inherited one only when given.
    static Launch start(const std::string& executable, const std::vector<std::string>& arguments,
                        const std::optional<Environment>& environment);

    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    /// A descriptor that turns readable once the program has ended, or -1 where the
    /// kernel gives none (then only running() tells).
    int exitDescriptor() const { return m_released ? -1 : m_pidfd.get(); }

    /// Whether the program has not ended yet. Never blocks.
    bool running();
    /// Sends `signal` to the program and to every process left in its group.
    /// Does nothing once the child has been reaped.
    void signalGroup(int signal);
    /// Reaps the ended child and records its status; call only after running() said false.
    void reap();
    /// Gives up on a child that is still running: the orphan reaper collects it later.
    void abandon();

    /// The exit status, or the signal number when a signal ended it; -1 when unknown.
    int exitCode() const;
    /// The signal that ended the program, when one did.
    std::optional<int> terminationSignal() const;

private:
    ChildProcess(pid_t pid, UniqueFd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) {}

    pid_t m_pid;
    UniqueFd m_pidfd;
    std::optional<siginfo_t> m_ended;  // set once the child is seen ended (still unreaped)
    bool m_lost = false;               // somebody else reaped it: its pid is no longer ours
    bool m_released = false;           // reaped or abandoned
};

}  // namespace CommandKit
