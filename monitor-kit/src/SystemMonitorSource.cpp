/*
 * Feeds the monitor from the real machine by passing each request on to a sampler or to the path
 * monitor, through readers that are built once over the same roots and kept between samples.
 */
#include "MonitorKit/SystemMonitorSource.hpp"

#include "MonitorKit/CPUSampler.hpp"
#include "MonitorKit/MemorySampler.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/SystemInfo.hpp"

namespace MonitorKit {

// The roots are moved from in the last initializer only. Members are initialized in declaration
// order, so m_network must stay declared after the members that copy the roots.
MachineSystemSource::MachineSystemSource(Platform::SystemRoots roots)
    : m_roots(roots), m_pathMonitor(roots), m_ticks(roots), m_memory(roots), m_network(std::move(roots)) {}

std::optional<PerCoreTicks> MachineSystemSource::sampleTicks() {
    return CPUSampler::sampleTicks(m_ticks);
}

std::optional<MemorySnapshot> MachineSystemSource::sampleMemory() {
    return MemorySampler::sample(m_memory, SystemInfo::totalMemory());
}

std::optional<std::vector<InterfaceStats>> MachineSystemSource::sampleInterfaces() {
    return m_network.sample();
}

PathStatus MachineSystemSource::pathStatus() {
    return m_pathMonitor.currentStatus();
}

std::vector<PathMonitor::ResolvedInterface> MachineSystemSource::pathInterfaces() {
    return m_pathMonitor.currentInterfaces();
}

void MachineSystemSource::startPathObserver() {
    m_pathMonitor.start();
}

void MachineSystemSource::stopPathObserver() {
    m_pathMonitor.stop();
}

}  // namespace MonitorKit
