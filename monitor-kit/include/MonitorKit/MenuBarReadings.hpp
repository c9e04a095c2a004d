#pragma once

#include <optional>

namespace MonitorKit {

/// The inputs of one readout refresh; every field is optional and absent by default.
struct MenuBarReadings {
    std::optional<double> cpu;     ///< load as a fraction, 0 to 1
    std::optional<double> memory;  ///< fraction
    std::optional<double> gpu;     ///< fraction
    std::optional<double> ane;     ///< fraction
    std::optional<double> downloadBytesPerSecond;
    std::optional<double> uploadBytesPerSecond;
    std::optional<double> watts;  ///< system power

    bool operator==(const MenuBarReadings&) const = default;
};

}  // namespace MonitorKit
