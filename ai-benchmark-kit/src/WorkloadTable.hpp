#pragma once

#include <vector>

#include "AIBenchmarkKit/AIBenchmark.hpp"
#include "ComputeWorkloads.hpp"
#include "ModelWorkloads.hpp"
#include "WorkloadTiming.hpp"

namespace AIBenchmarkKit {

/// Iteration counts of the nine workloads. The defaults are the benchmark's, the
/// only counts its scores are made for; smaller ones give quick checks of a whole run.
struct AIWorkloadCounts {
    IterationCounts prefill = prefillCounts;
    IterationCounts decode = decodeCounts;
    IterationCounts convolution = convolutionCounts;
    IterationCounts classifier = classifierCounts;
    EncoderCounts encoder{};
    /// Takes of each workload call before its spread is reported (`agreeingTake`).
    int takes = maxAgreeingTakes;
};

/// The nine workloads in running order at the given counts; `AIBenchmark::defaultWorkloadTable()`
/// at the defaults.
std::vector<AIBenchmark::Entry> aiWorkloadTable(AIWorkloadCounts counts);

}  // namespace AIBenchmarkKit
