/*
 * Builds the default list of workloads, giving each its display name, category, unit, a reference
 * number and the shared scale.
 */
#include "DefaultWorkloads.hpp"

#include "BenchmarkKit/FloatWorkloads.hpp"
#include "BenchmarkKit/IntegerWorkloads.hpp"
#include "BenchmarkKit/MediaWorkloads.hpp"
#include "BenchmarkKit/MemoryWorkloads.hpp"
#include "BenchmarkKit/TextWorkloads.hpp"

namespace BenchmarkKit {

// The position in the list is the running order, so moving an entry changes what runs before it.
// The display name is independent of the class: HTMLParsingWorkload appears as "State Machine
// Tokenizer" and ObjectDetectionWorkload as "MLP Inference".
std::vector<std::shared_ptr<const Workload>> makeDefaultWorkloads(WorkloadScale scale) {
    using C = WorkloadCategory;
    // The unit must fit the amount a workload reports. BlackScholesWorkload divides its option
    // count by 1e6, hence M-op/s: 10,000,000 options in half a second are 20 M-op/s. A smaller
    // scale shrinks the count and the work together, so the rate keeps its meaning.
    return {
        std::make_shared<SortWorkload>("Sort", C::integer, "M-op/s", 2.8, scale),
        std::make_shared<HashWorkload>("Hash", C::systemLibrary, "MiB/s", 4500.0, scale),
        std::make_shared<ChecksumWorkload>("Checksum", C::integer, "MiB/s", 3000.0, scale),
        std::make_shared<FileCompressionWorkload>("File Compression", C::integer, "MiB/s", 400.0, scale),
        std::make_shared<TextProcessingWorkload>("Text Processing", C::integer, "MiB/s", 80.0, scale),
        std::make_shared<HTMLParsingWorkload>("State Machine Tokenizer", C::integer, "MiB/s", 800.0, scale),
        std::make_shared<NavigationWorkload>("Navigation", C::integer, "M-op/s", 60.0, scale),
        std::make_shared<VideoEncodingWorkload>("Video Encoding", C::media, "fps", 600.0,
                                                std::vector<std::string>{"libx264"}, scale),
        std::make_shared<MatrixMultiplyWorkload>("Matrix multiply", C::float_, "GFLOPS", 3.5, scale),
        std::make_shared<BlackScholesWorkload>("Black-Scholes", C::float_, "M-op/s", 20.0, scale),
        std::make_shared<MandelbrotWorkload>("Mandelbrot", C::float_, "MPix/s", 3.0, scale),
        std::make_shared<PhotoFilterWorkload>("Photo Filter", C::systemLibrary, "MPix/s", 700.0, scale),
        std::make_shared<ObjectDetectionWorkload>("MLP Inference", C::systemLibrary, "M-inf/s", 10.0, scale),
        std::make_shared<StreamCopyWorkload>("Stream copy", C::memory, "MiB/s", 22000.0, scale),
        std::make_shared<StreamScaleWorkload>("Stream scale", C::memory, "MiB/s", 12000.0, scale),
        std::make_shared<RandomAccessWorkload>("Random access", C::memory, "M-reads/s", 25.0, scale),
    };
}

}  // namespace BenchmarkKit
