#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What changes from one sampling pass to the next for one process.
struct ProcessUsage {
    std::string comm;             ///< the kernel's short name (at most 15 bytes), raw bytes
    std::uint64_t cpuTicks = 0;   ///< user + system CPU time (stat fields 14 and 15), clock ticks
    std::uint64_t startTicks = 0; ///< start time after boot (stat field 22), clock ticks
    std::uint64_t residentBytes = 0;  ///< resident pages of statm × page size
    /// RssAnon + RssShmem + VmSwap of status: the memory charged to the process
    /// alone (file-backed pages can be dropped and re-read). 0 when status has none
    /// of these lines (kernel threads).
    std::uint64_t footprintBytes = 0;

    bool operator==(const ProcessUsage&) const = default;
};

/// The static facts of one process lifetime.
struct ProcessIdentity {
    /// The short name, lengthened to the executable's file name when the kernel cut
    /// it at 15 bytes and the file name continues it; valid UTF-8.
    std::string name;
    /// The executable's path without the kernel's " (deleted)" mark; absent when
    /// the exe link cannot be read (another user's process, a kernel thread).
    std::optional<std::string> path;
    /// The desktop application id of the process's systemd scope (see
    /// parseDesktopApplicationId); absent outside an application scope.
    std::optional<std::string> applicationId;

    bool operator==(const ProcessIdentity&) const = default;
};

/// The name, CPU time and start time of a stat line; the name sits in parentheses
/// and may contain spaces and ")", so the fields are counted from the last ")".
/// Absent when the line is truncated or a field is malformed. Residency is 0.
std::optional<ProcessUsage> parseProcessUsageStat(std::string_view statText);

/// RssAnon + RssShmem + VmSwap of a status text, in bytes.
std::uint64_t parseStatusFootprint(std::string_view statusText);

/// The desktop application that a /proc/<pid>/cgroup text places the process in:
/// the innermost systemd unit named app[-<launcher>]-<id>[-<random>].scope,
/// app[-<launcher>]-<id>[@<random>].service or app[-<launcher>]-<id>.slice, with
/// the unit-name escapes (\x2d) undone ("app-gnome-org.gnome.Terminal-4242.scope"
/// gives "org.gnome.Terminal", "app-flatpak-org.mozilla.firefox-77.scope" gives
/// "org.mozilla.firefox"). Absent when there is none.
std::optional<std::string> parseDesktopApplicationId(std::string_view cgroupText);

/// Reads <proc>/<pid>/stat, statm and status. Absent when stat cannot be read
/// (the process is gone or the pid below 1); a missing statm or status counts as 0.
std::optional<ProcessUsage> readProcessUsage(pid_t pid, const SystemRoots& roots = {});

/// Reads the exe link and cgroup of <proc>/<pid>, given the short name from stat.
ProcessIdentity readProcessIdentity(pid_t pid, std::string_view comm, const SystemRoots& roots = {});

}  // namespace Platform
