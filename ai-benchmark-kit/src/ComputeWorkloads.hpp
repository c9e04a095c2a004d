#pragma once

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "WorkloadTiming.hpp"

namespace AIBenchmarkKit {

// The compute workloads with their iteration counts open, for tests; the public
// functions call these with the benchmark's counts.

inline constexpr IterationCounts prefillCounts{3, 20};
inline constexpr IterationCounts decodeCounts{16, 256};
inline constexpr IterationCounts convolutionCounts{5, 100};

AIWorkloadResult llmPrefill(IterationCounts counts);
AIWorkloadResult llmDecode(IterationCounts counts);
AIWorkloadResult convolution(IterationCounts counts);

/// FLOPs of the matrix products of one prefill pass (both products, all heads),
/// for comparing its rate with a bare matrix product.
inline constexpr double prefillProductFlopsPerPass = 16.0 * 2.0 * (2.0 * 512 * 512 * 64);

}  // namespace AIBenchmarkKit
