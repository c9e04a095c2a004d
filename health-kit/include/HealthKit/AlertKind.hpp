#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace HealthKit {

/// The seven threshold alerts, in the order their conditions are built.
enum class AlertKind { temperature, cpu, swap, memoryPressure, diskSpace, battery, processCPU };

inline constexpr std::array<AlertKind, 7> allAlertKinds{
    AlertKind::temperature, AlertKind::cpu,     AlertKind::swap,       AlertKind::memoryPressure,
    AlertKind::diskSpace,   AlertKind::battery, AlertKind::processCPU,
};

/// The stored form: "temperature", "cpu", "swap", "memoryPressure", "diskSpace",
/// "battery", "processCPU".
std::string_view rawValue(AlertKind kind);
/// The kind with exactly this (case-sensitive) raw value; absent otherwise.
std::optional<AlertKind> alertKindFromRawValue(std::string_view raw);

/// The library's fixed English title (screens show their own translated titles).
std::string_view title(AlertKind kind);
/// The threshold used when the user set none, in the kind's unit: °C, percent busy,
/// GiB of swap, nothing (memory pressure), percent free, percent charge, percent of
/// one core.
double defaultThreshold(AlertKind kind);
/// Every kind is on unless the user switched it off, except `processCPU`.
bool defaultEnabled(AlertKind kind);

}  // namespace HealthKit
