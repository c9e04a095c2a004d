#pragma once

#include <string>

namespace OptimizeKit {

/// What the helper daemon answered for one root task.
struct RootTaskOutcome {
    bool succeeded = false;
    /// The daemon's one-line message (the task's description, or the error).
    std::string message;
};

/// Hands a root task to the privileged helper daemon by id. `perform` blocks until
/// the daemon answered or the connection failed and is called off the GUI thread,
/// one task at a time.
class RootTaskPerformer {
  public:
    virtual ~RootTaskPerformer() = default;
    virtual RootTaskOutcome perform(const std::string& taskId) = 0;
};

}  // namespace OptimizeKit
