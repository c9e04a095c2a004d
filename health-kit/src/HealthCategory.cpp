/*
 * Converts health enumerations to and from their stored values and display titles. The name tables
 * are indexed by the enumerator's numeric value, so their order must follow the enum declarations.
 * Integers from outside are range-checked before the cast, and text is matched exactly.
 */
#include "HealthKit/HealthCategory.hpp"

namespace HealthKit {

namespace {

constexpr std::array<std::string_view, 6> kCategoryTitles{"Storage", "Battery", "Thermals",
                                                           "Memory",  "System",  "Security"};
constexpr std::array<std::string_view, 5> kActionNames{"openCleaner", "openDiskAnalyzer", "openOptimize",
                                                        "openBattery", "openSensors"};
constexpr std::array<std::string_view, 4> kSettingNames{"systemIntegrityProtection", "fileVault", "gatekeeper",
                                                         "firewall"};

}  // namespace

std::optional<HealthCategory> healthCategoryFromRawValue(std::int64_t raw) {
    // The upper bound belongs to the six titles above. A new category needs both changed, or its
    // raw value is refused here or at() throws in title().
    if (raw < 0 || raw > 5) return std::nullopt;
    return static_cast<HealthCategory>(raw);
}

std::string_view title(HealthCategory category) {
    return kCategoryTitles.at(static_cast<std::size_t>(category));
}

std::string_view rawValue(HealthAction action) {
    return kActionNames.at(static_cast<std::size_t>(action));
}

// The index of the matching name is the enumerator's value, which makes this the inverse of
// rawValue().
std::optional<HealthAction> healthActionFromRawValue(std::string_view raw) {
    for (std::size_t i = 0; i < kActionNames.size(); ++i) {
        if (kActionNames[i] == raw) return static_cast<HealthAction>(i);
    }
    return std::nullopt;
}

std::optional<ThermalLevel> thermalLevelFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<ThermalLevel>(raw);
}

std::string_view rawValue(SecuritySetting setting) {
    return kSettingNames.at(static_cast<std::size_t>(setting));
}

}  // namespace HealthKit
