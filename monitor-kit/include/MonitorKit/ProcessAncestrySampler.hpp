#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/SystemRoots.hpp"
#include "MonitorKit/ProcessAncestry.hpp"

namespace MonitorKit {

/// The ancestry readers bound to one /proc. Holds no state besides the roots, so
/// it can be created per detail load and its calls may run concurrently. Every
/// call blocks while it reads /proc: run it on a worker thread, never the GUI thread.
class ProcessAncestrySampler {
  public:
    explicit ProcessAncestrySampler(Platform::SystemRoots roots = {}) : m_roots(std::move(roots)) {}

    /// Whether processes can be listed here at all (more than 3 pids visible).
    static bool isAvailable(const Platform::SystemRoots& roots = {});

    /// The parent chain of `pid` with no service labels; absent when `pid` is
    /// below 1 or cannot be read.
    std::optional<ProcessChain> chain(std::int32_t pid) const;

    /// The same chain, then `service` asked once per node, root first, one call at
    /// a time; each node gets the answer as its `launchdService`. `service` is
    /// not called when there is no chain.
    std::optional<ProcessChain> chain(std::int32_t pid, const ProcessAncestry::ServiceLookup& service) const;

    /// The direct children of `pid` (never `pid` itself), by ascending pid, read now:
    /// from the kernel's lists of the process's children where it keeps them, else
    /// from the whole process table; empty when there are none or it cannot be read.
    std::vector<ProcessFacts> children(std::int32_t pid) const;

  private:
    Platform::SystemRoots m_roots;
};

}  // namespace MonitorKit
