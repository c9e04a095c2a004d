#pragma once

#include <filesystem>
#include <vector>

#include "OptimizeKit/OptimizeTask.hpp"

/// The fixed catalogue of the one-click maintenance: 22 tasks in a fixed order, ten
/// run as the user and twelve as root through the helper daemon (the same ids, in
/// the same order, as the daemon's own task list).
namespace OptimizeKit::OptimizeTasks {

/// The catalogue with each task's step resolved against `systemRoot`: a step whose
/// program or kernel file is missing there becomes unavailable. The steps name the
/// programs by their real absolute paths (without `systemRoot`).
std::vector<OptimizeTask> resolvedFor(const std::filesystem::path& systemRoot);

/// resolvedFor("/"), built once on first use and never changed. Thread-safe.
const std::vector<OptimizeTask>& all();
/// The user-privilege tasks of all(), in catalogue order (10).
std::vector<OptimizeTask> userTasks();
/// The root-privilege tasks of all(), in catalogue order (12).
std::vector<OptimizeTask> rootTasks();

}  // namespace OptimizeKit::OptimizeTasks
