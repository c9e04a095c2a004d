/*
 * Turns battery care levels into interface texts and back from stored numbers, and tells which of
 * them limit charging.
 */
#include "PrivilegedHelperKit/BatteryCareLevel.hpp"

#include "BaseKit/Sentence.hpp"

namespace PrivilegedHelperKit {

// Compares with the known levels instead of casting, so a number that belongs to no level gives no
// value.
std::optional<BatteryCareLevel> batteryCareLevelFromRawValue(std::int64_t raw) {
    for (BatteryCareLevel level : allBatteryCareLevels) {
        if (rawValue(level) == raw) return level;
    }
    return std::nullopt;
}

std::string_view displayName(BatteryCareLevel level) {
    switch (level) {
        case BatteryCareLevel::off:
            return BaseKit::RunTimeText::marked("Off (charge to 100%)");
        case BatteryCareLevel::care80:
            return BaseKit::RunTimeText::marked("Hold at 80%");
        case BatteryCareLevel::care90:
            return BaseKit::RunTimeText::marked("Hold at 90%");
    }
    // Reached only for an enum value outside the named cases.
    return BaseKit::RunTimeText::marked("Off (charge to 100%)");
}

bool capsCharge(BatteryCareLevel level) { return level != BatteryCareLevel::off; }

}  // namespace PrivilegedHelperKit
