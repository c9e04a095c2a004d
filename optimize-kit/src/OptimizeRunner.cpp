/*
 * Moves a run's inputs to the worker, whose results come back to finish() on the owner's thread.
 */
#include "OptimizeKit/OptimizeRunner.hpp"

namespace OptimizeKit {

OptimizeRunner::OptimizeRunner(BaseKit::Executor& worker, BaseKit::Executor& owner)
    : m_handoff(owner, worker) {}

OptimizeRunner::~OptimizeRunner() { m_handoff.close(); }

bool OptimizeRunner::run(std::vector<OptimizeTask> tasks, RiskEnvironment env, ExecutionOptions options) {
    if (m_running) {
        return false;
    }
    // Set before the handler runs, so a handler that calls run() gets false.
    m_running = true;
    if (m_onChange) {
        m_onChange();
    }
    m_handoff.offload(
        [tasks = std::move(tasks), env = std::move(env), options = std::move(options)] {
            return handleTasks(tasks, env, options);
        },
        [this](std::vector<OptimizeTaskResult> results) { finish(std::move(results)); });
    return true;
}

void OptimizeRunner::finish(std::vector<OptimizeTaskResult> results) {
    m_results = std::move(results);
    // Cleared before the handler runs, so the handler can start the next run.
    m_running = false;
    if (m_onChange) {
        m_onChange();
    }
}

}  // namespace OptimizeKit
