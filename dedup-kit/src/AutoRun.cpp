#include "DedupKit/AutoRun.hpp"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cmath>
#include <limits>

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

namespace {

double idleSecondsFromLogind() {
    constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return kUnknown;
    double result = kUnknown;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int hint = 0;
    uint64_t since = 0;
    if (sd_bus_get_property_trivial(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "IdleHint", &error, 'b', &hint) >= 0 &&
        sd_bus_get_property_trivial(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "IdleSinceHintMonotonic", &error, 't',
                                    &since) >= 0) {
        if (!hint) {
            result = 0;
        } else {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const double nowUs = static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
            result = std::max(0.0, (nowUs - static_cast<double>(since)) / 1e6);
        }
    }
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return result;
}

}  // namespace

Conditions Conditions::now(const Platform::SystemRoots& roots) {
    Conditions c;
    c.idleSeconds = idleSecondsFromLogind();
    for (const auto& source : Platform::readPowerSources(roots)) {
        if (source.powerSourceState) c.onPower = *source.powerSourceState == "AC Power";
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
        case Frequency::daily: period = 72000; break;
        case Frequency::weekly: period = 561600; break;
        default: return false;
    }
    const double elapsed =
        lastRun ? std::chrono::duration<double>(now - *lastRun).count() : std::numeric_limits<double>::infinity();
    if (std::isnan(elapsed) || std::isnan(conditions.idleSeconds)) return false;
    const bool powerOk = conditions.onPower || !conditions.battery || *conditions.battery > 49;
    return elapsed >= period && conditions.idleSeconds >= 600 && powerOk;
}

}  // namespace DedupKit::AutoRun
