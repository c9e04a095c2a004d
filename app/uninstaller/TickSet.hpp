#pragma once

#include <FullCleanerKit/FullCleanModel.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <cstddef>
#include <map>
#include <memory>
#include <set>

namespace ZelkorPro {

/// The rows a user ticked, by id, held so that a worker can read them without a copy:
/// a shared set that never changes once made, and the ticks changed since. A tick costs
/// O(log n) here; a worker folds the changes into a new set, which then replaces the
/// old one whole. GUI thread, except `Snapshot`, which any thread reads.
class TickSet {
  public:
    using Uuid = FullCleanerKit::Uuid;
    using Base = std::shared_ptr<const std::set<Uuid>>;

    /// The ticks at one moment; cheap to take, read on a worker.
    struct Snapshot {
        Base base;
        std::map<Uuid, bool> changes;
        bool contains(const Uuid& id) const {
            if (const auto it = changes.find(id); it != changes.end()) return it->second;
            return base && base->count(id) > 0;
        }
    };

    bool contains(const Uuid& id) const {
        if (const auto it = m_changes.find(id); it != m_changes.end()) return it->second;
        return m_base->count(id) > 0;
    }
    std::size_t count(const Uuid& id) const { return contains(id) ? 1 : 0; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    /// Ticks or unticks one id; tells whether that changed anything.
    bool set(const Uuid& id, bool ticked) {
        if (contains(id) == ticked) return false;
        if ((m_base->count(id) > 0) == ticked)
            m_changes.erase(id);
        else
            m_changes[id] = ticked;
        m_size = ticked ? m_size + 1 : m_size - 1;
        return true;
    }
    /// O(ticks changed since the set was last replaced).
    Snapshot snapshot() const { return {m_base, m_changes}; }
    /// The ticks become `ids` (made on a worker); the set they replace goes on a worker.
    void replace(std::set<Uuid> ids) {
        m_size = ids.size();
        m_base = Platform::shareReleasedOnWorker(std::move(ids), false);
        Platform::releaseOnWorker(std::exchange(m_changes, {}));
    }
    void clear() { replace({}); }

  private:
    Base m_base = Platform::shareReleasedOnWorker(std::set<Uuid>{}, false);
    std::map<Uuid, bool> m_changes;
    std::size_t m_size = 0;
};

}  // namespace ZelkorPro
