#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/ExecutableLink.hpp"
#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The fields of /proc/<pid>/stat that the engine needs. The command name sits in
/// parentheses and may itself contain spaces and ")", so the fields after it are
/// counted from the last ")".
struct ProcessStat {
    std::string comm;              ///< the kernel's short name (at most 15 bytes), raw bytes
    pid_t ppid = 0;                ///< 0 for pid 1 and kernel threads of the root namespace
    pid_t session = 0;             ///< session id, as getsid() reports it
    std::uint64_t startTicks = 0;  ///< start time in clock ticks after boot

    bool operator==(const ProcessStat&) const = default;
};

/// What the kernel tells about one process. Everything beyond the stat line is
/// optional: other users' `exe` links are unreadable without privileges.
struct ProcessRecord {
    pid_t pid = 0;
    ProcessStat stat;
    std::optional<uid_t> realUid;        ///< first field of the "Uid:" line of status
    /// Target of the exe link as the kernel gives it, less its " (deleted)" mark
    /// (withoutDeletedMark), raw bytes.
    std::optional<std::string> exePath;
    std::optional<std::string> argv0;    ///< first NUL-terminated word of cmdline
    /// The file the exe link leads to (readExecutableId); absent when unreadable.
    std::optional<ExecutableId> executable = std::nullopt;

    bool operator==(const ProcessRecord&) const = default;
};

/// The one name a process goes by on every screen: the kernel's short name, lengthened
/// to the executable's file name, else argv[0]'s, when the kernel cut the name at 15
/// bytes and that file name continues it (a process that renamed itself keeps its own
/// name); "pid N" when the kernel gives none. `exePath` is the exe link's target with
/// its mark already dropped, as the readers give it: dropped twice, a file really named
/// "x (deleted)" would lose a part of its name. Raw bytes, never decoded: two names a
/// byte apart stay two names. Pure.
std::string processName(pid_t pid, std::string_view comm, std::optional<std::string_view> exePath,
                        std::optional<std::string_view> argv0);
/// The same for a record read with readProcessRecord.
std::string processName(const ProcessRecord& record);

/// Parses one stat line; absent when it is truncated or a needed field is malformed.
std::optional<ProcessStat> parseProcessStat(std::string_view text);

/// Reads <proc>/<pid>/stat, status, exe and cmdline. Absent when the stat line
/// cannot be read (no such process, or it exited meanwhile) or pid is below 1.
std::optional<ProcessRecord> readProcessRecord(pid_t pid, const SystemRoots& roots = {});

/// Whether a process with this pid exists. A missing <proc>/<pid> folder is
/// conclusive for fixture trees; on the live /proc a kill(pid, 0) answered with
/// EPERM also counts, since a hidepid mount hides other users' processes.
bool processExists(pid_t pid, const SystemRoots& roots = {});

/// The numeric entries of <proc>, ascending; empty when it cannot be listed.
std::vector<pid_t> listProcessIds(const SystemRoots& roots = {});

/// The pids of `pid`'s direct children, ascending, from each of its threads'
/// <proc>/<pid>/task/<tid>/children: what a child's parent field names, read without
/// listing every process. Absent when the kernel does not keep these files (or `pid`
/// cannot be read); empty when it has no children.
std::optional<std::vector<pid_t>> readChildProcessIds(pid_t pid, const SystemRoots& roots = {});

/// Clock ticks per second of the start times (sysconf(_SC_CLK_TCK), 100 when unknown).
long clockTicksPerSecond();

}  // namespace Platform
