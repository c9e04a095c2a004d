/*
 * Runs a table of AI workloads one after another and turns their samples into one scored result.
 * `run()` drives it all: each table entry is sampled in batches through `runOffThread`,
 * `reduceRuns` condenses the kept samples to one row, and the rows become the final result
 * together with the worst thermal state and the narrowest processor allowance. State and last
 * result sit behind one mutex and are announced through observers, which are called after the
 * mutex is released. Cancelling uses two atomic flags, one for this runner and one that the
 * workloads poll.
 */
#include "AIBenchmarkKit/AIBenchmark.hpp"

#include <algorithm>
#include <future>
#include <optional>
#include <thread>

#include "AIBenchmarkKit/AIWorkloads.hpp"
#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/BatchSampling.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "BenchmarkKit/ThermalWatch.hpp"
#include "WorkloadTable.hpp"

namespace AIBenchmarkKit {


// `physicalMemory` and `thermalPollInterval` keep their defaults: the machine's own memory and one
// second.
AIBenchmark::Hooks AIBenchmark::liveHooks() {
    Hooks hooks;
    hooks.workloadTable = defaultWorkloadTable;
    hooks.thermalState = BenchmarkKit::thermalStateString;
    hooks.captureEnvironment = BenchmarkKit::BenchmarkEnvironment::capture;
    hooks.captureProcessors = BenchmarkKit::BenchmarkEnvironment::captureProcessors;
    hooks.now = BenchmarkKit::benchmarkNow;
    return hooks;
}

std::vector<AIBenchmark::Entry> AIBenchmark::defaultWorkloadTable() { return aiWorkloadTable({}); }

// Building the table measures nothing; work starts when an entry is called. The entries outlive
// this call, so they hold `counts` by value.
std::vector<AIBenchmark::Entry> aiWorkloadTable(AIWorkloadCounts counts) {
    using Entry = AIBenchmark::Entry;
    // Every workload keeps processors busy (the OpenCL ones feed their device from
    // them, or run on them): each is taken until two takes agree, with the load it met.
    auto classifier = [counts](const char* name, AIComputeUnits units, const char* label) {
        // Copies the `name` and `label` pointers, not their text, so callers must pass strings
        // that outlive the table, as the literals below do.
        return Entry{name, [=] {
                         return agreeingTake(
                             [&] {
                                 // The target is looked up when the entry runs, not when the table
                                 // is built.
                                 return imageClassifier(name, label, modelTargetFor(int(units)),
                                                        counts.classifier);
                             },
                             liveTakeProbe(), counts.takes);
                     }};
    };
    auto encoder = [counts](const char* name, AIComputeUnits units, const char* label) {
        return Entry{name, [=] {
                         return agreeingTake(
                             [&] {
                                 return transformerEncoder(name, label, modelTargetFor(int(units)),
                                                           counts.encoder);
                             },
                             liveTakeProbe(), counts.takes);
                     }};
    };
    // The order here is the running order. The first three workloads are not handed their label,
    // so changing it alters the progress text but not the name in their result.
    return {
        {"LLM Prefill",
         [counts] { return agreeingTake([&] { return llmPrefill(counts.prefill); }, liveTakeProbe(), counts.takes); }},
        {"LLM Decode",
         [counts] { return agreeingTake([&] { return llmDecode(counts.decode); }, liveTakeProbe(), counts.takes); }},
        {"Conv2D (BNNS)", [counts] {
             return agreeingTake([&] { return convolution(counts.convolution); }, liveTakeProbe(), counts.takes);
         }},
        classifier("Core ML (CPU)", AIComputeUnits::cpuOnly, "CPU"),
        classifier("Core ML (GPU)", AIComputeUnits::cpuAndGPU, "GPU"),
        classifier("Core ML (ANE)", AIComputeUnits::all, "ANE"),
        encoder("Transformer (CPU)", AIComputeUnits::cpuOnly, "CPU"),
        encoder("Transformer (GPU)", AIComputeUnits::cpuAndGPU, "GPU"),
        encoder("Transformer (ANE)", AIComputeUnits::all, "ANE"),
    };
}

AIBenchmark::AIBenchmark(Hooks hooks) : m_hooks(std::move(hooks)) {}

void AIBenchmark::setStateObserver(std::function<void(const AIBenchmarkState&)> observer) {
    std::lock_guard lock(m_mutex);
    // Does not wait for a notification under way: `setState` may already have copied the previous
    // observer and can still call it after this returns.
    m_stateObserver = std::move(observer);
}

void AIBenchmark::setLastResultObserver(std::function<void(const std::optional<AIBenchmarkResult>&)> observer) {
    std::lock_guard lock(m_mutex);
    m_resultObserver = std::move(observer);
}

AIBenchmarkState AIBenchmark::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<AIBenchmarkResult> AIBenchmark::lastResult() const {
    std::lock_guard lock(m_mutex);
    return m_lastResult;
}

void AIBenchmark::setState(AIBenchmarkState state) {
    std::function<void(const AIBenchmarkState&)> observer;
    {
        std::lock_guard lock(m_mutex);
        // An equal state is dropped, so the observer hears only real changes.
        if (m_state == state) return;
        m_state = state;
        observer = m_stateObserver;
    }
    // Called on a copy with the mutex released, so an observer may call `state()` or
    // `lastResult()` without deadlocking on the non-recursive mutex.
    if (observer) observer(state);
}

void AIBenchmark::setLastResult(AIBenchmarkResult result) {
    std::function<void(const std::optional<AIBenchmarkResult>&)> observer;
    std::optional<AIBenchmarkResult> value(std::move(result));
    {
        std::lock_guard lock(m_mutex);
        // The first result differs from the empty optional, so it is announced.
        if (m_lastResult == value) return;
        m_lastResult = value;
        observer = m_resultObserver;
    }
    if (observer) observer(value);
}

// Both flags are needed: the first ends the sampling and the table loop, the second reaches inside
// the workload in progress. The second is shared by the whole process, not held per runner.
void AIBenchmark::cancel() {
    m_cancelled.store(true);
    aiBenchCancellation.store(true, std::memory_order_relaxed);
}

std::string AIBenchmark::worseThermalState(const std::string& current, const std::string& candidate) {
    return BenchmarkKit::worstThermalState(current, candidate);
}

AIWorkloadResult AIBenchmark::runOffThread(const WorkloadFunction& workload) {
    // A thread of its own per run: the caller's thread may be the one that
    // must stay free, and a fresh thread shares no state with the last run.
    // Every product of the AI workloads runs on the whole machine, whatever count
    // the process was left at: a Run All measures the same as an AI-only run.
    const BenchmarkKit::BlasThreadScope blasThreads(BenchmarkKit::BlasThreadScope::machineThreads());
    std::packaged_task<AIWorkloadResult()> task(workload);
    // The future has to be taken before the task is moved into the thread.
    auto future = task.get_future();
    std::thread worker(std::move(task));
    worker.join();
    // An exception from the workload is rethrown here on the caller's thread, after the join. The
    // BLAS scope ends only on return, so it covers the whole workload.
    return future.get();
}

AIWorkloadResult AIBenchmark::reduceRuns(const std::vector<AIWorkloadResult>& runs, double cv, bool cancelled) {
    AIWorkloadResult result = BenchmarkKit::summariseResultBatch(runs, cv, cancelled);
    // The result answers for every run kept: the widest spread and the highest load
    // of them, and a reason when a run that failed knew one.
    result.takeSpread = 0;
    // Starts at zero, not absent, because absent is sticky in the loop: loads 0.02, 0.07, absent,
    // 0.05 give 0.02, 0.07, absent, absent.
    result.otherLoad = 0.0;
    for (const auto& run : runs) {
        result.takeSpread = std::max(result.takeSpread, run.takeSpread);
        if (!run.otherLoad || !result.otherLoad)
            result.otherLoad.reset();
        else
            result.otherLoad = std::max(*result.otherLoad, *run.otherLoad);
        // The first known reason wins, and only when the summary scored 0, so a good result
        // carries no reason from a failed run.
        if (result.failureReason.empty() && result.score == 0) result.failureReason = run.failureReason;
    }
    return result;
}

void AIBenchmark::run() {
    // Cleared before anything else, so a request made before the run starts has no effect on it.
    m_cancelled.store(false);
    aiBenchCancellation.store(false, std::memory_order_relaxed);

    // The workloads' threads are sized from the allowance as each run starts; the record
    // keeps the narrowest allowance seen after any sample or at the end, never a wider one.
    BenchmarkKit::ProcessorWatch processors(m_hooks.captureProcessors);
    BenchmarkKit::ThermalWatch watch(m_hooks.thermalState, m_hooks.thermalPollInterval);
    const auto table = m_hooks.workloadTable();
    const double count = static_cast<double>(table.size());
    std::vector<AIWorkloadResult> results;

    for (std::size_t i = 0; i < table.size(); ++i) {
        if (m_cancelled.load()) break;
        // Progress counts finished entries: with nine, the third starts at 2/9, about 0.22, and
        // the last at 8/9, about 0.89. That stays below the fixed 0.9 of the closing step; a table
        // of more than ten entries would pass it.
        setState({AIBenchmarkState::Running{table[i].label, static_cast<double>(i) / count}});
        BenchmarkKit::BatchSampler<AIWorkloadResult> sampler;
        sampler.measure = [&] { return runOffThread(table[i].workload); };
        sampler.rawOf = [](const AIWorkloadResult& run) { return run.raw; };
        sampler.cancelled = [this] { return m_cancelled.load(); };
        sampler.batchSize = 3;
        sampler.retakeSize = 3;
        // Looks after each sample, so an allowance that narrows only briefly in mid-run can still
        // reach the record.
        sampler.afterSample = [&processors] { processors.look(); };
        const auto kept = BenchmarkKit::sampleInBatches(sampler);
        // Without a kept sample there is nothing to reduce, so the workload gets no row.
        if (kept.samples.empty()) continue;
        results.push_back(reduceRuns(kept.samples, kept.cv, m_cancelled.load()));
    }

    // Catches a cancel during the last workload as well as one that broke the loop; the rows
    // gathered so far are dropped. A request arriving after this check no longer stops the run.
    if (m_cancelled.load()) {
        watch.stop();
        setState({AIBenchmarkState::Idle{}});
        return;
    }

    setState({AIBenchmarkState::Running{"Estimating", 0.9}});
    const std::string worst = watch.finish();
    auto environment = m_hooks.captureEnvironment();
    // Must come before `environment` is moved into the result.
    processors.narrow(environment);
    auto result = makeAIBenchmarkResult(std::move(results), worst, std::move(environment), m_hooks.now(),
                                        m_hooks.physicalMemory);
    // Stored before the state changes, so an observer told of completion already finds the new
    // `lastResult()`.
    setLastResult(result);
    setState({AIBenchmarkState::Completed{std::move(result)}});
}

}  // namespace AIBenchmarkKit
