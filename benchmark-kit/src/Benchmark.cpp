/*
 * Runs a list of workloads in two passes, one thread first and then several, and condenses the
 * samples into category scores and a weighted total. run() calls runPass for each pass; that takes
 * samples through measureSample, and makeWorkloadResult and makeBreakdown reduce them. m_mutex
 * guards the observer, state, last result, workload list and thread count, while a cancel travels
 * through two flags that run() clears at its start. A result is stored only when the checks after
 * both passes find no cancel.
 */
#include "BenchmarkKit/Benchmark.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <latch>
#include <limits>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "BenchmarkKit/BatchSampling.hpp"
#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/SampleStatistics.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/ThermalWatch.hpp"
#include "BenchmarkKit/WorkSplit.hpp"
#include "DefaultWorkloads.hpp"
#include "Platform/ThreadPlacement.hpp"

namespace BenchmarkKit {

std::string_view benchmarkPhaseText(BenchmarkPhase phase) {
    return phase == BenchmarkPhase::singleCore ? "Single core" : "Multi core";
}

// Accepts exactly the two texts benchmarkPhaseText gives, case included, so a change of wording
// must be made in both.
std::optional<BenchmarkPhase> benchmarkPhaseFromText(std::string_view text) {
    if (text == "Single core") return BenchmarkPhase::singleCore;
    if (text == "Multi core") return BenchmarkPhase::multiCore;
    return std::nullopt;
}

Benchmark::Hooks Benchmark::liveHooks() {
    Hooks hooks;
    hooks.clock = monotonicSeconds;
    hooks.thermalState = thermalStateString;
    hooks.captureEnvironment = BenchmarkEnvironment::capture;
    hooks.captureProcessors = BenchmarkEnvironment::captureProcessors;
    hooks.now = benchmarkNow;
    // liveLoadGauge is called here for the gauge it returns, while the functions above are stored
    // uncalled; measureSample calls the stored gauge once per sample.
    hooks.loadGauge = liveLoadGauge();
    return hooks;
}

const std::vector<Benchmark::WorkloadPtr>& Benchmark::defaultWorkloads() {
    static const std::vector<WorkloadPtr> list = BenchmarkKit::makeDefaultWorkloads();
    return list;
}

std::vector<Benchmark::WorkloadPtr> Benchmark::makeDefaultWorkloads(WorkloadScale scale) {
    return BenchmarkKit::makeDefaultWorkloads(scale);
}

const std::map<WorkloadCategory, double>& Benchmark::categoryWeights() {
    // The weights add up to 1 (0.45 + 0.35 + 0.2). The two categories at 0 still get their own
    // score in makeBreakdown.
    static const std::map<WorkloadCategory, double> weights{
        {WorkloadCategory::integer, 0.45},     {WorkloadCategory::float_, 0.35}, {WorkloadCategory::memory, 0.2},
        {WorkloadCategory::systemLibrary, 0.0}, {WorkloadCategory::media, 0.0},
    };
    return weights;
}

Benchmark::Benchmark(std::vector<WorkloadPtr> workloads, std::optional<int> multiCoreThreadCount, Hooks hooks)
    : m_hooks(std::move(hooks)), m_workloads(std::move(workloads)), m_multiCoreThreadCount(multiCoreThreadCount) {}

Benchmark::~Benchmark() = default;

void Benchmark::setStateObserver(std::function<void(const BenchmarkState&)> observer) {
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

BenchmarkState Benchmark::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<BenchmarkResult> Benchmark::lastResult() const {
    std::lock_guard lock(m_mutex);
    return m_lastResult;
}

std::vector<Benchmark::WorkloadPtr> Benchmark::workloads() const {
    std::lock_guard lock(m_mutex);
    return m_workloads;
}

void Benchmark::setWorkloads(std::vector<WorkloadPtr> workloads) {
    std::lock_guard lock(m_mutex);
    m_workloads = std::move(workloads);
}

std::optional<int> Benchmark::multiCoreThreadCount() const {
    std::lock_guard lock(m_mutex);
    return m_multiCoreThreadCount;
}

void Benchmark::setMultiCoreThreadCount(std::optional<int> threads) {
    std::lock_guard lock(m_mutex);
    m_multiCoreThreadCount = threads;
}

// Reports a change only, on the calling thread. The observer is copied under the lock and called
// after its release, so it may call state() or lastResult() without blocking on m_mutex.
void Benchmark::setState(BenchmarkState state) {
    std::function<void(const BenchmarkState&)> observer;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state) return;
        m_state = state;
        observer = m_observer;
    }
    if (observer) observer(state);
}

