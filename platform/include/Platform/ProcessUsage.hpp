#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What changes from one sampling pass to the next for one process.
struct ProcessUsage {
    std::string comm;             ///< the kernel's short name (at most 15 bytes), raw bytes
    std::uint64_t cpuTicks = 0;   ///< user + system CPU time (stat fields 14 and 15), clock ticks
    std::uint64_t startTicks = 0; ///< start time after boot (stat field 22), clock ticks
    std::uint64_t residentBytes = 0;  ///< resident pages (stat field 24, statm) × page size
    /// The memory charged to the process alone: its anonymous resident pages
    /// (statm resident − shared, which is RssAnon) plus its swapped-out pages (VmSwap
    /// of status, read only while the machine has swap in use). File-backed and
    /// shared pages are left out: they can be dropped and read again. 0 for kernel
    /// threads.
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

/// The name, CPU time, start time and resident size of a stat line; the name sits
/// in parentheses and may contain spaces and ")", so the fields are counted from the
/// last ")". Absent when the line is truncated or a field is malformed. The
/// footprint is 0.
std::optional<ProcessUsage> parseProcessUsageStat(std::string_view statText);

/// VmSwap of a status text, in bytes; 0 when it has none.
std::uint64_t parseStatusSwap(std::string_view statusText);

/// Whether a /proc/meminfo text shows swap in use (SwapFree below SwapTotal).
bool parseSwapInUse(std::string_view meminfoText);

/// The desktop application that a /proc/<pid>/cgroup text places the process in:
/// the innermost systemd unit named app[-<launcher>]-<id>[-<random>].scope,
/// app[-<launcher>]-<id>[@<random>].service or app[-<launcher>]-<id>.slice, with
/// the unit-name escapes (\x2d) undone ("app-gnome-org.gnome.Terminal-4242.scope"
/// gives "org.gnome.Terminal", "app-flatpak-org.mozilla.firefox-77.scope" gives
/// "org.mozilla.firefox"). Absent when there is none.
std::optional<std::string> parseDesktopApplicationId(std::string_view cgroupText);

/// Reads the usage of many processes in a row with as little work per process as
/// the kernel allows: /proc is opened once per pass, every file relative to it
/// (openat) and read into one buffer kept across calls, so a steady-state read is
/// two small files (stat and statm), three while the machine swaps. Not
/// thread-safe: one reader per caller.
class ProcessUsageReader {
  public:
    explicit ProcessUsageReader(SystemRoots roots = {});
    ~ProcessUsageReader();
    ProcessUsageReader(const ProcessUsageReader&) = delete;
    ProcessUsageReader& operator=(const ProcessUsageReader&) = delete;

    /// Opens <proc> for this pass and lists its process ids, ascending; empty when
    /// it cannot be listed. The list stays valid until the next call.
    const std::vector<pid_t>& listProcessIds();
    /// Whether the machine has swap in use now (<proc>/meminfo); a pass asks once.
    bool swapInUse();
    /// stat and statm of one process (statm only when stat shows resident pages),
    /// and with `withSwap` the VmSwap of status.
    /// Absent when stat cannot be read (the process is gone or the pid below 1); a
    /// missing statm or status counts as 0.
    std::optional<ProcessUsage> read(pid_t pid, bool withSwap);

  private:
    bool readAt(const char* relative);
    std::string_view text() const { return {m_storage.data(), m_length}; }

    SystemRoots m_roots;
    void* m_dir = nullptr;  // DIR* of the current pass; its descriptor is the openat base
    int m_procFd = -1;
    std::vector<char> m_storage;  // grows to the largest file read, never shrinks
    std::size_t m_length = 0;
    std::vector<pid_t> m_pids;
};

/// Reads the exe link and cgroup of <proc>/<pid>, given the short name from stat.
ProcessIdentity readProcessIdentity(pid_t pid, std::string_view comm, const SystemRoots& roots = {});

}  // namespace Platform
