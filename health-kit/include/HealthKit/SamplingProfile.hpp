#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace HealthKit {

/// How often the always-running monitors sample. Stored by its raw value.
enum class SamplingProfile { powerSaver, standard, diagnostic };

inline constexpr std::array<SamplingProfile, 3> allSamplingProfiles{
    SamplingProfile::powerSaver, SamplingProfile::standard, SamplingProfile::diagnostic};

/// Hardware sensors are never read more often than this, in seconds.
inline constexpr double minimumSensorInterval = 2.0;

/// "powerSaver", "standard", "diagnostic".
std::string_view rawValue(SamplingProfile profile);
/// The profile with exactly this (case-sensitive) raw value; absent otherwise.
std::optional<SamplingProfile> samplingProfileFromRawValue(std::string_view raw);

/// Seconds between samples while a window shows the figures (3, 1, 0.5).
double visibleInterval(SamplingProfile profile);
/// Seconds between samples otherwise (10, 5, 2).
double hiddenInterval(SamplingProfile profile);
/// visibleInterval when `visible`, else hiddenInterval.
double interval(SamplingProfile profile, bool visible);
/// interval(), but never below minimumSensorInterval.
double sensorInterval(SamplingProfile profile, bool visible);
/// Whether the profile keeps per-process sampling on by itself (only `diagnostic`).
bool samplesProcesses(SamplingProfile profile);

}  // namespace HealthKit