// Only sets the flags and returns; the thread in run() notices at its next check and posts the
// Cancelled state itself.
void Benchmark::cancel() {
    m_cancelled.store(true);
    benchmarkCancellation.store(true, std::memory_order_relaxed);
}

void Benchmark::run() {
    // Cleared first, so that a cancel left over from an earlier run does not end this one.
    m_cancelled.store(false);
    benchmarkCancellation.store(false, std::memory_order_relaxed);
    // The processors are read on the thread that runs the passes: the first reading sizes
    // the multi-core team, and the record keeps the narrowest seen at any sample or the end.
    ProcessorWatch processors(m_hooks.captureProcessors);
    const auto& given = processors.first();
    // An explicit thread count wins as it stands. Otherwise the first processor reading counts,
    // raised to at least 1, and activeProcessorCount() steps in when there is no reading.
    const int threads =
        multiCoreThreadCount().value_or(given ? static_cast<int>(std::max<std::int64_t>(1, given->activeProcessorCount)) : activeProcessorCount());

    ThermalWatch watch(m_hooks.thermalState, m_hooks.thermalPollInterval);

    auto single = runPass(BenchmarkPhase::singleCore, 1, &processors);
    if (isCancelled()) {
        watch.stop();
        setState({BenchmarkState::Cancelled{}});
        return;
    }
    auto multi = runPass(BenchmarkPhase::multiCore, threads, &processors);
    if (isCancelled()) {
        watch.stop();
        setState({BenchmarkState::Cancelled{}});
        return;
    }

    // Read before the results are reduced, so the last thermal reading falls right after the
    // measured work.
    const std::string worst = watch.finish();
    BenchmarkResult result;
    result.singleCore = makeBreakdown(std::move(single));
    result.multiCore = makeBreakdown(std::move(multi));
    std::vector<std::string> failed;
    for (const auto* pass : {&result.singleCore, &result.multiCore})
        for (const auto& w : pass->workloads)
            if (w.score == 0) failed.push_back(w.name);
    // A workload that failed in both passes is listed twice, and std::unique drops only
    // neighbours, hence the sort: b, a, b becomes a, b.
    std::sort(failed.begin(), failed.end());
    failed.erase(std::unique(failed.begin(), failed.end()), failed.end());
    // The capture must come first: the narrowed processors and the worst thermal state are written
    // over it, and a later capture would replace both.
    result.environment = m_hooks.captureEnvironment();
    processors.narrow(result.environment);
    result.environment.thermalState = worst;
    result.timestamp = m_hooks.now();
    result.thermalState = worst;
    result.failedWorkloadNames = std::move(failed);
    result.benchmarkVersion = std::string(benchmarkVersion);
    {
        // Stored before the Completed state is posted, so an observer that calls lastResult() on
        // completion finds this result.
        std::lock_guard lock(m_mutex);
        m_lastResult = result;
    }
    setState({BenchmarkState::Completed{std::move(result)}});
}

int Benchmark::firstBatchSize(double e) {
    if (e < 0.3) return 7;
    if (e > 3.0) return 3;
    return 5;
}

std::vector<WorkloadResult> Benchmark::runPass(BenchmarkPhase phase, int threads, ProcessorWatch* processors) {
    // A copy taken under the lock, so setWorkloads during a pass changes neither the list nor the
    // count the progress is based on.
    const auto list = workloads();
    const auto n = list.size();
    std::vector<WorkloadResult> results;
    for (std::size_t i = 0; i < n; ++i) {
        if (isCancelled()) break;
        const Workload& workload = *list[i];
        if (!workload.validate()) {
            // A kernel that computes wrong answers is recorded as failed; the
            // other workloads are still measured so the pass keeps every category.
            results.push_back(makeWorkloadResult(workload, {}));
            continue;
        }
        // Progress counts the workloads already passed: the third of four starts at 2/4 = 0.5 and
        // ends at 3/4 = 0.75.
        setState({BenchmarkState::Running{workload.name(), phase, static_cast<double>(i) / static_cast<double>(n)}});

        BatchSampler<MeasuredSample> sampler;
        sampler.measure = [&] { return measureSample(workload, threads); };
        sampler.rawOf = [](const MeasuredSample& s) { return s.sample.raw; };
        sampler.cancelled = [this] { return isCancelled(); };
        sampler.batchSizeFromFirst = [](const MeasuredSample& s) { return firstBatchSize(s.sample.elapsedSeconds); };
        sampler.retakeSize = 5;
        sampler.afterSample = [processors] {
            if (processors) processors->look();
        };
        SampledBatch<MeasuredSample> kept;
        try {
            kept = sampleInBatches(sampler);
        } catch (const std::system_error&) {
            // The machine gave no thread for a sample: the workload is failed, as a wrong
            // answer is, and the others are still measured.
            results.push_back(makeWorkloadResult(workload, {}));
            continue;
        }
        results.push_back(makeWorkloadResult(workload, kept.samples));
        setState(
            {BenchmarkState::Running{workload.name(), phase, static_cast<double>(i + 1) / static_cast<double>(n)}});
    }
    return results;
}

