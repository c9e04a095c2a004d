#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "OptimizeKit/OptimizeTaskResult.hpp"
#include "OptimizeKit/RiskEnvironment.hpp"
#include "OptimizeKit/TaskExecution.hpp"

namespace OptimizeKit {

/// Runs a list of maintenance tasks one after another and keeps the last run's
/// results. The runner belongs to its owner's thread (`owner`): results(),
/// isRunning() and run() are used there only. The tasks are handled on `worker`,
/// strictly one at a time; the new results appear all at once when the run ends.
/// Destroying the runner during a run lets the current task finish on the worker
/// and drops its results without touching `owner`, which need only outlive the runner.
class OptimizeRunner {
  public:
    /// Called on the owner thread after isRunning() or results() changed.
    using ChangeHandler = std::function<void()>;

    OptimizeRunner(BaseKit::Executor& worker, BaseKit::Executor& owner);
    ~OptimizeRunner();
    OptimizeRunner(const OptimizeRunner&) = delete;
    OptimizeRunner& operator=(const OptimizeRunner&) = delete;

    /// The results of the last finished run, in task order; empty before the first.
    const std::vector<OptimizeTaskResult>& results() const { return m_results; }
    bool isRunning() const { return m_running; }
    void setChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }

    /// Starts a run with the environment given (it is not probed again). Returns
    /// false and does nothing while a run is under way. `onChange` fires when
    /// isRunning becomes true, and once more when the results are replaced and
    /// isRunning is false again.
    bool run(std::vector<OptimizeTask> tasks, RiskEnvironment env, ExecutionOptions options);

  private:
    void finish(std::vector<OptimizeTaskResult> results);

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    std::vector<OptimizeTaskResult> m_results;
    bool m_running = false;
    ChangeHandler m_onChange;
};

}  // namespace OptimizeKit
