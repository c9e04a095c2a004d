/*
 * Turns the times of a workload call into a scored result and decides how often the call is
 * repeated. agreeingTake starts the probe, runs the whole call, reads the probe, then compares the
 * new raw rate with those of the earlier takes. The checksum helpers at the end fold computed
 * values into a shared sink, so that the timed work has a visible effect.
 */
#include "WorkloadTiming.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/SampleStatistics.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/WorkSplit.hpp"

namespace AIBenchmarkKit {

AIWorkloadResult zeroWorkloadResult(const WorkloadLabels& labels) {
    AIWorkloadResult r;
    r.name = labels.name;
    r.unit = labels.unit;
    r.backend = labels.backend;
    r.computeUnit = labels.computeUnit;
    r.precision = labels.precision;
    return r;
}

AIWorkloadResult timedWorkloadResult(const WorkloadLabels& labels, double workUnits, double totalSeconds,
                                     const std::vector<double>& latenciesMs, double referenceRate) {
    AIWorkloadResult r = zeroWorkloadResult(labels);
    r.raw = workUnits / std::max(totalSeconds, 1e-6);
    r.score = BenchmarkKit::rateScore(r.raw, referenceRate);
    // Needs the latencies in the order they ran: for {4, 1, 3, 2} the first is 4, while the median
    // is 2.5.
    r.firstLatency = latenciesMs.empty() ? 0.0 : latenciesMs.front();
    r.p50Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.5);
    r.p95Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.95);
    return r;
}

TakeProbe liveTakeProbe() {
    // Both closures own the one gauge, so copies of the probe share its start reading and it
    // outlives this function.
    auto gauge = std::make_shared<BenchmarkKit::OtherWorkGauge>();
    TakeProbe probe;
    probe.start = [gauge] { gauge->restart(); };
    probe.during = [gauge] { return gauge->shareSinceStart(); };
    return probe;
}

namespace {

double spreadOf(double lowest, double highest) {
    return highest > 0 ? (highest - lowest) / highest : 0.0;
}

std::optional<double> higherLoad(const std::optional<double>& a, const std::optional<double>& b) {
    // An unmeasured load makes the pair's load unmeasured too, rather than counting as 0.
    if (!a || !b) return std::nullopt;
    return std::max(*a, *b);
}

}  // namespace

AIWorkloadResult agreeingTake(const std::function<AIWorkloadResult()>& take, const TakeProbe& probe,
                              int maxTakes) {
    std::vector<AIWorkloadResult> takes;
    for (int t = 0; t < std::max(maxTakes, 1); ++t) {
        // Looked at only from the second take on, so `takes` holds at least one entry after the
        // loop.
        if (t > 0 && aiBenchIsCancelled()) break;
        probe.start();
        AIWorkloadResult result = take();
        result.otherLoad = probe.during();
        if (result.score <= 0) return result;
        // Each earlier take counts, not just the last: 100, 40, 104 stops on 4 / 104 against the
        // first.
        for (const auto& earlier : takes) {
            const double spread =
                spreadOf(std::min(earlier.raw, result.raw), std::max(earlier.raw, result.raw));
            if (spread <= takeAgreement) {
                result.takeSpread = spread;
                result.otherLoad = higherLoad(earlier.otherLoad, result.otherLoad);
                return result;
            }
        }
        takes.push_back(std::move(result));
    }
    // No two agreed: the middle take stands for them, with their whole spread.
    std::vector<std::size_t> order(takes.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return takes[a].raw < takes[b].raw; });
    // With an even count this is the upper middle: 25, 50, 75, 100 gives index 2, so 75.
    AIWorkloadResult kept = takes[order[order.size() / 2]];
    kept.takeSpread = spreadOf(takes[order.front()].raw, takes[order.back()].raw);
    for (const auto& t : takes) kept.otherLoad = higherLoad(kept.otherLoad, t.otherLoad);
    return kept;
}

// A NaN or infinity among the values carries through to the sum, which sinkChecksum then refuses.
float vectorSum(const float* values, std::size_t count) {
    float sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}

bool sinkChecksum(float sum) {
    if (!std::isfinite(sum)) return false;
    aiBenchmarkSink(std::bit_cast<std::uint32_t>(sum));
    return true;
}

}  // namespace AIBenchmarkKit
