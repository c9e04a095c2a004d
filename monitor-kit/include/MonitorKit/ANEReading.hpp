#pragma once

#include <optional>
#include <string>
#include <vector>

namespace MonitorKit {

/// The neural accelerator: its load and power when they were measured, and the
/// processes that hold it open. A figure that was not measured is absent, never 0.
struct ANEReading {
    std::optional<double> utilizationPercent;  ///< 0 to 100
    std::optional<double> powerWatts;          ///< never negative
    std::vector<std::string> activeClients;    ///< one label per process
    bool isAvailable = false;                  ///< whether the accelerator was found

    /// Clamps: utilisation to at most 100, then to at least 0 (NaN is not a
    /// measurement and stays absent); power below 0 or NaN becomes 0.
    static ANEReading make(std::optional<double> utilizationPercent, std::optional<double> powerWatts,
                           std::vector<std::string> activeClients, bool isAvailable);

    std::optional<double> utilizationFraction() const {
        if (!utilizationPercent) return std::nullopt;
        return *utilizationPercent / 100.0;
    }
    bool operator==(const ANEReading&) const = default;
};

}  // namespace MonitorKit
