/*
 * Turns monitoring snapshots and per-process traffic into what the inspector shows: filtered group
 * and network lists, the group or traffic entry behind a selection, neural-engine rows and summary
 * tiles. The filters lower-case the query once and match it as a substring of names, paths and
 * decimal numbers. Summary figures come from SummaryInputs, whose pointers may be null, and pass
 * through totalsFor and small formatters that turn a missing reading into a placeholder.
 * LiveNetworkRates alone keeps state between calls, as each rate needs the sample before it.
 */
#include "InspectorRows.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <set>

#include "BaseKit/ByteFormat.hpp"
#include "InspectorOrdering.hpp"
#include "MonitorKit/ANEClientLabel.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitorKit/ProcessFormat.hpp"
#include "OutsideText.hpp"
#include "ProcessText.hpp"

namespace ZelkorPro::InspectorRows {

namespace {

// Both overloads look the text up in the "SystemInspector" context on each call. Qt returns the
// source text itself when no translation is installed.
QString tr(const char* text) { return QCoreApplication::translate("SystemInspector", text); }
// A count text: the form its number asks for.
QString tr(const char* text, const char* comment, int n) { return QCoreApplication::translate("SystemInspector", text, comment, n); }

const QString unknown = QStringLiteral("—");

QString lower(const std::string& text) { return QString::fromStdString(text).toLower(); }

// Matches any run of the decimal digits, so the query "23" finds 1234. It serves ports as well as
// pids.
bool containsPid(std::int64_t value, const QString& query) { return QString::number(value).contains(query); }

// Reads the pid from the last blank-separated word; a leading sign is accepted.
QString count(qint64 n) { return tr("%1 个").arg(n); }

}  // namespace

QString formatByteRate(double rate) {
    return QString::fromStdString(BaseKit::ByteFormat::rate(rate));
}

// The input is in megahertz: 3204 gives "3.20 GHz" and 600 gives "600 MHz".
QString formatFrequency(double mhz) {
    if (mhz >= 1000) return QString::asprintf("%.2f GHz", mhz / 1000);
    return QString::asprintf("%.0f MHz", mhz);
}

bool groupMatches(const ProcessGroup& group, const QString& lowerQuery) {
    if (lower(group.name).contains(lowerQuery)) return true;
    if (group.bundlePath && lower(*group.bundlePath).contains(lowerQuery)) return true;
    for (const auto& member : group.members)
        if (containsPid(member.pid, lowerQuery)) return true;
    return false;
}

std::vector<ProcessGroup> filterGroups(std::vector<ProcessGroup> groups, const QString& query) {
    if (query.isEmpty()) return groups;
    const QString needle = query.toLower();
    // erase_if keeps the remaining groups in their relative order, so the ranking survives the
    // filter.
    std::erase_if(groups, [&](const ProcessGroup& group) { return !groupMatches(group, needle); });
    return groups;
}

std::shared_ptr<const ProcessGroup> groupForPID(std::int32_t pid, const std::shared_ptr<const RankedGroups::Sampled>& sampled,
                                                const std::vector<ProcessNetworkItem>& traffic) {
    // A null sampled pointer counts as "not found" and leads on to the traffic rows.
    if (const ProcessGroup* group = sampled ? sampled->groupOf(pid) : nullptr)
        return std::shared_ptr<const ProcessGroup>(sampled, group);
    for (const auto& row : traffic) {
        if (row.pid != pid) continue;
        auto made = std::make_shared<ProcessGroup>();
        ProcessGroup& group = *made;
        // When the sampled index knows no group of this id, networkItemFor falls back to the
        // member pids and so finds this traffic row again.
        group.id = "pid:" + std::to_string(pid);
        group.name = row.name;
        group.bundlePath = row.bundlePath;
        group.processCount = 1;
        // The traffic row has no sampler figures, so the numbers between name and path are zero.
        // The start ticks are copied along so that the member describes the process behind the
        // row, not just a pid.
        group.members.push_back({pid, row.name, 0, 0, 0, row.bundlePath, std::nullopt, row.startTicks});
        // The detail panel ends this group: its one member names the program the row showed.
        group.members.back().executable = row.executable;
        group.members.back().lifetime = row.lifetime;
        return made;
    }
    return nullptr;
}

std::optional<ProcessNetworkItem> networkItemFor(const ProcessGroup& group,
                                                 const std::vector<ProcessNetworkItem>& traffic,
                                                 const RankedGroups::Sampled* sampled) {
    std::vector<const ProcessNetworkItem*> taken;
    // A group known to the index claims the rows whose pid the index assigns to it. With no index,
    // or a group it does not hold, the group's own members decide, through a set so that each row
    // costs one lookup.
    if (sampled && sampled->group(group.id)) {
        for (const auto& row : traffic)
            if (const auto* owner = sampled->groupOf(row.pid); owner && owner->id == group.id) taken.push_back(&row);
    } else {
        std::set<std::int32_t> pids;
        for (const auto& member : group.members) pids.insert(member.pid);
        for (const auto& row : traffic)
            if (pids.count(row.pid)) taken.push_back(&row);
    }
    if (taken.empty()) return std::nullopt;
    // A single row goes out whole. The merge below fills only some fields and leaves others, such
    // as executable, startTicks and lifetime, at their defaults.
    if (taken.size() == 1) return *taken.front();
    ProcessNetworkItem merged;
    // A group without a primary pid takes that of the first matching row, which exists because the
    // empty case has already returned.
    merged.pid = group.primaryPID().value_or(taken.front()->pid);
    merged.name = taken.front()->name;
    merged.bundlePath = taken.front()->bundlePath;
    // The set drops duplicates and sorts: rows listening on 443, 80 and on 80, 8080 merge to 80,
    // 443, 8080. The lowest port is then at the front, where the port order looks for its key.
    std::set<std::int64_t> ports;
    for (const auto* row : taken) {
        merged.bytesIn += row->bytesIn;  // unsigned: wraps like the counters themselves
        merged.bytesOut += row->bytesOut;
        merged.downloadRate += row->downloadRate;
        merged.uploadRate += row->uploadRate;
        ports.insert(row->listeningPorts.begin(), row->listeningPorts.end());
        // The first row that names a service wins; later ones do not replace it.
        if (!merged.launchdService && row->launchdService) merged.launchdService = row->launchdService;
    }
    merged.listeningPorts.assign(ports.begin(), ports.end());
    return merged;
}

std::vector<ProcessNetworkItem> networkRows(const std::vector<ProcessNetworkItem>& traffic, NetworkSortOrder order,
                                            const QString& query) {
    // The rows are ordered by reference and copied once, in order, when kept.
    std::vector<const ProcessNetworkItem*> ordered;
    ordered.reserve(traffic.size());
    // These pointers lead into traffic, which must stay unchanged until the rows are copied out at
    // the end.
    for (const auto& row : traffic) ordered.push_back(&row);
    const QCollator collator = InspectorOrdering::nameCollator();
    InspectorOrdering::stableMergeSort(ordered, [&](const ProcessNetworkItem* a, const ProcessNetworkItem* b) {
        return InspectorOrdering::goesBefore(order, *a, *b, collator);
    });
    // The filter runs after the sort on purpose of order: the rate rules are not transitive, so
    // sorting a narrowed list could place two rows differently than the full table does. This way
    // a query removes rows but does not rearrange the rest.
    const QString needle = query.toLower();
    auto kept = [&](const ProcessNetworkItem& row) {
        if (needle.isEmpty()) return true;
        if (lower(row.name).contains(needle)) return true;
        if (containsPid(row.pid, needle)) return true;
        if (row.bundlePath && lower(*row.bundlePath).contains(needle)) return true;
        for (auto port : row.listeningPorts)
            if (containsPid(port, needle)) return true;
        return false;
    };
    std::vector<ProcessNetworkItem> rows;
    rows.reserve(ordered.size());
    for (const auto* row : ordered)
        if (kept(*row)) rows.push_back(*row);
    return rows;
}

// Entries must be lower case, because isAIGroup lowers the name and path but compares these words
// as they stand.
const std::vector<std::string_view> aneClientKeywords{"aned",   "modelmanager", "ollama",  "python",
                                                      "diffusion", "mlx",       "whisper", "coreml",
                                                      "neural", "translator",   "llama",   "chatgpt"};

// A word may sit anywhere in the name or path, so "python" also marks "python3". A missing path
// becomes an empty string, in which no keyword can be found.
bool isAIGroup(const ProcessGroup& group) {
    const std::string name = lower(group.name).toStdString();
    const std::string path = group.bundlePath ? lower(*group.bundlePath).toStdString() : std::string();
    return std::any_of(aneClientKeywords.begin(), aneClientKeywords.end(), [&](std::string_view word) {
        return name.find(word) != std::string::npos || path.find(word) != std::string::npos;
    });
}

std::vector<ANEItem> aneItems(const std::vector<std::string>& clients, const RankedGroups::Sampled& sampled,
                              const QString& query, const std::function<QString(const ProcessGroup&)>& displayName) {
    std::vector<ANEItem> items;
    // Pids already listed as active clients; the second loop uses them to avoid listing the same
    // software twice.
    std::set<std::int32_t> seen;
    for (const auto& client : clients) {
        const QString raw = QString::fromStdString(client);
        const MonitorKit::ANEClientLabel parsed = MonitorKit::parseANEClientLabel(client);
        std::optional<std::string> bundle;
        QString name = QString::fromStdString(parsed.name);
        if (parsed.pid) {
            // Recorded even when the sampled index does not know the pid. The item then keeps the
            // name parsed from the client string and gets the generic subtitle.
            seen.insert(*parsed.pid);
            // The process as the sampler names it, and the bundle of the sampled
            // application it belongs to.
            if (const ProcessGroup* group = sampled.groupOf(*parsed.pid)) {
                // The member is dereferenced without a test, so the index must hold a member for
                // any pid it returns a group for.
                name = OutsideText::shown(sampled.member(*parsed.pid)->name);
                bundle = group->bundlePath;
            }
        }
        // The id is built from the raw client string, not the displayed name, so it stays the same
        // when the process name becomes known in a later sample.
        items.push_back({QStringLiteral("active-") + raw, name, parsed.pid,
                         bundle ? OutsideText::shownBytes(*bundle) : tr("底层神经引擎计算服务"), true,
                         bundle ? std::optional(OutsideText::key(*bundle)) : std::nullopt});
    }
    for (const ProcessGroup* marked : sampled.marked) {
        const ProcessGroup& group = *marked;
        // One shared pid is enough to skip the whole group: with client 51 listed, a group of pids
        // 50 and 51 is left out.
        if (std::any_of(group.members.begin(), group.members.end(), [&](const auto& m) { return seen.count(m.pid) > 0; }))
            continue;
        std::optional<std::int32_t> pid;
        if (!group.members.empty()) pid = group.members.front().pid;
        // displayName may be empty, and calling an empty std::function throws, so the group's own
        // name is used in that case.
        items.push_back(
            {QStringLiteral("group-") + OutsideText::key(group.id),
             displayName ? displayName(group) : OutsideText::shown(group.name), pid,
             group.bundlePath ? OutsideText::shownBytes(group.bundlePath) : tr("AI 推理 / 计算客户端"), false,
             group.bundlePath ? std::optional(OutsideText::key(*group.bundlePath)) : std::nullopt});
    }
    if (query.isEmpty()) return items;
    const QString needle = query.toLower();
    // Matches the texts as shown, so a query can also hit the translated placeholder subtitle of a
    // row without a bundle path.
    std::erase_if(items, [&](const ANEItem& item) {
        if (item.name.toLower().contains(needle) || item.subtitle.toLower().contains(needle)) return false;
        return !(item.pid && containsPid(*item.pid, needle));
    });
    return items;
}

void LiveNetworkRates::update(const MonitorKit::SystemSnapshot& snapshot) {
    const auto& network = snapshot.networkValue();
    // Without a network reading the baseline stays where it was, so the next rate is an average
    // over the longer gap.
    if (!network) return;
    const auto [in, out] = network->totals();
    if (m_previous) {
        const double elapsed = std::chrono::duration<double>(snapshot.monotonicTime - m_previous->time).count();
        // The counters are unsigned, so both must be checked for falling before the subtraction,
        // which would otherwise wrap to a huge rate. The time limit also rules out division by
        // zero when the same snapshot arrives twice.
        if (elapsed > 0.1 && in >= m_previous->bytesIn && out >= m_previous->bytesOut) {
            // For example, 3,000,000 more bytes over 2 s give 1,500,000 bytes per second.
            m_download = static_cast<double>(in - m_previous->bytesIn) / elapsed;
            m_upload = static_cast<double>(out - m_previous->bytesOut) / elapsed;
        }
    }
    // The baseline moves even when no rate was computed. After a counter drops from 9000 to 100,
    // the next rate is measured from 100.
    m_previous = Sample{snapshot.monotonicTime, in, out};
}

GroupTotals totalsOf(const std::vector<ProcessGroup>& groups, int logicalCores) {
    GroupTotals totals;
    for (const auto& group : groups) {
        totals.footprintBytes += group.footprintBytes;
        totals.processes += group.processCount;
        // Each group's share is converted before adding, so the sum is in percent of the whole
        // machine. It may pass 100 here; overallCPULoad applies the cap.
        totals.cpuPercent += MonitorKit::ProcessFormat::machineSharePercent(group.cpuFraction, logicalCores);
    }
    return totals;
}

namespace {

// Sums handed in are taken as they are; without them the groups are walked on each call, and with
// no snapshot the result is all zeros. The cpu tiles can ask twice, for the process count and for
// the load, so passing the sums in saves both walks.
GroupTotals totalsFor(const SummaryInputs& inputs) {
    if (inputs.totals) return *inputs.totals;
    return inputs.snapshot ? totalsOf(inputs.snapshot->processGroups, inputs.logicalCores) : GroupTotals{};
}

}  // namespace

double overallCPULoad(const SummaryInputs& inputs) {
    if (inputs.systemSnapshot && *inputs.systemSnapshot) {
        const auto& cpu = (*inputs.systemSnapshot)->cpuValue();
        // The reading is a fraction: 0.37 becomes 37. A value at or near zero counts as no reading
        // and the next source is tried.
        if (cpu && cpu->overallUsage > 0.0001) return cpu->overallUsage * 100;
    }
    if (!inputs.snapshot) return 0;
    const double sum = totalsFor(inputs).cpuPercent;
    if (sum > 0.0001) return std::min(sum, 100.0);
    // Last resort when the groups add up to nothing: fractions of 0.30 and 0.25 give 55, while 0.8
    // and 0.7 are capped at 100.
    double cores = 0;
    for (const auto& process : inputs.snapshot->topProcesses) cores += process.cpuFraction;
    return std::min(cores * 100, 100.0);
}

namespace {

QString clusterFrequency(const MonitorKit::SensorSnapshot* snapshot, const char* prefix) {
    if (!snapshot) return unknown;
    for (const auto& cluster : snapshot->coreClusters) {
        // rfind with position 0 can match only at the start, so this tests whether the tag begins
        // with the prefix.
        if (cluster.tag.rfind(prefix, 0) != 0) continue;
        // Only the first such cluster counts; without its frequency nothing is shown.
        const auto peak = cluster.peakMHz();
        return peak ? formatFrequency(*peak) : unknown;
    }
    return unknown;
}

QString bytesOrUnknown(const std::optional<std::uint64_t>& bytes) {
    return bytes ? ProcessText::bytes(static_cast<double>(*bytes)) : unknown;
}

}  // namespace

std::vector<SummaryTile> summaryTiles(InspectorDomain domain, const SummaryInputs& inputs) {
    // systemSnapshot points to an optional, so both levels must hold before a plain pointer is
    // formed. The cases below then test that one pointer.
    const MonitorKit::SensorSnapshot* snapshot = inputs.snapshot;
    const MonitorKit::SystemSnapshot* system =
        inputs.systemSnapshot && *inputs.systemSnapshot ? &**inputs.systemSnapshot : nullptr;
    switch (domain) {
        case InspectorDomain::memory: {
            const auto* memory = system && system->memoryValue() ? &*system->memoryValue() : nullptr;
            const std::uint64_t footprint = totalsFor(inputs).footprintBytes;
            // Reads one field through a pointer to member, so that a missing memory reading turns
            // into an empty optional and then a dash, not a zero.
            auto field = [&](std::uint64_t MonitorKit::MemorySnapshot::*member) {
                return memory ? std::optional<std::uint64_t>(memory->*member) : std::nullopt;
            };
            // The caller's physical memory size stands in when there is no reading; a zero there
            // shows as a dash.
            const std::uint64_t total = memory ? memory->total : inputs.physicalMemory;
            std::vector<SummaryTile> tiles{
                {tr("物理内存"), total > 0 ? ProcessText::bytes(static_cast<double>(total)) : unknown, "primary", 85},
                {tr("应用占用"), ProcessText::bytes(static_cast<double>(footprint)), "indigo", 85},
                {tr("联动 (Wired)"), bytesOrUnknown(field(&MonitorKit::MemorySnapshot::wired)), "primary", 85}};
            // A machine that compresses no memory (no zswap, no zram) has no such figure.
            if (!memory || memory->compressorPresent)
                tiles.push_back({tr("压缩内存"), bytesOrUnknown(field(&MonitorKit::MemorySnapshot::compressed)), "primary", 85});
            // With no reading at all the compression tile still appears, with a dash. It is
            // dropped only when a reading reports no compressor, so the strip has four or five
            // tiles.
            tiles.push_back({tr("未活跃 (可释放)"), bytesOrUnknown(field(&MonitorKit::MemorySnapshot::inactive)), "green", 95});
            return tiles;
        }
        case InspectorDomain::network: {
            double down = 0, up = 0;
            // A missing process list is shown as zero processes, whereas a missing system reading
            // shows a dash for the interfaces.
            std::size_t processes = 0;
            if (inputs.networkProcesses) {
                processes = inputs.networkProcesses->size();
                for (const auto& row : *inputs.networkProcesses) {
                    down += row.downloadRate;
                    up += row.uploadRate;
                }
            }
            const QString interfaces = system && system->networkValue()
                                           ? count(static_cast<qint64>(system->networkValue()->interfaces.size()))
                                           : unknown;
            // The larger of two figures is shown, not their sum: rows adding up to 300 beside a
            // current rate of 500 give 500.
            return {{tr("下行速率"), QStringLiteral("↓ ") + formatByteRate(std::max(down, inputs.currentDownloadRate)), "cyan", 95},
                    {tr("上行速率"), QStringLiteral("↑ ") + formatByteRate(std::max(up, inputs.currentUploadRate)), "green", 95},
                    {tr("活动进程"), count(static_cast<qint64>(processes)), "primary", 75},
                    {tr("开放端口"), count(static_cast<qint64>(inputs.listeningPortCount)), "primary", 75},
                    {tr("网络接口"), interfaces, "primary", 75}};
        }
        case InspectorDomain::cpu: {
            // Processes, not groups: an application of forty processes is forty.
            const qint64 processes = totalsFor(inputs).processes;
            return {{tr("总体负载"), QString::asprintf("%.1f%%", overallCPULoad(inputs)), "blue", 75},
                    {tr("性能核"), clusterFrequency(snapshot, "P"), "blue", 85},
                    {tr("能效核"), clusterFrequency(snapshot, "E"), "primary", 85},
                    {tr("逻辑核心"), tr("%n 线程", nullptr, static_cast<int>(inputs.logicalCores)), "primary",
                     75},
                    {tr("活动进程"), count(processes), "primary", 75}};
        }
        case InspectorDomain::gpu: {
            // Each later use tests this pointer first, so a missing snapshot and a snapshot
            // without a GPU reading look the same.
            const auto* gpu = snapshot && snapshot->gpu ? &*snapshot->gpu : nullptr;
            // The length is passed explicitly, so the conversion does not depend on a terminating
            // zero. GPU tiles use this text for missing values instead of the dash used elsewhere.
            const QString none = QString::fromUtf8(MonitorKit::MenuBarFormat::unavailable.data(),
                                                   static_cast<qsizetype>(MonitorKit::MenuBarFormat::unavailable.size()));
            // These values are already percentages and are printed as they are, unlike
            // MenuBarFormat::percent below, which is given a fraction.
            auto percent = [&](const std::optional<double>& value) {
                return gpu && value ? QString::asprintf("%.0f%%", *value) : none;
            };
            return {{tr("GPU 占用"),
                     gpu ? QString::fromStdString(MonitorKit::MenuBarFormat::percent(gpu->utilizationPercent / 100)) : none,
                     "orange", 75},
                    {tr("渲染器"), percent(gpu ? gpu->rendererPercent : std::nullopt), "primary", 75},
                    {tr("瓦片器"), percent(gpu ? gpu->tilerPercent : std::nullopt), "primary", 75},
                    {tr("统一显存"), gpu && gpu->inUseBytes ? ProcessText::bytes(static_cast<double>(*gpu->inUseBytes)) : none,
                     "orange", 85}};
        }
        case InspectorDomain::ane: {
            // Two levels can be absent: the whole reading, or a single figure within it. An
            // existing reading with no clients shows a count of zero, not a dash.
            const auto* ane = snapshot && snapshot->ane ? &*snapshot->ane : nullptr;
            return {{tr("ANE 负载"), ane && ane->utilizationPercent ? QString::asprintf("%.1f%%", *ane->utilizationPercent) : unknown,
                     "purple", 80},
                    {tr("实时功耗"), ane && ane->powerWatts ? QString::asprintf("%.2f W", *ane->powerWatts) : unknown, "purple", 85},
                    // Neither the rated peak nor the engine's make-up can be read here.
                    {tr("额定峰值"), unknown, "primary", 75},
                    {tr("活动进程"), ane ? count(static_cast<qint64>(ane->activeClients.size())) : unknown, "primary", 75},
                    {tr("加速架构"), unknown, "purple", 110}};
        }
    }
    // Reached only for a domain value that has no case above; the strip is then empty.
    return {};
}

}  // namespace ZelkorPro::InspectorRows
