/*
 * Finds the systemd unit of a process and keeps the answers in a bounded cache that drops the
 * oldest insertion first. Entries are keyed by pid and start ticks together, so a reused pid does
 * not hit its predecessor's entry. One mutex guards the map and the insertion queue, and it is not
 * held during the process reads.
 */
#include "MonitorKit/SystemdServiceLookup.hpp"

#include "Platform/ProcessStatLine.hpp"
#include "Platform/SystemdUnit.hpp"

namespace MonitorKit {

SystemdServiceLookup::SystemdServiceLookup(Platform::SystemRoots roots, std::size_t capacity)
    : m_roots(std::move(roots)), m_capacity(capacity == 0 ? 1 : capacity) {}

std::optional<std::string> SystemdServiceLookup::service(std::int32_t pid) {
    if (pid < 1) return std::nullopt;
    const auto before = Platform::readProcessStartTicks(pid, m_roots);
    if (!before) return std::nullopt;
    const Key key{pid, *before};
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_cache.find(key); it != m_cache.end()) return it->second;
    }

    auto unit = Platform::readSystemdUnit(pid, m_roots);
    // The process may have exited and its pid been reused between the two reads;
    // then the unit belongs to someone else and is neither returned nor kept.
    if (Platform::readProcessStartTicks(pid, m_roots) != before) return std::nullopt;

    std::lock_guard lock(m_mutex);
    // Another thread may have stored the same key while the mutex was free; queueing only on a
    // real insertion keeps one queue entry per cached key.
    if (m_cache.emplace(key, unit).second) {
        m_insertionOrder.push_back(key);
        while (m_cache.size() > m_capacity) {
            m_cache.erase(m_insertionOrder.front());
            m_insertionOrder.pop_front();
        }
    }
    return unit;
}

void SystemdServiceLookup::prune(const std::set<std::int32_t>& keep) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_cache, [&](const auto& entry) { return !keep.contains(entry.first.first); });
    std::erase_if(m_insertionOrder, [&](const Key& key) { return !keep.contains(key.first); });
}

std::size_t SystemdServiceLookup::cachedCount() const {
    std::lock_guard lock(m_mutex);
    return m_cache.size();
}

}  // namespace MonitorKit
