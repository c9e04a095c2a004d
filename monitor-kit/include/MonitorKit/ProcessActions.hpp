#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessGroup.hpp"

namespace MonitorKit {

/// A process as a row showed it, which is what an action on it must reach: the pid
/// and start time name the process, the name and the running file name the
/// program, since an exec keeps both pid and start time.
struct ShownProcess {
    std::int32_t pid = 0;
    std::uint64_t startTicks = 0;  ///< 0: unknown, and then nothing is sent
    std::string name;              ///< by the one naming rule (Platform::processName), raw bytes
    std::optional<Platform::ExecutableId> executable = std::nullopt;  ///< absent when it could not be read
    /// The desktop application the row showed it in (its group's), raw bytes; absent
    /// when it was shown outside any, and then nothing of its scope is checked.
    std::optional<std::string> application = std::nullopt;
    /// The process's lifetime number at the sample (ProcessReading::lifetime); absent
    /// when unknown, and then the start time alone tells the process.
    std::optional<std::uint64_t> lifetime = std::nullopt;

    /// The reading as a row showed it, in the desktop application it was grouped by
    /// (none for a process of a bundle, which its path groups).
    static ShownProcess of(const ProcessReading& reading);
    bool operator==(const ShownProcess&) const = default;
};

/// One listening socket as a display row.
struct ListeningPortItem {
    std::int32_t pid = 0;
    std::string command;       ///< process name; "pid N" when it cannot be read
    std::string localAddress;  ///< numeric address, "*" for the wildcard, "?" when unformattable
    std::int64_t port = 0;
    std::string proto;  ///< "TCP" or "UDP", "6" appended for IPv6
    std::optional<std::string> bundlePath;
    /// The holder's start time at the scan (clock ticks after boot); 0 when unreadable.
    std::uint64_t startTicks = 0;
    /// The file the holder ran at the scan; absent when unreadable.
    std::optional<Platform::ExecutableId> executable = std::nullopt;
    /// The holder's lifetime number at the scan; absent when unknown.
    std::optional<std::uint64_t> lifetime = std::nullopt;
    /// The holder as the scan saw it.
    ShownProcess shown() const { return {pid, startTicks, command, executable, std::nullopt, lifetime}; }
    /// "pid:port"; protocol and IP version are not part of it.
    std::string id() const { return std::to_string(pid) + ":" + std::to_string(port); }
    bool operator==(const ListeningPortItem&) const = default;
};

/// How a termination request ended.
enum class TerminationOutcome {
    stillRunning,  ///< the signal was delivered and the process still ran when the wait ended
    exited,        ///< the signal was delivered and the process is gone
    zombie,        ///< the process has ended but its parent has not reaped it yet
    gone,          ///< the process had already ended: nothing was sent
    refused,       ///< pid 1 or below, a kernel thread, or this application itself: nothing was sent
    changed,       ///< the pid now belongs to another process: nothing was sent
    otherProgram,  ///< the same process now runs another program (it exec'd): nothing was sent
    leftGroup,     ///< a group member now belongs to another application's scope: nothing was sent
    notListening,  ///< a port's holder no longer listens on it at the release: nothing was sent
    unpinned,      ///< nothing tells the process from another (no start time, or /proc is another pid namespace's): nothing was sent
    notPermitted,  ///< another user's process
    failed,        ///< the kernel refused for another reason
};

/// Whether the signal reached the process (it may still be running).
inline bool accepted(TerminationOutcome outcome) {
    return outcome == TerminationOutcome::stillRunning || outcome == TerminationOutcome::exited ||
           outcome == TerminationOutcome::zombie;
}

/// Whether the process the caller saw no longer runs (ended now or before, or its
/// pid went to another process).
inline bool ended(TerminationOutcome outcome) {
    return outcome == TerminationOutcome::exited || outcome == TerminationOutcome::zombie ||
           outcome == TerminationOutcome::gone || outcome == TerminationOutcome::changed;
}

/// Whether a process read now (`nameNow`, `executableNow`) still runs the program
/// `shown` showed. The running file decides where both reads have it: a process
/// that only renamed itself runs the same file and is the program shown, one that
/// exec'd another runs another file. Where either read lacks it (another user's or a
/// non-dumpable process) the name is all that tells, and any difference counts. An
/// empty shown name without a file tells nothing: false.
bool sameProgram(const ShownProcess& shown, std::string_view nameNow,
                 const std::optional<Platform::ExecutableId>& executableNow);

/// How one request ended; `nowRuns` names the program an `otherProgram` process
/// runs now (raw bytes), empty otherwise.
struct Termination {
    TerminationOutcome outcome = TerminationOutcome::failed;
    std::string nowRuns;
    Termination() = default;
    /// An outcome with nothing more to tell.
    Termination(TerminationOutcome outcome, std::string nowRuns = {})
        : outcome(outcome), nowRuns(std::move(nowRuns)) {}
    bool operator==(const Termination&) const = default;
};

/// The outcome of every member of a group request, in member order.
struct GroupTermination {
    std::vector<std::pair<std::int32_t, TerminationOutcome>> outcomes;
    /// For the members refused as `otherProgram`: the program each runs now.
    std::vector<std::pair<std::int32_t, std::string>> nowRuns;
    std::size_t count(TerminationOutcome outcome) const {
        return static_cast<std::size_t>(std::count_if(outcomes.begin(), outcomes.end(),
                                                      [outcome](const auto& entry) { return entry.second == outcome; }));
    }
    /// Whether any member's signal was delivered.
    bool anyAccepted() const {
        return std::any_of(outcomes.begin(), outcomes.end(), [](const auto& entry) { return accepted(entry.second); });
    }
    bool operator==(const GroupTermination&) const = default;
};

/// Actions on other processes. Blocking calls that read /proc; any thread.
namespace ProcessActions {

/// Asks one process to end: SIGTERM, or SIGKILL when `force`. The process is
/// pinned by a pidfd first and then checked to still be the one shown: the same
/// start time as Platform::readProcessStartTicks gave (a pid reused by another
/// process is never signalled: `changed`), and the same program by sameProgram (a
/// process that exec'd another is never signalled: `otherProgram`, with the name it
/// goes by now), and, where the row showed it in a desktop application, still in that
/// application's scope (one moved into another scope is no longer of the group the
/// user asked to end: `leftGroup`). Without a start time nothing is sent (`unpinned`), since nothing
/// then tells the process from a newcomer. Waits up to `confirmWithin` for the exit;
/// a process that exited but stays unreaped for the rest of that wait is a zombie.
Termination terminate(const ShownProcess& shown, bool force,
                      std::chrono::milliseconds confirmWithin = std::chrono::milliseconds(0));

/// The rule above for every member with a pid above 1, each checked against what
/// the sample showed of it (ShownProcess::of), going on after any failure; kernel
/// threads are refused. Every member is signalled first, then all are waited for
/// together, so the whole request waits at most `confirmWithin`.
GroupTermination terminateGroup(const ProcessGroup& group, bool force,
                                std::chrono::milliseconds confirmWithin = std::chrono::milliseconds(0));

/// The listening sockets of all visible processes as display rows, in the
/// scanner's order; each pid's name and bundle path is read once per scan.
std::vector<ListeningPortItem> scanListeningPorts(const Platform::SystemRoots& roots = {});

}  // namespace ProcessActions
}  // namespace MonitorKit
