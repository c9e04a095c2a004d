/*
 * Decides whether an unattended run may start now. `Conditions::now` takes a snapshot of idle time
 * and power from the platform readers, and `isDue` weighs it against the chosen frequency and the
 * time of the last run. `isDue` reads nothing itself, so the caller hands it both clock values and
 * the snapshot.
 */
#include "DedupKit/AutoRun.hpp"

#include <cmath>
#include <limits>

#include "Platform/IdleTime.hpp"
#include "Platform/PowerSources.hpp"

namespace DedupKit::AutoRun {

std::string rawValue(Frequency frequency) {
    switch (frequency) {
        case Frequency::off: return "off";
        case Frequency::daily: return "daily";
        case Frequency::weekly: return "weekly";
    }
    return "off";
}

std::optional<Frequency> frequencyFromRaw(const std::string& raw) {
    for (Frequency f : {Frequency::off, Frequency::daily, Frequency::weekly})
        if (rawValue(f) == raw) return f;
    return std::nullopt;
}

Conditions Conditions::now(const Platform::SystemRoots& roots) {
    Conditions c;
    // An idle time that cannot be read becomes NaN, which `isDue` turns into a refusal.
    c.idleSeconds = Platform::readIdleSeconds().value_or(std::numeric_limits<double>::quiet_NaN());
    for (const auto& source : Platform::readPowerSources(roots)) {
        if (source.powerSourceState) c.onPower = *source.powerSourceState == "AC Power";
        // The check for at least 1 keeps the division from dividing by zero; 45 of 60 gives 75.
        if (source.currentCapacity && source.maxCapacity && *source.maxCapacity >= 1)
            c.battery = static_cast<int>(*source.currentCapacity * 100 / *source.maxCapacity);
    }
    return c;
}

bool isDue(Frequency frequency, std::optional<std::chrono::system_clock::time_point> lastRun,
           std::chrono::system_clock::time_point now, const Conditions& conditions) {
    double period;
    switch (frequency) {
        case Frequency::off: return false;
        // 72000 s is 20 hours and 561600 s is 6.5 days, each shorter than its name, so a run may
        // start somewhat earlier than the last one did.
        case Frequency::daily: period = 72000; break;
        case Frequency::weekly: period = 561600; break;
        default: return false;
    }
    const double elapsed =
        lastRun ? std::chrono::duration<double>(now - *lastRun).count() : std::numeric_limits<double>::infinity();
    if (std::isnan(elapsed) || std::isnan(conditions.idleSeconds)) return false;
    // Without a battery reading the power test passes; on battery it takes 50 or more.
    const bool powerOk = conditions.onPower || !conditions.battery || *conditions.battery > 49;
    return elapsed >= period && conditions.idleSeconds >= 600 && powerOk;
}

}  // namespace DedupKit::AutoRun
