#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <optional>
#include <string>
#include <utility>

#include "Platform/SystemRoots.hpp"

namespace MonitorKit {

/// Answers which service owns a process: the systemd unit of its cgroup (a
/// ".service", a session or app ".scope", or the user's own unit below
/// user@UID.service). Answers, absences included, are cached per process
/// incarnation, keyed by pid and start time, so a reused pid is looked up afresh;
/// the cache keeps at most `capacity` entries, dropping the oldest first.
/// Thread-safe; `service` blocks briefly on /proc.
class SystemdServiceLookup {
  public:
    explicit SystemdServiceLookup(Platform::SystemRoots roots = {}, std::size_t capacity = 4096);

    /// The unit name of `pid`; absent when it has none, it cannot be read, or
    /// the pid changed owner during the lookup.
    std::optional<std::string> service(std::int32_t pid);

    /// Drops every cached answer whose pid is not in `keep`.
    void prune(const std::set<std::int32_t>& keep);
    /// Number of cached answers.
    std::size_t cachedCount() const;

  private:
    using Key = std::pair<std::int32_t, std::uint64_t>;  // pid, start ticks

    Platform::SystemRoots m_roots;
    std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::map<Key, std::optional<std::string>> m_cache;
    std::deque<Key> m_insertionOrder;
};

}  // namespace MonitorKit
