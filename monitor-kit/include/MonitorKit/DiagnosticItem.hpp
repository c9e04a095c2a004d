#pragma once

#include <optional>
#include <string>

#include "MonitorKit/Reading.hpp"

namespace MonitorKit {

/// One line of the diagnostics report: a stable dotted id, a short English label,
/// the value as display text (or the reason it is missing) and optional advice
/// shown next to a missing value.
struct DiagnosticItem {
    std::string id;
    std::string label;
    Reading<std::string> reading =
        Reading<std::string>::unavailable(ReadingUnavailableReason::notSampledYet());
    std::optional<std::string> hint;

    bool operator==(const DiagnosticItem&) const = default;
};

}  // namespace MonitorKit
