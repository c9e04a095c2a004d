/*
 * Keeps the fixed facts of each alert kind in one table and answers lookups from it, by kind
 * through an index and by raw value through a linear search.
 */
#include "HealthKit/AlertKind.hpp"

namespace HealthKit {

namespace {

struct KindFacts {
    std::string_view raw;
    std::string_view title;
    double threshold;
    bool enabled;
};

// Rows are found by the enumerator's numeric value, so their order must match AlertKind. The
// thresholds use the units AlertEngine compares in: percent for load, free space and charge, and
// GiB for swap.
constexpr std::array<KindFacts, 7> kFacts{{
    {"temperature", "High temperature", 90, true},
    {"cpu", "High CPU load", 90, true},
    {"swap", "Heavy swap use", 4, true},
    {"memoryPressure", "Memory pressure", 0, true},
    {"diskSpace", "Low disk space", 10, true},
    {"battery", "Low battery", 20, true},
    {"processCPU", "A process is using a lot of CPU", 200, false},
}};

const KindFacts& facts(AlertKind kind) {
    return kFacts.at(static_cast<std::size_t>(kind));
}

}  // namespace

std::string_view rawValue(AlertKind kind) {
    return facts(kind).raw;
}

// The match is exact and case-sensitive; an unknown name gives an absent result.
std::optional<AlertKind> alertKindFromRawValue(std::string_view raw) {
    for (AlertKind kind : allAlertKinds) {
        if (facts(kind).raw == raw) return kind;
    }
    return std::nullopt;
}

std::string_view title(AlertKind kind) {
    return facts(kind).title;
}

double defaultThreshold(AlertKind kind) {
    return facts(kind).threshold;
}

bool defaultEnabled(AlertKind kind) {
    return facts(kind).enabled;
}

}  // namespace HealthKit
