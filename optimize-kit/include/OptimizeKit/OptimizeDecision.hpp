#pragma once

#include <optional>
#include <string>

#include "BaseKit/Sentence.hpp"
#include "OptimizeKit/OptimizeRisk.hpp"

namespace OptimizeKit {

/// What the planner decided for one task.
struct OptimizeDecision {
    enum class Kind {
        /// Runs now, as the user.
        run,
        /// Needs the privileged helper daemon.
        needsHelper,
        /// Forbidden by `risk`, which holds (or, with `riskUnknown`, could not be checked).
        skipped,
        /// Nothing on this system does the job; `reason` says why.
        unavailable,
    };

    Kind kind = Kind::run;
    std::optional<OptimizeRisk> risk;
    bool riskUnknown = false;
    BaseKit::Sentence reason;

    static OptimizeDecision run() { return {}; }
    static OptimizeDecision needsHelper() { return {Kind::needsHelper, std::nullopt, false, {}}; }
    static OptimizeDecision skipped(OptimizeRisk risk, bool unknown = false) {
        return {Kind::skipped, risk, unknown, {}};
    }
    static OptimizeDecision unavailable(BaseKit::Sentence why) {
        return {Kind::unavailable, std::nullopt, false, std::move(why)};
    }

    /// True only for `run`.
    bool isRunnable() const { return kind == Kind::run; }

    bool operator==(const OptimizeDecision&) const = default;
};

}  // namespace OptimizeKit
