/*
 * Runs the GPU workloads one after another, reduces the samples of each to one result, scores them
 * by category and announces the progress. run() drives all of this, and its state changes go
 * through publish(), which stores a state before the observer hears of it. One mutex guards the
 * state, the last result and the cancel flag; a second guards the observer and keeps notifications
 * in order. cancel() only sets a flag, which run() and the sampler poll.
 */
#include "GpuBenchmarkKit/GPUBenchmark.hpp"

#include <algorithm>
#include <cmath>

#include "BenchmarkKit/BatchSampling.hpp"
#include "BenchmarkKit/ScoreMath.hpp"
#include "BenchmarkKit/ThermalState.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "OpenCLRunner.hpp"

namespace GpuBenchmarkKit {


namespace {

constexpr int samplesPerSet = 3;

}  // namespace

// Without a device both members stay empty, which run() reports as a failure. The device's
// description is read before the pointer is moved into the workload factory.
GPUBenchmark::GPUBenchmark() {
    if (auto device = ComputeDevice::openDefault()) {
        m_device = deviceInfo(*device);
        m_workloads = openCLWorkloads(std::move(device));
    }
}

GPUBenchmark::GPUBenchmark(std::optional<GPUDeviceInfo> device, GPUWorkloadFactory workloads,
                           BenchmarkKit::LoadGauge loadGauge)
    : m_device(std::move(device)), m_workloads(std::move(workloads)), m_loadGauge(std::move(loadGauge)) {}

// The weights add up to 1 (0.35 + 0.3 + 0.2 + 0.15); keep that sum when changing one.
const std::map<GPUWorkloadCategory, double>& GPUBenchmark::categoryWeights() {
    static const std::map<GPUWorkloadCategory, double> weights{
        {GPUWorkloadCategory::compute, 0.35},
        {GPUWorkloadCategory::imageProcessing, 0.3},
        {GPUWorkloadCategory::simulation, 0.2},
        {GPUWorkloadCategory::rendering, 0.15},
    };
    return weights;
}

GPUBenchmarkState GPUBenchmark::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<GPUBenchmarkResult> GPUBenchmark::lastResult() const {
    std::lock_guard lock(m_mutex);
    return m_lastResult;
}

void GPUBenchmark::setStateObserver(StateObserver observer) {
    std::lock_guard lock(m_notifyMutex);
    m_observer = std::move(observer);
}

// run() clears this flag as it starts, so a cancel counts only for a run already past that point.
void GPUBenchmark::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
}

bool GPUBenchmark::isCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

// The notify mutex is taken first and held through the callback; the state mutex is released
// before it. An observer may therefore call state() or cancel(), but not setStateObserver(), which
// would wait for the mutex held here.
void GPUBenchmark::publish(const GPUBenchmarkState& state) {
    std::lock_guard notify(m_notifyMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_state == state) return;
        m_state = state;
        // Only a completed run replaces the last result; a cancelled or failed one leaves the
        // earlier result in place.
        if (const auto* done = state.as<GPUBenchmarkState::Completed>()) m_lastResult = done->result;
    }
    if (m_observer) m_observer(state);
}

double gpuGeometricMean(const std::vector<std::int64_t>& scores) { return BenchmarkKit::scoreGeometricMean(scores); }

GPUBreakdown makeGPUBreakdown(const std::vector<GPUWorkloadResult>& results) {
    GPUBreakdown breakdown;
    for (const auto category : allGPUWorkloadCategories) {
        std::vector<std::int64_t> scores;
        for (const auto& r : results)
            if (r.category == category) scores.push_back(r.score);
        // Two compute scores of 100 and 400 give 200. A category without results gets no entry,
        // which the total below must tell apart from a score of 0.
        if (!scores.empty()) breakdown.perCategory[category] = BenchmarkKit::roundedGeometricMean(scores);
    }
    std::vector<BenchmarkKit::WeightedScore> weighted;
    for (const auto& [category, weight] : GPUBenchmark::categoryWeights()) {
        const auto it = breakdown.perCategory.find(category);
        weighted.push_back({weight, it == breakdown.perCategory.end() ? std::nullopt : std::optional(it->second)});
    }
    breakdown.totalScore = BenchmarkKit::weightedScoreTotal(weighted);
    breakdown.workloads = results;
    return breakdown;
}

