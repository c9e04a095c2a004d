#pragma once

#include <optional>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// Whether the task whose /proc/<pid>/task/<tid>/stat line this is runs in the idle
/// scheduling class (SCHED_IDLE, field 41 = 5) without a positive nice value, and if
/// so its user and system time (fields 14 and 15) in clock ticks. The kernel books
/// the time of a task with a positive nice value under the CPU's "nice" counter and
/// everything else under "user": an idle-class task at nice 0 reads as busy there
/// although any normal-priority thread takes its processor at once. Absent for every
/// other task and for a malformed line.
std::optional<std::uint64_t> idleClassTicksOfStatLine(std::string_view line);

/// The CPU seconds every idle-class task of the machine (threads included) has used so
/// far, by idleClassTicksOfStatLine over <proc>/*/task/*/stat. Tasks that have ended
/// are not counted, so only a difference over a short window means anything; absent
/// when <proc> cannot be listed.
std::optional<double> readIdleClassSeconds(const SystemRoots& roots = {});

/// Whether this process runs in the idle class itself; false when it cannot be told.
bool ownProcessIsIdleClass();

}  // namespace Platform
