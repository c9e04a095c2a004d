#pragma once

#include <optional>
#include <string>

#include "Platform/SmcTransport.hpp"

namespace MonitorKit {

/// One fan of the controller.
struct FanReading {
    int index = 0;          ///< the controller's fan number, from 0; also the id
    double actualRPM = 0;   ///< current speed, revolutions per minute
    std::optional<double> minRPM;
    std::optional<double> maxRPM;
    std::string name = {};  ///< the platform's name of the fan ("thinkpad · fan1"), plain text; empty when unknown
    /// The chip and channel behind the number, where the platform can tell; a command
    /// for this fan names it, so that it reaches this fan even if the numbers move.
    std::optional<Platform::SmcFanIdentity> hardware = {};

    int id() const { return index; }
    bool operator==(const FanReading&) const = default;
};

}  // namespace MonitorKit
