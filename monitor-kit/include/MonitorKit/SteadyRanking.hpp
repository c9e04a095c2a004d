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
        m_comparisons = 0;
        // Levels are finite here, so ">" is a strict weak ordering.
        std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(firstNew), order.end(),
                         [this](const Ranked& a, const Ranked& b) {
                             ++m_comparisons;
                             return a.level > b.level;
                         });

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

    /// Whether `lower` (below `upper` in the order so far) overtakes it: only by the
    /// margins, so that keys of about the same level keep their places.
    bool overtakes(const Ranked& lower, const Ranked& upper) const {
        ++m_comparisons;
        return lower.level > config.absoluteMargin + (1 + config.relativeMargin) * upper.level;
    }

    /// Adjacent passes only: a key moves up at most one place per pass, and a
    /// key that moved down is compared again with the next one.
    void passes(std::vector<Ranked>& order) const {
        if (order.size() < 2) return;
        for (std::size_t pass = 0; pass < order.size(); ++pass) {
            bool swapped = false;
            for (std::size_t i = 0; i + 1 < order.size(); ++i) {
                if (overtakes(order[i + 1], order[i])) {
                    std::swap(order[i], order[i + 1]);
                    swapped = true;
                }
            }
            if (!swapped) break;
        }
    }

    /// The passes cost up to n² comparisons, which at thousands of keys stalled the
    /// screen that ranks: only the head of the order is kept steady by them. The head
    /// is the `steadyHead` keys that led so far and the `steadyHead` highest levels
    /// (the only keys that can reach the top), in their order so far; every other key
    /// follows by level. A list draws from the head, so what it shows moves only by
    /// the margins, and one update costs O(n log n) for any number of keys.
    void overtake(std::vector<Ranked>& order) const {
        const std::size_t n = order.size();
        if (n <= 2 * steadyHead) {
            passes(order);
            return;
        }
        std::vector<std::size_t> below(n - steadyHead);
        for (std::size_t i = 0; i < below.size(); ++i) below[i] = steadyHead + i;
        std::nth_element(below.begin(), below.begin() + static_cast<std::ptrdiff_t>(steadyHead), below.end(),
                         [&](std::size_t a, std::size_t b) {
                             ++m_comparisons;
                             return order[a].level > order[b].level;
                         });
        std::vector<bool> inHead(n, false);
        for (std::size_t i = 0; i < steadyHead; ++i) inHead[i] = inHead[below[i]] = true;
        std::vector<Ranked> head;
        std::vector<Ranked> rest;
        head.reserve(2 * steadyHead);
        rest.reserve(n);
        for (std::size_t i = 0; i < n; ++i) (inHead[i] ? head : rest).push_back(order[i]);
        passes(head);
        std::stable_sort(rest.begin(), rest.end(), [this](const Ranked& a, const Ranked& b) {
            ++m_comparisons;
            return a.level > b.level;
        });
        order = std::move(head);
        order.insert(order.end(), rest.begin(), rest.end());
    }

  public:
    /// How many keys at the top of the order move only by the margins; no list of
    /// the application draws more rows than this from one order.
    static constexpr std::size_t steadyHead = 128;

    /// How many times the last update compared two levels (the sort of new keys and
    /// the overtaking together); it grows as n log n with the number of keys.
    std::size_t lastComparisons() const { return m_comparisons; }

  private:
    mutable std::size_t m_comparisons = 0;
    std::vector<Key> m_order;
    Values m_levels;
    std::optional<TimePoint> m_lastUpdate;
};

}  // namespace MonitorKit
