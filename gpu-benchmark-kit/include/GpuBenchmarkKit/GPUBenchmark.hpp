#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BenchmarkKit/WorkSplit.hpp"
#include "GpuBenchmarkKit/GPUResult.hpp"

namespace GpuBenchmarkKit {

/// The compute device a runner measures.
struct GPUDeviceInfo {
    std::string name;
    std::string type;  ///< "GPU", "CPU", "Accelerator" or "Other"
    friend bool operator==(const GPUDeviceInfo&, const GPUDeviceInfo&) = default;
};

/// One entry of the run: its name, its category and the operation that measures
/// one complete sample.
struct GPUWorkload {
    std::string name;
    GPUWorkloadCategory category = GPUWorkloadCategory::compute;
    std::function<GPUWorkloadResult()> measure;
};

/// Builds the run's workloads once per run.
using GPUWorkloadFactory = std::function<std::vector<GPUWorkload>()>;

/// The GPU compute benchmark on the machine's OpenCL device: a graphics device
/// when one is installed, else the processor through PoCL (named as such in the
/// result, which then is never official).
///
/// `run()` blocks the calling thread for the whole run (the caller picks a
/// worker); the other members are thread-safe. The observer is called on the
/// run's thread, only when the state changed.
class GPUBenchmark {
public:
    static constexpr const char* benchmarkVersion = "4.1";
    /// Why a run cannot start: names what is missing and what to install.
    static constexpr const char* unavailableMessage = BaseKit::RunTimeText::marked(
        "OpenCL is not available on this machine: no OpenCL platform with a device was found. Install the "
        "OpenCL driver of the graphics card (mesa-opencl-icd, intel-opencl-icd or the vendor's own), or "
        "pocl-opencl-icd to measure the processor instead");
    using StateObserver = std::function<void(const GPUBenchmarkState&)>;

    /// Opens the default OpenCL device; without one the runner exists and every
    /// run fails at once.
    GPUBenchmark();
    /// A runner over a given device and workloads; `device` absent stands for a
    /// machine without a compute device. `loadGauge` measures the load other work
    /// put on the processors around every sample.
    GPUBenchmark(std::optional<GPUDeviceInfo> device, GPUWorkloadFactory workloads,
                 BenchmarkKit::LoadGauge loadGauge = BenchmarkKit::liveLoadGauge());
    GPUBenchmark(const GPUBenchmark&) = delete;
    GPUBenchmark& operator=(const GPUBenchmark&) = delete;

    static const std::map<GPUWorkloadCategory, double>& categoryWeights();

    GPUBenchmarkState state() const;
    std::optional<GPUBenchmarkResult> lastResult() const;
    const std::optional<GPUDeviceInfo>& device() const { return m_device; }
    bool isAvailable() const { return m_device.has_value(); }

    void setStateObserver(StateObserver observer);

    /// Measures the four workloads, three samples each (three more when the first
    /// three vary by more than 5 %). Ends in `completed`, in `idle` when
    /// cancelled, or in `failed` when there is no device.
    void run();
    /// Ends the run after the sample in flight; nothing of it is kept.
    void cancel();

private:
    bool isCancelled() const;
    void publish(const GPUBenchmarkState& state);

    mutable std::mutex m_mutex;
    std::mutex m_notifyMutex;
    GPUBenchmarkState m_state;
    std::optional<GPUBenchmarkResult> m_lastResult;
    bool m_cancelled = false;
    std::optional<GPUDeviceInfo> m_device;
    GPUWorkloadFactory m_workloads;
    BenchmarkKit::LoadGauge m_loadGauge = BenchmarkKit::liveLoadGauge();
    StateObserver m_observer;
};

/// 0 for an empty list or any score 0, else the exponential of the mean logarithm.
double gpuGeometricMean(const std::vector<std::int64_t>& scores);

/// Per-category rounded geometric means and their weighted total, by the same
/// rule as the CPU breakdown: a category without results is left out and the
/// others reweighted; 0 when a weighted category scored 0.
GPUBreakdown makeGPUBreakdown(const std::vector<GPUWorkloadResult>& results);

/// The workload's result from the samples of its kept set: the sample at index
/// count ÷ 2 of a stable sort by score, and the raw rates' statistics.
GPUWorkloadResult summariseGPUSamples(const std::vector<GPUWorkloadResult>& samples, double cv, bool cancelled);

}  // namespace GpuBenchmarkKit
