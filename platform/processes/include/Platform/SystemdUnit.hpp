#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The systemd unit that a process belongs to, from the text of /proc/<pid>/cgroup.
/// The unified hierarchy ("0::" line) is preferred, the legacy "name=systemd"
/// hierarchy of v1 and hybrid set-ups is the fallback. The unit is the last path
/// component ending in ".service" or ".scope": a system service
/// ("/system.slice/ssh.service"), a session scope ("session-3.scope"), or, below
/// "user@UID.service", the user's own unit; the user manager itself
/// ("user@UID.service/init.scope") maps to "user@UID.service". Absent for the root
/// cgroup, paths without a unit and text that is not a cgroup file.
std::optional<std::string> parseSystemdUnit(std::string_view cgroupText);

/// Reads <proc>/<pid>/cgroup and parses it; absent when it cannot be read.
std::optional<std::string> readSystemdUnit(pid_t pid, const SystemRoots& roots = {});

}  // namespace Platform
