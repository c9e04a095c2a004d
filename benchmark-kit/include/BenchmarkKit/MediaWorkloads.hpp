#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// The 5 x 5 binomial blur: the outer product of (1, 4, 6, 4, 1) with itself over 256.
std::vector<float> binomialKernel5x5();

/// 2-D convolution of a single-channel float image with an odd-sized kernel.
/// Output pixels whose neighbourhood leaves the image are 0.
void convolveImage(const float* image, int rows, int columns, const float* kernel, int kernelRows,
                   int kernelColumns, float* output);

/// One layer of the perceptron: out = max(0, in x weights), in is batch x k,
/// weights k x m, out batch x m (row-major, single precision, through BLAS).
std::vector<float> denseReluLayer(const std::vector<float>& in, const std::vector<float>& weights, int batch, int k,
                                  int m);

/// A directed graph in adjacency-list arrays; a node's list runs from its
/// last-added edge back to its first.
struct NavigationGraph {
    std::vector<std::int32_t> firstEdge;
    std::vector<std::int32_t> edgeTarget;
    std::vector<std::int32_t> edgeWeight;
    std::vector<std::int32_t> nextEdge;

    /// 4096 nodes with eight random edges each, from the workload's generator
    /// (which then goes on to draw the queries).
    static NavigationGraph generate(BenchmarkRandom& random);
};

/// Dijkstra's shortest paths from `source` with a binary heap of at most
/// `heapCapacity` entries; adds the operations it performs to `ops`. Unreached
/// nodes keep the largest signed value.
std::vector<std::int64_t> shortestDistances(const NavigationGraph& graph, std::int32_t source, std::uint64_t& ops,
                                            std::int64_t heapCapacity = 65536);

/// Blurs a 2048 x 2048 float image 15 times, in million output pixels per second.
/// Its scale cuts the image's rows (at least five).
class PhotoFilterWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

/// "MLP Inference": 20 batches of 1000 inputs through a 512-256-128-64-10
/// perceptron, in million inferences per second. Its scale cuts the batch.
class ObjectDetectionWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

/// 40 shortest-path queries on a random graph, in million search operations per
/// second. Its scale cuts the queries.
class NavigationWorkload final : public Workload {
  public:
    using Workload::Workload;
    Measurement measure() const override;
    bool validate() const override;
};

/// Encodes 200 frames of 1920 x 1080 with libavcodec (H.264 through libx264,
/// fastest preset, one thread per encoder, no frame reordering), in frames per
/// second. `encoders` are tried in order; the first that opens is used. Its scale
/// cuts the frames.
class VideoEncodingWorkload final : public Workload {
  public:
    VideoEncodingWorkload(std::string name, WorkloadCategory category, std::string unit, double referenceRate,
                          std::vector<std::string> encoders = {"libx264"}, WorkloadScale scale = {})
        : Workload(std::move(name), category, std::move(unit), referenceRate, scale),
          m_encoders(std::move(encoders)) {}
    Measurement measure() const override;
    bool validate() const override;

  private:
    std::vector<std::string> m_encoders;
};

/// The video workload's input: a 1920 x 1080 BGRA picture of a fixed pattern, of which
/// each frame rewrites one row. Shared so that a peer encoder can be fed the same frames.
class VideoFrameSource {
public:
    static constexpr int width = 1920;
    static constexpr int height = 1080;
    static constexpr std::size_t stride = width * 4;

    VideoFrameSource();
    /// Rewrites frame `index`'s row and returns the whole picture; call in frame order.
    const std::vector<std::uint8_t>& frame(int index);

private:
    BenchmarkRandom m_random{cpuWorkloadSeed};
    std::vector<std::uint8_t> m_bgra;
};

}  // namespace BenchmarkKit
