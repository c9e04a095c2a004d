#pragma once

#include <functional>

namespace BaseKit {

/// Somewhere a task can be posted to run later: an owner thread, the shared pool,
/// or a manual queue in tests. `post` never runs the task inline and may be called
/// from any thread.
class Executor {
public:
    using Task = std::function<void()>;
    virtual ~Executor() = default;
    virtual void post(Task task) = 0;
};

}  // namespace BaseKit
