/*
 * Builds a reading with its figures forced into range: utilization is held to 0 to 100, and power
 * is never negative.
 */
#include "MonitorKit/ANEReading.hpp"

#include <algorithm>
#include <cmath>

namespace MonitorKit {

ANEReading ANEReading::make(std::optional<double> utilizationPercent, std::optional<double> powerWatts,
                            std::vector<std::string> activeClients, bool isAvailable) {
    ANEReading reading;
    if (utilizationPercent && !std::isnan(*utilizationPercent)) {
        reading.utilizationPercent = std::max(std::min(*utilizationPercent, 100.0), 0.0);
    }
    // An absent power stays absent, but NaN becomes 0, whereas a NaN utilization is left unset.
    if (powerWatts) reading.powerWatts = (std::isnan(*powerWatts) || *powerWatts < 0) ? 0.0 : *powerWatts;
    reading.activeClients = std::move(activeClients);
    reading.isAvailable = isAvailable;
    return reading;
}

}  // namespace MonitorKit
