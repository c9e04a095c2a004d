#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InspectorDomain.hpp"
#include "MonitorKit/ProcessGroup.hpp"
#include "MonitorKit/ProcessTraffic.hpp"
#include "MonitorKit/SensorSnapshot.hpp"
#include "MonitorKit/SystemSnapshot.hpp"
#include "RankedGroups.hpp"

/// The inspector's row building, lookups and figures: pure functions of the
/// snapshots, the traffic rows and the filter text, so they are tested without a
/// screen. GUI thread or any thread alike.
namespace ZelkorPro::InspectorRows {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessNetworkItem;

/// Bytes per second in units of 1024: "0 B/s" for 0, less or not a number,
/// "512 B/s", "1.5 KB/s", "3.0 MB/s", "1.00 GB/s" (BaseKit::ByteFormat::rate).
QString formatByteRate(double bytesPerSecond);
/// "%.2f GHz" from 1000 MHz up, else "%.0f MHz".
QString formatFrequency(double mhz);

/// The groups (already in ranking order) whose name, bundle path or any member's
/// pid contains the lower-cased query; all of them for an empty query.
std::vector<ProcessGroup> filterGroups(std::vector<ProcessGroup> groups, const QString& query);
/// Whether the group's name, bundle path or a member's pid contains `lowerQuery`
/// (already lower-cased, not empty).
bool groupMatches(const ProcessGroup& group, const QString& lowerQuery);

/// The first group of the sampled snapshot with a member of this pid (looked up in its
/// index); else a one-member group made from the traffic row of the pid ("pid:<pid>", no
/// memory); else none. A sampled group is the snapshot's own, held through `sampled`:
/// an application's group may hold most of the machine's processes, and is not copied.
std::shared_ptr<const ProcessGroup> groupForPID(std::int32_t pid, const std::shared_ptr<const RankedGroups::Sampled>& sampled,
                                                const std::vector<ProcessNetworkItem>& traffic);

/// The group's traffic entry: none, the one row of its members unchanged, or the
/// rows of several members merged (primary pid, first name and path, summed
/// counters and rates, ascending union of ports, first service).
/// `sampled`, when given, is the index of the snapshot `group` was drawn from: each
/// traffic row is then looked up in it, so the cost is the traffic's, not the group's
/// members' (an application may hold most of the machine's processes).
std::optional<ProcessNetworkItem> networkItemFor(const ProcessGroup& group,
                                                 const std::vector<ProcessNetworkItem>& traffic,
                                                 const RankedGroups::Sampled* sampled = nullptr);

/// The traffic rows sorted by `order` (a copy), then narrowed by the query (name,
/// pid, bundle path, any listening port).
std::vector<ProcessNetworkItem> networkRows(const std::vector<ProcessNetworkItem>& traffic, NetworkSortOrder order,
                                            const QString& query);

/// One row of the neural-engine table.
struct ANEItem {
    QString id;    ///< "active-<client string>" or "group-<group id>"
    QString name;
    std::optional<std::int32_t> pid;
    QString subtitle;
    bool isActive = false;
    std::optional<QString> bundlePath;
    bool operator==(const ANEItem&) const = default;
};

/// The words that mark a process group as AI software standing by, lower case.
extern const std::vector<std::string_view> aneClientKeywords;

/// Whether the group's name or bundle path holds one of `aneClientKeywords`.
bool isAIGroup(const ProcessGroup& group);

/// Active clients first (in reported order), then the keyword groups not already
/// listed as clients (in snapshot order), narrowed by the query. The clients' processes
/// and the keyword groups (`isAIGroup`, its `marked` groups) come from the index of the
/// sampled snapshot, so the cost grows with the clients and those groups only.
/// `displayName` names a group as the lists do.
std::vector<ANEItem> aneItems(const std::vector<std::string>& clients, const RankedGroups::Sampled& sampled,
                              const QString& query, const std::function<QString(const ProcessGroup&)>& displayName);

/// The machine's live download and upload rates over the interfaces of the system
/// snapshots (loopback left out), measured between the snapshots' own monotonic
/// times: a new rate only when a new system snapshot came more than 0.1 s after
/// the previous one; falling counters keep the last rates and move the baseline.
class LiveNetworkRates {
  public:
    void update(const MonitorKit::SystemSnapshot& snapshot);
    double download() const { return m_download; }
    double upload() const { return m_upload; }
    bool hasBaseline() const { return m_previous.has_value(); }

  private:
    struct Sample {
        std::chrono::steady_clock::time_point time;
        std::uint64_t bytesIn = 0;
        std::uint64_t bytesOut = 0;
    };
    std::optional<Sample> m_previous;
    double m_download = 0;
    double m_upload = 0;
};

/// One figure of the summary strip.
struct SummaryTile {
    QString label;
    QString value;
    QString color;  ///< a palette hue ("indigo", "green", …) or "primary"
    int minWidth = 75;
    bool operator==(const SummaryTile&) const = default;
};

/// What the summary strip reads.
/// Sums over every process group of a snapshot.
struct GroupTotals {
    std::uint64_t footprintBytes = 0;
    std::int64_t processes = 0;
    double cpuPercent = 0;  ///< the groups' machine shares, summed (not capped)
    bool operator==(const GroupTotals&) const = default;
};

/// The sums of `groups`, whose CPU shares are of `logicalCores` cores.
GroupTotals totalsOf(const std::vector<MonitorKit::ProcessGroup>& groups, int logicalCores);

struct SummaryInputs {
    const MonitorKit::SensorSnapshot* snapshot = nullptr;
    /// The sums over the snapshot's groups when they were worked elsewhere; absent,
    /// they are summed from `snapshot`.
    std::optional<GroupTotals> totals;
    const std::optional<MonitorKit::SystemSnapshot>* systemSnapshot = nullptr;
    const std::vector<ProcessNetworkItem>* networkProcesses = nullptr;
    std::size_t listeningPortCount = 0;
    int logicalCores = 0;
    double currentDownloadRate = 0;
    double currentUploadRate = 0;
    std::uint64_t physicalMemory = 0;  ///< the machine's, for when no memory reading exists
};

/// The CPU load in percent: the system reading above 0.0001, else the groups'
/// machine shares summed (capped at 100), else the top processes' shares of one
/// core summed ×100 (capped at 100), else 0.
double overallCPULoad(const SummaryInputs& inputs);

/// The tiles of `domain`. A figure that is not known here shows "—"; none is made up.
std::vector<SummaryTile> summaryTiles(InspectorDomain domain, const SummaryInputs& inputs);

}  // namespace ZelkorPro::InspectorRows
