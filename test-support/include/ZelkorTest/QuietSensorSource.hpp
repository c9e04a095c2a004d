#pragma once

#include <optional>
#include <vector>

#include "MonitorKit/SensorMonitorSource.hpp"

namespace ZelkorTest {

/// A sensor source that reads nothing: no SMC keys, processes, GPU or neural engine, and
/// not sandboxed. Fakes derive from it and override the reads they watch.
class QuietSensorSource : public MonitorKit::SensorMonitorSource {
  public:
    MonitorKit::SensorSnapshot sampleSMC() override { return {}; }
    std::vector<MonitorKit::ProcessReading> sampleProcesses() override { return {}; }
    std::optional<MonitorKit::GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<MonitorKit::ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }
};

}  // namespace ZelkorTest
