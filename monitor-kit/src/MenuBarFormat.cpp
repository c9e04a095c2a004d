/*
 * Formats monitor readings as short texts for the menu bar. text() picks the reading that belongs
 * to a readout and passes it to percent(), rate() or watts(), which all answer a missing or
 * non-finite value with the unavailable text.
 */
#include "MonitorKit/MenuBarFormat.hpp"

#include <algorithm>
#include <cmath>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/FixedDecimal.hpp"

namespace MonitorKit::MenuBarFormat {

namespace {

/// One decimal below 10, none from 10 up.
std::string shortNumber(double value) {
    return BaseKit::fixedDecimal(value, value < 10 ? 1 : 0);
}

}  // namespace

std::string percent(std::optional<double> fraction) {
    if (!fraction || !std::isfinite(*fraction)) return std::string(unavailable);
    // Held between 0 and 100: 0.456 gives 46%, 1.3 gives 100% and -0.2 gives 0%. Testing for <= 0
    // also turns a negative zero into a plain one.
    const double n = *fraction <= 0 ? 0.0 : std::round(std::min(*fraction, 1.0) * 100);
    return BaseKit::fixedDecimal(n, 0) + "%";
}

std::string rate(std::optional<double> bytesPerSecond) {
    // A negative rate counts as unavailable, whereas percent() shows a negative fraction as 0%.
    if (!bytesPerSecond || !std::isfinite(*bytesPerSecond) || *bytesPerSecond < 0) {
        return std::string(unavailable);
    }
    return BaseKit::ByteFormat::compactRate(*bytesPerSecond);
}

std::string watts(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 0) return std::string(unavailable);
    return shortNumber(*value) + "W";
}

std::string text(MenuBarReadout readout, const MenuBarReadings& readings) {
    switch (readout) {
        case MenuBarReadout::cpu:
            return percent(readings.cpu);
        case MenuBarReadout::memory:
            return percent(readings.memory);
        case MenuBarReadout::gpu:
            return percent(readings.gpu);
        case MenuBarReadout::ane:
            return percent(readings.ane);
        case MenuBarReadout::download:
            return rate(readings.downloadBytesPerSecond);
        case MenuBarReadout::upload:
            return rate(readings.uploadBytesPerSecond);
        case MenuBarReadout::power:
            return watts(readings.watts);
    }
    // Reached only by a value that matches none of the cases.
    return std::string(unavailable);
}

}  // namespace MonitorKit::MenuBarFormat
