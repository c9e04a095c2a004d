#pragma once

#include <optional>
#include <string>

namespace MonitorKit {

/// One fan of the controller.
struct FanReading {
    int index = 0;          ///< the controller's fan number, from 0; also the id
    double actualRPM = 0;   ///< current speed, revolutions per minute
    std::optional<double> minRPM;
    std::optional<double> maxRPM;
    std::string name = {};  ///< the platform's name of the fan ("thinkpad · fan1"), plain text; empty when unknown

    int id() const { return index; }
    bool operator==(const FanReading&) const = default;
};

}  // namespace MonitorKit
