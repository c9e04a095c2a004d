#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkSample.hpp"
#include "BenchmarkKit/SampleStatistics.hpp"
#include "BenchmarkKit/ScoreMath.hpp"

namespace BenchmarkKit {

// The sampling every benchmark library does per workload: a batch of samples, and
// when that batch scattered too much, one fresh batch in its place (never a third).
// The CPU, GPU, disk and AI runners differ only in the parameters below.

/// How one workload is sampled. `Sample` is whatever one measurement gives;
/// `measure`, `rawOf` and `cancelled` are required.
template <class Sample>
struct BatchSampler {
    /// Takes one sample; runs on the caller's thread.
    std::function<Sample()> measure;
    /// The sample's raw rate, over which the scatter is judged.
    std::function<double(const Sample&)> rawOf;
    /// Asked before every sample and before the retake: once true, no further
    /// sample starts and no retake is begun. The sample under way is kept.
    std::function<bool()> cancelled;
    /// Runs after every sample taken (may be empty).
    std::function<void()> afterSample;
    /// Samples in the first batch.
    int batchSize = 3;
    /// When set, the first batch's size is read from its first sample instead
    /// (the CPU runner sizes it by that sample's duration). That first sample is
    /// then taken without asking `cancelled`: the runner asks just before.
    std::function<int(const Sample&)> batchSizeFromFirst;
    /// Samples in the one retake batch.
    int retakeSize = 3;
    /// The first batch is retaken when its coefficient of variation is above this.
    double cvLimit = officialSampleCVLimit;
};

/// The batch a workload reports: in measurement order, with the coefficient of
/// variation of its raw rates. Empty only when cancelled before its first sample.
template <class Sample>
struct SampledBatch {
    std::vector<Sample> samples;
    double cv = 0;
};

/// The raw rates of a batch, in its order.
template <class Sample>
std::vector<double> batchRaws(const std::vector<Sample>& samples, const std::function<double(const Sample&)>& rawOf) {
    std::vector<double> raws;
    raws.reserve(samples.size());
    for (const auto& sample : samples) raws.push_back(rawOf(sample));
    return raws;
}

/// Takes the first batch and, when its scatter is above the limit and the run was
/// not cancelled, one more batch that replaces it, whatever that one's scatter.
template <class Sample>
SampledBatch<Sample> sampleInBatches(const BatchSampler<Sample>& sampler) {
    auto take = [&](std::vector<Sample>& into) {
        into.push_back(sampler.measure());
        if (sampler.afterSample) sampler.afterSample();
    };
    auto batch = [&](int size) {
        std::vector<Sample> samples;
        for (int i = 0; i < size && !sampler.cancelled(); ++i) take(samples);
        return samples;
    };

    SampledBatch<Sample> kept;
    if (sampler.batchSizeFromFirst) {
        take(kept.samples);
        const int size = sampler.batchSizeFromFirst(kept.samples.front());
        while (static_cast<int>(kept.samples.size()) < size && !sampler.cancelled()) take(kept.samples);
    } else {
        kept.samples = batch(sampler.batchSize);
    }
    kept.cv = benchmarkSampleCV(batchRaws(kept.samples, sampler.rawOf));
    if (kept.cv > sampler.cvLimit && !sampler.cancelled()) {
        kept.samples = batch(sampler.retakeSize);
        kept.cv = benchmarkSampleCV(batchRaws(kept.samples, sampler.rawOf));
    }
    return kept;
}

/// What a kept batch comes to, from its raw rates and scores in measurement order.
struct BatchOutcome {
    std::size_t representative = 0;  ///< representativeSampleIndex of the scores
    SampleSpread spread;             ///< over the raw rates
    /// cancelled when the run was, else failed when the representative scored 0,
    /// else success.
    WorkloadStatus status = WorkloadStatus::success;
};
BatchOutcome batchOutcome(const std::vector<double>& raws, const std::vector<std::int64_t>& scores, bool cancelled);

/// A workload's result from a non-empty kept batch whose samples are themselves
/// whole workload results (the GPU, disk and AI runners): a copy of the
/// representative sample with the batch's statistics, `cv` as given, and the
/// samples listed as {raw, 0 s, score, failed when the score is 0}.
template <class Result>
Result summariseResultBatch(const std::vector<Result>& batch, double cv, bool cancelled,
                            double cvLimit = officialSampleCVLimit) {
    std::vector<double> raws;
    std::vector<std::int64_t> scores;
    for (const auto& sample : batch) {
        raws.push_back(sample.raw);
        scores.push_back(sample.score);
    }
    const BatchOutcome outcome = batchOutcome(raws, scores, cancelled);
    Result result = batch[outcome.representative];
    result.sampleCV = cv;
    result.sampleMAD = outcome.spread.mad;
    result.sampleP10 = outcome.spread.p10;
    result.sampleP90 = outcome.spread.p90;
    result.samples.clear();
    for (const auto& sample : batch)
        result.samples.push_back({sample.raw, 0, sample.score,
                                  sample.score == 0 ? WorkloadStatus::failed : WorkloadStatus::success});
    result.status = outcome.status;
    result.isOfficial = cv <= cvLimit;
    // The kept sample answers for the load every sample met.
    if constexpr (requires { result.otherLoad; }) {
        result.otherLoad = 0.0;
        for (const auto& sample : batch) result.otherLoad = higherLoad(result.otherLoad, sample.otherLoad);
    }
    if constexpr (requires { result.otherIo; }) {
        result.otherIo = 0.0;
        for (const auto& sample : batch) result.otherIo = higherLoad(result.otherIo, sample.otherIo);
    }
    return result;
}

}  // namespace BenchmarkKit
