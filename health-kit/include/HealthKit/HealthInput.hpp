#pragma once

#include <BaseKit/Sentence.hpp>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "HealthKit/HealthCategory.hpp"
#include "HealthKit/HealthLevel.hpp"

namespace HealthKit {

/// One mounted volume.
struct VolumeHealth {
    std::string mount;
    /// False for network volumes.
    bool isLocal = true;
    std::uint64_t totalBytes = 0;
    std::uint64_t freeBytes = 0;
    bool operator==(const VolumeHealth&) const = default;
};

/// One physical disk with what its SMART data says.
struct DiskHealth {
    /// The whole disk's device name, e.g. "nvme0n1".
    std::string device;
    /// Model name; empty when not reported.
    std::string name;
    /// "Verified" when the drive's overall self-assessment passed, "Failing" when it
    /// failed, "Not Supported" or empty when there is none.
    std::string smartStatus;
    /// The drive reported at least one device-specific attribute.
    bool hasAttributes = false;
    std::optional<std::int64_t> wearPercent;
    std::optional<std::int64_t> sparePercent;
    std::optional<std::int64_t> mediaErrors;
    std::optional<double> temperatureCelsius;
    bool operator==(const DiskHealth&) const = default;
};

struct BatteryHealth {
    bool isInstalled = false;
    /// Only the ratio of the two capacities is used.
    std::int64_t designCapacity = 0;
    std::int64_t maxCapacity = 0;
    std::optional<std::int64_t> cycleCount;  ///< absent when the battery does not count them
    std::optional<std::string> condition;
    bool operator==(const BatteryHealth&) const = default;
};

/// Each flag: on, off, or absent when it could not be determined; `reasons` says why
/// for the absent ones.
struct SecurityState {
    std::optional<bool> systemIntegrityProtection;
    std::optional<bool> fileVault;
    std::optional<bool> gatekeeper;
    std::optional<bool> firewall;
    std::map<SecuritySetting, BaseKit::Sentence> reasons;

    std::optional<bool> state(SecuritySetting setting) const;
    bool operator==(const SecurityState&) const = default;
};

/// Everything the check-up rules look at.
struct HealthInput {
    HealthInput() = default;
    /// Stores `logicalCores` as at least 1.
    HealthInput(std::vector<VolumeHealth> volumes, std::vector<DiskHealth> disks, std::optional<BatteryHealth> battery,
                std::optional<ThermalLevel> thermal, std::optional<double> hottestCelsius,
                std::optional<MemoryPressureLevel> memoryPressure, std::optional<std::uint64_t> swapBytes,
                std::optional<double> loadOneMinute, std::int64_t logicalCores, std::optional<double> uptimeSeconds,
                std::vector<std::string> zombieProcessNames, std::optional<SecurityState> security);

    std::vector<VolumeHealth> volumes;
    std::vector<DiskHealth> disks;
    std::optional<BatteryHealth> battery;
    std::optional<ThermalLevel> thermal;
    std::optional<double> hottestCelsius;
    std::optional<MemoryPressureLevel> memoryPressure;
    std::optional<std::uint64_t> swapBytes;
    std::optional<double> loadOneMinute;
    std::int64_t logicalCores = 1;
    std::optional<double> uptimeSeconds;
    /// One display text per zombie process.
    std::vector<std::string> zombieProcessNames;
    std::optional<SecurityState> security;

    bool operator==(const HealthInput&) const = default;
};

}  // namespace HealthKit
