#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/BenchmarkJson.hpp"
#include "BenchmarkKit/BenchmarkResult.hpp"
#include "BenchmarkKit/BenchmarkSample.hpp"

namespace DiskBenchmarkKit {

/// One measured disk workload: the representative sample's figures plus the
/// statistics of the samples taken.
struct DiskWorkloadResult {
    std::string name;
    std::int64_t score = 0;
    double raw = 0;
    std::string unit;
    /// Whether the page cache could be bypassed on the file; absent when the file
    /// was never opened or no sample was taken.
    std::optional<bool> fNoCacheSuccess;
    std::optional<double> latencyP50;
    std::optional<double> latencyP95;
    std::optional<double> latencyP99;
    double sampleCV = 0;
    double sampleMAD = 0;
    double sampleP10 = 0;
    double sampleP90 = 0;
    std::vector<BenchmarkKit::BenchmarkSample> samples;
    BenchmarkKit::WorkloadStatus status = BenchmarkKit::WorkloadStatus::success;
    bool isOfficial = true;
    /// The highest share (0 to 1) of the processors that other normal-priority work
    /// used during a sample; absent when it could not be measured.
    std::optional<double> otherLoad;
    /// The highest share (0 to 1) of the bytes the disk moved during a sample that
    /// other programs moved; absent when the kernel could not tell (no block device
    /// behind the folder, no per-process I/O count).
    std::optional<double> otherIo;

    friend bool operator==(const DiskWorkloadResult&, const DiskWorkloadResult&) = default;
};

/// A run during which other programs moved more than this share of the disk's bytes
/// measured the disk shared with them: it is not official.
inline constexpr double officialOtherIoLimit = 0.10;

/// One completed disk benchmark run.
struct DiskBenchmarkResult {
    std::int64_t totalScore = 0;
    std::vector<DiskWorkloadResult> workloads;
    BenchmarkKit::BenchmarkDate timestamp;
    std::string thermalState = "nominal";
    std::vector<std::string> failedWorkloadNames;
    std::string benchmarkVersion = "4.1";
    BenchmarkKit::BenchmarkEnvironment environment;
    /// The folder the test files were in; empty in results saved before it was kept.
    std::string testFolder;
    /// The default folder a run without a target could not write to, when it went to
    /// `testFolder` instead; empty otherwise.
    std::string fallbackFrom;

    bool isComplete() const { return failedWorkloadNames.empty(); }
    /// Whether no workload ran through the page cache (a file system that refused
    /// uncached I/O): such speeds are the memory's as much as the disk's.
    bool bypassedCache() const {
        for (const auto& w : workloads)
            if (w.fNoCacheSuccess == false) return false;
        return true;
    }
    /// The highest `otherLoad` / `otherIo` of the workloads; absent when any is.
    std::optional<double> highestOtherLoad() const;
    std::optional<double> highestOtherIo() const;
    /// Complete, an official environment, the page cache bypassed, and both loads
    /// measured and within their limits.
    bool isOfficial() const {
        return isComplete() && environment.isOfficial() && bypassedCache() &&
               BenchmarkKit::loadWithin(highestOtherLoad()) &&
               BenchmarkKit::loadWithin(highestOtherIo(), officialOtherIoLimit);
    }

    friend bool operator==(const DiskBenchmarkResult&, const DiskBenchmarkResult&) = default;
};

/// The disk runner's state.
class DiskBenchmarkState {
public:
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    struct Running {
        std::string workloadName;
        double percent = 0;
        friend bool operator==(const Running&, const Running&) = default;
    };
    struct Completed {
        DiskBenchmarkResult result;
        friend bool operator==(const Completed&, const Completed&) = default;
    };
    struct Failed {
        BaseKit::Sentence message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    using Value = std::variant<Idle, Running, Completed, Failed>;

    DiskBenchmarkState() = default;
    explicit DiskBenchmarkState(Value value) : m_value(std::move(value)) {}
    static DiskBenchmarkState idle() { return DiskBenchmarkState(Idle{}); }
    static DiskBenchmarkState running(std::string name, double percent) {
        return DiskBenchmarkState(Running{std::move(name), percent});
    }
    static DiskBenchmarkState completed(DiskBenchmarkResult result) {
        return DiskBenchmarkState(Completed{std::move(result)});
    }
    static DiskBenchmarkState failed(BaseKit::Sentence message) {
        return DiskBenchmarkState(Failed{std::move(message)});
    }

    const Value& value() const { return m_value; }
    template <typename Case>
    const Case* as() const {
        return std::get_if<Case>(&m_value);
    }
    bool isRunning() const { return std::holds_alternative<Running>(m_value); }

    friend bool operator==(const DiskBenchmarkState&, const DiskBenchmarkState&) = default;

private:
    Value m_value = Idle{};
};

/// JSON with keys equal to the field names, in field order; the optional workload
/// keys are written only when present and may be missing or null when read.
BenchmarkKit::Json toJson(const DiskWorkloadResult& result);
BenchmarkKit::Json toJson(const DiskBenchmarkResult& result);
std::optional<DiskWorkloadResult> diskWorkloadResultFromJson(const BenchmarkKit::Json& json);
std::optional<DiskBenchmarkResult> diskBenchmarkResultFromJson(const BenchmarkKit::Json& json);

}  // namespace DiskBenchmarkKit
