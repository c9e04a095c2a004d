#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "AIBenchmarkKit/AIBenchmarkResult.hpp"

namespace AIBenchmarkKit {

/// What the AI runner is doing.
struct AIBenchmarkState {
    struct Running {
        std::string workloadName;
        double percent = 0;  ///< fraction of the run, 0 to 1
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Completed {
        AIBenchmarkResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    /// Shared with the screen's interface; this runner never enters it.
    struct Failed {
        std::string message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };

    std::variant<Running, Completed, Failed, Idle> value = Idle{};

    bool isRunning() const { return std::holds_alternative<Running>(value); }
    friend bool operator==(const AIBenchmarkState&, const AIBenchmarkState&) = default;
};

/// The AI benchmark: nine workloads in a fixed order, each sampled three times
/// (three more when the first three scatter by more than 5 %), each sample taken
/// until two takes agree within 10 % (`agreeingTake`), reduced to one
/// result per workload and combined into scores per compute unit, with an
/// estimate of the local language models this machine could run.
///
/// `run()` blocks its caller until the run ends; call it off the GUI thread.
/// Every workload runs on a worker thread of its own, one at a time, its BLAS
/// products on as many threads as the machine has (the process's count is
/// restored after each). `cancel()`
/// and the accessors may be called from any thread; state changes reach the
/// observer on the thread that runs `run()`, only when the state changed.
class AIBenchmark {
  public:
    using WorkloadFunction = std::function<AIWorkloadResult()>;
    struct Entry {
        std::string label;
        WorkloadFunction workload;
    };

    /// Where the runner reads machine state; tests replace them.
    struct Hooks {
        std::function<std::vector<Entry>()> workloadTable;
        std::function<std::string()> thermalState;
        std::function<BenchmarkKit::BenchmarkEnvironment()> captureEnvironment;
        /// The processors read on the runner's thread as the run starts; the record keeps
        /// the narrower of this and the end's. None: the end's reading stands.
        std::function<BenchmarkKit::BenchmarkEnvironment()> captureProcessors;
        std::function<BenchmarkKit::BenchmarkDate()> now;
        /// Installed memory for the capability estimate; none reads the machine's.
        std::optional<std::uint64_t> physicalMemory;
        /// Linux sends no thermal-change notification; the state is read this often.
        std::chrono::milliseconds thermalPollInterval{1000};
    };
    static Hooks liveHooks();

    static inline constexpr std::string_view benchmarkVersion = "4.1";
    /// The nine workloads in running order.
    static std::vector<Entry> defaultWorkloadTable();

    explicit AIBenchmark(Hooks hooks = liveHooks());
    AIBenchmark(const AIBenchmark&) = delete;
    AIBenchmark& operator=(const AIBenchmark&) = delete;

    void setStateObserver(std::function<void(const AIBenchmarkState&)> observer);
    void setLastResultObserver(std::function<void(const std::optional<AIBenchmarkResult>&)> observer);

    /// One complete run: ends in `completed` with a new `lastResult`, or, when
    /// cancelled, in `idle` with `lastResult` unchanged. Clears any earlier
    /// cancel request first.
    void run();
    /// Asks the run to stop at its next check and the workload in progress to
    /// give up at its next poll. Does not wait.
    void cancel();

    AIBenchmarkState state() const;
    std::optional<AIBenchmarkResult> lastResult() const;

    /// `candidate` when it ranks strictly above `current` (nominal 0, fair 1,
    /// serious 2, critical 3, any other text 0), otherwise `current`.
    static std::string worseThermalState(const std::string& current, const std::string& candidate);

    /// One workload's result from its kept sample runs (in run order) and their
    /// coefficient of variation, with the widest take spread and the highest load of
    /// the runs (absent when any run's is).
    static AIWorkloadResult reduceRuns(const std::vector<AIWorkloadResult>& runs, double cv, bool cancelled);

  private:
    void setState(AIBenchmarkState state);
    void setLastResult(AIBenchmarkResult result);
    /// Runs `workload` on a worker thread, its BLAS products on the machine's
    /// thread count, and waits for its result.
    static AIWorkloadResult runOffThread(const WorkloadFunction& workload);

    Hooks m_hooks;
    mutable std::mutex m_mutex;
    AIBenchmarkState m_state;
    std::optional<AIBenchmarkResult> m_lastResult;
    std::function<void(const AIBenchmarkState&)> m_stateObserver;
    std::function<void(const std::optional<AIBenchmarkResult>&)> m_resultObserver;
    std::atomic<bool> m_cancelled{false};
};

}  // namespace AIBenchmarkKit
