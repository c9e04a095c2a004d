/*
 * Maps workload statuses to the texts stored in JSON and back, with the reverse lookup built on
 * the forward one so the two cannot drift apart.
 */
#include "BenchmarkKit/BenchmarkSample.hpp"

namespace BenchmarkKit {

std::string_view workloadStatusText(WorkloadStatus status) {
    switch (status) {
        case WorkloadStatus::success: return "success";
        case WorkloadStatus::cancelled: return "cancelled";
        case WorkloadStatus::unsupported: return "unsupported";
        case WorkloadStatus::failed: return "failed";
    }
    // Reached only by a value outside the enumeration.
    return "failed";
}

std::optional<WorkloadStatus> workloadStatusFromText(std::string_view text) {
    for (auto s : {WorkloadStatus::success, WorkloadStatus::cancelled, WorkloadStatus::unsupported,
                   WorkloadStatus::failed}) {
        if (workloadStatusText(s) == text) return s;
    }
    return std::nullopt;
}

}  // namespace BenchmarkKit
