#pragma once

#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HealthKit/AlertEvent.hpp"
#include "HealthKit/AlertSettings.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/MetricSnapshot.hpp"

namespace HealthKit {

/// Turns one MetricSnapshot per tick into threshold alerts. A condition is raised only
/// after it has held for `sustain` seconds, is raised again at most once per
/// `cooldown` while it stays on, and leaves a resolution entry in the log when it
/// clears. A kind that is switched off, or whose input is missing, starts its hold
/// period anew; switching off a raised kind resolves it at once. Does no I/O and reads
/// no clock: the caller passes `now`. A plain value; not thread-safe.
class AlertEngine {
public:
    /// One condition of one tick.
    struct Condition {
        /// "temperature", ..., or "processCPU:<pid>".
        std::string key;
        AlertKind kind = AlertKind::cpu;
        std::optional<std::string> subject;
        bool isOn = false;
        HealthLevel level = HealthLevel::warning;
        std::optional<double> value;
        double threshold = 0;
        bool operator==(const Condition&) const = default;
    };

    /// `maxEvents` below 1 counts as 1.
    explicit AlertEngine(AlertSettings settings = {}, double sustain = 5, double cooldown = 600, int maxEvents = 300);

    /// Replaced by the owner before each evaluation.
    AlertSettings settings;

    double sustain() const { return m_sustain; }
    double cooldown() const { return m_cooldown; }
    int maxEvents() const { return m_maxEvents; }
    /// The log, newest first, at most maxEvents entries.
    const std::deque<AlertEvent>& events() const { return m_events; }

    /// The conditions `snapshot` yields under `settings`, in kind order; a kind that is
    /// off or lacks its input yields none.
    static std::vector<Condition> conditions(const MetricSnapshot& snapshot, const AlertSettings& settings);

    /// Runs one tick and returns the alerts raised in it, in condition order.
    /// Resolution entries go to the log only.
    std::vector<AlertEvent> evaluate(const MetricSnapshot& snapshot, Moment now);
    std::vector<AlertEvent> evaluate(const MetricSnapshot& snapshot, const HealthClock& clock) {
        return evaluate(snapshot, clock.now());
    }

    /// Empties the log; holds, cooldowns and raised conditions are kept, so a raised
    /// condition still logs its resolution later.
    void clearLog() { m_events.clear(); }

    /// Keys whose cooldown is still in force (for checks that the map stays bounded).
    std::size_t cooldownCount() const { return m_lastFired.size(); }

private:
    struct Raised {
        AlertKind kind;
        std::optional<std::string> subject;
    };

    void log(AlertEvent event);
    void resolve(const Raised& raised, std::optional<double> value, double threshold,
                 WallTime wall);
    void resetSilentKinds(const MetricSnapshot& snapshot, Moment now);

    double m_sustain;
    double m_cooldown;
    int m_maxEvents;
    std::deque<AlertEvent> m_events;
    std::map<std::string, MonotonicTime> m_activeSince;
    std::map<std::string, MonotonicTime> m_lastFired;
    std::map<std::string, Raised> m_firing;
};

}  // namespace HealthKit
