#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/ProcessTraffic.hpp"

namespace ZelkorPro::PopoverFormat {

/// The panel's byte-rate text in steps of 1024 with a "." decimal point: "0 B/s" for
/// 0 and below, "512 B/s", "1.0 KB/s", "1.0 MB/s", "1.00 GB/s".
QString formatByteRate(double bytesPerSecond);

/// A fraction as a whole percentage (halves away from zero) with "%"; a value that
/// is not finite reads as 0.
QString percent(double fraction);

/// "61°C" for a hottest temperature; empty when absent or not finite.
QString temperature(std::optional<double> celsius);

/// The CPU share text of a group: its share of the whole machine in percent, capped
/// at 100, through the one-decimal-below-10 rule, followed by "%".
QString cpuShare(double cpuFraction, int logicalCores);

/// Groups sorted by CPU share or by footprint, largest first, stable; the first `limit`.
/// Only those are copied: the snapshot holds every group of the machine.
std::vector<MonitorKit::ProcessGroup> topGroups(const std::vector<MonitorKit::ProcessGroup>& groups,
                                                bool byMemory, std::size_t limit = 5);

/// Whether `a` comes before `b` in the traffic list: total rates more than 512 B/s
/// apart decide, then the larger byte total, then the smaller pid.
bool trafficBefore(const MonitorKit::ProcessNetworkItem& a, const MonitorKit::ProcessNetworkItem& b);
/// The traffic list sorted by trafficBefore (a copy); the first `limit`.
std::vector<MonitorKit::ProcessNetworkItem> topTraffic(std::vector<MonitorKit::ProcessNetworkItem> items,
                                                             std::size_t limit = 5);

}  // namespace ZelkorPro::PopoverFormat
