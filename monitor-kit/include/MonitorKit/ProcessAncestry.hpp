#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessChain.hpp"
#include "MonitorKit/ProcessFacts.hpp"

/// Explains why a process runs: its chain of parents, with the places where a
/// parent is known to have exited. Stateless functions; any thread. The readers
/// block on /proc, so callers keep them off the GUI thread.
namespace MonitorKit::ProcessAncestry {

using FactsReader = std::function<std::optional<ProcessFacts>(std::int32_t)>;
using ExistenceTest = std::function<bool(std::int32_t)>;
using ServiceLookup = std::function<std::optional<std::string>(std::int32_t)>;

/// Walks from `pid` up the parent links using only the three given functions.
/// Ends at pid 1, at a ppid of 0 (kernel threads, or the edge of a pid
/// namespace), at a pid already visited, at an unreadable parent, or at a parent
/// younger than its child (a reused pid). A node is marked `parentExited` when its
/// recorded parent no longer exists or is such a younger process, or when it does
/// not lead its session and its parent is in another known session (0 included). `service` is called
/// once per node as it enters the chain, the asked process first. Absent when
/// `pid` is below 1 or cannot be read.
std::optional<ProcessChain> resolve(std::int32_t pid, const FactsReader& readFacts,
                                    const ExistenceTest& exists, const ServiceLookup& service);

/// Reads one process from <proc>; absent for a pid below 1 or a process that
/// cannot be read. `bootTime` (seconds since 1970) places the start time on the
/// wall clock; when absent it is read from <proc>/stat.
std::optional<ProcessFacts> readFacts(std::int32_t pid, const Platform::SystemRoots& roots = {},
                                      std::optional<std::int64_t> bootTime = std::nullopt);

/// Whether the kernel still knows the pid (false for pids below 1).
bool exists(std::int32_t pid, const Platform::SystemRoots& roots = {});

/// The facts of every process that can be read, in pid order.
std::vector<ProcessFacts> allProcesses(const Platform::SystemRoots& roots = {});

}  // namespace MonitorKit::ProcessAncestry
