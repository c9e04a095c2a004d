#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "MonitorKit/SteadyRanking.hpp"

namespace MonitorKit {

/// The criterion of a process list.
enum class ProcessSort { cpu, memory };

/// "memory" selects memory; every other stored text selects CPU.
inline ProcessSort processSortFromString(std::string_view text) {
    return text == "memory" ? ProcessSort::memory : ProcessSort::cpu;
}
inline const char* rawValue(ProcessSort sort) { return sort == ProcessSort::memory ? "memory" : "cpu"; }

/// The steady CPU and memory order of the process groups of a stream of sensor
/// snapshots: numbers are always the latest snapshot's, only the order is
/// smoothed. The groups are those of the last snapshot accepted, which the ranking
/// keeps (shared, never copied) and looks into by id. Plain value; the owner calls
/// it from one thread.
class ProcessRanking {
  public:
    explicit ProcessRanking(int logicalCores);

    /// Feeds one snapshot; a snapshot with the timestamp of the last accepted one
    /// is ignored. Returns whether groups or either order changed.
    bool update(std::shared_ptr<const SensorSnapshot> snapshot);
    /// The same for a snapshot the caller keeps: the ranking takes a copy of it.
    bool update(const SensorSnapshot& snapshot);
    /// The first `limit` groups of the order that are still in the last snapshot.
    std::vector<ProcessGroup> topGroups(ProcessSort sort, std::size_t limit) const;
    /// The first `limit` of them that `keep` accepts, looked for over the whole order:
    /// a search finds a group however far down it ranks.
    std::vector<ProcessGroup> topGroups(ProcessSort sort, std::size_t limit,
                                        const std::function<bool(const ProcessGroup&)>& keep) const;

    /// While held, updates keep the relative order (new groups go last).
    bool isHeld = false;

    int logicalCores() const { return m_logicalCores; }
    const std::vector<std::string>& cpuOrder() const { return m_cpuOrder; }
    const std::vector<std::string>& memoryOrder() const { return m_memoryOrder; }
    /// The group of `id` in the last snapshot accepted (the first of equal ids);
    /// null when it has none.
    const ProcessGroup* group(std::string_view id) const;
    std::size_t groupCount() const { return m_groups.size(); }
    std::optional<std::chrono::system_clock::time_point> lastStamp() const { return m_lastStamp; }
    std::optional<double> cpuLevel(const std::string& id) const { return m_cpuRanking.level(id); }

  private:
    int m_logicalCores;
    std::shared_ptr<const SensorSnapshot> m_snapshot;
    // Into m_snapshot's groups: their ids are the keys.
    std::unordered_map<std::string_view, const ProcessGroup*> m_groups;
    std::vector<std::string> m_cpuOrder;
    std::vector<std::string> m_memoryOrder;
    SteadyRanking<std::string> m_cpuRanking{SteadyRankingConfig::cpuShare};
    SteadyRanking<std::string> m_memoryRanking{SteadyRankingConfig::memoryBytes};
    std::optional<std::chrono::system_clock::time_point> m_lastStamp;
};

}  // namespace MonitorKit
