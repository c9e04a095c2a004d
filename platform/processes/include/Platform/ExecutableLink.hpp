#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The target of a process's exe link without the " (deleted)" mark the kernel
/// appends once the running file has been removed or replaced (an upgrade). Only a
/// trailing mark is the kernel's: the same text inside a path ("/opt/my (deleted)
/// apps/x") is part of a folder's name and stays, as does a target that is nothing
/// but the mark.
std::string_view withoutDeletedMark(std::string_view exeTarget);

/// The file a process runs, by identity rather than by path: an exec replaces it
/// even when the pid, the start time and often the path stay, and a file removed or
/// replaced under the same path after the process started keeps its own identity.
struct ExecutableId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const ExecutableId&) const = default;
};

/// The device and inode of the file <proc>/<pid>/exe leads to (stat follows the
/// kernel's link to the running file, also once it was deleted). Absent when the
/// link cannot be followed: another user's or a non-dumpable process, a kernel
/// thread, a process that is gone.
std::optional<ExecutableId> readExecutableId(pid_t pid, const SystemRoots& roots = {});

}  // namespace Platform
