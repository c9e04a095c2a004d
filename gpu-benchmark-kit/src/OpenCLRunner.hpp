#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "GpuBenchmarkKit/GPUResult.hpp"

namespace GpuBenchmarkKit {

/// Problem sizes and repeat counts of the four workloads. The defaults are the
/// benchmark's; smaller ones serve the kernel checks.
struct GPUWorkloadSizes {
    std::uint32_t matrixN = 1024;  ///< a multiple of 32
    int matrixWarmup = 3;
    int matrixDispatches = 50;
    std::uint32_t blurWidth = 4096;
    std::uint32_t blurHeight = 4096;
    int blurWarmupPairs = 3;
    int blurPairs = 30;
    std::uint32_t bodies = 32768;
    int nbodyWarmupSteps = 3;
    int nbodySteps = 20;
    std::uint32_t textureSize = 2048;
    int textureWarmupDraws = 3;
    int textureDraws = 30;
};

/// What a measurement left in its output buffer, read back after the timing.
struct GPUWorkloadOutput {
    std::vector<float> floats;        ///< matrix C, or the bodies after the last step
    std::vector<std::uint32_t> words; ///< blurred pixels, or the RGBA8 target
};

inline constexpr double matrixReferenceRate = 2080;
inline constexpr double blurReferenceRate = 6400;
inline constexpr double nbodyReferenceRate = 1600;
inline constexpr double textureReferenceRate = 9600;

/// A sample from a timed interval: the rate is `work / elapsed` with the elapsed
/// time floored at one microsecond, the score the whole part of rate / reference
/// × 100 and at least 1; a failed sample has rate and score 0.
GPUWorkloadResult gpuSample(const char* name, GPUWorkloadCategory category, const char* unit, double reference,
                            double work, double elapsedSeconds, bool succeeded);

// Input data of the workloads, each from a fresh generator with its own seed.
void fillUniformFloats(float* out, std::size_t count);
void fillRandomPixels(std::uint32_t* out, std::size_t count);
/// Bodies of 8 floats: position, mass 1, velocity, padding 0.
std::vector<float> makeBodies(std::uint32_t count);
/// RGBA8 texels, red in the lowest byte.
std::vector<std::uint32_t> makeTextureWords(std::size_t count);

/// The four measuring operations on one compute device. Every sample builds its
/// own buffers and kernels and times only the dispatches of its measured work.
class OpenCLRunner {
public:
    explicit OpenCLRunner(std::shared_ptr<ComputeDevice> device, GPUWorkloadSizes sizes = {});

    GPUWorkloadResult measureMatrixMultiply(GPUWorkloadOutput* output = nullptr) const;
    GPUWorkloadResult measureImageBlur(GPUWorkloadOutput* output = nullptr) const;
    GPUWorkloadResult measureNBody(GPUWorkloadOutput* output = nullptr) const;
    GPUWorkloadResult measureTextureSampling(GPUWorkloadOutput* output = nullptr) const;

    const GPUWorkloadSizes& sizes() const { return m_sizes; }

private:
    std::shared_ptr<ComputeDevice> m_device;
    GPUWorkloadSizes m_sizes;
};

/// The four workloads of the run order, measured by one `OpenCLRunner` made per run.
GPUWorkloadFactory openCLWorkloads(std::shared_ptr<ComputeDevice> device, GPUWorkloadSizes sizes = {});

GPUDeviceInfo deviceInfo(const ComputeDevice& device);

}  // namespace GpuBenchmarkKit
