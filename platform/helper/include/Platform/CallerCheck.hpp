#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

/// Who may talk to the daemon: a process running one of the installed
/// application executables, as root or as a member of the helper group.
struct CallerPolicyFiles {
    /// Executables a caller may run. Each must be a regular file owned by root
    /// and not writable by group or others, or it allows nobody.
    std::vector<std::filesystem::path> allowedExecutables;
    /// Members of this group (and root) may call; empty: root only.
    std::string helperGroup;
};

/// The decision about one connected peer.
struct CallerVerdict {
    bool allowed = false;
    /// The peer's pid as the kernel reported it; -1 when unknown.
    pid_t pid = -1;
    /// Why the caller was refused (for the daemon's own diagnostics); empty when allowed.
    std::string reason;
};

/// Checks the process at the other end of the connected Unix socket `fd`.
/// The kernel's peer credentials (SO_PEERCRED) name the process; a pidfd (from
/// SO_PEERPIDFD where the kernel has it, else pidfd_open) pins it. The process's
/// executable (/proc/<pid>/exe) must be the same file (device and inode) as one
/// of the allowed executables, its uid 0 or a member of the helper group, and the
/// process must be the same one before and after the check (start time unchanged,
/// pidfd still alive). Any lookup that fails refuses.
CallerVerdict checkCaller(int fd, const CallerPolicyFiles& policy);

/// Why `file` cannot serve as an allowed executable (not a regular file, not owned
/// by root, writable by group or others); no value when it can.
std::optional<std::string> trustedExecutableProblem(const std::filesystem::path& file);

}  // namespace Platform
