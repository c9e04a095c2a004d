#pragma once

#include <optional>
#include <vector>

#include "MonitorKit/SystemMonitorSource.hpp"

namespace ZelkorTest {

/// A system source that reads nothing: no ticks, memory or interfaces, an unsatisfied
/// path and no observer. Fakes derive from it and override the reads they watch.
class QuietSystemSource : public MonitorKit::SystemMonitorSource {
  public:
    std::optional<MonitorKit::PerCoreTicks> sampleTicks() override { return std::nullopt; }
    std::optional<MonitorKit::MemorySnapshot> sampleMemory() override { return std::nullopt; }
    std::optional<std::vector<MonitorKit::InterfaceStats>> sampleInterfaces() override { return std::nullopt; }
    MonitorKit::PathStatus pathStatus() override { return MonitorKit::PathStatus::unsatisfied(); }
    std::vector<MonitorKit::PathMonitor::ResolvedInterface> pathInterfaces() override { return {}; }
    void startPathObserver() override {}
    void stopPathObserver() override {}
};

}  // namespace ZelkorTest
