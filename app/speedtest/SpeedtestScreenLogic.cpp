/*
 * Turns the runner's state, the measured latencies and the server catalogue into the values the
 * speed-test screen shows. The functions keep no state of their own. A runner state is first
 * reduced to a phase, from which the marker counts follow. The picker's list comes from
 * orderedRegions for the groups and serversInRegion for the rows within one.
 */
#include "SpeedtestScreenLogic.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/FixedDecimal.hpp"

namespace ZelkorPro {

using NetworkTestKit::SpeedtestServer;
using NetworkTestKit::SpeedtestState;

namespace {

QString wholeMegabits(double bitsPerSecond) {
    return QString::fromStdString(BaseKit::fixedDecimal(bitsPerSecond / 1e6, 0));
}

}  // namespace

SpeedtestPhase speedtestPhase(const SpeedtestState& state) {
    if (state.is<SpeedtestState::MeasuringLatency>()) return SpeedtestPhase::Pinging;
    if (state.is<SpeedtestState::Downloading>()) return SpeedtestPhase::Downloading;
    if (state.is<SpeedtestState::Uploading>()) return SpeedtestPhase::Uploading;
    if (state.is<SpeedtestState::Completed>()) return SpeedtestPhase::Completed;
    if (state.is<SpeedtestState::Failed>()) return SpeedtestPhase::Failed;
    // A state that none of the tests above recognises also counts as Idle.
    return SpeedtestPhase::Idle;
}

double speedtestLiveMbps(const SpeedtestState& state) {
    if (const auto* down = state.as<SpeedtestState::Downloading>()) return down->bps / 1e6;
    if (const auto* up = state.as<SpeedtestState::Uploading>()) return up->bps / 1e6;
    if (const auto* done = state.as<SpeedtestState::Completed>()) {
        return std::max(done->result.downloadBps, done->result.uploadBps.value_or(0)) / 1e6;
    }
    return 0;
}

QString speedtestReadout(double mbps) {
    return QString::fromStdString(BaseKit::ByteFormat::megabitsFigure(mbps));
}

// A failed phase counts as nothing done, so markers that should stay where a run broke off need
// the phase before the failure, which SpeedtestViewModel::pipPhase supplies.
int speedtestDoneCount(SpeedtestPhase phase) {
    switch (phase) {
    case SpeedtestPhase::Downloading: return 1;
    case SpeedtestPhase::Uploading: return 2;
    case SpeedtestPhase::Completed: return 3;
    default: return 0;
    }
}

int speedtestActiveIndex(SpeedtestPhase phase) {
    switch (phase) {
    case SpeedtestPhase::Pinging: return 0;
    case SpeedtestPhase::Downloading: return 1;
    case SpeedtestPhase::Uploading: return 2;
    default: return -1;
    }
}

QString latencyTone(double milliseconds) {
    // The bounds are exclusive: 49.9 is green, 50 orange and 150 red. A latency of 0 or less would
    // come out green, so callers sort out unanswered servers first.
    if (milliseconds < 50) return QStringLiteral("green");
    if (milliseconds < 150) return QStringLiteral("orange");
    return QStringLiteral("red");
}

const char* latencyQuality(double milliseconds) {
    if (milliseconds < 20) return "Excellent";
    if (milliseconds < 50) return "Great";
    if (milliseconds < 150) return "Good";
    return "Slow";
}

std::vector<std::string> orderedRegions(const std::vector<SpeedtestServer>& catalogue,
                                        const std::vector<std::string>& regionOrder) {
    std::set<std::string> present;
    for (const SpeedtestServer& server : catalogue) present.insert(server.region());
    std::vector<std::string> regions;
    for (const std::string& name : regionOrder) {
        // The second test drops a name that regionOrder lists twice.
        if (present.count(name) && std::find(regions.begin(), regions.end(), name) == regions.end()) {
            regions.push_back(name);
        }
    }
    // std::set orders by plain byte comparison, which is what the list wants.
    for (const std::string& name : present) {
        // Servers in A, B and C with the order C, X give C, A, B: X has no server, and A and B are
        // appended here.
        if (std::find(regionOrder.begin(), regionOrder.end(), name) == regionOrder.end()) regions.push_back(name);
    }
    return regions;
}

double latencySortKey(const ServerPings& pings, const NetworkTestKit::Uuid& id) {
    const auto found = pings.find(id);
    // Halving keeps an unmeasured server behind real latencies but ahead of an unreachable one: 30
    // ms, unmeasured, unreachable.
    if (found == pings.end()) return std::numeric_limits<double>::max() / 2;
    if (found->second > 0) return found->second;
    return std::numeric_limits<double>::max();
}

std::vector<SpeedtestServer> serversInRegion(const std::vector<SpeedtestServer>& catalogue,
                                             const std::string& region, const ServerPings& pings) {
    std::vector<SpeedtestServer> rows;
    for (const SpeedtestServer& server : catalogue) {
        if (server.region() == region) rows.push_back(server);
    }
    if (pings.empty()) return rows;
    // Stable sorting keeps servers with equal keys, such as those not yet measured, in catalogue
    // order while results come in one by one.
    std::stable_sort(rows.begin(), rows.end(), [&](const SpeedtestServer& a, const SpeedtestServer& b) {
        return latencySortKey(pings, a.id()) < latencySortKey(pings, b.id());
    });
    return rows;
}

QString speedtestHistoryTrailing(double downloadBps, double uploadBps) {
    const QString upload = uploadBps < 0 ? QStringLiteral("—") : wholeMegabits(uploadBps);
    return QStringLiteral("↓%1 ↑%2 Mbps").arg(wholeMegabits(downloadBps), upload);
}

}  // namespace ZelkorPro
