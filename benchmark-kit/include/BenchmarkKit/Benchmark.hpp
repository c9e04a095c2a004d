#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkState.hpp"
#include "BenchmarkKit/Workload.hpp"

namespace BenchmarkKit {

/// One measured sample and the unit its workload reported for it.
struct MeasuredSample {
    BenchmarkSample sample;
    std::string unit;
    /// The share of the processors other work took while it ran; absent: not measured.
    std::optional<double> otherLoad;
};

/// The CPU benchmark: every workload measured in a single-core pass and then
/// a multi-core pass, re-sampled until its samples agree, scored against its
/// reference rate, combined per category and into a weighted total.
///
/// `run()` blocks until the run ends; call it off the GUI thread. `cancel()` and
/// the accessors may be called from any thread. State changes are reported to
/// the observer on the thread that runs `run()`.
class Benchmark {
  public:
    using WorkloadPtr = std::shared_ptr<const Workload>;

    /// Where the runner reads time and machine state; tests replace them.
    struct Hooks {
        std::function<double()> clock;                             ///< monotonic seconds
        std::function<std::string()> thermalState;                 ///< current thermal-state text
        std::function<BenchmarkEnvironment()> captureEnvironment;  ///< at the end of a run
        /// The processors the calling thread is given (count, machine, worth, limit), read
        /// once where the multi-core team is sized; the record keeps the narrower of this
        /// and the end's reading, so a run is never recorded with more than it ran on.
        /// None: the team is sized from the live allowance and the end's reading stands.
        std::function<BenchmarkEnvironment()> captureProcessors;
        std::function<BenchmarkDate()> now;                        ///< the result's timestamp
        /// Linux sends no thermal-change notification; the state is read this often.
        std::chrono::milliseconds thermalPollInterval{1000};
        /// Starts measuring the load of other work around one sample; what it returns
        /// reads the share of the processors that work took since (absent: unknown).
        /// None: the load is not measured, and the result is not official.
        std::function<std::function<std::optional<double>()>()> loadGauge;
    };
    static Hooks liveHooks();

    static inline constexpr std::string_view benchmarkVersion = "4.1";
    /// The sixteen default workloads in running order, built once.
    static const std::vector<WorkloadPtr>& defaultWorkloads();
    /// The same sixteen built afresh, each doing `scale` of its full work: quick
    /// checks of whole runs. Only the full scale gives benchmark scores.
    static std::vector<WorkloadPtr> makeDefaultWorkloads(WorkloadScale scale);
    /// Weight of each category in a pass's total.
    static const std::map<WorkloadCategory, double>& categoryWeights();

    explicit Benchmark(std::vector<WorkloadPtr> workloads, std::optional<int> multiCoreThreadCount = std::nullopt,
                       Hooks hooks = liveHooks());
    ~Benchmark();
    Benchmark(const Benchmark&) = delete;
    Benchmark& operator=(const Benchmark&) = delete;

    void setStateObserver(std::function<void(const BenchmarkState&)> observer);

    /// One complete run; ends in `completed` with a new `lastResult`, or in
    /// `cancelled` with `lastResult` unchanged.
    void run();
    /// Asks the run to stop at its next check and the workloads to end their loops.
    void cancel();

    BenchmarkState state() const;
    std::optional<BenchmarkResult> lastResult() const;
    std::vector<WorkloadPtr> workloads() const;
    void setWorkloads(std::vector<WorkloadPtr> workloads);
    std::optional<int> multiCoreThreadCount() const;
    void setMultiCoreThreadCount(std::optional<int> threads);
    bool isCancelled() const { return m_cancelled.load(); }

    // The pieces of a run, callable on their own.

    /// One pass over the workloads at the given thread count; `processors`, when given,
    /// looks at the run's allowance after every sample.
    std::vector<WorkloadResult> runPass(BenchmarkPhase phase, int threads, ProcessorWatch* processors = nullptr);
    /// One sample: a cooperative workload spreads itself over `threads`; any
    /// other runs as `threads` copies on dedicated threads released together.
    MeasuredSample measureSample(const Workload& workload, int threads);
    /// The workload's result from its kept samples.
    WorkloadResult makeWorkloadResult(const Workload& workload, const std::vector<MeasuredSample>& samples) const;

    /// 100 x raw / reference rate, truncated, at least 1; 0 when elapsed, raw or
    /// the reference rate is not above 0.
    static std::int64_t sampleScore(double raw, double elapsed, const Workload& workload);
    /// Per-category geometric means and the weighted total of one pass: a
    /// category without any result is left out and the others reweighted; a
    /// weighted category that scored 0 makes the total 0.
    static BenchmarkBreakdown makeBreakdown(std::vector<WorkloadResult> results);
    /// 0 for an empty list or any score of 0, else exp of the mean logarithm.
    static double geometricMean(const std::vector<std::int64_t>& scores);
    /// How many samples the first batch takes, from the first sample's duration.
    static int firstBatchSize(double firstElapsedSeconds);

  private:
    void setState(BenchmarkState state);

    Hooks m_hooks;
    mutable std::mutex m_mutex;
    BenchmarkState m_state;
    std::optional<BenchmarkResult> m_lastResult;
    std::vector<WorkloadPtr> m_workloads;
    std::optional<int> m_multiCoreThreadCount;
    std::function<void(const BenchmarkState&)> m_observer;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace BenchmarkKit
