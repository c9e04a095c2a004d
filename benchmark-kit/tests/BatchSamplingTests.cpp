/*
 * Runs the batch sampler against scripted rates, so no real time or workload is involved. Each
 * table row feeds its rates through the sampler's callbacks, which share one call counter:
 * measuring advances it, and both the cancel check and the after-sample hook read it. The test
 * then compares how many samples were taken, which of them were kept and the spread reported for
 * them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "BenchmarkKit/BatchSampling.hpp"

using namespace BenchmarkKit;

namespace {

struct Sample {
    int index = 0;
    double raw = 0;
};

struct Case {
    std::string what;
    std::vector<double> raws;  ///< raw rate of each call in turn
    int cancelFrom = -1;       ///< `cancelled` is true once this many samples were taken
    int batch = 3;
    int retake = 3;
    std::optional<int> sizedFromFirst;
    // The row that sets 0.2 has rates 100, 120 and 90, a population spread of about 0.12, so its
    // first batch stays.
    double limit = officialSampleCVLimit;
    int calls;                      ///< samples taken
    std::vector<int> kept;          ///< indices of the kept samples
};

}  // namespace

TEST(BatchSampling, FirstBatchKeptOrReplacedOnceUntilCancelled) {
    // Rows are filled by position, so reordering the fields of Case would silently shift their
    // values.
    const Case cases[] = {
        {"steady batch kept", {100, 101, 99, 1}, -1, 3, 3, {}, officialSampleCVLimit, 3, {0, 1, 2}},
        {"scattered batch retaken", {100, 300, 50, 80, 81, 79, 1}, -1, 3, 3, {}, officialSampleCVLimit, 6, {3, 4, 5}},
        {"retake scattered too: no third batch",
         {100, 300, 50, 10, 90, 40, 1, 1, 1}, -1, 3, 3, {}, officialSampleCVLimit, 6, {3, 4, 5}},
        {"retake has its own size", {100, 300, 50, 80, 81, 79, 80, 81, 1}, -1, 3, 5, {}, officialSampleCVLimit, 8,
         {3, 4, 5, 6, 7}},
        {"scatter within a wider limit kept", {100, 120, 90, 1}, -1, 3, 3, {}, 0.2, 3, {0, 1, 2}},
        {"cancelled mid-batch: stops, no retake", {100, 300, 50, 1}, 2, 3, 3, {}, officialSampleCVLimit, 2, {0, 1}},
        {"cancelled mid-retake: keeps the partial retake", {100, 300, 50, 80, 81, 1}, 4, 3, 3, {},
         officialSampleCVLimit, 4, {3}},
        {"cancelled before the first sample: empty", {100}, 0, 3, 3, {}, officialSampleCVLimit, 0, {}},
        {"sized from the first sample", {10, 10, 10, 10, 10, 1}, -1, 3, 3, 5, officialSampleCVLimit, 5,
         {0, 1, 2, 3, 4}},
        {"sized from the first sample: that one is taken even when cancelled", {10, 10}, 0, 3, 3, 5,
         officialSampleCVLimit, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        int after = 0;
        BatchSampler<Sample> sampler;
        sampler.measure = [&] {
            // Read before the increment, so indices start at 0 while `calls` already counts the
            // sample in progress.
            const auto i = static_cast<std::size_t>(calls);
            ++calls;
            // Past the end of the script the last rate repeats, so an unexpected extra sample
            // shows up as a wrong count instead of an out-of-range throw.
            return Sample{static_cast<int>(i), c.raws.at(std::min(i, c.raws.size() - 1))};
        };
        sampler.rawOf = [](const Sample& s) { return s.raw; };
        // With cancelFrom 2 this turns true after the second sample, so no third is taken; -1
        // never cancels.
        sampler.cancelled = [&] { return c.cancelFrom >= 0 && calls >= c.cancelFrom; };
        sampler.afterSample = [&] {
            ++after;
            EXPECT_EQ(after, calls);  // once per sample, right after it
        };
        sampler.batchSize = c.batch;
        sampler.retakeSize = c.retake;
        // Left unset, the fixed batch size applies; when set to 5 it overrides the batch of 3, but
        // needs one sample first, even if already cancelled.
        if (c.sizedFromFirst) sampler.batchSizeFromFirst = [n = *c.sizedFromFirst](const Sample&) { return n; };
        sampler.cvLimit = c.limit;

        const auto kept = sampleInBatches(sampler);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(after, c.calls);
        std::vector<int> indices;
        std::vector<double> raws;
        for (const auto& s : kept.samples) {
            indices.push_back(s.index);
            raws.push_back(s.raw);
        }
        // Indices tell the batches apart: 3, 4, 5 means the first three samples were dropped.
        EXPECT_EQ(indices, c.kept);
        // The spread must cover the kept samples alone, without the replaced batch.
        EXPECT_DOUBLE_EQ(kept.cv, benchmarkSampleCV(raws));
    }
}