GPUWorkloadResult summariseGPUSamples(const std::vector<GPUWorkloadResult>& samples, double cv, bool cancelled) {
    return BenchmarkKit::summariseResultBatch(samples, cv, cancelled);
}

void GPUBenchmark::run() {
    if (!m_device || !m_workloads) {
        publish(GPUBenchmarkState::failed(unavailableMessage));
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Clears what an earlier cancel left behind; otherwise this run would stop before its
        // first workload.
        m_cancelled = false;
    }

    // The most severe thermal state from the start of the run to its end,
    // sampled around every measurement.
    std::string thermal = BenchmarkKit::thermalStateString();
    // The processors the run is held to, read on its own thread at the start and after
    // every sample: the record keeps the narrowest, also one that was widened again.
    BenchmarkKit::ProcessorWatch processors(BenchmarkKit::BenchmarkEnvironment::captureProcessors);
    auto noteThermal = [&thermal, &processors] {
        thermal = BenchmarkKit::worstThermalState(thermal, BenchmarkKit::thermalStateString());
        processors.look();
    };

    const std::vector<GPUWorkload> workloads = m_workloads();
    std::vector<GPUWorkloadResult> results;
    for (std::size_t index = 0; index < workloads.size(); ++index) {
        if (isCancelled()) break;
        const GPUWorkload& workload = workloads[index];
        // The step of 0.25 fits a list of four: the workloads start at 0, 0.25, 0.5 and 0.75, and
        // the completed state takes the place of 1.
        publish(GPUBenchmarkState::running(workload.name, static_cast<double>(index) * 0.25));

        BenchmarkKit::BatchSampler<GPUWorkloadResult> sampler;
        // The host drives every kernel (and with PoCL runs it): other work on the
        // processors slows the sample, so each one says how much there was.
        sampler.measure = [&] {
            // The gauge is started before the measurement and read right after it, so that the
            // reading spans the sample. With no gauge the load stays absent, which is different
            // from 0.
            const auto gauge = m_loadGauge ? m_loadGauge() : std::function<std::optional<double>()>{};
            GPUWorkloadResult sample = workload.measure();
            sample.otherLoad = gauge ? gauge() : std::nullopt;
            return sample;
        };
        sampler.rawOf = [](const GPUWorkloadResult& sample) { return sample.raw; };
        sampler.cancelled = [this] { return isCancelled(); };
        sampler.afterSample = noteThermal;
        sampler.batchSize = samplesPerSet;
        sampler.retakeSize = samplesPerSet;
        const auto kept = BenchmarkKit::sampleInBatches(sampler);
        if (kept.samples.empty()) continue;
        results.push_back(summariseGPUSamples(kept.samples, kept.cv, isCancelled()));
    }

    // Checked again after the loop, because a cancel during the last workload ends the loop
    // normally. The results gathered so far are dropped.
    if (isCancelled()) {
        publish(GPUBenchmarkState::idle());
        return;
    }

    const std::string finalThermal = BenchmarkKit::worstThermalState(thermal, BenchmarkKit::thermalStateString());
    GPUBreakdown breakdown = makeGPUBreakdown(results);
    std::vector<std::string> failed;
    // A score of 0 marks a failure. It also pulls its category's geometric mean to 0, and with it
    // the total.
    for (const auto& r : results)
        if (r.score == 0) failed.push_back(r.name);
    auto environment = BenchmarkKit::BenchmarkEnvironment::capture();
    // These two steps must follow the capture, which describes the machine only as it is now; they
    // put in the narrowest processor set and the worst thermal state of the whole run.
    processors.narrow(environment);
    environment.thermalState = finalThermal;
    GPUBenchmarkResult result(std::move(breakdown), BenchmarkKit::benchmarkNow(), finalThermal, std::move(failed),
                              benchmarkVersion, std::move(environment), m_device->name, m_device->type);
    const GPUBenchmarkState completed = GPUBenchmarkState::completed(result);
    publish(completed);
}

}  // namespace GpuBenchmarkKit