MeasuredSample Benchmark::measureSample(const Workload& workload, int threads) {
    double elapsed = 0;
    double raw = 0;
    std::string unit;
    // Around the whole sample, thread start included: other work then is other work.
    const auto otherLoad = m_hooks.loadGauge ? m_hooks.loadGauge() : std::function<std::optional<double>()>{};
    const auto* cooperative = dynamic_cast<const CooperativeWorkload*>(&workload);
    // Here the work of one run is divided among the threads. In the other branch each copy does
    // the full work, and a single thread goes there even for a cooperative workload.
    if (threads >= 2 && cooperative) {
        const Measurement m = cooperative->runCooperative(threads);
        elapsed = m.elapsed;
        raw = m.work;
        unit = m.unit;
    } else {
        // N dedicated threads, released together once all exist; the group's
        // time starts at the release.
        const int count = std::max(threads, 0);
        // Sized before any thread starts and never grown: each copy writes only its own slot, so
        // no lock is needed, and the joins make the slots visible here. With a count of 0 no
        // thread starts, raw stays 0 and the sample fails.
        std::vector<Measurement> measured(static_cast<std::size_t>(count));
        std::latch ready(count);
        std::latch go(1);
        std::vector<std::thread> group;
        // Room is taken up front, so that growing the vector cannot throw while joinable threads
        // exist.
        group.reserve(measured.size());
        // A copy for every processor keeps to a processor of its own, as a team's threads
        // do (the starter only waits for them).
        const auto places = processorsForTeam(count, runProcessorAllowance(), std::nullopt);
        std::atomic<bool> abandoned{false};
        for (int t = 0; t < count; ++t) {
            const int processor = places.empty() ? -1 : places[static_cast<std::size_t>(t)];
            try {
                // t and processor are captured by value because they change with each turn of the
                // loop; the rest is by reference and outlives the threads, which are joined in
                // this branch.
                group.emplace_back([&, t, processor] {
                    if (processor >= 0) Platform::keepCallingThreadOn(processor);
                    // The gauge reads this copy's waits for a processor as it reads a team's.
                    const GaugedThread gauged;
                    // Counted down after placement and gauge are set up, so neither falls into the
                    // group's time.
                    ready.count_down();
                    go.wait();
                    if (abandoned.load()) return;
                    measured[static_cast<std::size_t>(t)] = workload.measure();
                });
            } catch (const std::system_error&) {
                // Fewer copies would be another measurement: the copies made so far are let
                // go unmeasured and the sample fails.
                abandoned.store(true);
                // The flag is stored before this release, so each waiting copy sees it and skips
                // its work. The joins must follow, since destroying a joinable std::thread ends
                // the program; waiting on ready would hang, as its count can no longer reach 0.
                go.count_down();
                for (auto& thread : group) thread.join();
                throw;
            }
        }
        ready.wait();
        const double t0 = m_hooks.clock();
        go.count_down();
        for (auto& thread : group) thread.join();
        const double t1 = m_hooks.clock();
        // This span includes the data each copy builds inside measure(); the rate below rests on
        // the copies' own timed spans instead.
        elapsed = t1 - t0;

        // The rate of the group is the work of all copies over the span in which
        // they worked, from the earliest timed start to the latest timed end.
        double amount = 0;
        double rateSum = 0;
        double first = std::numeric_limits<double>::infinity();
        double last = -std::numeric_limits<double>::infinity();
        bool timeline = true;
        int working = 0;
        for (const auto& m : measured) {
            unit = m.unit;
            // Written as a negation so that a NaN rate is skipped too. A copy without valid work
            // adds neither amount nor span, but its unit has been taken.
            if (!(m.work > 0)) continue;
            ++working;
            amount += m.amount();
            rateSum += m.work;
            // One working copy without a start time leaves the span unknown, so the group falls
            // back to the sum of the rates.
            if (std::isnan(m.startedAt)) {
                timeline = false;
                continue;
            }
            // Two copies at 10 units/s for 2 s, started at 0 and 1, did 40 units between 0 and 3:
            // about 13.3 units/s, where adding the rates would claim 20.
            first = std::min(first, m.startedAt);
            last = std::max(last, m.startedAt + std::max(m.elapsed, 0.0));
        }
        // A single copy (every single-core sample) keeps the rate it measured itself.
        if (working == 1)
            raw = rateSum;
        else if (amount > 0)
            raw = timeline ? rateOf(amount, last - first) : rateSum;
    }
    BenchmarkSample sample;
    sample.raw = raw;
    sample.elapsedSeconds = elapsed;
    sample.score = sampleScore(raw, elapsed, workload);
    sample.status = (elapsed > 0 && raw > 0) ? WorkloadStatus::success : WorkloadStatus::failed;
    // The gauge is read only now, after the work has ended; without a gauge hook the share is
    // absent.
    return {sample, unit, otherLoad ? otherLoad() : std::nullopt};
}

