#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Networks.hpp"

namespace GpuBenchmarkKit {
class ComputeDevice;
}

namespace AIBenchmarkKit {

/// A classifier loaded for one compute unit. One prediction converts the image,
/// runs the network and hands back its outputs; none when the unit failed.
class ClassifierRunner {
  public:
    virtual ~ClassifierRunner() = default;
    virtual std::optional<ClassifierOutput> predict(const std::uint8_t* bgra, std::size_t rowBytes) = 0;
};

/// An encoder loaded for one compute unit. One prediction takes the [256, 384]
/// half-precision input in token order and returns the 98,304 outputs in the
/// same order; none when the unit failed.
class EncoderRunner {
  public:
    virtual ~EncoderRunner() = default;
    virtual std::optional<std::vector<float>> predict(const std::vector<std::uint16_t>& input) = 0;
};

/// How a network on the processor uses the machine: one pool of threads, never two.
enum class CpuThreading {
    /// OpenBLAS's threads in every product (at the count the caller set); the
    /// network's own loops on the calling thread.
    blas,
    /// A team of one thread per processor splits the products by output rows and
    /// runs the loops; the products on the team's own (RowMajorProduct), and
    /// OpenBLAS on one thread while the network lives.
    team,
};

/// The threading each network measured faster with on an 8-core machine
/// (bench_ai --benchmark_filter=CpuThreading/): the classifier's depthwise layers
/// and the encoder's per-head attention run on one thread while OpenBLAS's threads
/// wait for the next product; a team keeps every core on its own blocks of every
/// step, and its blocks spread over the threads that are running.
inline constexpr CpuThreading classifierThreading = CpuThreading::team;
inline constexpr CpuThreading encoderThreading = CpuThreading::team;

/// The networks on the processor.
std::unique_ptr<ClassifierRunner> makeCpuClassifier(CpuThreading threading = classifierThreading);
std::unique_ptr<EncoderRunner> makeCpuEncoder(CpuThreading threading = encoderThreading);

/// The networks as OpenCL kernels on `device`, weights kept in half precision on
/// the device; none when the kernels do not build or the buffers do not fit.
std::unique_ptr<ClassifierRunner> makeClClassifier(std::shared_ptr<GpuBenchmarkKit::ComputeDevice> device);
std::unique_ptr<EncoderRunner> makeClEncoder(std::shared_ptr<GpuBenchmarkKit::ComputeDevice> device);

/// Arg-max label and a check-free copy of the probabilities: shared by both units.
ClassifierOutput classifierOutputFrom(std::vector<float> probabilities);

}  // namespace AIBenchmarkKit
