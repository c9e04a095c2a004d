#pragma once

#include "NetworkTestKit/SpeedtestServer.hpp"
#include "NetworkTestKit/SpeedtestState.hpp"
#include "NetworkTestKit/Uuid.hpp"

#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ZelkorPro {

/// The look of the speed-test screen follows one of these phases, derived from the
/// runner's state.
enum class SpeedtestPhase { Idle = 0, Pinging, Downloading, Uploading, Completed, Failed };

/// Uuids order by their bytes so they can key a map.
struct UuidLess {
    bool operator()(const NetworkTestKit::Uuid& a, const NetworkTestKit::Uuid& b) const {
        return a.bytes() < b.bytes();
    }
};

/// Latencies measured by the server picker, by server id (milliseconds; 0 or less means
/// the server did not answer).
using ServerPings = std::map<NetworkTestKit::Uuid, double, UuidLess>;

SpeedtestPhase speedtestPhase(const NetworkTestKit::SpeedtestState& state);
/// Megabits per second shown by the gauge: the live rate while transferring, the larger of
/// download and upload once completed (a missing upload counts as 0), else 0.
double speedtestLiveMbps(const NetworkTestKit::SpeedtestState& state);
/// "%.0f" from 100 on, "%.1f" from 10 on, else "%.2f", decided on the unrounded value;
/// always a decimal point (BaseKit::ByteFormat::megabitsFigure, as the results' texts).
QString speedtestReadout(double mbps);
/// Markers done and the active marker (-1 for none) of a phase.
int speedtestDoneCount(SpeedtestPhase phase);
int speedtestActiveIndex(SpeedtestPhase phase);

/// "green", "orange" or "red" for a latency in milliseconds: below 50, below 150, beyond.
QString latencyTone(double milliseconds);
/// "Excellent" below 20 ms, "Great" below 50, "Good" below 150, else "Slow" (untranslated keys).
const char* latencyQuality(double milliseconds);

/// The regions that carry servers: those of `regionOrder` in its order, then the others
/// sorted by plain character comparison.
std::vector<std::string> orderedRegions(const std::vector<NetworkTestKit::SpeedtestServer>& catalogue,
                                        const std::vector<std::string>& regionOrder);
/// The sort key of a server: its latency when measured and reachable, the largest double
/// when unreachable, half of it when not measured.
double latencySortKey(const ServerPings& pings, const NetworkTestKit::Uuid& id);
/// The servers of `region` in catalogue order, then (once anything is measured) stably
/// ordered by `latencySortKey`.
std::vector<NetworkTestKit::SpeedtestServer> serversInRegion(
    const std::vector<NetworkTestKit::SpeedtestServer>& catalogue, const std::string& region,
    const ServerPings& pings);

/// The trailing text of a history line: "↓%.0f ↑%.0f Mbps" of the two rates in Mbps; a
/// negative upload (none measured) reads "—" in place of its figure.
QString speedtestHistoryTrailing(double downloadBps, double uploadBps);

}  // namespace ZelkorPro
