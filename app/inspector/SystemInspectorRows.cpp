/*
 * Draws the inspector's data: rows for the table, the figures of the detail panel, the summary
 * strip, the target of the quick actions and the hardware facts some cells need. The rebuild
 * functions read the model, the ranking and the held snapshot, compare the outcome with what is
 * shown and emit a signal only when it differs. Table rows are the exception: they go whole to the
 * table model, which merges them. requestHardware gathers facts on a worker and redraws the table
 * when they change. Groups are held by shared pointers into their snapshot, so letting go of one
 * may free a whole snapshot, and letGo decides where that happens.
 */
#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <utility>

#include "BaseKit/WorkerPool.hpp"
#include "MonitorKit/ProcessFormat.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "OutsideText.hpp"
#include "ProcessAppInfoCache.hpp"
#include "ProcessNetworkService.hpp"
#include "ProcessRankingModel.hpp"
#include "ProcessText.hpp"
#include "SystemInspectorScreen.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessNetworkItem;
using MonitorKit::ProcessSort;

namespace {

// The defaults give plain primary text; `weight` runs from 0 for regular to 3 for bold, and `mono`
// keeps digits aligned as figures change from tick to tick.
InspectorCell textCell(QString value, QString color = "primary", int weight = 0, bool mono = false) {
    InspectorCell cell;
    cell.text = std::move(value);
    cell.color = std::move(color);
    cell.weight = weight;
    cell.mono = mono;
    return cell;
}

InspectorCell button(QString title) {
    InspectorCell cell;
    cell.text = std::move(title);
    cell.button = true;
    return cell;
}

// Stands for "nothing here" in a column, also where a row that cannot be ended would have its
// button.
InspectorCell dash() { return textCell(QStringLiteral("-"), "tertiary", 0, true); }

// A double holds whole numbers exactly up to 2^53, about 9 petabytes, so the conversion loses
// nothing at real sizes.
QString bytes(std::uint64_t count) { return ProcessText::bytes(static_cast<double>(count)); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A group held from an older snapshot may hold the last share of that snapshot, every
// process of the machine: it is let go on a worker, not here.
void letGo(std::shared_ptr<const ProcessGroup> old, const std::shared_ptr<const ProcessGroup>& kept) {
    // Two shared pointers with neither ordered before the other share one owner, here the
    // snapshot, even when they point at different groups in it. Letting go of `old` is then cheap,
    // since `kept` still holds the snapshot.
    const bool sameSnapshot = !old.owner_before(kept) && !kept.owner_before(old);
    // The pointer is moved into the task, so the last share is dropped on the worker. Were it
    // copied, this thread could still be the one to free the snapshot.
    if (old && !sameSnapshot) BaseKit::WorkerPool::shared().post([old = std::move(old)]() mutable { old.reset(); });
}

}  // namespace

// Makes the row of one group for the memory, CPU and GPU tables. The cells must follow the order
// of that table's columns. For the other domains the row comes back with a key and no cells.
InspectorRow SystemInspectorScreen::groupRow(InspectorDomain domain, const ProcessGroup& group) const {
    InspectorRow row;
    // rowMenu and rowAction get this text back as `key` and look the group up with it.
    row.key = OutsideText::key(group.id);
    InspectorCell name = textCell(displayName(group), "primary", 1);
    name.icon = iconOf(group);
    if (name.icon.isEmpty()) name.symbol = QStringLiteral("gearshape.2");
    const int logical = m_ranking->logicalCores();
    switch (domain) {
        case InspectorDomain::memory: {
            if (group.bundlePath)
                name.sub = OutsideText::shownBytes(group.bundlePath);
            else if (!group.members.empty()) name.sub = tr("PID %1").arg(group.members.front().pid);
            row.cells = {name, textCell(bytes(group.footprintBytes), "indigo", 2, true),
                         textCell(QStringLiteral("×%1").arg(group.processCount), "secondary", 0, true),
                         group.canEnd() ? button(tr("终止")) : dash()};
            break;
        }
        case InspectorDomain::cpu: {
            name.sub = tr("×%n 线程", nullptr, static_cast<int>(group.processCount));
            const double share = MonitorKit::ProcessFormat::machineSharePercent(group.cpuFraction, logical);
            // Stays a dash unless each step below succeeds: core kinds known, a member present,
            // its last CPU known and that CPU's kind known.
            InspectorCell cluster = textCell(QStringLiteral("—"), "tertiary", 2);
            // The kind of core is known only on hybrid processors, from the CPU the
            // group's busiest process last ran on.
            if (!m_facts.coreKinds.empty() && !group.members.empty()) {
                // The first member's pid is the one requestHardware asks about. If another process
                // has become first since that probe, the lookup may miss and the dash stays until
                // new facts arrive.
                const auto cpu = m_facts.lastCpu.find(group.members.front().pid);
                if (cpu != m_facts.lastCpu.end()) {
                    const auto kind = m_facts.coreKinds.find(cpu->second);
                    if (kind != m_facts.coreKinds.end())
                        cluster = kind->second == 'P' ? textCell(tr("性能核 (P)"), "blue", 2) : textCell(tr("能效核 (E)"), "green", 2);
                }
            }
            // A group seen for the first time has no share yet, not a share of 0.
            row.cells = {
                name,
                group.cpuMeasured ? textCell(qs(MonitorKit::ProcessFormat::share(share)) + QLatin1Char('%'),
                                             "blue", 3, true)
                                  : textCell(QStringLiteral("—"), "tertiary", 3, true),
                group.cpuMeasured ? textCell(tr("%1 cores").arg(QString::asprintf("%.1f", group.cpuFraction)),
                                             "secondary", 0, true)
                                  : textCell(QStringLiteral("—"), "tertiary", 0, true),
                cluster, group.canEnd() ? button(tr("退出")) : dash()};
            break;
        }
        case InspectorDomain::gpu: {
            name.sub =
                group.bundlePath ? OutsideText::shownBytes(group.bundlePath) : tr("系统图形渲染客户端");
            InspectorCell status = textCell(QStringLiteral("—"), "tertiary");
            // Unset means the clients are not known, which shows as a dash just like a group that
            // is no client. One member among the clients is enough to mark the whole group.
            if (m_facts.gpuClients) {
                const bool client = std::any_of(group.members.begin(), group.members.end(),
                                                [&](const auto& m) { return m_facts.gpuClients->count(m.pid) > 0; });
                if (client) status = textCell(tr("Metal 活动"), "orange", 1);
            }
            row.cells = {name, textCell(bytes(group.footprintBytes), "orange", 2, true), status,
                         group.canEnd() ? button(tr("结束")) : dash()};
            break;
        }
        default: break;
    }
    return row;
}

InspectorRow SystemInspectorScreen::networkRow(const ProcessNetworkItem& item) const {
    InspectorRow row;
    // Must be formatted as rowMenu and rowAction format the pid, since they find the process by
    // comparing these texts.
    row.key = QString::number(item.pid);
    InspectorCell name = textCell(OutsideText::shown(nameOf(item)), "primary", 1);
    name.sub = item.bundlePath ? OutsideText::shownBytes(item.bundlePath) : tr("PID %1").arg(item.pid);
    if (item.bundlePath) {
        name.icon =
            ProcessAppInfoCache::shared().iconSource(OutsideText::key(item.bundlePath), QString(), QString());
    }
    // Without an application icon, the symbol tells listening processes from others: green
    // `network` with at least one port, cyan `bolt.horizontal.circle` with none.
    if (name.icon.isEmpty()) {
        name.symbol = item.listeningPorts.empty() ? QStringLiteral("bolt.horizontal.circle") : QStringLiteral("network");
        name.symbolColor = item.listeningPorts.empty() ? QStringLiteral("cyan") : QStringLiteral("green");
    }
    // A rate above 1024 is drawn semibold in its hue, a lower one regular and secondary. Exactly
    // 1024 still counts as quiet, 1025 as busy.
    auto rate = [](double value, const char* hue) {
        const bool busy = value > 1024;
        return textCell(InspectorRows::formatByteRate(value), busy ? hue : "secondary", busy ? 2 : 0, true);
    };
    InspectorCell ports = dash();
    if (!item.listeningPorts.empty()) {
        // Ports 80 and 443 read ":80, :443"; a process with no ports keeps the dash.
        QStringList parts;
        for (auto port : item.listeningPorts) parts.append(QStringLiteral(":%1").arg(port));
        ports = textCell(parts.join(QStringLiteral(", ")), "green", 2, true);
    }
    InspectorCell service = dash();
    if (item.launchdService) {
        service = textCell(OutsideText::shown(*item.launchdService), "pink", 0, true);
        // The tip repeats the whole name, so it can still be read where the column is too narrow
        // for it.
        service.tip = service.text;
    }
    row.cells = {name,
                 rate(item.downloadRate, "cyan"),
                 rate(item.uploadRate, "green"),
                 textCell(bytes(item.bytesIn), "secondary", 0, true),
                 textCell(bytes(item.bytesOut), "secondary", 0, true),
                 ports,
                 service,
                 button(tr("终止"))};
    return row;
}

InspectorRow SystemInspectorScreen::aneRow(const InspectorRows::ANEItem& item) const {
    InspectorRow row;
    // The item's id rather than a pid, because an item may have no process; rowAction finds the
    // item by this id.
    row.key = item.id;
    InspectorCell name = textCell(OutsideText::shown(item.name), "primary", 1);
    name.sub = item.subtitle;
    if (item.bundlePath) name.icon = ProcessAppInfoCache::shared().iconSource(*item.bundlePath, QString(), QString());
    if (name.icon.isEmpty()) {
        name.symbol = QStringLiteral("sparkles");
        name.symbolColor = QStringLiteral("purple");
    }
    // Without a pid there is nothing to end, so both the pid cell and the button cell show "--".
    row.cells = {name,
                 item.pid ? textCell(QString::number(*item.pid), "secondary", 0, true) : textCell(QStringLiteral("--"), "tertiary", 0, true),
                 textCell(tr("Apple Neural Engine (ANE)"), "secondary"),
                 item.isActive ? textCell(tr("活跃调用"), "purple", 1) : textCell(tr("待命就绪"), "secondary", 1),
                 item.pid ? button(tr("结束")) : textCell(QStringLiteral("--"), "tertiary")};
    return row;
}

// Brings table, detail panel and summary up to date together. The table alone is rebuilt when new
// hardware facts arrive, since only its cells read them.
void SystemInspectorScreen::rebuild() {
    rebuildTable();
    rebuildDetail();
    rebuildSummary();
}

// Builds the full row list of the selected domain each time and leaves it to setRows to find what
// changed. Tables of the other domains are not touched.
void SystemInspectorScreen::rebuildTable() {
    const InspectorDomain domain = m_model->selectedDomain();
    std::vector<InspectorRow> rows;
    switch (domain) {
        case InspectorDomain::network: {
            const auto items = InspectorRows::networkRows(m_model->networkProcesses(), m_model->networkSort(), m_model->searchQuery());
            rows.reserve(items.size());
            for (const auto& item : items) rows.push_back(networkRow(item));
            break;
        }
        case InspectorDomain::ane: {
            for (const auto& item : aneRows()) rows.push_back(aneRow(item));
            const bool present = aneAvailable();
            // No rows means standby. Standby and the device's presence share one signal, so both
            // are stored before it is emitted and a handler reads a matching pair.
            const bool standby = rows.empty();
            if (standby != m_aneStandby || present != m_aneDevicePresent) {
                m_aneStandby = standby;
                m_aneDevicePresent = present;
                emit aneStandbyChanged();
            }
            break;
        }
        default: {
            // Without a GPU there are no graphics clients: listing every process as
            // one would mislead, so the table stays empty under its panel.
            const bool absent = domain == InspectorDomain::gpu && !gpuPresent();
            // Memory and CPU pass through here too and set this back to false after a visit to the
            // GPU table.
            if (absent != m_gpuAbsent) {
                m_gpuAbsent = absent;
                emit gpuAbsentChanged();
            }
            // Leaves only the switch, so the empty list still reaches setRows below and clears
            // rows drawn earlier.
            if (absent) break;
            const auto& groups = tableGroups(domain);
            rows.reserve(groups.size());
            for (const auto& group : groups) rows.push_back(groupRow(domain, group));
            break;
        }
    }
    tableOf(domain)->setRows(std::move(rows));
}

// Finds the group behind the selection, gathers its figures and tells the panel only if one of
// them changed. With no selection the group is null and the figures are empty, which clears the
// panel.
void SystemInspectorScreen::rebuildDetail() {
    // The group is held in the snapshot the rows were drawn from, never copied: a
    // desktop application may hold most of the machine's processes.
    std::shared_ptr<const ProcessGroup> group;
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network:
            if (m_selectedNetworkPID) group = groupForPID(*m_selectedNetworkPID);
            break;
        case InspectorDomain::ane:
            // An item without a process leaves the group null, so the panel is empty for it.
            if (auto item = selectedANEItem(); item && item->pid) group = groupForPID(*item->pid);
            break;
        default: group = selectedGroup(); break;
    }
    QVariantMap map;
    double share = 0;
    QVariant network;
    QString name;
    if (group) {
        if (group == m_detail) {
            // The very group of the very snapshot (held, so no newer one can have its
            // address): its figures are the ones shown.
            map = m_detailGroup;
        } else {
            map = ProcessRankingModel::groupMap(*group, m_ranking->logicalCores());
            // A process known only from the traffic scan was never sampled for CPU and
            // memory: the panel shows those as unknown rather than as zero.
            const bool sampled = m_ranking->sampled() && m_ranking->sampled()->group(group->id) != nullptr;
            // Part of the map and so of the comparison below: a group sampled for the first time
            // refreshes the panel even if its figures stay the same.
            map.insert(QStringLiteral("sampled"), sampled);
        }
        share = MonitorKit::ProcessFormat::machineSharePercent(group->cpuFraction, m_ranking->logicalCores());
        if (auto item = InspectorRows::networkItemFor(*group, m_model->networkProcesses(), m_ranking->sampled().get()))
            network = ProcessNetworkService::rowMap(*item);
        name = displayName(*group);
    }
    // The panel tells of what it shows: a newer snapshot's group of the same figures is
    // taken without a notification, and ended from (the processes the panel now shows).
    const bool same = (group != nullptr) == (m_detail != nullptr) && map == m_detailGroup &&
                      share == m_detailCpuShare && network == m_detailNetwork && name == m_detailName;
    // Runs after the comparison, which still needs the old group. The second argument is a
    // reference to m_detail, so letGo sees the new group there. The exchange also happens when
    // nothing visible changed, so that ending acts on the newest group.
    letGo(std::exchange(m_detail, std::move(group)), m_detail);
    if (same) return;
    m_detailGroup = std::move(map);
    m_detailCpuShare = share;
    m_detailNetwork = std::move(network);
    m_detailName = std::move(name);
    emit detailChanged();
}