// Elapsed time only decides whether there is a score, NaN counting as none; it does not scale it,
// because raw is already a rate.
std::int64_t Benchmark::sampleScore(double raw, double elapsed, const Workload& workload) {
    if (!(elapsed > 0)) return 0;
    return rateScore(raw, workload.referenceRate());
}

WorkloadResult Benchmark::makeWorkloadResult(const Workload& workload,
                                             const std::vector<MeasuredSample>& samples) const {
    WorkloadResult result;
    result.name = workload.name();
    result.category = workload.category();
    // runPass passes no samples when validation failed or a thread could not be started. The score
    // stays 0, which puts the name among run()'s failed workloads.
    if (samples.empty()) {
        result.status = WorkloadStatus::failed;
        result.isOfficial = true;
        return result;
    }
    std::vector<double> raws;
    std::vector<std::int64_t> scores;
    for (const auto& s : samples) {
        raws.push_back(s.sample.raw);
        scores.push_back(s.sample.score);
        result.samples.push_back(s.sample);
    }
    const BatchOutcome outcome = batchOutcome(raws, scores, isCancelled());
    result.sampleCV = outcome.spread.cv;
    result.medianRaw = outcome.spread.median;
    result.p10Raw = outcome.spread.p10;
    result.p90Raw = outcome.spread.p90;
    result.madRaw = outcome.spread.mad;
    // The index was found in scores but holds for samples as well, because the loop above fills
    // both in the same order.
    const BenchmarkSample& representative = samples[outcome.representative].sample;
    result.raw = representative.raw;
    result.elapsedSeconds = representative.elapsedSeconds;
    result.score = representative.score;
    result.unit = samples.front().unit;
    result.status = outcome.status;
    result.isOfficial = result.sampleCV <= officialSampleCVLimit;
    // Starts at 0 to collect the highest share, but one sample without a reading makes it absent
    // for good: 0.1 and 0.3 give 0.3, while 0.1, none, 0.3 gives none.
    result.otherLoad = 0.0;
    for (const auto& s : samples) {
        if (!s.otherLoad || !result.otherLoad) result.otherLoad.reset();
        else result.otherLoad = std::max(*result.otherLoad, *s.otherLoad);
    }
    return result;
}

double Benchmark::geometricMean(const std::vector<std::int64_t>& scores) { return scoreGeometricMean(scores); }

BenchmarkBreakdown Benchmark::makeBreakdown(std::vector<WorkloadResult> results) {
    BenchmarkBreakdown breakdown;
    for (auto category : allWorkloadCategories) {
        std::vector<std::int64_t> scores;
        for (const auto& r : results)
            if (r.category == category) scores.push_back(r.score);
        // A category without workloads gets no entry, whereas failed workloads stay in with their
        // score of 0.
        if (scores.empty()) continue;
        breakdown.perCategory[category] = roundedGeometricMean(scores);
    }
    std::vector<WeightedScore> weighted;
    for (const auto& [category, weight] : categoryWeights()) {
        const auto it = breakdown.perCategory.find(category);
        // A missing category is handed on as absent, not as 0, so the total can tell it from one
        // that scored 0.
        weighted.push_back({weight, it == breakdown.perCategory.end() ? std::nullopt : std::optional(it->second)});
    }
    breakdown.totalScore = weightedScoreTotal(weighted);
    // Moved last, since the category scores above are read from results.
    breakdown.workloads = std::move(results);
    return breakdown;
}

}  // namespace BenchmarkKit
