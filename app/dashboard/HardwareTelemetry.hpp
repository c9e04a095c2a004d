#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include "MonitorKit/SensorSnapshot.hpp"

namespace ZelkorPro {

/// The hardware tab's cards, built from one sensor snapshot: fans, temperatures,
/// CPU cores, GPU, neural engine and power, in that order. A card is drawn from
/// its readings, or becomes a one-line notice naming why its source is missing,
/// or is left out. Pure; any thread.
namespace HardwareTelemetry {

/// The neural engine power that counts as full scale, in watts.
inline constexpr double aneFullScaleWatts = 8.0;

/// One map per shown card, each with "kind": "fans", "temperatures", "cores",
/// "gpu", "ane", "power" or "notice" (a notice carries "card", "symbol" and "text").
/// Fan rows and the all-sensors rows carry "name", the sensor's own name as the
/// platform reports it (plain text, possibly empty), shown beside the fan
/// number or the key.
QVariantList cards(const MonitorKit::SensorSnapshot& snapshot);

/// "1234 RPM": the speed truncated toward zero; "-- RPM" for a value that is not
/// finite or does not fit an integer.
QString rpm(double value);

/// The temperature readings sorted hottest first; equal readings keep their order.
std::vector<MonitorKit::TemperatureReading> hottestFirst(std::vector<MonitorKit::TemperatureReading> readings);

}  // namespace HardwareTelemetry

}  // namespace ZelkorPro
