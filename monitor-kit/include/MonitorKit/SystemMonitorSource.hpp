#pragma once

#include <optional>
#include <vector>

#include "Platform/MemInfo.hpp"
#include "Platform/ProcStat.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/MemorySnapshot.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/NetworkSnapshot.hpp"
#include "MonitorKit/PathMonitor.hpp"
#include "MonitorKit/PerCoreTicks.hpp"

namespace MonitorKit {

/// Where a system monitor takes its readings from. The sample… and path reads run
/// on the monitor's loop thread; the observer calls on the monitor's owner thread.
class SystemMonitorSource {
  public:
    virtual ~SystemMonitorSource() = default;
    virtual std::optional<PerCoreTicks> sampleTicks() = 0;
    virtual std::optional<MemorySnapshot> sampleMemory() = 0;
    /// Absent when the interface list cannot be read.
    virtual std::optional<std::vector<InterfaceStats>> sampleInterfaces() = 0;
    virtual PathStatus pathStatus() = 0;
    virtual std::vector<PathMonitor::ResolvedInterface> pathInterfaces() = 0;
    virtual void startPathObserver() = 0;
    virtual void stopPathObserver() = 0;
};

/// This machine: CPUSampler, MemorySampler, NetworkSampler and a PathMonitor of
/// its own, on the given roots. The samplers read through readers kept from one
/// pass to the next (files kept open, devices and link kinds remembered within the
/// bounds their readers document), so a pass asks the kernel only for what changes.
class MachineSystemSource final : public SystemMonitorSource {
  public:
    explicit MachineSystemSource(Platform::SystemRoots roots = {});

    std::optional<PerCoreTicks> sampleTicks() override;
    std::optional<MemorySnapshot> sampleMemory() override;
    std::optional<std::vector<InterfaceStats>> sampleInterfaces() override;
    PathStatus pathStatus() override;
    std::vector<PathMonitor::ResolvedInterface> pathInterfaces() override;
    void startPathObserver() override;
    void stopPathObserver() override;

    const PathMonitor& pathMonitor() const { return m_pathMonitor; }

  private:
    Platform::SystemRoots m_roots;
    PathMonitor m_pathMonitor;
    Platform::ProcessorTicksReader m_ticks;
    Platform::VmStatisticsReader m_memory;
    NetworkSampler::Reader m_network;
};

}  // namespace MonitorKit
