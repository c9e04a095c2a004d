/*
 * Maps each sampling profile to its stored name, its sampling intervals and whether processes are
 * sampled, with one table behind all the lookups.
 */
#include "HealthKit/SamplingProfile.hpp"

#include <algorithm>

namespace HealthKit {

namespace {

struct ProfileFacts {
    std::string_view raw;
    double visible;
    double hidden;
    bool processes;
};

// Rows must stay in the order of the enumerator values, because facts() uses the value as the
// index. The raw names are what MonitoringSettings saves, so a renamed one no longer matches
// stored settings.
constexpr std::array<ProfileFacts, 3> kFacts{{
    {"powerSaver", 3.0, 10.0, false},
    {"standard", 1.0, 5.0, false},
    {"diagnostic", 0.5, 2.0, true},
}};

const ProfileFacts& facts(SamplingProfile profile) {
    // at() throws std::out_of_range for a value outside the table instead of reading past it.
    return kFacts.at(static_cast<std::size_t>(profile));
}

}  // namespace

std::string_view rawValue(SamplingProfile profile) {
    return facts(profile).raw;
}

std::optional<SamplingProfile> samplingProfileFromRawValue(std::string_view raw) {
    for (SamplingProfile profile : allSamplingProfiles) {
        if (facts(profile).raw == raw) return profile;
    }
    return std::nullopt;
}

double visibleInterval(SamplingProfile profile) {
    return facts(profile).visible;
}

double hiddenInterval(SamplingProfile profile) {
    return facts(profile).hidden;
}

double interval(SamplingProfile profile, bool visible) {
    return visible ? visibleInterval(profile) : hiddenInterval(profile);
}

double sensorInterval(SamplingProfile profile, bool visible) {
    return std::max(interval(profile, visible), minimumSensorInterval);
}

bool samplesProcesses(SamplingProfile profile) {
    return facts(profile).processes;
}

}  // namespace HealthKit
