#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "MonitorKit/SteadyRankingConfig.hpp"

namespace MonitorKit {

/// Turns a stream of per-key values into an order that moves only for real
/// changes: levels rise at once and fall with an exponential decay, a key
/// overtakes the one directly above it only by a margin, vanished keys fade out
/// and are forgotten at the floor, and `hold` freezes the relative order.
///
/// Plain value, not thread-safe; the owner calls `update` from one thread.
/// `Clock` is the clock of the sample times (by default the wall clock of the
/// snapshot timestamps); only differences between successive times are used.
template <class Key, class Hash = std::hash<Key>, class Clock = std::chrono::system_clock>
class SteadyRanking {
  public:
    using TimePoint = typename Clock::time_point;
    using Values = std::unordered_map<Key, double, Hash>;

    /// The parameters; a change takes effect at the next update.
    SteadyRankingConfig config;

    explicit SteadyRanking(SteadyRankingConfig configuration) : config(configuration) {}

    /// The current ranking, best first; holds exactly the tracked keys.
    const std::vector<Key>& order() const { return m_order; }

    /// The smoothed level of a tracked key; absent when the key is not tracked.
    std::optional<double> level(const Key& key) const {
        auto it = m_levels.find(key);
        if (it == m_levels.end()) return std::nullopt;
        return it->second;
    }

    /// Feeds one sample taken at `now`; a key missing from `values` counts as gone.
    /// Returns (and keeps) the new order.
    const std::vector<Key>& update(const Values& values, TimePoint now, bool hold) {
        double dt = 0;
        if (m_lastUpdate) {
            dt = std::chrono::duration<double>(now - *m_lastUpdate).count();
            if (!(dt >= 0)) dt = 0;  // earlier than the previous sample, or NaN
        }
        m_lastUpdate = now;

        // A NaN fall time would turn every falling level into NaN, and NaN levels
        // break both the sort of new keys and the overtaking comparisons.
        double fall = config.fallTime;
        if (!(fall > 0.001)) fall = 0.001;
        const double decay = std::exp(dt / (fall / -3.0));

        Values next;
        next.reserve(m_levels.size() + values.size());
        auto settle = [&](const Key& key, const double* previous) {
            auto found = values.find(key);
            const bool present = found != values.end();
            const double target = present ? sanitised(found->second) : 0.0;
            double level = target;
            if (previous && target < *previous) level = target + decay * (*previous - target);
            if (present || level > config.floor) next.emplace(key, level);
        };
        for (const auto& [key, previous] : m_levels) settle(key, &previous);
        for (const auto& [key, value] : values) {
            if (!m_levels.contains(key)) settle(key, nullptr);
        }
        m_levels = std::move(next);

        // The order with each key's level beside it, looked up once here: the sort and the
        // overtaking passes compare levels many times per key, and a hash of a string key
        // per comparison was most of an update on the GUI thread.
        std::vector<Ranked> order;
        order.reserve(m_levels.size());
        std::unordered_set<Key, Hash> placed;
        placed.reserve(m_order.size());
        for (const auto& key : m_order) {
            if (auto found = m_levels.find(key); found != m_levels.end()) {
                order.push_back({&found->first, found->second});
                placed.insert(key);
            }
        }
        const auto firstNew = order.size();
        for (const auto& [key, level] : m_levels) {
            if (!placed.contains(key)) order.push_back({&key, level});
        }
        // Levels are finite here, so ">" is a strict weak ordering.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(firstNew), order.end(),
                         [](const Ranked& a, const Ranked& b) { return a.level > b.level; });

        if (!hold) overtake(order);
        m_order.clear();
        m_order.reserve(order.size());
        for (const auto& ranked : order) m_order.push_back(*ranked.key);
        return m_order;
    }

  private:
    /// Absent, negative, NaN and infinite inputs all count as 0; an infinite level
    /// would decay into NaN (0 × ∞) once the decay factor underflows.
    static double sanitised(double value) { return std::isfinite(value) && value >= 0 ? value : 0.0; }

    /// A key of the order being built (it lives in `m_levels`) with its level.
    struct Ranked {
        const Key* key;
        double level;
    };

    /// Adjacent passes only: a key moves up at most one place per pass, and a
    /// key that moved down is compared again with the next one.
    void overtake(std::vector<Ranked>& order) const {
        if (order.size() < 2) return;
        for (std::size_t pass = 0; pass < order.size(); ++pass) {
            bool swapped = false;
            for (std::size_t i = 0; i + 1 < order.size(); ++i) {
                const double upper = order[i].level;
                const double lower = order[i + 1].level;
                if (lower > config.absoluteMargin + (1 + config.relativeMargin) * upper) {
                    std::swap(order[i], order[i + 1]);
                    swapped = true;
                }
            }
            if (!swapped) break;
        }
    }

    std::vector<Key> m_order;
    Values m_levels;
    std::optional<TimePoint> m_lastUpdate;
};

}  // namespace MonitorKit
