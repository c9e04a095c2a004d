#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "Platform/SystemRoots.hpp"

namespace DedupKit::AutoRun {

enum class Frequency { off, daily, weekly };
std::string rawValue(Frequency frequency);
std::optional<Frequency> frequencyFromRaw(const std::string& raw);

/// The machine conditions an automatic run depends on.
struct Conditions {
    double idleSeconds = 0;  ///< NaN when unknown, which never counts as idle
    bool onPower = false;
    std::optional<int> battery;

    bool operator==(const Conditions&) const = default;

    /// Idle time from logind on the system bus (IdleHint and IdleSinceHintMonotonic;
    /// NaN when it cannot be asked) and the power state from <sys>/class/power_supply:
    /// on power when an external supply is online, battery the last system battery's
    /// charge in percent.
    static Conditions now(const Platform::SystemRoots& roots = {});
};

/// Whether an automatic run is due: the period has passed since the last run, the
/// user has been idle ten minutes, and the machine is on power or its battery holds
/// at least half its charge (or it has none).
bool isDue(Frequency frequency, std::optional<std::chrono::system_clock::time_point> lastRun,
           std::chrono::system_clock::time_point now, const Conditions& conditions);

}  // namespace DedupKit::AutoRun
