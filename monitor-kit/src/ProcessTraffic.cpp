#include "MonitorKit/ProcessTraffic.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_set>

#include "Platform/ProcessRecord.hpp"
#include "Platform/Utf8Sanitize.hpp"
#include "MonitorKit/ProcessGrouping.hpp"

namespace MonitorKit {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int32_t> parsePid(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    if (negative) value = -value;
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::uint64_t parseCounter(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

}  // namespace

std::vector<RawTrafficSample> parseTrafficCsv(std::string_view output) {
    std::vector<RawTrafficSample> rows;
    if (Platform::sanitizeUtf8(output) != output) return rows;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const auto end = output.find('\n', start);
        lines.push_back(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (lines.size() < 2) return rows;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = trimmed(lines[i]);
        if (line.empty()) continue;
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const auto comma = line.find(',', start);
            fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (fields.size() < 3) continue;
        const auto dot = fields[0].rfind('.');
        if (dot == std::string_view::npos) continue;
        const auto pid = parsePid(fields[0].substr(dot + 1));
        if (!pid || *pid < 1) continue;
        rows.push_back({*pid, std::string(fields[0].substr(0, dot)), parseCounter(fields[1]), parseCounter(fields[2])});
    }
    return rows;
}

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
        if (start == startTicks.end() || start->second != it->second.startTicks) {
            it = m_retired.erase(it);
        } else {
            ++it;
        }
    }
    std::unordered_set<std::uint64_t> inDump;
    for (const auto& socket : sockets) {
        inDump.insert(socket.cookie);
        auto owner = ownerOfInode.find(socket.inode);
        // No process held it at scan time (opened after the scan, or unreadable):
        // a known socket keeps its last figures and owner, a new one waits.
        if (owner == ownerOfInode.end()) continue;
        auto& entry = m_sockets[socket.cookie];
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
        if (start != startTicks.end()) {
            auto& retired = m_retired[it->second.pid];
            if (retired.startTicks != start->second) retired = {start->second, 0, 0};
            retired.in += it->second.in;
            retired.out += it->second.out;
        }
        it = m_sockets.erase(it);
    }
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
        if (row.bytesIn == 0 && row.bytesOut == 0) continue;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::set<std::int32_t> TrafficLedger::trackedPids() const {
    std::set<std::int32_t> pids;
    for (const auto& [pid, retired] : m_retired) pids.insert(pid);
    for (const auto& [cookie, entry] : m_sockets) pids.insert(entry.pid);
    return pids;
}

TrafficSampler::TrafficSampler(Platform::SystemRoots roots) : m_roots(std::move(roots)) {}

TrafficSampler& TrafficSampler::shared() {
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
        if (auto record = Platform::readProcessRecord(pid, m_roots)) {
            starts.emplace(pid, record->stat.startTicks);
            names.emplace(pid, Platform::sanitizeUtf8(record->stat.comm));
        }
    }
    std::vector<RawTrafficSample> raw;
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

std::vector<ProcessNetworkItem> TrafficSampler::rowsLocked(const std::vector<RawTrafficSample>& raw,
                                                           const std::vector<ListeningPortItem>& listening,
                                                           Clock::time_point now, const Lookup& service) {
    std::map<std::int32_t, std::vector<std::int64_t>> portsByPid;
    for (const auto& item : listening) portsByPid[item.pid].push_back(item.port);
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
            if (elapsed > 0.05) {
                if (row.bytesIn >= prior->second.bytesIn) {
                    item.downloadRate = static_cast<double>(row.bytesIn - prior->second.bytesIn) / elapsed;
                }
                if (row.bytesOut >= prior->second.bytesOut) {
                    item.uploadRate = static_cast<double>(row.bytesOut - prior->second.bytesOut) / elapsed;
                }
            }
        }
        m_priors[row.pid] = {now, row.bytesIn, row.bytesOut};
        item.name = row.name;
        std::optional<std::string> exe;
        if (auto record = Platform::readProcessRecord(row.pid, m_roots)) {
            item.startTicks = record->stat.startTicks;
            if (record->exePath) exe = Platform::sanitizeUtf8(*record->exePath);
        }
        item.bundlePath = ProcessGrouping::bundlePath(exe);
        if (item.bundlePath && item.name.empty()) item.name = ProcessGrouping::appName(*item.bundlePath);
        if (auto ports = portsByPid.find(row.pid); ports != portsByPid.end()) item.listeningPorts = ports->second;
        result.push_back(std::move(item));
    }
    for (const auto& listener : listening) {
        if (!seen.insert(listener.pid).second) continue;
        ProcessNetworkItem item;
        item.pid = listener.pid;
        item.name = listener.command;
        item.bundlePath = listener.bundlePath;
        item.startTicks = listener.startTicks;
        item.listeningPorts = portsByPid[listener.pid];
        result.push_back(std::move(item));
    }
    if (m_priors.size() > 500) {
        std::erase_if(m_priors, [&](const auto& entry) { return !seen.contains(entry.first); });
    }
    if (service) {
        for (auto& item : result) {
            if (!item.listeningPorts.empty()) item.launchdService = service(item.pid);
        }
    }
    return result;
}

}  // namespace MonitorKit
