#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AIBenchmarkKit/AICapabilityEstimate.hpp"
#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BenchmarkJson.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkSample.hpp"

namespace AIBenchmarkKit {

/// The result of one AI workload: the representative sample run's rate, labels
/// and latencies, with the spread of all kept sample runs.
struct AIWorkloadResult {
    std::string name;
    std::int64_t score = 0;  ///< 0: the workload failed or produced nothing
    double raw = 0;          ///< rate in `unit`
    std::string unit;        ///< "tok/s", "img/s" or "pred/s"
    std::string backend;     ///< what really ran the workload
    std::string computeUnit; ///< "CPU", "GPU" or "ANE": the back-end score it counts toward
    std::string precision;   ///< "FP32" or "FP16"
    double firstLatency = 0; ///< milliseconds
    double p50Latency = 0;
    double p95Latency = 0;
    double sampleCV = 0;
    double sampleMAD = 0;
    double sampleP10 = 0;
    double sampleP90 = 0;
    std::vector<BenchmarkKit::BenchmarkSample> samples;
    BenchmarkKit::WorkloadStatus status = BenchmarkKit::WorkloadStatus::success;
    bool isOfficial = true;
    /// Why the workload could not run, when that is known (`noComputeDeviceReason`,
    /// `modelLoadFailedReason`);
    /// empty when it ran.
    std::string failureReason;
    /// The share of this process's processors (0 to 1) that other normal-priority work
    /// used while the kept takes ran, the highest of them; absent when it could not be
    /// measured.
    std::optional<double> otherLoad;
    /// How far apart the takes behind the result were, (highest - lowest) / highest raw:
    /// of the two that agreed, or of all when none did (then above `takeAgreement`).
    double takeSpread = 0;

    friend bool operator==(const AIWorkloadResult&, const AIWorkloadResult&) = default;
};

/// The failure reason of a workload made for a device the machine does not have.
inline constexpr std::string_view noComputeDeviceReason = "no OpenCL device";
/// The failure reason of a network that could not be built on its target.
inline constexpr std::string_view modelLoadFailedReason = "the network could not be loaded";
/// Two takes of a workload agree when their raws differ by at most this share of the
/// higher one.
inline constexpr double takeAgreement = 0.10;
/// The load above which a result is not official, as for every benchmark.
inline constexpr double officialLoadLimit = BenchmarkKit::officialLoadLimit;

/// The scored outcome of one completed AI benchmark run.
struct AIBenchmarkResult {
    std::int64_t totalScore = 0;
    std::int64_t cpuScore = 0;
    std::int64_t gpuScore = 0;
    std::int64_t aneScore = 0;
    std::vector<AIWorkloadResult> workloads;
    AICapabilityEstimate capability;
    BenchmarkKit::BenchmarkDate timestamp{};
    std::string thermalState = "nominal";
    std::vector<std::string> failedWorkloadNames;
    std::string benchmarkVersion;
    BenchmarkKit::BenchmarkEnvironment environment;

    bool isComplete() const { return failedWorkloadNames.empty(); }
    /// Complete, run in an official environment, no "GPU" workload run on a
    /// processor standing in for a graphics device (PoCL), and every workload taken
    /// under a measured load of at most `officialLoadLimit` (results saved without
    /// a load are not official); the workloads' spread is not looked at.
    bool isOfficial() const;
    /// The highest `otherLoad` of the workloads; absent when any is.
    std::optional<double> highestOtherLoad() const;

    friend bool operator==(const AIBenchmarkResult&, const AIBenchmarkResult&) = default;
};

/// The back-end label of a workload run on an OpenCL device of kind `deviceType`
/// named `deviceName`: the kind is named unless it is a graphics device.
std::string openCLBackendLabel(const std::string& deviceName, const std::string& deviceType);
/// Whether the workload counts toward the GPU score but ran on a processor-kind
/// OpenCL device (its label says so).
bool ranOnProcessorDevice(const AIWorkloadResult& workload);

/// Geometric mean of the scores rounded half away from zero; 0 for an empty
/// list or when any score is 0.
std::int64_t geometricMeanScore(const std::vector<std::int64_t>& scores);

/// Builds a finished run's result: the scores overall and per compute unit, the
/// capability estimate from the "LLM Decode" rate (0 without one) and the
/// failed workloads in order. `environment` is the end-of-run capture; its
/// thermal state is replaced by the run's worst. `physicalMemory` stands in
/// for the installed memory when given.
AIBenchmarkResult makeAIBenchmarkResult(std::vector<AIWorkloadResult> workloads, std::string worstThermalState,
                                        BenchmarkKit::BenchmarkEnvironment environment,
                                        BenchmarkKit::BenchmarkDate timestamp,
                                        std::optional<std::uint64_t> physicalMemory = std::nullopt);

BenchmarkKit::Json toJson(const AIWorkloadResult& result);
BenchmarkKit::Json toJson(const AIBenchmarkResult& result);
std::optional<AIWorkloadResult> aiWorkloadResultFromJson(const BenchmarkKit::Json& json);
std::optional<AIBenchmarkResult> aiBenchmarkResultFromJson(const BenchmarkKit::Json& json);

}  // namespace AIBenchmarkKit
