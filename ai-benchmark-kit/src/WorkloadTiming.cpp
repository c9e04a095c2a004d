#include "WorkloadTiming.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/SampleStatistics.hpp"
#include "BenchmarkKit/ScoreMath.hpp"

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
    r.firstLatency = latenciesMs.empty() ? 0.0 : latenciesMs.front();
    r.p50Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.5);
    r.p95Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.95);
    return r;
}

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
