#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace BenchmarkKit {

/// Outcome of one sample or one workload. Shared by the CPU, GPU, disk and AI
/// benchmark libraries; the texts are part of every stored result.
enum class WorkloadStatus { success, cancelled, unsupported, failed };

std::string_view workloadStatusText(WorkloadStatus status);
/// Exact, case-sensitive match of one of the four texts.
std::optional<WorkloadStatus> workloadStatusFromText(std::string_view text);

/// One measurement of one workload.
struct BenchmarkSample {
    double raw = 0;             ///< rate in the workload's unit
    double elapsedSeconds = 0;  ///< duration of this measurement
    std::int64_t score = 0;     ///< 0 when the sample gave no usable rate
    WorkloadStatus status = WorkloadStatus::success;

    // Doubles compare by value, so a sample holding NaN never equals another.
    friend bool operator==(const BenchmarkSample&, const BenchmarkSample&) = default;
};

}  // namespace BenchmarkKit
