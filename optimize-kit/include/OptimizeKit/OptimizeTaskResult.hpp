#pragma once

#include <optional>
#include <string>

#include "BaseKit/Sentence.hpp"
#include "OptimizeKit/OptimizeDecision.hpp"
#include "OptimizeKit/OptimizeTask.hpp"

namespace OptimizeKit {

/// The outcome of one task in a run.
struct OptimizeTaskResult {
    OptimizeTask task;
    OptimizeDecision decision;
    /// What the task printed or reported, as captured; absent when nothing ran.
    std::optional<std::string> output;
    bool succeeded = false;
    /// A short sentence for outcomes that printed nothing themselves: nothing
    /// matched, not confirmed, could not start, items that stayed.
    std::optional<BaseKit::Sentence> note;

    const std::string& id() const { return task.id; }
    bool operator==(const OptimizeTaskResult&) const = default;
};

}  // namespace OptimizeKit
