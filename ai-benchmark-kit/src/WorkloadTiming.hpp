#pragma once

#include <string>
#include <vector>

#include "AIBenchmarkKit/AIBenchmarkResult.hpp"

namespace AIBenchmarkKit {

/// The labels a workload writes into every result it returns.
struct WorkloadLabels {
    std::string name;
    std::string unit;
    std::string backend;
    std::string computeUnit;
    std::string precision;
};

/// Warm-up and timed iteration counts of one workload call. The defaults of each
/// workload are the benchmark's; tests use smaller ones.
struct IterationCounts {
    int warmUp = 0;
    int timed = 0;
};

/// The result with score 0, raw 0 and no latencies: a cancel or a failure.
AIWorkloadResult zeroWorkloadResult(const WorkloadLabels& labels);

/// The result of a completed timing: raw = work units / max(total, 1 us), the
/// score against `referenceRate`, the first, median and 95th-percentile latency
/// in milliseconds.
AIWorkloadResult timedWorkloadResult(const WorkloadLabels& labels, double workUnits, double totalSeconds,
                                     const std::vector<double>& latenciesMs, double referenceRate);

/// Sequential single-precision sum of `count` values.
float vectorSum(const float* values, std::size_t count);

/// Adds the sum's 32-bit pattern to the sink; false (nothing added) when the sum
/// is not finite.
bool sinkChecksum(float sum);

}  // namespace AIBenchmarkKit
