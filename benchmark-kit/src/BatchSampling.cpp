/*
 * Judges a finished batch by its scores and raw rates: cancellation outranks any score, and an
 * empty batch, tested before the index is used, or a representative score of 0 is failed.
 */
#include "BenchmarkKit/BatchSampling.hpp"

namespace BenchmarkKit {

BatchOutcome batchOutcome(const std::vector<double>& raws, const std::vector<std::int64_t>& scores, bool cancelled) {
    BatchOutcome outcome;
    outcome.representative = representativeSampleIndex(scores);
    outcome.spread = sampleSpread(raws);
    if (cancelled)
        outcome.status = WorkloadStatus::cancelled;
    else if (scores.empty() || scores[outcome.representative] == 0)
        outcome.status = WorkloadStatus::failed;
    else
        outcome.status = WorkloadStatus::success;
    return outcome;
}

}  // namespace BenchmarkKit
