#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "NetworkRunners.hpp"
#include "Networks.hpp"
#include "WorkloadTiming.hpp"

namespace GpuBenchmarkKit {
class ComputeDevice;
}

namespace AIBenchmarkKit {

/// Where a network runs: an OpenCL device, or our processor kernels, with the text
/// that names it in the result. A target with neither is a device that is absent:
/// its workloads fail with `noComputeDeviceReason` instead of measuring something else.
struct ModelTarget {
    std::shared_ptr<GpuBenchmarkKit::ComputeDevice> device;
    std::string backend;
    bool processorKernels = false;
};

/// The target of a compute-unit setting (0, 1, 2); none for any other value.
/// Setting 1 without an OpenCL device gives a target without a device whose
/// backend says so, and whose loads fail.
std::optional<ModelTarget> modelTargetFor(int computeUnits);
/// The processor kernels, and an OpenCL device by its own name.
ModelTarget processorTarget();
ModelTarget deviceTarget(std::shared_ptr<GpuBenchmarkKit::ComputeDevice> device);

struct EncoderCounts {
    int warmUp = 10;
    int minTimed = 20;
    int maxTimed = 400;
    double minSeconds = 1.0;
};
inline constexpr IterationCounts classifierCounts{5, 50};

/// `threading` applies on the processor target only.
AIWorkloadResult imageClassifier(const std::string& name, const std::string& computeUnitLabel,
                                 const std::optional<ModelTarget>& target, IterationCounts counts = classifierCounts,
                                 CpuThreading threading = classifierThreading);
AIWorkloadResult transformerEncoder(const std::string& name, const std::string& computeUnitLabel,
                                    const std::optional<ModelTarget>& target, EncoderCounts counts = {},
                                    CpuThreading threading = encoderThreading);

/// The classifier's seeded 224 x 224 BGRA image, rows of 896 bytes.
std::vector<std::uint8_t> classifierImage();
/// The encoder's seeded [1, 256, 384] input in half precision.
std::vector<std::uint16_t> encoderInput();

/// Checks one encoder output and folds its sampled values into `checksum`:
/// exactly 98,304 values, every 997th finite. False on any violation.
bool checkEncoderOutput(const std::vector<float>& output, std::uint64_t& checksum);
/// Folds a classifier output into `checksum`; false when a probability is not finite.
bool checkClassifierOutput(const ClassifierOutput& output, std::uint64_t& checksum);

}  // namespace AIBenchmarkKit
