#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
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
    /// "pid:port"; protocol and IP version are not part of it.
    std::string id() const { return std::to_string(pid) + ":" + std::to_string(port); }
    bool operator==(const ListeningPortItem&) const = default;
};

/// How a termination request ended.
enum class TerminationOutcome {
    requested,     ///< the signal was delivered; the process may still be running
    exited,        ///< the signal was delivered and the process is gone
    refused,       ///< pid 1 or below, or this application itself: nothing was sent
    changed,       ///< the pid now belongs to another process (or none): nothing was sent
    notPermitted,  ///< another user's process
    failed,        ///< the kernel refused for another reason
};

/// Whether the outcome counts as an accepted request.
inline bool accepted(TerminationOutcome outcome) {
    return outcome == TerminationOutcome::requested || outcome == TerminationOutcome::exited;
}

/// Actions on other processes. Blocking calls that read /proc; any thread.
namespace ProcessActions {

/// Asks one process to end: SIGTERM, or SIGKILL when `force`. The process is
/// pinned by a pidfd first and then checked to still be the sampled one (same
/// start time as Platform::readProcessStartTicks gave, when `expectedStart` is given), so a pid reused by another
/// process is never signalled. Waits up to `confirmWithin` for the exit.
TerminationOutcome terminate(std::int32_t pid, std::optional<std::uint64_t> expectedStart, bool force,
                             std::chrono::milliseconds confirmWithin = std::chrono::milliseconds(0));

/// The rule above for every member with a pid above 1, in order, going on after
/// any failure. Accepted when at least one member's request was accepted.
bool terminateGroup(const ProcessGroup& group, bool force);

/// The listening sockets of all visible processes as display rows, in the
/// scanner's order; each pid's name and bundle path is read once per scan.
std::vector<ListeningPortItem> scanListeningPorts(const Platform::SystemRoots& roots = {});

}  // namespace ProcessActions
}  // namespace MonitorKit
