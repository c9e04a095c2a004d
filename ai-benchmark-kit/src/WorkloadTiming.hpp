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

/// What measures the load a take of a workload met: the share (0 to 1) of this
/// process's processors that other normal-priority work used during the take.
struct TakeProbe {
    /// Right before a take: starts the gauge that `during` reads at the take's end.
    std::function<void()> start;
    /// Absent when the load cannot be measured.
    std::function<std::optional<double>()> during;
};
/// The kernel's tick counters, read at the take's start and end.
TakeProbe liveTakeProbe();

/// Most takes of one workload call before its spread is reported instead.
inline constexpr int maxAgreeingTakes = 4;

/// Runs `take` (a whole workload call: it sizes its threads to the processors free
/// then) until two takes agree within `takeAgreement`, at most `maxTakes` times: a score that follows a changing load is taken again, and one that never
/// settles says so. Returns the later take of the first pair that agrees, its
/// `takeSpread` that pair's; else the take of median raw, its `takeSpread` that of
/// all takes. `otherLoad` is the highest load the takes behind it met (absent when
/// one could not be measured). A failed take is returned as it is, and a cancel
/// ends the takes.
/// A `maxTakes` of 1 gives the first take as it is (a quick check of a whole run, where
/// taking again measures nothing more).
AIWorkloadResult agreeingTake(const std::function<AIWorkloadResult()>& take,
                              const TakeProbe& probe = liveTakeProbe(), int maxTakes = maxAgreeingTakes);

/// Sequential single-precision sum of `count` values.
float vectorSum(const float* values, std::size_t count);

/// Adds the sum's 32-bit pattern to the sink; false (nothing added) when the sum
/// is not finite.
bool sinkChecksum(float sum);

}  // namespace AIBenchmarkKit
