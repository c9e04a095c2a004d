#pragma once

namespace MonitorKit {

/// Tuning of a `SteadyRanking`. Plain value; any numbers are accepted and the
/// ranking sanitises them where they would otherwise corrupt its levels.
struct SteadyRankingConfig {
    /// Seconds in which a falling level covers about 95 % of its drop
    /// (decay e^(-3·t/fallTime)); 0.001 or less, and NaN, count as 0.001.
    double fallTime = 4;
    /// Part of the upper key's level that a lower key must exceed it by to overtake.
    double relativeMargin = 0;
    /// Amount, in the values' unit, added to the relative margin.
    double absoluteMargin = 0;
    /// A key absent from the input is forgotten once its level is at or below this.
    double floor = 0;

    bool operator==(const SteadyRankingConfig&) const = default;

    /// For CPU shares of the whole machine in percent (0 to 100).
    static const SteadyRankingConfig cpuShare;
    /// For memory footprints in bytes.
    static const SteadyRankingConfig memoryBytes;
};

inline constexpr SteadyRankingConfig SteadyRankingConfig::cpuShare{4, 0.12, 1, 0.001};
inline constexpr SteadyRankingConfig SteadyRankingConfig::memoryBytes{4, 0.04, 25'165'824, 1};

}  // namespace MonitorKit
