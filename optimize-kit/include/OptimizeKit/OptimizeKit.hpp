#pragma once

#include <cstddef>
#include <string_view>

/// The one-click maintenance library: a fixed task catalogue (OptimizeTasks), the
/// risks that forbid tasks and their probe (OptimizeRisk, RiskEnvironment), the
/// planner (OptimizePlanner) and the runner (OptimizeRunner).
namespace OptimizeKit {

inline constexpr std::string_view version = "0.1.0";

/// The number of tasks in OptimizeTasks::all() (22).
std::size_t taskCount();

}  // namespace OptimizeKit
