#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessGroup.hpp"

namespace MonitorKit {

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
    unpinned,      ///< the caller had no start time to tell the process by: nothing was sent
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

/// The outcome of every member of a group request, in member order.
struct GroupTermination {
    std::vector<std::pair<std::int32_t, TerminationOutcome>> outcomes;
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
/// pinned by a pidfd first and then checked to still be the sampled one (same
/// start time as Platform::readProcessStartTicks gave), so a pid reused by another
/// process is never signalled; without `expectedStart` (or with 0) nothing is sent
/// (`unpinned`), since nothing then tells the process from a newcomer. Waits up to
/// `confirmWithin` for the exit; a process that exited but stays unreaped for the
/// rest of that wait is a zombie.
TerminationOutcome terminate(std::int32_t pid, std::optional<std::uint64_t> expectedStart, bool force,
                             std::chrono::milliseconds confirmWithin = std::chrono::milliseconds(0));

/// The rule above for every member with a pid above 1, each checked against its
/// sampled start time (a member without one is not signalled: `unpinned`), going
/// on after any failure. Every member is signalled first, then all are waited for
/// together, so the whole request waits at most `confirmWithin`.
GroupTermination terminateGroup(const ProcessGroup& group, bool force,
                                std::chrono::milliseconds confirmWithin = std::chrono::milliseconds(0));

/// The listening sockets of all visible processes as display rows, in the
/// scanner's order; each pid's name and bundle path is read once per scan.
std::vector<ListeningPortItem> scanListeningPorts(const Platform::SystemRoots& roots = {});

}  // namespace ProcessActions
}  // namespace MonitorKit
