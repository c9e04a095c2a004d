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
    r.firstLatency = latenciesMs.empty() ? 0.0 : latenciesMs.front();
    r.p50Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.5);
    r.p95Latency = BenchmarkKit::benchmarkPercentile(latenciesMs, 0.95);
    return r;
}

TakeProbe liveTakeProbe() {
    auto gauge = std::make_shared<BenchmarkKit::OtherWorkGauge>();
    TakeProbe probe;
    probe.before = [] {
        const BenchmarkKit::OtherWorkGauge window;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return window.sinceStart();
    };
    probe.start = [gauge] { gauge->restart(); };
    probe.during = [gauge] { return gauge->sinceStart(); };
    return probe;
}

AIWorkloadResult steadyTake(const std::function<AIWorkloadResult()>& take, const TakeProbe& probe) {
    constexpr int takes = 3;
    constexpr double steady = 1.0;
    std::optional<AIWorkloadResult> least;
    double leastChange = std::numeric_limits<double>::infinity();
    for (int t = 0; t < takes; ++t) {
        if (t > 0 && aiBenchIsCancelled()) break;
        const std::optional<double> before = probe.before();
        probe.start();
        AIWorkloadResult result = take();
        const std::optional<double> during = probe.during();
        if (result.score <= 0 || !before || !during) return result;
        const double change = std::fabs(*during - *before);
        if (change <= steady) return result;
        if (change < leastChange) {
            leastChange = change;
            least = std::move(result);
        }
    }
    return std::move(*least);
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
