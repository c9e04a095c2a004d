#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace MonitorKit {

/// A processor's marketing name and the rated maximum clocks of its performance and
/// efficiency cores, looked up from a model identifier in a fixed table.
struct ChipFrequency {
    std::string chipName;
    double pCoreGHz = 0;
    double eCoreGHz = 0;

    /// The row whose identifier equals `modelIdentifier` exactly (case-sensitive,
    /// whole string); absent for unlisted identifiers, which is every Linux machine.
    static std::optional<ChipFrequency> lookup(std::string_view modelIdentifier);
    /// "%.2f GHz" with "." as decimal separator (3.5 gives "3.50 GHz").
    static std::string formatGHz(double value);

    bool operator==(const ChipFrequency&) const = default;
};

}  // namespace MonitorKit
