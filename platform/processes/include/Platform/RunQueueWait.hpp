#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// What the scheduler says of one thread: the nanoseconds it has run and the
/// nanoseconds it has waited on a run queue while runnable (the first two fields of
/// /proc/<pid>/task/<tid>/schedstat).
struct ThreadRunTimes {
    std::uint64_t ranNs = 0;
    std::uint64_t waitedNs = 0;
};

/// The two fields of a schedstat line; absent for a malformed one.
std::optional<ThreadRunTimes> threadRunTimesOfSchedstatLine(std::string_view line);

/// Every thread of this process by thread id, from <proc>/self/task/*/schedstat; absent
/// when the folder cannot be listed or the kernel keeps no such statistics.
std::optional<std::map<int, ThreadRunTimes>> readOwnThreadRunTimes(const SystemRoots& roots = {});

/// The share of the time this process's threads were runnable between two readings
/// that they spent waiting for a processor: waited / (ran + waited), summed over the
/// threads of `after` (one absent from `before` counts from zero, one that ended is
/// left out). It is the processor time that other work took from us, whatever ranked
/// it: another session's niced jobs, which the scheduler weighs as a group equal to
/// ours; a cgroup's weight or quota; a modestly niced task beside us. Absent when
/// nothing ran.
std::optional<double> runQueueWaitShareBetween(const std::map<int, ThreadRunTimes>& before,
                                               const std::map<int, ThreadRunTimes>& after);

}  // namespace Platform
