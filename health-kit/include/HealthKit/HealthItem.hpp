#pragma once

#include <BaseKit/Sentence.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "HealthKit/HealthCategory.hpp"
#include "HealthKit/HealthLevel.hpp"

namespace HealthKit {

/// What one check-up finding found, with the values the screen shows.
namespace Finding {
struct VolumeSpace {
    std::string mount;
    std::uint64_t freeBytes = 0;
    std::uint64_t totalBytes = 0;
    bool operator==(const VolumeSpace&) const = default;
};
struct DiskSMART {
    std::string device;
    std::string name;
    std::optional<std::int64_t> wearPercent;
    std::optional<std::int64_t> sparePercent;
    std::optional<std::int64_t> mediaErrors;
    std::optional<double> temperatureCelsius;
    std::string status;
    bool operator==(const DiskSMART&) const = default;
};
struct BatteryHealth {
    std::optional<std::int64_t> capacityPercent;
    std::optional<std::int64_t> cycleCount;
    std::optional<std::string> condition;
    bool operator==(const BatteryHealth&) const = default;
};
struct ThermalState {
    ThermalLevel level = ThermalLevel::nominal;
    std::optional<double> hottestCelsius;
    bool operator==(const ThermalState&) const = default;
};
struct Memory {
    MemoryPressureLevel pressure = MemoryPressureLevel::normal;
    /// Absent on a machine without swap space.
    std::optional<std::uint64_t> swapBytes;
    bool operator==(const Memory&) const = default;
};
struct Load {
    double oneMinute = 0;
    std::int64_t logicalCores = 1;
    bool operator==(const Load&) const = default;
};
struct Zombies {
    std::int64_t count = 0;
    /// At most the first five.
    std::vector<std::string> names;
    bool operator==(const Zombies&) const = default;
};
struct Uptime {
    double days = 0;
    bool operator==(const Uptime&) const = default;
};
struct Security {
    SecuritySetting setting = SecuritySetting::firewall;
    std::optional<bool> state;
    /// Why the state could not be determined; empty when it was.
    BaseKit::Sentence reason;
    bool operator==(const Security&) const = default;
};
}  // namespace Finding

using HealthFinding = std::variant<Finding::VolumeSpace, Finding::DiskSMART, Finding::BatteryHealth,
                                   Finding::ThermalState, Finding::Memory, Finding::Load, Finding::Zombies,
                                   Finding::Uptime, Finding::Security>;

/// One finding as stored and shown.
struct HealthItem {
    /// Unique within one check-up, e.g. "space:/" or "security:firewall".
    std::string id;
    HealthCategory category = HealthCategory::system;
    HealthLevel level = HealthLevel::ok;
    HealthFinding finding;
    std::optional<HealthAction> action;
    bool operator==(const HealthItem&) const = default;
};

}  // namespace HealthKit
