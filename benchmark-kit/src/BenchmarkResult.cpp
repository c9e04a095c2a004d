/*
 * Names the workload categories and judges whether results are steady and official.
 * BenchmarkResult::isOfficial combines failures, environment, other load and sample spread, and
 * one failing check is enough to refuse.
 */
#include "BenchmarkKit/BenchmarkResult.hpp"

#include <algorithm>

#include "BaseKit/Sentence.hpp"

namespace BenchmarkKit {

// These texts are also written to JSON and matched on decoding, so changing one makes records
// saved with the old text undecodable.
std::string_view workloadCategoryText(WorkloadCategory category) {
    switch (category) {
        case WorkloadCategory::integer:
            return BaseKit::RunTimeText::marked("Integer");
        case WorkloadCategory::float_:
            return BaseKit::RunTimeText::marked("Floating point");
        case WorkloadCategory::memory:
            return BaseKit::RunTimeText::marked("Memory");
        case WorkloadCategory::systemLibrary:
            return BaseKit::RunTimeText::marked("System Library");
        case WorkloadCategory::media:
            return BaseKit::RunTimeText::marked("Media Engine");
    }
    return BaseKit::RunTimeText::marked("Integer");
}

std::optional<WorkloadCategory> workloadCategoryFromText(std::string_view text) {
    // Matches exactly, case included. A category left out of allWorkloadCategories could be
    // written but not read back.
    for (auto c : allWorkloadCategories)
        if (workloadCategoryText(c) == text) return c;
    return std::nullopt;
}

BenchmarkDate benchmarkNow() {
    // Cut to microseconds, the unit the JSON date conversion counts in.
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

namespace {
bool allSteady(const std::vector<WorkloadResult>& workloads) {
    // Written as "at most" so that a NaN coefficient is never steady.
    return std::all_of(workloads.begin(), workloads.end(),
                       [](const WorkloadResult& w) { return w.sampleCV <= officialSampleCVLimit; });
}
}  // namespace

std::optional<double> higherLoad(const std::optional<double>& a, const std::optional<double>& b) {
    // An unknown load on either side makes the maximum unknown, not the known one.
    if (!a || !b) return std::nullopt;
    return std::max(*a, *b);
}

bool BenchmarkBreakdown::isStable() const { return allSteady(workloads); }

bool BenchmarkResult::isOfficial() const {
    if (!failedWorkloadNames.empty()) return false;
    if (!environment.isOfficial()) return false;
    const auto load = highestOtherLoad();
    // An unmeasured load refuses official status just as a high one does.
    if (!load || *load > officialLoadLimit) return false;
    return allSteady(singleCore.workloads) && allSteady(multiCore.workloads);
}

std::optional<double> BenchmarkResult::highestOtherLoad() const {
    double highest = 0;
    for (const auto* pass : {&singleCore, &multiCore}) {
        for (const auto& w : pass->workloads) {
            // One unmeasured workload makes the whole answer unknown, while a result with no
            // workloads gives 0.
            if (!w.otherLoad) return std::nullopt;
            highest = std::max(highest, *w.otherLoad);
        }
    }
    return highest;
}

}  // namespace BenchmarkKit
