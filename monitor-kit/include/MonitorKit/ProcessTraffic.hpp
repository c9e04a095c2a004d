#pragma once

#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/ProcessSocketInodes.hpp"
#include "Platform/SystemRoots.hpp"
#include "Platform/TcpSocketCounters.hpp"
#include "MonitorKit/ProcessActions.hpp"

namespace MonitorKit {

/// One process's traffic: cumulative counters, current rates, listening ports and
/// the service that owns it.
struct ProcessNetworkItem {
    std::int32_t pid = 0;
    std::string name;
    std::optional<std::string> bundlePath;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    double downloadRate = 0;  ///< bytes per second since this pid's previous sample
    double uploadRate = 0;
    std::vector<std::int64_t> listeningPorts;  ///< ascending, one entry per listening socket
    std::optional<std::string> launchdService;
    /// The process's start time at the sample (clock ticks after boot); 0 when unreadable.
    std::uint64_t startTicks = 0;
    /// The file the process ran at the sample; absent when unreadable.
    std::optional<Platform::ExecutableId> executable = std::nullopt;
    /// Its lifetime number when read (Platform::readProcessLifetime); absent when unknown.
    std::optional<std::uint64_t> lifetime = std::nullopt;
    /// The process by its naming rule (`name` before an application's name stands in).
    std::string processName = {};
    /// The process as the sample saw it.
    ShownProcess shown() const {
        return {pid, startTicks, processName.empty() ? name : processName, executable, std::nullopt, lifetime};
    }
    std::int32_t id() const { return pid; }
    std::uint64_t totalBytes() const { return bytesIn + bytesOut; }
    double totalRate() const { return downloadRate + uploadRate; }
    bool operator==(const ProcessNetworkItem&) const = default;
};

/// One process's cumulative counters before rates are taken: the socket ledger's
/// total for one pid.
struct RawTrafficSample {
    std::int32_t pid = 0;
    std::string name;
    std::uint64_t bytesIn = 0;
    std::uint64_t bytesOut = 0;
    bool operator==(const RawTrafficSample&) const = default;
};

/// Per-process cumulative TCP bytes, kept across samples.
///
/// Each TCP socket's counters (received, acknowledged-sent) are joined to the
/// process holding it through the socket inodes of /proc/<pid>/fd. A ledger keyed
/// by the kernel's socket cookie keeps the last counters of every socket, and when
/// a socket closes its bytes stay in its process's total, so a total never drops
/// while the process lives. A socket whose inode no process holds at scan time
/// (closed between the dump and the scan) is attributed to nobody. A socket held
/// by several processes (inherited across fork) counts for the lowest pid only.
///
/// UDP has no per-socket byte counters in the kernel's diagnostics: UDP traffic
/// is not counted, and processes that only use UDP show no rates.
///
/// Not thread-safe; `TrafficSampler` serialises it.
class TrafficLedger {
  public:
    /// Folds one dump and one descriptor scan into the ledger and returns the
    /// totals of every process that holds or held a counted socket, by ascending
    /// pid. `startTicks` tells each pid's process incarnation: a pid that now
    /// belongs to another process starts again from its live sockets.
    std::vector<RawTrafficSample> fold(const std::vector<Platform::TcpSocketCounters>& sockets,
                                       const std::vector<Platform::ProcessSocketInodes>& holders,
                                       const std::map<std::int32_t, std::uint64_t>& startTicks);
    std::size_t trackedSockets() const { return m_sockets.size(); }
    /// Every pid the ledger holds bytes for; their start times belong in the next `fold`.
    std::set<std::int32_t> trackedPids() const;

  private:
    struct SocketEntry {
        std::int32_t pid = 0;
        std::uint64_t in = 0;
        std::uint64_t out = 0;
    };
    struct Retired {
        std::uint64_t startTicks = 0;
        std::uint64_t in = 0;
        std::uint64_t out = 0;
    };
    std::unordered_map<std::uint64_t, SocketEntry> m_sockets;  // by cookie
    std::map<std::int32_t, Retired> m_retired;                  // bytes of closed sockets, by pid
};

/// Samples per-process network traffic and turns counters into rates. One shared
/// instance serves every caller; calls are serialised (one sample in flight) and
/// block while they read netlink and /proc: call from a worker thread.
class TrafficSampler {
  public:
    using Clock = std::chrono::steady_clock;
    using Lookup = std::function<std::optional<std::string>(std::int32_t)>;

    explicit TrafficSampler(Platform::SystemRoots roots = {});
    static TrafficSampler& shared();

    /// One sample: every process with TCP traffic, then every listening process
    /// not yet listed, with zero traffic. Processes with listening ports get the
    /// service that owns them from `service` (skipped when empty).
    std::vector<ProcessNetworkItem> sample(const std::vector<ListeningPortItem>& listening, const Lookup& service = {});

    /// The rate step on given raw rows, at `now`; used by `sample`.
    std::vector<ProcessNetworkItem> rows(const std::vector<RawTrafficSample>& raw,
                                         const std::vector<ListeningPortItem>& listening, Clock::time_point now,
                                         const Lookup& service = {});
    std::size_t priorCount() const;

  private:
    std::vector<ProcessNetworkItem> rowsLocked(const std::vector<RawTrafficSample>& raw,
                                               const std::vector<ListeningPortItem>& listening,
                                               Clock::time_point now, const Lookup& service);
    struct Prior {
        Clock::time_point timestamp;
        std::uint64_t bytesIn = 0;
        std::uint64_t bytesOut = 0;
    };
    Platform::SystemRoots m_roots;
    mutable std::mutex m_mutex;
    TrafficLedger m_ledger;
    std::unordered_map<std::int32_t, Prior> m_priors;
};

}  // namespace MonitorKit
