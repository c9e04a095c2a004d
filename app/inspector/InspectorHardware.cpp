/*
 * Collects core and GPU facts, each group only when asked for, all through the same roots.
 */
#include "InspectorHardware.hpp"

#include "Platform/CpuList.hpp"
#include "Platform/DrmGpuStats.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace ZelkorPro::InspectorHardware {

std::map<int, char> readCoreKinds(const Platform::SystemRoots& roots) {
    const auto cpus = Platform::readHybridCpus(roots);
    if (!cpus) return {};
    std::map<int, char> kinds;
    for (int cpu : cpus->performance) kinds[cpu] = 'P';
    // Runs second, so a CPU listed in both sets would end as 'E'.
    for (int cpu : cpus->efficiency) kinds[cpu] = 'E';
    return kinds;
}

Facts probe(const std::vector<std::int32_t>& pids, bool wantCores, bool wantGpu, const Platform::SystemRoots& roots) {
    Facts facts;
    if (wantCores) {
        facts.coreKinds = readCoreKinds(roots);
        // Without core kinds a last CPU tells nothing, so no pid is read; a pid without a reading
        // gets no entry.
        if (!facts.coreKinds.empty())
            for (auto pid : pids)
                if (auto cpu = Platform::readProcessLastCpu(pid, roots)) facts.lastCpu[pid] = *cpu;
    }
    if (wantGpu) facts.gpuClients = Platform::readDrmClientPids(roots);
    return facts;
}

}  // namespace ZelkorPro::InspectorHardware
