#pragma once

#include <functional>
#include <optional>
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

/// What tells a take of a workload whether other work on the machine changed under
/// it, in processors' worth of other processes' use of this process's processors.
struct TakeProbe {
    /// Right before a take.
    std::function<std::optional<double>()> before;
    /// Starts the gauge that `during` reads at the take's end.
    std::function<void()> start;
    std::function<std::optional<double>()> during;
};
/// The kernel's tick counters: a tenth of a second read before each take.
TakeProbe liveTakeProbe();

/// Runs `take` (a whole workload call: it sizes its threads to the processors free
/// then) up to three times while other work on the machine changes under it. A take
/// sized for one machine and timed on another measures neither: one during which
/// other processes used about as much of the processors as right before it (within
/// one processor) is kept; else the next one, and after the third the one under
/// which the least changed. A failed or cancelled take, or one the probe cannot
/// judge, is returned as it is.
AIWorkloadResult steadyTake(const std::function<AIWorkloadResult()>& take,
                            const TakeProbe& probe = liveTakeProbe());

/// Sequential single-precision sum of `count` values.
float vectorSum(const float* values, std::size_t count);

/// Adds the sum's 32-bit pattern to the sink; false (nothing added) when the sum
/// is not finite.
bool sinkChecksum(float sum);

}  // namespace AIBenchmarkKit
