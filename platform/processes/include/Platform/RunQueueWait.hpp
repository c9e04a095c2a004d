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

/// The calling thread's own line, from <proc>/thread-self/schedstat; absent when the
/// kernel keeps no such statistics.
std::optional<ThreadRunTimes> readCallingThreadRunTimes(const SystemRoots& roots = {});

/// How long the threads of `after` ran and waited on a run queue while runnable since
/// `before`, in seconds, summed (a thread absent from `before` counts from zero, and so
/// does one whose id the kernel gave again; one that ended is left out). The waits are
/// the processor time that other work took from those threads, whatever ranked it:
/// another session's niced jobs, which the scheduler weighs as a group equal to ours;
/// a cgroup's weight or quota; a modestly niced task beside us.
struct RunQueueTimes {
    double ranSeconds = 0;
    double waitedSeconds = 0;
};
RunQueueTimes runQueueTimesBetween(const std::map<int, ThreadRunTimes>& before,
                                   const std::map<int, ThreadRunTimes>& after);

}  // namespace Platform
