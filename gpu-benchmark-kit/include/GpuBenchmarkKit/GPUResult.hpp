#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BenchmarkJson.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkSample.hpp"

namespace GpuBenchmarkKit {

/// What a GPU workload exercises; the declaration order is the order in which
/// category scores are computed and shown.
enum class GPUWorkloadCategory { compute, imageProcessing, simulation, rendering };

inline constexpr std::array<GPUWorkloadCategory, 4> allGPUWorkloadCategories{
    GPUWorkloadCategory::compute, GPUWorkloadCategory::imageProcessing, GPUWorkloadCategory::simulation,
    GPUWorkloadCategory::rendering};

/// "Compute", "Image Processing", "Simulation", "Rendering".
std::string_view gpuWorkloadCategoryText(GPUWorkloadCategory category);
/// Exact, case-sensitive match of one of the four texts.
std::optional<GPUWorkloadCategory> gpuWorkloadCategoryFromText(std::string_view text);

/// One GPU workload: the representative sample's figures and the statistics of
/// the kept sample set. A single measured sample carries zero statistics and no
/// sample list.
struct GPUWorkloadResult {
    std::string name;
    GPUWorkloadCategory category = GPUWorkloadCategory::compute;
    std::int64_t score = 0;
    double raw = 0;
    std::string unit;
    double sampleCV = 0;
    double sampleMAD = 0;
    double sampleP10 = 0;
    double sampleP90 = 0;
    std::vector<BenchmarkKit::BenchmarkSample> samples;
    BenchmarkKit::WorkloadStatus status = BenchmarkKit::WorkloadStatus::success;
    bool isOfficial = true;
    /// The highest share (0 to 1) of the processors that other normal-priority work
    /// used during a sample; absent when it could not be measured (and in results
    /// saved before it was).
    std::optional<double> otherLoad;

    friend bool operator==(const GPUWorkloadResult&, const GPUWorkloadResult&) = default;
};

struct GPUBreakdown {
    std::int64_t totalScore = 0;
    std::map<GPUWorkloadCategory, std::int64_t> perCategory;
    std::vector<GPUWorkloadResult> workloads;

    /// Every workload's coefficient of variation is at most 0.05 (true when empty).
    bool isStable() const;

    friend bool operator==(const GPUBreakdown&, const GPUBreakdown&) = default;
};

/// Kinds of compute device a result can come from.
inline constexpr std::string_view gpuDeviceTypeGPU = "GPU";
inline constexpr std::string_view gpuDeviceTypeCPU = "CPU";

/// One completed GPU benchmark run.
struct GPUBenchmarkResult {
    std::int64_t totalScore = 0;
    GPUBreakdown breakdown;
    std::vector<GPUWorkloadResult> workloads;
    BenchmarkKit::BenchmarkDate timestamp{};
    std::string thermalState = "nominal";
    std::vector<std::string> failedWorkloadNames;
    std::string benchmarkVersion;
    BenchmarkKit::BenchmarkEnvironment environment;
    /// The OpenCL device that ran the kernels, by its own name, and its kind:
    /// "GPU", "CPU", "Accelerator" or "Other".
    std::string deviceName;
    std::string deviceType;

    GPUBenchmarkResult() = default;
    /// Takes the total and the workload list from the breakdown.
    GPUBenchmarkResult(GPUBreakdown breakdown, BenchmarkKit::BenchmarkDate timestamp, std::string thermalState,
                       std::vector<std::string> failedWorkloadNames, std::string benchmarkVersion,
                       BenchmarkKit::BenchmarkEnvironment environment, std::string deviceName,
                       std::string deviceType);

    bool isComplete() const { return failedWorkloadNames.empty(); }
    /// Complete, an official environment, stable samples, measured on a graphics
    /// device (a figure from a processor standing in for one is no GPU score) and
    /// under a measured load of at most `officialLoadLimit`.
    bool isOfficial() const;
    /// The highest `otherLoad` of the breakdown's workloads; absent when any is.
    std::optional<double> highestOtherLoad() const;
    /// Whether the kernels ran on a real graphics device.
    bool ranOnGPU() const { return deviceType == gpuDeviceTypeGPU; }

    friend bool operator==(const GPUBenchmarkResult&, const GPUBenchmarkResult&) = default;
};

/// The GPU runner's state.
class GPUBenchmarkState {
public:
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Running {
        std::string workloadName;
        double percent = 0;  ///< fraction 0...1
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Completed {
        GPUBenchmarkResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Failed {
        BaseKit::Sentence message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Idle, Running, Completed, Failed>;

    GPUBenchmarkState() = default;
    explicit GPUBenchmarkState(Value value) : m_value(std::move(value)) {}
    static GPUBenchmarkState idle() { return GPUBenchmarkState(Idle{}); }
    static GPUBenchmarkState running(std::string name, double percent) {
        return GPUBenchmarkState(Running{std::move(name), percent});
    }
    static GPUBenchmarkState completed(GPUBenchmarkResult result);
    static GPUBenchmarkState failed(BaseKit::Sentence message) {
        return GPUBenchmarkState(Failed{std::move(message)});
    }

    const Value& value() const { return m_value; }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&m_value);
    }
    bool isRunning() const { return std::holds_alternative<Running>(m_value); }

    friend bool operator==(const GPUBenchmarkState&, const GPUBenchmarkState&) = default;

private:
    Value m_value = Idle{};
};

/// JSON with keys equal to the field names. `perCategory` is a flat array of
/// alternating category text and score.
BenchmarkKit::Json toJson(const GPUWorkloadResult& result);
BenchmarkKit::Json toJson(const GPUBreakdown& breakdown);
BenchmarkKit::Json toJson(const GPUBenchmarkResult& result);
std::optional<GPUWorkloadResult> gpuWorkloadResultFromJson(const BenchmarkKit::Json& json);
std::optional<GPUBreakdown> gpuBreakdownFromJson(const BenchmarkKit::Json& json);
std::optional<GPUBenchmarkResult> gpuBenchmarkResultFromJson(const BenchmarkKit::Json& json);

}  // namespace GpuBenchmarkKit
