#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace HealthKit {

/// The group a check-up finding is shown under, ordered by raw value.
enum class HealthCategory : int { storage = 0, battery = 1, thermal = 2, memory = 3, system = 4, security = 5 };

inline constexpr std::array<HealthCategory, 6> allHealthCategories{
    HealthCategory::storage, HealthCategory::battery, HealthCategory::thermal,
    HealthCategory::memory,  HealthCategory::system,  HealthCategory::security,
};

/// Absent outside 0...5.
std::optional<HealthCategory> healthCategoryFromRawValue(std::int64_t raw);
/// "Storage", "Battery", "Thermals", "Memory", "System", "Security" (untranslated).
std::string_view title(HealthCategory category);

/// Where a finding suggests to go; the screen decides what that opens.
enum class HealthAction { openCleaner, openDiskAnalyzer, openOptimize, openBattery, openSensors };

/// The case name, e.g. "openCleaner".
std::string_view rawValue(HealthAction action);
std::optional<HealthAction> healthActionFromRawValue(std::string_view raw);

/// The system's thermal state, ordered by raw value.
enum class ThermalLevel : int { nominal = 0, fair = 1, serious = 2, critical = 3 };

/// Absent outside 0...3.
std::optional<ThermalLevel> thermalLevelFromRawValue(std::int64_t raw);

/// The four protections the check-up reports. On this system: integrity protection is
/// kernel lockdown / Secure Boot, disk encryption is dm-crypt under "/", application
/// control is AppArmor or SELinux, and the firewall is nftables, ufw or firewalld.
enum class SecuritySetting { systemIntegrityProtection, fileVault, gatekeeper, firewall };

inline constexpr std::array<SecuritySetting, 4> allSecuritySettings{
    SecuritySetting::systemIntegrityProtection, SecuritySetting::fileVault, SecuritySetting::gatekeeper,
    SecuritySetting::firewall};

/// The case name, e.g. "systemIntegrityProtection".
std::string_view rawValue(SecuritySetting setting);

}  // namespace HealthKit