// Refreshes the tiles and the quick target separately, each with its own signal, so a tick that
// changes only the figures does not disturb the action buttons.
void SystemInspectorScreen::rebuildSummary() {
    // Used until a first snapshot arrives, so the inputs never hold a null pointer; being static,
    // it outlives them.
    static const Sensor empty;
    InspectorRows::SummaryInputs inputs;
    inputs.snapshot = m_snapshot ? &*m_snapshot : &empty;
    inputs.systemSnapshot = &m_system;
    inputs.networkProcesses = &m_model->networkProcesses();
    inputs.listeningPortCount = m_model->listeningPorts().size();
    inputs.logicalCores = m_ranking->logicalCores();
    inputs.currentDownloadRate = m_rates.download();
    inputs.currentUploadRate = m_rates.upload();
    inputs.physicalMemory = MonitorKit::SystemInfo::totalMemory();
    const auto& totals = m_ranking->totals();
    // Totals count only when their stamp equals the snapshot's time. Otherwise sums of one moment
    // would stand beside figures of another.
    const bool fresh = m_snapshot && totals && totals->stamp == m_snapshot->timestamp;
    if (fresh) inputs.totals = InspectorRows::GroupTotals{totals->footprintBytes, totals->processes, totals->cpuPercent};
    const InspectorDomain domain = m_model->selectedDomain();
    // The memory and CPU strips sum every group: those sums come with the ranking's
    // answer, which rebuilds the strip, and until then the strip shown stands rather
    // than the GUI thread summing the whole machine itself.
    const bool waits = m_snapshot && !fresh && (domain == InspectorDomain::memory || domain == InspectorDomain::cpu);
    if (!waits) {
        auto tiles = InspectorRows::summaryTiles(domain, inputs);
        if (tiles != m_tiles) {
            m_tiles = std::move(tiles);
            emit summaryChanged();
        }
    }

    // Network and neural engine targets carry a pid and no group, the others a group and no pid.
    // quickTerminate chooses its question by this.
    std::optional<Quick> quick;
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network:
            if (const auto* item = selectedNetworkItem())
                quick = Quick{OutsideText::shown(nameOf(*item)), nullptr, item->pid,
                              OutsideText::key(item->bundlePath), item->shown()};
            break;
        case InspectorDomain::ane:
            if (auto item = selectedANEItem())
                quick = Quick{OutsideText::shown(item->name), nullptr, item->pid, item->bundlePath.value_or(QString()),
                              item->pid ? shownOf(*item->pid) : MonitorKit::ShownProcess{}};
            break;
        default:
            if (auto group = selectedGroup())
                quick = Quick{displayName(*group), group, std::nullopt, OutsideText::key(group->bundlePath)};
            break;
    }
    // The target is always the newest drawn group; only a change of what the actions
    // read is told.
    const bool same = quick.has_value() == m_quick.has_value() && (!quick || quick->readsAs(*m_quick));
    // Taken out of the old target only after the comparison above has read it. Assigning over
    // m_quick directly would drop the old group on this thread, and perhaps a whole snapshot with
    // it.
    auto held = m_quick ? std::move(m_quick->group) : nullptr;
    m_quick = std::move(quick);
    letGo(std::move(held), m_quick ? m_quick->group : nullptr);
    if (!same) emit quickActionsChanged();
}

