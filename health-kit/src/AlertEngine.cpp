/*
 * Turns one metric snapshot per call into alert events. evaluate() builds a condition for each
 * enabled kind that has input, waits until the condition has held for the sustain time, raises it
 * at most once per cooldown, and logs an ok event when it ends. Three maps keyed by text carry the
 * state between calls: when a condition turned on, which alerts are raised, and when each last
 * fired. Durations use the monotonic clock, while the wall clock only stamps events. The newest
 * event stands first in a log of bounded length.
 */
#include "HealthKit/AlertEngine.hpp"

#include <algorithm>
#include <string_view>

namespace HealthKit {

namespace {

// Process alerts are keyed by pid, such as "processCPU:812", so each process has its own hold
// period and cooldown. The other kinds use their plain raw value as the key.
constexpr std::string_view processKeyPrefix = "processCPU:";
constexpr double bytesPerGiB = 1073741824.0;

bool isProcessKey(const std::string& key) {
    return key.compare(0, processKeyPrefix.size(), processKeyPrefix) == 0;
}

std::string keyOf(AlertKind kind) {
    return std::string(rawValue(kind));
}

// Whether the snapshot carries what the kind's condition is built from.
bool hasInput(const MetricSnapshot& s, AlertKind kind) {
    switch (kind) {
    case AlertKind::temperature:
        return s.hottestCelsius.has_value();
    case AlertKind::cpu:
        return s.cpuFraction.has_value();
    case AlertKind::swap:
        return s.swapBytes.has_value();
    case AlertKind::memoryPressure:
        return s.memoryPressure.has_value();
    case AlertKind::diskSpace:
        return s.systemVolumeFreeFraction.has_value();
    case AlertKind::battery:
        return s.batteryPercent.has_value() && s.onBattery.has_value();
    case AlertKind::processCPU:
        return s.busiestProcess.has_value();
    }
    return false;
}

// Memory pressure is a level and not a quantity, so its reported threshold is fixed at 1 and a
// configured value has no effect.
double thresholdFor(AlertKind kind, const AlertSettings& settings) {
    return kind == AlertKind::memoryPressure ? 1.0 : settings.threshold(kind);
}

}  // namespace

// A maxEvents of 0 or less becomes 1, which also keeps the cast in log() from turning a negative
// limit into a huge one.
AlertEngine::AlertEngine(AlertSettings settings_, double sustain, double cooldown, int maxEvents)
    : settings(std::move(settings_)), m_sustain(sustain), m_cooldown(cooldown), m_maxEvents(std::max(maxEvents, 1)) {}

// Conditions that are off are returned too, because evaluate() needs them to end a hold or resolve
// an alert. A disabled kind, or one without input, gives no entry and is left to
// resetSilentKinds(). The dereferences below rely on the hasInput() check.
std::vector<AlertEngine::Condition> AlertEngine::conditions(const MetricSnapshot& s, const AlertSettings& settings) {
    std::vector<Condition> out;
    for (AlertKind kind : allAlertKinds) {
        if (!settings.isEnabled(kind) || !hasInput(s, kind)) continue;
        Condition c;
        c.kind = kind;
        c.key = keyOf(kind);
        c.threshold = thresholdFor(kind, settings);
        c.level = HealthLevel::warning;
        // Plain comparisons throughout: a NaN value never turns a condition on.
        switch (kind) {
        case AlertKind::temperature: {
            const double v = *s.hottestCelsius;
            c.value = v;
            c.isOn = v >= c.threshold;
            // With the default threshold of 90, a reading of 95 is a warning and 100 or more is
            // critical.
            if (v >= c.threshold + 10) c.level = HealthLevel::critical;
            break;
        }
        case AlertKind::cpu: {
            const double v = *s.cpuFraction * 100;
            c.value = v;
            c.isOn = v >= c.threshold;
            break;
        }
        case AlertKind::swap: {
            // For example, 5368709120 bytes give 5.0, which is above the default threshold of 4.
            const double v = static_cast<double>(*s.swapBytes) / bytesPerGiB;
            c.value = v;
            c.isOn = v >= c.threshold;
            break;
        }
        case AlertKind::memoryPressure: {
            const MemoryPressureLevel level = *s.memoryPressure;
            c.value = static_cast<double>(static_cast<int>(level));
            c.isOn = level != MemoryPressureLevel::normal;
            if (level == MemoryPressureLevel::critical) c.level = HealthLevel::critical;
            break;
        }
        case AlertKind::diskSpace: {
            const double v = *s.systemVolumeFreeFraction * 100;
            c.value = v;
            // Low values are the bad ones here, so the comparison is reversed: a free fraction of
            // 0.08 gives 8, which is on at the default of 10. The critical mark of 3 is fixed,
            // whatever the threshold.
            c.isOn = v <= c.threshold;
            if (v <= 3) c.level = HealthLevel::critical;
            break;
        }
        case AlertKind::battery: {
            const double v = static_cast<double>(*s.batteryPercent);
            c.value = v;
            // Off battery power the condition is off at any charge, so plugging in resolves a
            // raised alert.
            c.isOn = *s.onBattery && v <= c.threshold;
            if (*s.batteryPercent < 11) c.level = HealthLevel::critical;
            break;
        }
        case AlertKind::processCPU: {
            const MetricSnapshot::ProcessLoad& p = *s.busiestProcess;
            c.key = std::string(processKeyPrefix) + std::to_string(p.pid);
            c.subject = p.name;
            c.value = p.cpuPercent;
            c.isOn = p.cpuPercent >= c.threshold;
            break;
        }
        }
        out.push_back(std::move(c));
    }
    return out;
}

void AlertEngine::log(AlertEvent event) {
    m_events.push_front(std::move(event));
    while (m_events.size() > static_cast<std::size_t>(m_maxEvents)) m_events.pop_back();
}

// Logs the end of an alert under the kind and subject stored when it was raised. The value is
// absent when the alert ends because its kind was switched off. Erasing the m_firing entry is left
// to the caller.
void AlertEngine::resolve(const Raised& raised, std::optional<double> value, double threshold, WallTime wall) {
    AlertEvent event;
    event.id = EventId::random();
    event.time = wall;
    event.kind = raised.kind;
    event.subject = raised.subject;
    event.level = HealthLevel::ok;
    event.resolved = true;
    event.value = value;
    event.threshold = threshold;
    log(std::move(event));
}

// A kind that builds no condition this tick starts its hold period anew when it comes
// back, so an old episode never counts towards a new one. When the user switched a
// raised kind off, the alert is over now: it is resolved at once rather than whenever
// the kind is next switched on.
void AlertEngine::resetSilentKinds(const MetricSnapshot& snapshot, Moment now) {
    for (AlertKind kind : allAlertKinds) {
        const bool enabled = settings.isEnabled(kind);
        if (enabled && hasInput(snapshot, kind)) continue;
        if (kind == AlertKind::processCPU) {
            if (enabled) continue;  // the busiest-process pruning below handles a missing input
            for (auto it = m_activeSince.begin(); it != m_activeSince.end();) {
                it = isProcessKey(it->first) ? m_activeSince.erase(it) : std::next(it);
            }
            for (auto it = m_firing.begin(); it != m_firing.end();) {
                if (!isProcessKey(it->first)) {
                    ++it;
                    continue;
                }
                // resolve() reads the entry by reference, so the erase has to come after it.
                resolve(it->second, std::nullopt, thresholdFor(kind, settings), now.wall);
                it = m_firing.erase(it);
            }
            continue;
        }
        const std::string key = keyOf(kind);
        m_activeSince.erase(key);
        // An enabled kind whose input is missing loses only its hold. Its raised alert stays until
        // a later reading is off.
        if (enabled) continue;
        const auto raised = m_firing.find(key);
        if (raised == m_firing.end()) continue;
        resolve(raised->second, std::nullopt, thresholdFor(kind, settings), now.wall);
        m_firing.erase(raised);
    }
}

// Returns only the alerts raised in this tick; resolutions go to the log alone. A condition that
// stays on is raised again after the cooldown. With a sustain of 60, a cooldown of 600 and ticks
// at those moments, one that turns on at second 0 fires at 60 and again at 660.
std::vector<AlertEvent> AlertEngine::evaluate(const MetricSnapshot& snapshot, Moment now) {
    std::vector<AlertEvent> raised;
    std::set<std::string> seen;
    for (const Condition& c : conditions(snapshot, settings)) {
        seen.insert(c.key);
        if (!c.isOn) {
            // An off reading ends the hold, so a flickering condition must last the full sustain
            // time from its next on reading. m_lastFired is kept, so the cooldown still covers a
            // quick return.
            m_activeSince.erase(c.key);
            const auto firing = m_firing.find(c.key);
            if (firing != m_firing.end()) {
                resolve(firing->second, c.value, c.threshold, now.wall);
                m_firing.erase(firing);
            }
            continue;
        }
        // try_emplace keeps the start of a hold that is already running. Assigning here would
        // restart the hold on every tick.
        const auto since = m_activeSince.try_emplace(c.key, now.monotonic).first;
        // A start in the future means the clock went back: the hold starts now.
        if (since->second > now.monotonic) since->second = now.monotonic;
        // The negated comparison makes a NaN sustain time block the alert instead of letting it
        // through.
        if (!(m_sustain <= secondsBetween(since->second, now.monotonic))) continue;
        const auto last = m_lastFired.find(c.key);
        if (last != m_lastFired.end()) {
            if (last->second > now.monotonic) {
                m_lastFired.erase(last);
            } else if (secondsBetween(last->second, now.monotonic) < m_cooldown) {
                continue;
            }
        }
        m_lastFired[c.key] = now.monotonic;
        m_firing[c.key] = Raised{c.kind, c.subject};
        AlertEvent event;
        event.id = EventId::random();
        event.time = now.wall;
        event.kind = c.kind;
        event.subject = c.subject;
        event.level = c.level;
        event.resolved = false;
        event.value = c.value;
        event.threshold = c.threshold;
        log(event);
        raised.push_back(std::move(event));
    }

    // This has to run before the pruning below. When the process kind was just switched off, its
    // key is not in seen, and the pruning would drop the raised alert without logging that it was
    // resolved.
    resetSilentKinds(snapshot, now);

    // Only one process is watched per tick; when another becomes the busiest, the
    // previous one's episode ends without a log entry.
    for (auto it = m_activeSince.begin(); it != m_activeSince.end();) {
        if (isProcessKey(it->first) && !seen.contains(it->first)) {
            m_firing.erase(it->first);
            it = m_activeSince.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_firing.begin(); it != m_firing.end();) {
        it = isProcessKey(it->first) && !seen.contains(it->first) ? m_firing.erase(it) : std::next(it);
    }

    // A raise time past the cooldown (or in the future) no longer suppresses anything;
    // dropping it keeps the map from growing with every process that was ever busiest.
    for (auto it = m_lastFired.begin(); it != m_lastFired.end();) {
        const bool stale = it->second > now.monotonic || secondsBetween(it->second, now.monotonic) >= m_cooldown;
        it = stale ? m_lastFired.erase(it) : std::next(it);
    }
    return raised;
}

}  // namespace HealthKit
