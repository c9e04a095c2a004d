#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One cumulative energy counter.
struct EnergyCounter {
    /// "ANE" for a neural accelerator's own counter; a RAPL zone's name otherwise
    /// ("package-0", "core", "dram", …).
    std::string channel;
    std::uint64_t microjoules = 0;
    /// The value after which the counter starts again from 0; absent when it does
    /// not wrap within 64 bits.
    std::optional<std::uint64_t> rangeMicrojoules;

    bool operator==(const EnergyCounter&) const = default;
};

/// One read of every energy counter. When `counters` is empty, `unavailableReason`
/// says why in a sentence fit for the screen.
struct EnergyCounters {
    std::vector<EnergyCounter> counters;
    std::string unavailableReason;
};

/// Reads the RAPL powercap zones (<sys>/class/powercap/intel-rapl:*: name,
/// energy_uj, max_energy_range_uj) and the hwmon energy inputs of neural
/// accelerators (<sys>/class/accel/accelN/device/hwmon/hwmon*/energy1_input).
/// Since Linux 5.10 energy_uj is readable by root only; such zones are left out.
/// Any thread.
EnergyCounters readEnergyCounters(const SystemRoots& roots = {});

}  // namespace Platform
