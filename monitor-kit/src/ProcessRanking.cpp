/*
 * Keeps the process groups of the newest snapshot in two orders, by CPU share and by memory.
 * update() indexes the groups by id, feeds their values to two steady rankings and stores the id
 * orders they return; topGroups() walks one order and looks each id up in the index. The index
 * holds views and pointers into the snapshot, so m_snapshot has to live as long as m_groups is
 * used.
 */
#include "MonitorKit/ProcessRanking.hpp"

#include <algorithm>

#include "MonitorKit/ProcessFormat.hpp"

namespace MonitorKit {

ProcessRanking::ProcessRanking(int logicalCores) : m_logicalCores(std::max(logicalCores, 1)) {}

bool ProcessRanking::update(const SensorSnapshot& snapshot) {
    // Tested before the copy below, so a repeated snapshot costs nothing.
    if (m_lastStamp && *m_lastStamp == snapshot.timestamp) return false;
    return update(std::make_shared<const SensorSnapshot>(snapshot));
}

// Returns true when a group or either order differs from before. A null snapshot or a repeated
// timestamp changes nothing.
bool ProcessRanking::update(std::shared_ptr<const SensorSnapshot> snapshot) {
    if (!snapshot || (m_lastStamp && *m_lastStamp == snapshot->timestamp)) return false;
    m_lastStamp = snapshot->timestamp;

    // The groups stay where the snapshot holds them: a copy of every group (members
    // and all) on every sample was most of an update at thousands of processes.
    std::unordered_map<std::string_view, const ProcessGroup*> groups;
    groups.reserve(snapshot->processGroups.size());
    SteadyRanking<std::string>::Values cpu;
    SteadyRanking<std::string>::Values memory;
    cpu.reserve(snapshot->processGroups.size());
    memory.reserve(snapshot->processGroups.size());
    for (const auto& group : snapshot->processGroups) {
        if (!groups.emplace(group.id, &group).second) continue;  // the first of equal ids wins
        cpu[group.id] = ProcessFormat::machineSharePercent(group.cpuFraction, m_logicalCores);
        memory[group.id] = static_cast<double>(group.footprintBytes);
    }
    // Equal sizes, with each new id found before and its group equal, prove the same set, so
    // removed ids need no search of their own.
    bool groupsChanged = groups.size() != m_groups.size();
    for (auto it = groups.begin(); !groupsChanged && it != groups.end(); ++it) {
        const auto before = m_groups.find(it->first);
        groupsChanged = before == m_groups.end() || !(*before->second == *it->second);
    }
    // The earlier snapshot, which the old index points into, goes only after the
    // comparison.
    m_groups = std::move(groups);
    m_snapshot = std::move(snapshot);
    auto cpuOrder = m_cpuRanking.update(cpu, m_snapshot->timestamp, isHeld);
    auto memoryOrder = m_memoryRanking.update(memory, m_snapshot->timestamp, isHeld);
    const bool ordersChanged = cpuOrder != m_cpuOrder || memoryOrder != m_memoryOrder;
    m_cpuOrder = std::move(cpuOrder);
    m_memoryOrder = std::move(memoryOrder);
    return groupsChanged || ordersChanged;
}

std::vector<ProcessGroup> ProcessRanking::topGroups(ProcessSort sort, std::size_t limit) const {
    return topGroups(sort, limit, [](const ProcessGroup&) { return true; });
}

std::vector<ProcessGroup> ProcessRanking::topGroups(
    ProcessSort sort, std::size_t limit, const std::function<bool(const ProcessGroup&)>& keep) const {
    std::vector<ProcessGroup> result;
    for (const auto& id : sort == ProcessSort::memory ? m_memoryOrder : m_cpuOrder) {
        // The limit counts groups that passed keep; a rejected one takes up no place.
        if (result.size() >= limit) break;
        if (auto found = m_groups.find(id); found != m_groups.end() && keep(*found->second))
            result.push_back(*found->second);
    }
    return result;
}

// The pointer leads into the held snapshot, so use it before the next update, which may release
// that snapshot.
const ProcessGroup* ProcessRanking::group(std::string_view id) const {
    const auto found = m_groups.find(id);
    return found == m_groups.end() ? nullptr : found->second;
}

}  // namespace MonitorKit
