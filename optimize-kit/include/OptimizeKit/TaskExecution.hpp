#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "OptimizeKit/OptimizeDecision.hpp"
#include "OptimizeKit/OptimizeTask.hpp"
#include "OptimizeKit/OptimizeTaskResult.hpp"
#include "OptimizeKit/RiskEnvironment.hpp"
#include "Platform/FolderBelow.hpp"

namespace OptimizeKit {

/// The items the user agreed to move to the Trash, by task id: each path with the
/// identity it had when it was shown, so that whatever takes its place since stays.
using TrashApproval = std::map<std::string, std::map<std::filesystem::path, Platform::FileIdentity>>;

/// How tasks are executed.
struct ExecutionOptions {
    /// The home folder "~" stands for; checked with Platform::acceptableHomeFolder
    /// before any path is built from it. standard() takes it from the password database.
    std::optional<std::filesystem::path> home;
    double timeout = 300.0;
    std::int64_t outputLimit = 1'048'576;
    double drainGrace = 0.5;
    /// Only these paths are moved to the Trash; anything else a pattern matches stays.
    TrashApproval approvedTrash;

    /// The options of a real run: home folder from the password database, nothing approved.
    static ExecutionOptions standard();
};

/// Arguments after "~" and wildcard expansion, or why they could not be built.
struct ArgumentExpansion {
    std::vector<std::string> arguments;
    std::optional<BaseKit::Sentence> error;
};

/// Expands each element: "~" and "~/..." become the home folder (other "~..." stay
/// as written); an element with *, ? or [ is matched with glob(3) (the home part
/// taken literally) and replaced by its sorted matches. A wildcard matching nothing
/// gives the error "Nothing matched <element>"; a "~" without an acceptable home
/// folder gives an error too. No other expansion: no variables, no quoting.
ArgumentExpansion expandArguments(const std::vector<std::string>& elements,
                                  const std::optional<std::filesystem::path>& home);

/// One item of the confirmation asked before a run: what a task would move to the Trash.
struct TrashPreviewItem {
    std::string taskId;
    std::string taskTitle;
    std::vector<std::filesystem::path> paths;
    /// The identity of each path when it was matched, by position.
    std::vector<Platform::FileIdentity> identities;
};

/// The paths that the Trash tasks of `tasks` which would run under `env` match now.
/// Tasks that match nothing are left out. Touches the file system; any thread.
std::vector<TrashPreviewItem> previewTrash(const std::vector<OptimizeTask>& tasks, const RiskEnvironment& env,
                                           const std::optional<std::filesystem::path>& home);

/// Plans and handles one task: executes it when the decision is `run`, otherwise
/// only records the decision. A root task is never executed nor sent anywhere: it
/// is reported as needing the privileged helper. Blocks until done; never throws.
OptimizeTaskResult handleTask(const OptimizeTask& task, const RiskEnvironment& env,
                              const ExecutionOptions& options);

/// handleTask for each task in order, strictly one after another.
std::vector<OptimizeTaskResult> handleTasks(const std::vector<OptimizeTask>& tasks,
                                            const RiskEnvironment& env, const ExecutionOptions& options);

}  // namespace OptimizeKit
