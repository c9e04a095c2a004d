#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "MonitorKit/MenuBarReadings.hpp"
#include "MonitorKit/MenuBarReadout.hpp"

/// Short live-value texts for the tray readout and the dashboard tiles. Always "."
/// as decimal separator and no grouping, whatever the process locale. Pure; any thread.
namespace MonitorKit::MenuBarFormat {

/// The text of a value that is missing or not a usable number.
inline constexpr std::string_view unavailable = "--";

/// A fraction as a whole percentage, clamped to 0..100 ("50%"); "--" when absent or not finite.
std::string percent(std::optional<double> fraction);

/// Bytes per second with B, K, M or G ("512B/s", "1.5K/s", "20M/s"); units switch
/// at 0.995 of the next unit so "1000B/s" never appears. "--" when absent,
/// negative or not finite (BaseKit::ByteFormat::compactRate).
std::string rate(std::optional<double> bytesPerSecond);

/// Watts with one decimal below 10 and none from 10 ("3.4W", "16W"); "--" when
/// absent, negative or not finite.
std::string watts(std::optional<double> value);

/// The text of `readout` taken from its own field of `readings`.
std::string text(MenuBarReadout readout, const MenuBarReadings& readings);

}  // namespace MonitorKit::MenuBarFormat
