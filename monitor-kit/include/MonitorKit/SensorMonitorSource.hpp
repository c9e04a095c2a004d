#pragma once

#include <optional>
#include <vector>

#include "MonitorKit/ANEReading.hpp"
#include "MonitorKit/ANESampler.hpp"
#include "MonitorKit/GPUReading.hpp"
#include "MonitorKit/GPUSampler.hpp"
#include "MonitorKit/ProcessReading.hpp"
#include "MonitorKit/ProcessSampler.hpp"
#include "MonitorKit/ProcessScanner.hpp"
#include "MonitorKit/SensorSnapshot.hpp"

namespace MonitorKit {

/// Where a sensor monitor takes its readings from. Every call runs on the
/// monitor's loop thread, one tick at a time.
class SensorMonitorSource {
public:
    virtual ~SensorMonitorSource() = default;
    /// The controller pass: timestamp, fans, temperatures, power and their status.
    virtual SensorSnapshot sampleSMC() = 0;
    /// Every process, busiest first, with CPU shares since this source's previous call.
    virtual std::vector<ProcessReading> sampleProcesses() = 0;
    virtual std::optional<GPUReading> sampleGPU() = 0;
    /// The monitor's own accelerator probe, used when no provider answers.
    virtual std::optional<ANEReading> sampleANE() = 0;
    virtual bool isSandboxed() = 0;
};

/// This machine: the shared controller client, a process sampler of its own on
/// the shared process scanner, and the shared GPU and accelerator samplers.
class MachineSensorSource final : public SensorMonitorSource {
public:
    MachineSensorSource(ProcessScanner& scanner = ProcessScanner::shared(), GPUSampler& gpu = GPUSampler::shared(),
                        ANESampler& ane = ANESampler::shared());

    SensorSnapshot sampleSMC() override;
    std::vector<ProcessReading> sampleProcesses() override;
    std::optional<GPUReading> sampleGPU() override;
    std::optional<ANEReading> sampleANE() override;
    bool isSandboxed() override;

private:
    ProcessSampler m_processes;
    GPUSampler& m_gpu;
    ANESampler& m_ane;
};

}  // namespace MonitorKit
