/*
 * Credits TCP byte counts to processes and turns them into rates. TrafficSampler::sample() reads
 * the socket counters, then the descriptors, then the start ticks, and gives them to
 * TrafficLedger::fold(), which returns running totals by pid. rowsLocked() compares the totals
 * with m_priors to get rates and joins in the listening ports. rows() enters at that last stage
 * with totals from its caller. One mutex guards both the ledger and the priors.
 */
#include "MonitorKit/ProcessTraffic.hpp"

#include <algorithm>
#include <unordered_set>

#include "MonitorKit/ProcessGrouping.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessRecord.hpp"

namespace MonitorKit {

// Sockets are tracked by cookie and matched to a pid through their inode. A process's total is its
// retired bytes plus the counters of its tracked sockets: 700 bytes retired and two sockets at 200
// and 100 give 1000, and the total stays 1000 when one of them closes.
std::vector<RawTrafficSample> TrafficLedger::fold(const std::vector<Platform::TcpSocketCounters>& sockets,
                                                  const std::vector<Platform::ProcessSocketInodes>& holders,
                                                  const std::map<std::int32_t, std::uint64_t>& startTicks) {
    // Lowest pid first: the scan is ascending, so the first holder of an inode wins.
    std::unordered_map<std::uint64_t, std::int32_t> ownerOfInode;
    for (const auto& holder : holders) {
        for (auto inode : holder.inodes) ownerOfInode.emplace(inode, static_cast<std::int32_t>(holder.pid));
    }
    // A pid now run by another process keeps none of the old process's bytes.
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        auto start = startTicks.find(it->first);
        // A pid without start ticks is dropped as well, since nothing shows that the same process
        // still runs.
        if (start == startTicks.end() || start->second != it->second.startTicks) {
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
    std::unordered_set<std::uint64_t> inDump;
    for (const auto& socket : sockets) {
        // Noted before the owner is looked up, so that a socket without a holder is not taken for
        // a closed one further down.
        inDump.insert(socket.cookie);
        auto owner = ownerOfInode.find(socket.inode);
        // No process held it at scan time (opened after the scan, or unreadable):
        // a known socket keeps its last figures and owner, a new one waits.
        if (owner == ownerOfInode.end()) continue;
        auto& entry = m_sockets[socket.cookie];
        // The owner follows the latest scan: a socket now credited to another process takes its
        // whole count along.
        entry.pid = owner->second;
        // Counters of one socket only grow; keep the highest seen.
        entry.in = std::max(entry.in, socket.bytesReceived);
        entry.out = std::max(entry.out, socket.bytesAcked);
    }
    // Sockets gone from the dump have closed: their bytes stay with their process.
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (inDump.contains(it->first)) {
            ++it;
            continue;
        }
        auto start = startTicks.find(it->second.pid);
        // Without start ticks for the owner there is no process to credit, and the socket's bytes
        // go with it.
        if (start != startTicks.end()) {
            auto& retired = m_retired[it->second.pid];
            // A record just made by the lookup does not carry this process's start ticks yet, so
            // it is set up here before the bytes are added.
            if (retired.startTicks != start->second) retired = {start->second, 0, 0};
            retired.in += it->second.in;
            retired.out += it->second.out;
        }
        it = m_sockets.erase(it);
    }
    // Ordered by pid, so the rows come out in ascending order.
    std::map<std::int32_t, RawTrafficSample> totals;
    for (const auto& [pid, retired] : m_retired) {
        auto& row = totals[pid];
        row.pid = pid;
        row.bytesIn += retired.in;
        row.bytesOut += retired.out;
    }
    for (const auto& [cookie, entry] : m_sockets) {
        auto& row = totals[entry.pid];
        row.pid = entry.pid;
        row.bytesIn += entry.in;
        row.bytesOut += entry.out;
    }
    std::vector<RawTrafficSample> rows;
    rows.reserve(totals.size());
    for (auto& [pid, row] : totals) {
        // A process without traffic gets no row here; it can still appear in the sampler's result
        // through a listening port.
        if (row.bytesIn == 0 && row.bytesOut == 0) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

// The sampler must look up start ticks for these pids too, or fold() would discard their bytes as
// those of an ended process.
std::set<std::int32_t> TrafficLedger::trackedPids() const {
    std::set<std::int32_t> pids;
    for (const auto& [pid, retired] : m_retired) pids.insert(pid);
    for (const auto& [cookie, entry] : m_sockets) pids.insert(entry.pid);
    return pids;
}

TrafficSampler::TrafficSampler(Platform::SystemRoots roots) : m_roots(std::move(roots)) {}

TrafficSampler& TrafficSampler::shared() {
    // Never destroyed, so it stays usable while other statics are torn down at exit.
    static auto* instance = new TrafficSampler();
    return *instance;
}

std::size_t TrafficSampler::priorCount() const {
    std::lock_guard lock(m_mutex);
    return m_priors.size();
}

std::vector<ProcessNetworkItem> TrafficSampler::sample(const std::vector<ListeningPortItem>& listening,
                                                       const Lookup& service) {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // The dump first, then the descriptors: a socket opened in between is not in the
    // dump yet; one closed in between has no holder, so a known socket keeps its last
    // figures and a new one waits. The descriptors of the real /proc come from the
    // shared cache, which reads again only the processes whose descriptors changed.
    const auto sockets = Platform::readTcpSocketCounters();
    std::unordered_set<std::uint64_t> wanted;
    if (sockets)
        for (const auto& socket : *sockets) wanted.insert(socket.inode);
    const auto holders = m_roots.proc == Platform::SystemRoots{}.proc ? Platform::SocketInodeCache::shared().read(wanted)
                                                                      : Platform::readProcessSocketInodes(m_roots);
    std::map<std::int32_t, std::uint64_t> starts;
    std::map<std::int32_t, std::string> names;
    // Processes that closed all their sockets still own the bytes of those.
    auto pids = m_ledger.trackedPids();
    for (const auto& holder : holders) pids.insert(static_cast<std::int32_t>(holder.pid));
    for (auto pid : pids) {
        // A pid whose record cannot be read gets no start ticks, and fold() then treats its
        // process as ended.
        if (auto record = Platform::readProcessRecord(pid, m_roots)) {
            starts.emplace(pid, record->stat.startTicks);
            names.emplace(pid, Platform::processName(*record));
        }
    }
    std::vector<RawTrafficSample> raw;
    // Without a dump the ledger is left alone: an empty list would look as if all sockets had
    // closed. The result then holds listeners only.
    if (sockets) {
        raw = m_ledger.fold(*sockets, holders, starts);
        for (auto& row : raw) {
            if (auto name = names.find(row.pid); name != names.end()) row.name = name->second;
        }
    }
    return rowsLocked(raw, listening, now, service);
}

std::vector<ProcessNetworkItem> TrafficSampler::rows(const std::vector<RawTrafficSample>& raw,
                                                     const std::vector<ListeningPortItem>& listening,
                                                     Clock::time_point now, const Lookup& service) {
    std::lock_guard lock(m_mutex);
    return rowsLocked(raw, listening, now, service);
}

// The caller must hold m_mutex, because m_priors is read and replaced here. Rows with traffic come
// first, in the order of raw, followed by processes that only listen.
std::vector<ProcessNetworkItem> TrafficSampler::rowsLocked(const std::vector<RawTrafficSample>& raw,
                                                           const std::vector<ListeningPortItem>& listening,
                                                           Clock::time_point now, const Lookup& service) {
    std::map<std::int32_t, std::vector<std::int64_t>> portsByPid;
    for (const auto& item : listening) portsByPid[item.pid].push_back(item.port);
    // Sorted but not made unique: a port listed twice for a pid stays twice.
    for (auto& [pid, ports] : portsByPid) std::sort(ports.begin(), ports.end());

    std::unordered_set<std::int32_t> seen;
    std::vector<ProcessNetworkItem> result;
    for (const auto& row : raw) {
        seen.insert(row.pid);
        ProcessNetworkItem item;
        item.pid = row.pid;
        item.bytesIn = row.bytesIn;
        item.bytesOut = row.bytesOut;
        if (auto prior = m_priors.find(row.pid); prior != m_priors.end()) {
            const double elapsed = std::chrono::duration<double>(now - prior->second.timestamp).count();
            // A tiny interval would inflate the rate, and a negative one would make no sense, so
            // neither yields any. Otherwise 10,000 bytes growing to 16,000 in 2 seconds gives
            // 3,000 per second.
            if (elapsed > 0.05) {
                // A total below the earlier one cannot give a rate, so this direction is left
                // unset. The other direction is judged on its own.
                if (row.bytesIn >= prior->second.bytesIn) {
                    item.downloadRate = static_cast<double>(row.bytesIn - prior->second.bytesIn) / elapsed;
                }
                if (row.bytesOut >= prior->second.bytesOut) {
                    item.uploadRate = static_cast<double>(row.bytesOut - prior->second.bytesOut) / elapsed;
                }
            }
        }
        // Replaced whether or not a rate came out, so the next interval starts at this call.
        m_priors[row.pid] = {now, row.bytesIn, row.bytesOut};
        item.name = row.name;
        item.processName = row.name;
        std::optional<std::string> exe;
        if (auto record = Platform::readProcessRecord(row.pid, m_roots)) {
            item.startTicks = record->stat.startTicks;
            item.executable = record->executable;
            item.lifetime = Platform::readProcessLifetime(row.pid, item.startTicks, m_roots);
            exe = record->exePath;
        }
        item.bundlePath = ProcessGrouping::bundlePath(exe);
        // The bundle's name only fills in for a missing process name; processName keeps what the
        // row had.
        if (item.bundlePath && item.name.empty()) item.name = ProcessGrouping::appName(*item.bundlePath);
        if (auto ports = portsByPid.find(row.pid); ports != portsByPid.end()) item.listeningPorts = ports->second;
        result.push_back(std::move(item));
    }
    for (const auto& listener : listening) {
        // The insert does two jobs: it skips pids that already have a traffic row, and it folds
        // several listeners of one pid into a single row, whose details come from the first of
        // them.
        if (!seen.insert(listener.pid).second) continue;
        ProcessNetworkItem item;
        item.pid = listener.pid;
        item.name = listener.command;
        item.bundlePath = listener.bundlePath;
        item.startTicks = listener.startTicks;
        item.executable = listener.executable;
        item.lifetime = listener.lifetime;
        item.processName = listener.command;
        item.listeningPorts = portsByPid[listener.pid];
        result.push_back(std::move(item));
    }
    // Up to 500 priors, a pid that is absent for a while keeps its entry, and its next rate spans
    // the whole gap. Beyond that, those without a row in this call are removed.
    if (m_priors.size() > 500) {
        std::erase_if(m_priors, [&](const auto& entry) { return !seen.contains(entry.first); });
    }
    // The lookup is optional and is asked only about processes with listening ports. It runs with
    // m_mutex held, so a slow one delays other threads that use this sampler.
    if (service) {
        for (auto& item : result) {
            if (!item.listeningPorts.empty()) item.launchdService = service(item.pid);
        }
    }
    return result;
}

}  // namespace MonitorKit
