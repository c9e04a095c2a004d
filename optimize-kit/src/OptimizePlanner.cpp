/*
 * Checks a task's risks, step and privilege in turn, and the first test that matches decides.
 */
#include "OptimizeKit/OptimizePlanner.hpp"

namespace OptimizeKit::OptimizePlanner {

OptimizeDecision decide(const OptimizeTask& task, const RiskEnvironment& env) {
    for (const auto risk : task.skipWhen) {
        if (env.active.count(risk) != 0) {
            return OptimizeDecision::skipped(risk);
        }
    }
    // A separate pass: with VPN unknown and Bluetooth active, a task barring both reports
    // Bluetooth, although VPN sorts first.
    for (const auto risk : task.skipWhen) {
        if (env.unknown.count(risk) != 0) {
            return OptimizeDecision::skipped(risk, true);
        }
    }
    if (task.linuxStep.kind == OptimizeStep::Kind::unavailable) {
        return OptimizeDecision::unavailable(task.linuxStep.unavailableReason);
    }
    if (task.privilege == OptimizePrivilege::root) {
        return OptimizeDecision::needsHelper();
    }
    return OptimizeDecision::run();
}

}  // namespace OptimizeKit::OptimizePlanner
