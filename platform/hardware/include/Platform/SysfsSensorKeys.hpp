#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SmcTransport.hpp"

namespace Platform {

/// The read-only sensor keys of the controller, synthesised from sysfs: one
/// temperature key per hwmon temperature input and the three power keys.
///
/// Temperatures ("flt ", °C), named "T" + group letter + two decimal digits, the
/// digits counting the inputs of that group in hwmonN, then tempN order:
///   Tp  CPU       coretemp, k10temp, k8temp, zenpower, via_cputemp, cpu*_thermal
///   Tg  GPU       amdgpu, radeon, i915, xe, nouveau, gpu*_thermal
///   TH  storage   nvme, drivetemp
///   TB  battery   BAT* (the power_supply class registers batteries as hwmon chips)
///   Tm  memory    spd5118, jc42
///   TW  wireless  chips of a wireless device (device/ieee80211) or driver names
///                 iwlwifi*, ath*, mt7*, rtw*, brcm*, wil*
///   TA  other     everything else (acpitz, thinkpad, nct6775, …)
/// at most 100 keys per group. Each temperature key is named by its chip and
/// label (hwmonReadingName: "coretemp · Package id 0", else "acpitz · temp1"). The AUXTIN inputs of Nuvoton chips (nct6*) fail to
/// read while they show 127 °C or -55 °C, the values of an input with no sensor.
/// Power ("flt ", W):
///   PCPC  CPU package: RAPL powercap package zones (energy_uj, summed over
///         packages), readable only by root since Linux 5.10; else zenpower's or
///         fam15h_power's power inputs
///   PGPR  GPU: amdgpu's power1_average/power1_input; else the RAPL "uncore" zone
///   PSTR  system: the RAPL "psys" zone; else the discharge power of the batteries
///         (power_now, or current_now × voltage_now), absent while on AC power
/// Energy counters give the mean power between two reads; the counters are primed
/// by scan(), and a read less than 50 ms after the previous one repeats the previous
/// figure (or fails when there is none yet).
///
/// Values are read afresh from sysfs on every read, each from a file found by scan()
/// and kept (KeptFile: on sysfs the descriptor stays open); a file that went away
/// reads as a failure, never as its last value. Not thread-safe.
class SysfsSensorKeys {
public:
    using Clock = std::chrono::steady_clock;

    /// `now` lets tests drive the energy-counter clock.
    explicit SysfsSensorKeys(std::filesystem::path sysRoot = "/sys", std::function<Clock::time_point()> now = Clock::now);

    /// Rebuilds the table from the sysfs tree; forgets previous energy readings.
    void scan();

    /// Number of hwmon chips the last scan found.
    std::size_t hardwareMonitorCount() const { return m_chipCount; }
    /// Every key of the table, ascending.
    std::vector<std::uint32_t> keys() const;
    bool contains(std::uint32_t key) const { return m_keys.count(key) != 0; }
    /// keyNotFound for a key outside the table.
    SmcReply<SmcKeyInfo> keyInfo(std::uint32_t key) const;
    /// The value's four bytes; readFailed when its file cannot be read now.
    SmcReply<std::vector<std::uint8_t>> read(std::uint32_t key);
    /// The sysfs file or files a key is read from, for diagnostics; empty for an unknown key.
    std::string source(std::uint32_t key) const;
    /// The display name of a temperature key; empty for power keys and unknown keys.
    std::string name(std::uint32_t key) const;

private:
    struct Key {
        std::function<std::optional<double>()> read;
        std::string source;
        std::string name;
    };

    void addTemperatureKeys();
    void addPowerKeys();
    void add(const std::string& name, Key key);

    std::filesystem::path m_sys;
    std::function<Clock::time_point()> m_now;
    std::size_t m_chipCount = 0;
    std::map<std::uint32_t, Key> m_keys;
};

}  // namespace Platform
