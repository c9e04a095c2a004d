#include "OptimizeKit/OptimizeRunner.hpp"

namespace OptimizeKit {

OptimizeRunner::OptimizeRunner(Platform::Executor& worker, Platform::Executor& owner)
    : m_worker(worker), m_owner(owner), m_self(std::make_shared<OptimizeRunner*>(this)) {}

OptimizeRunner::~OptimizeRunner() {
    // Posted completions hold only a weak reference and see it expire.
    m_self.reset();
}

bool OptimizeRunner::run(std::vector<OptimizeTask> tasks, RiskEnvironment env, ExecutionOptions options) {
    if (m_running) {
        return false;
    }
    m_running = true;
    if (m_onChange) {
        m_onChange();
    }
    std::weak_ptr<OptimizeRunner*> weak = m_self;
    Platform::Executor* owner = &m_owner;
    m_worker.post(
        [weak, owner, tasks = std::move(tasks), env = std::move(env), options = std::move(options)] {
            auto results = handleTasks(tasks, env, options);
            owner->post([weak, results = std::move(results)]() mutable {
                if (const auto self = weak.lock()) {
                    (*self)->finish(std::move(results));
                }
            });
        });
    return true;
}

void OptimizeRunner::finish(std::vector<OptimizeTaskResult> results) {
    m_results = std::move(results);
    m_running = false;
    if (m_onChange) {
        m_onChange();
    }
}

}  // namespace OptimizeKit
