#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "HealthKit/AlertKind.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/HealthLevel.hpp"

namespace HealthKit {

/// A random (version 4) UUID; also the identifier of the alert's notification.
struct EventId {
    std::array<std::uint8_t, 16> bytes{};

    /// A fresh random identifier from the kernel's random source.
    static EventId random();
    /// Upper-case canonical text, 8-4-4-4-12 hexadecimal digits.
    std::string text() const;

    bool operator==(const EventId&) const = default;
};

/// One raised alert, or the entry that says a raised alert cleared. Not persisted.
struct AlertEvent {
    EventId id;
    /// The wall time of the evaluation that produced it.
    WallTime time;
    AlertKind kind = AlertKind::cpu;
    /// The process name for `processCPU`, absent otherwise.
    std::optional<std::string> subject;
    /// The condition's level when raised, `ok` for a resolution.
    HealthLevel level = HealthLevel::ok;
    bool resolved = false;
    /// The compared quantity then, in the kind's unit.
    std::optional<double> value;
    double threshold = 0;

    bool operator==(const AlertEvent&) const = default;
};

}  // namespace HealthKit
