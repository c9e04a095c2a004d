/*
 * Answers each sampling call by passing it on: processes, GPU and ANE go to the objects given at
 * construction, while controller readings and the sandbox test need no object from the caller.
 */
#include "MonitorKit/SensorMonitorSource.hpp"

#include "MonitorKit/SensorSampler.hpp"

namespace MonitorKit {

MachineSensorSource::MachineSensorSource(ProcessScanner& scanner, GPUSampler& gpu, ANESampler& ane)
    : m_processes(scanner), m_gpu(gpu), m_ane(ane) {}

SensorSnapshot MachineSensorSource::sampleSMC() { return SensorSampler::sample(); }

std::vector<ProcessReading> MachineSensorSource::sampleProcesses() { return m_processes.sampleAll(); }

std::optional<GPUReading> MachineSensorSource::sampleGPU() { return m_gpu.sample(); }

std::optional<ANEReading> MachineSensorSource::sampleANE() { return m_ane.sample(); }

bool MachineSensorSource::isSandboxed() { return SensorStatus::processIsSandboxed(); }

}  // namespace MonitorKit
