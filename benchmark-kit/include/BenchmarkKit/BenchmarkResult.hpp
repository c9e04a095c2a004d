#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchmarkKit/BenchmarkEnvironment.hpp"
#include "BenchmarkKit/WorkloadResult.hpp"

namespace BenchmarkKit {

/// A point in time as stored in results (microsecond resolution survives the
/// JSON round trip exactly).
using BenchmarkDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

BenchmarkDate benchmarkNow();

/// The largest coefficient of variation of a steady, official measurement.
inline constexpr double officialSampleCVLimit = 0.05;
/// A result taken while other normal-priority work used more than this share of the
/// processors measures the machine and that work together: it is not official.
inline constexpr double officialLoadLimit = 0.10;

/// The higher of two loads; absent when either is, for a load nobody measured may
/// have been any.
std::optional<double> higherLoad(const std::optional<double>& a, const std::optional<double>& b);
/// Whether a load was measured and stayed within `limit`.
inline bool loadWithin(const std::optional<double>& load, double limit = officialLoadLimit) {
    return load && *load <= limit;
}

/// The outcome of one CPU pass.
struct BenchmarkBreakdown {
    std::int64_t totalScore = 0;
    std::map<WorkloadCategory, std::int64_t> perCategory;
    std::vector<WorkloadResult> workloads;

    /// Every workload's coefficient of variation is at most 0.05.
    bool isStable() const;

    friend bool operator==(const BenchmarkBreakdown&, const BenchmarkBreakdown&) = default;
};

/// The scored outcome of one completed CPU benchmark run.
struct BenchmarkResult {
    BenchmarkBreakdown singleCore;
    BenchmarkBreakdown multiCore;
    BenchmarkDate timestamp{};
    std::string thermalState = "nominal";
    std::vector<std::string> failedWorkloadNames;
    std::string benchmarkVersion;
    BenchmarkEnvironment environment;

    bool isComplete() const { return failedWorkloadNames.empty(); }
    /// No failed workload, an official environment, every workload of both passes
    /// at a coefficient of variation of at most 0.05 and taken under a measured load
    /// of at most `officialLoadLimit` (results saved without a load are not official).
    bool isOfficial() const;
    /// The highest `otherLoad` of the workloads of both passes; absent when any is.
    std::optional<double> highestOtherLoad() const;

    friend bool operator==(const BenchmarkResult&, const BenchmarkResult&) = default;
};

}  // namespace BenchmarkKit
