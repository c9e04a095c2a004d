#pragma once

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "WorkloadTiming.hpp"

namespace BenchmarkKit {
class ParallelTeam;
}

namespace AIBenchmarkKit {

// The compute workloads with their iteration counts open, for tests; the public
// functions call these with the benchmark's counts.

inline constexpr IterationCounts prefillCounts{3, 20};
inline constexpr IterationCounts decodeCounts{16, 256};
inline constexpr IterationCounts convolutionCounts{5, 100};

AIWorkloadResult llmPrefill(IterationCounts counts);
AIWorkloadResult llmDecode(IterationCounts counts);
AIWorkloadResult convolution(IterationCounts counts);

/// y = alpha A x for a row-major A of `rows` x `cols` (leading dimension `lda`), or
/// y = alpha A^T x when `transposed` (y then has `cols` entries): the outputs cut
/// into many more ranges than threads, each range one product on the thread that
/// takes it, so that a thread the system holds back leaves its share to the others.
void teamGemv(BenchmarkKit::ParallelTeam& team, bool transposed, int rows, int cols, float alpha,
              const float* a, int lda, const float* x, float* y);

/// FLOPs of the matrix products of one prefill pass (both products, all heads),
/// for comparing its rate with a bare matrix product.
inline constexpr double prefillProductFlopsPerPass = 16.0 * 2.0 * (2.0 * 512 * 512 * 64);

}  // namespace AIBenchmarkKit
