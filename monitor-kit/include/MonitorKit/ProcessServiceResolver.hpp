#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "MonitorKit/SystemdServiceLookup.hpp"

namespace MonitorKit {

/// Which service started a process, for the process tools: the systemd unit of
/// its cgroup. The process-wide instance shares one `SystemdServiceLookup`, whose
/// cache is keyed by process incarnation (pid and start time) and bounded, so a
/// reused pid never inherits an old answer. Thread-safe; blocks briefly on /proc.
class ProcessServiceResolver {
  public:
    static ProcessServiceResolver& shared();
    explicit ProcessServiceResolver(Platform::SystemRoots roots = {}) : m_lookup(std::move(roots), 1024) {}

    /// The unit that owns `pid`; absent when none or unreadable. Absences are cached too.
    std::optional<std::string> service(std::int32_t pid) { return m_lookup.service(pid); }
    /// Keeps only the answers of the given pids.
    void prune(const std::set<std::int32_t>& keeping) { m_lookup.prune(keeping); }
    std::size_t cachedCount() const { return m_lookup.cachedCount(); }

  private:
    SystemdServiceLookup m_lookup;
};

}  // namespace MonitorKit
