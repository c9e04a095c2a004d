#include "MonitorKit/ProcessRanking.hpp"

#include <algorithm>

#include "MonitorKit/ProcessFormat.hpp"

namespace MonitorKit {

ProcessRanking::ProcessRanking(int logicalCores) : m_logicalCores(std::max(logicalCores, 1)) {}

bool ProcessRanking::update(const SensorSnapshot& snapshot) {
    if (m_lastStamp && *m_lastStamp == snapshot.timestamp) return false;
    m_lastStamp = snapshot.timestamp;

    std::unordered_map<std::string, ProcessGroup> groups;
    SteadyRanking<std::string>::Values cpu;
    SteadyRanking<std::string>::Values memory;
    for (const auto& group : snapshot.processGroups) {
        if (!groups.emplace(group.id, group).second) continue;  // the first of equal ids wins
        cpu[group.id] = ProcessFormat::machineSharePercent(group.cpuFraction, m_logicalCores);
        memory[group.id] = static_cast<double>(group.footprintBytes);
    }
    const bool groupsChanged = groups != m_groups;
    m_groups = std::move(groups);
    auto cpuOrder = m_cpuRanking.update(cpu, snapshot.timestamp, isHeld);
    auto memoryOrder = m_memoryRanking.update(memory, snapshot.timestamp, isHeld);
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
        if (result.size() >= limit) break;
        if (auto found = m_groups.find(id); found != m_groups.end() && keep(found->second))
            result.push_back(found->second);
    }
    return result;
}

}  // namespace MonitorKit
