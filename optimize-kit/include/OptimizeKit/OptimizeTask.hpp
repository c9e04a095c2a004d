#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "OptimizeKit/OptimizeRisk.hpp"

namespace OptimizeKit {

/// Who a task runs as: the signed-in user, or root through the helper daemon.
enum class OptimizePrivilege { user, root };

/// "user" or "root".
std::string_view rawValue(OptimizePrivilege privilege);

/// What a task does on this system.
struct OptimizeStep {
    enum class Kind {
        /// Run `arguments[0]` (absolute path) with the other elements, without a shell.
        command,
        /// Move what each pattern in `arguments` matches to the Trash, after the user
        /// confirmed the list.
        moveToTrash,
        /// Report the contents of the files in `arguments` (kernel settings).
        readFiles,
        /// A root task the helper daemon runs by the task's id.
        helperTask,
        /// Nothing on this system does the job; `unavailableReason` says why.
        unavailable,
    };

    Kind kind = Kind::unavailable;
    /// Argument vector, patterns or files, as `kind` says. Elements that are "~" or
    /// begin with "~/" stand for the home folder; elements with *, ? or [ are
    /// wildcards expanded before the run.
    std::vector<std::string> arguments;
    BaseKit::Sentence unavailableReason;

    bool operator==(const OptimizeStep&) const = default;
};

/// One maintenance task of the catalogue.
struct OptimizeTask {
    /// Stable lower-case id; for root tasks the id of the daemon's task.
    std::string id;
    /// Short English name, shown verbatim.
    std::string title;
    /// One-line English explanation, shown verbatim.
    std::string detail;
    OptimizePrivilege privilege = OptimizePrivilege::user;
    /// Risks that forbid running the task; empty never forbids it.
    std::set<OptimizeRisk> skipWhen;
    /// The task's macOS argument vector, kept as the reference form of the task.
    std::vector<std::string> command;
    /// What the task does here.
    OptimizeStep linuxStep;

    bool operator==(const OptimizeTask&) const = default;
};

}  // namespace OptimizeKit
