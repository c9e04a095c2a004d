#include "PrivilegedHelperKit/BatteryCareLevel.hpp"

#include "Platform/Sentence.hpp"

namespace PrivilegedHelperKit {

std::optional<BatteryCareLevel> batteryCareLevelFromRawValue(std::int64_t raw) {
    for (BatteryCareLevel level : allBatteryCareLevels) {
        if (rawValue(level) == raw) return level;
    }
    return std::nullopt;
}

std::string_view displayName(BatteryCareLevel level) {
    switch (level) {
    case BatteryCareLevel::off: return Platform::RunTimeText::marked("Off (charge to 100%)");
    case BatteryCareLevel::care80: return Platform::RunTimeText::marked("Hold at 80%");
    case BatteryCareLevel::care90: return Platform::RunTimeText::marked("Hold at 90%");
    }
    return Platform::RunTimeText::marked("Off (charge to 100%)");
}

bool capsCharge(BatteryCareLevel level) { return level != BatteryCareLevel::off; }

}  // namespace PrivilegedHelperKit
