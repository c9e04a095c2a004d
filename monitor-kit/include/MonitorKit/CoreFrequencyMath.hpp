#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "MonitorKit/CoreCluster.hpp"
#include "MonitorKit/RawCoreResidency.hpp"

namespace MonitorKit {

/// Per-core performance-state residencies turned into clusters of cores with
/// their active fractions, mean frequencies and rated maxima. Pure functions,
/// callable from any thread.
namespace CoreFrequencyMath {

/// The working record of one cluster while `clusters` runs.
struct Group {
    std::string prefix;
    std::optional<std::vector<double>> table;
    std::vector<CoreFrequencyReading> readings;
};

/// Finds the table for a cluster whose first channel has this many indexed active states.
using TableLookup = std::function<std::optional<std::vector<double>>(int stateCount)>;

/// "PCPU3" gives ("P", 3): a non-empty run of letters, then "CPU" (first
/// occurrence, exact case), then decimal digits only. Anything else is absent.
std::optional<std::pair<std::string, int>> parseChannel(std::string_view channel);

/// One core's reading; absent when the two lists differ in length or the total
/// residency is 0. Negative residencies count as 0; an active state adds to the
/// frequency only when its table index is inside `tableMHz`.
std::optional<CoreFrequencyReading> reading(int index, const std::vector<std::string>& stateNames,
                                            const std::vector<std::int64_t>& residencies,
                                            const std::optional<std::vector<double>>& tableMHz);

/// Groups the channels by cluster prefix, asks `tables` once per prefix (with the
/// first channel's count of indexed active states), and orders the clusters by
/// rated maximum (higher first), then "P", other prefixes, "E". Names come from
/// `perfLevelNames` by position when it has one entry per prefix seen, else
/// "Performance", "Efficiency" or the prefix. Clusters without a reading are left
/// out (but still count as prefixes).
std::vector<CoreCluster> clusters(const std::vector<RawCoreResidency>& residencies, const TableLookup& tables,
                                  const std::vector<std::string>& perfLevelNames);

}  // namespace CoreFrequencyMath

/// Frequency texts: "%.2f GHz" of MHz / 1000 from 1000 MHz up, else "%.0f MHz".
namespace CoreFrequencyFormat {
std::string frequency(double mhz);
}  // namespace CoreFrequencyFormat

}  // namespace MonitorKit
