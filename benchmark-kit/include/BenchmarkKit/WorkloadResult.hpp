#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchmarkKit/BenchmarkSample.hpp"

namespace BenchmarkKit {

/// Category of a CPU workload; the texts are stored in results.
enum class WorkloadCategory { integer, float_, memory, systemLibrary, media };

inline constexpr std::array<WorkloadCategory, 5> allWorkloadCategories{
    WorkloadCategory::integer, WorkloadCategory::float_, WorkloadCategory::memory,
    WorkloadCategory::systemLibrary, WorkloadCategory::media};

/// "Integer", "Floating point", "Memory", "System Library", "Media Engine".
std::string_view workloadCategoryText(WorkloadCategory category);
std::optional<WorkloadCategory> workloadCategoryFromText(std::string_view text);

/// The outcome of one CPU workload in one pass.
struct WorkloadResult {
    std::string name;
    WorkloadCategory category = WorkloadCategory::integer;
    double elapsedSeconds = 0;  ///< of the representative sample
    std::int64_t score = 0;     ///< of the representative sample
    double raw = 0;             ///< of the representative sample
    std::string unit;
    std::vector<BenchmarkSample> samples;  ///< in measurement order
    WorkloadStatus status = WorkloadStatus::success;
    double sampleCV = 0;
    double medianRaw = 0;
    double madRaw = 0;
    double p10Raw = 0;
    double p90Raw = 0;
    bool isOfficial = false;
    /// The share of the processors (0 to 1) other normal-priority work used during
    /// the kept samples, the highest of them; absent when it was not measured.
    std::optional<double> otherLoad;

    friend bool operator==(const WorkloadResult&, const WorkloadResult&) = default;
};

}  // namespace BenchmarkKit
