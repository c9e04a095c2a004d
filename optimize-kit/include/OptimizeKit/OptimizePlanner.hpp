#pragma once

#include "OptimizeKit/OptimizeDecision.hpp"
#include "OptimizeKit/OptimizeTask.hpp"
#include "OptimizeKit/RiskEnvironment.hpp"

namespace OptimizeKit::OptimizePlanner {

/// Pure; any thread. A risk of the task's skip set that holds gives `skipped` (a
/// held risk is reported before one that is only unknown); then a task with nothing
/// to run here gives `unavailable`; then a root task gives `needsHelper`; otherwise
/// `run`. A root task under an active risk is therefore skipped.
OptimizeDecision decide(const OptimizeTask& task, const RiskEnvironment& env);

}  // namespace OptimizeKit::OptimizePlanner