QVariantList SystemInspectorScreen::summaryTiles() const {
    QVariantList list;
    for (const auto& tile : m_tiles)
        list.append(QVariantMap{{"label", tile.label}, {"value", tile.value}, {"color", tile.color}, {"minWidth", tile.minWidth}});
    return list;
}

// Asks for core kinds on the CPU table and graphics clients on the GPU table; other domains need
// neither. One probe runs at a time.
void SystemInspectorScreen::requestHardware() {
    const InspectorDomain domain = m_model->selectedDomain();
    const bool cores = domain == InspectorDomain::cpu;
    const bool gpu = domain == InspectorDomain::gpu;
    if ((!cores && !gpu) || !m_probe || !m_snapshot) return;
    // Requests made during a probe fold into one flag: three of them lead to a single further
    // probe, not three.
    if (m_probeInFlight) {
        m_probeAgain = true;
        return;
    }
    // Only the first member of each group is asked about, the same one whose CPU groupRow looks
    // up. The list is gathered here, so the worker never reads the tables.
    std::vector<std::int32_t> pids;
    for (const auto& group : tableGroups(domain))
        if (!group.members.empty()) pids.push_back(group.members.front().pid);
    m_probeInFlight = true;
    // The worker uses only what it captured. `self` is merely passed through and first used in the
    // function given to the gate, so that members are not touched while the probe runs.
    BaseKit::WorkerPool::shared().post([gate = m_gate, self = this, probe = m_probe, pids = std::move(pids),
                                        cores, gpu] {
        auto facts = probe(pids, cores, gpu);
        gate->post([self, facts = std::move(facts)]() mutable {
            // Cleared before requestHardware is called again below; still set, it would make that
            // call only raise the flag and start nothing.
            self->m_probeInFlight = false;
            // Equal facts would draw the same cells, so the rebuild is skipped.
            if (!(facts == self->m_facts)) {
                self->m_facts = std::move(facts);
                self->rebuildTable();
            }
            if (self->m_probeAgain) {
                // Lowered first, so the new probe starts without a pending repeat. The call reads
                // the domain and the groups afresh and does nothing if the user has moved to a
                // table that needs no facts.
                self->m_probeAgain = false;
                self->requestHardware();
            }
        });
    });
}

}  // namespace ZelkorPro
