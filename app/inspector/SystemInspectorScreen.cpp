#include "SystemInspectorScreen.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <algorithm>
#include <set>
#include <thread>

#include "AppIconProvider.hpp"
#include "MonitorKit/ProcessFormat.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "Platform/WorkerPool.hpp"
#include "ProcessAppInfoCache.hpp"
#include "ProcessNetworkService.hpp"
#include "ProcessRankingModel.hpp"
#include "ProcessText.hpp"
#include "SampledNames.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessNetworkItem;
using MonitorKit::ProcessSort;

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SystemInspector", text); }

constexpr int rowLimit = 100;

std::size_t slot(InspectorDomain domain) { return static_cast<std::size_t>(domain); }

std::vector<InspectorColumn> columnsOf(InspectorDomain domain) {
    const InspectorColumn action{tr("操作"), 85, 90, 100, 11, false};
    switch (domain) {
        case InspectorDomain::memory:
            return {{tr("应用 / 进程"), 200, 280, 0, 12, false},
                    {tr("物理内存"), 90, 105, 125, 12, true},
                    {tr("子进程"), 60, 70, 80, 11, true},
                    action};
        case InspectorDomain::network:
            return {{tr("应用 / 进程"), 200, 280, 0, 12, false},
                    {tr("下行速率"), 95, 105, 120, 11, true},
                    {tr("上行速率"), 90, 100, 115, 11, true},
                    {tr("累计接收"), 85, 95, 110, 11, true},
                    {tr("累计发送"), 85, 95, 110, 11, true},
                    {tr("绑定端口"), 75, 85, 105, 11, true},
                    {tr("归属服务"), 120, 160, 240, 11, false},
                    action};
        case InspectorDomain::cpu:
            return {{tr("进程 / 应用"), 200, 280, 0, 12, false},
                    {tr("CPU 占用率"), 90, 100, 115, 12, true},
                    {tr("等效核心"), 125, 135, 150, 11, true},
                    {tr("核心集群"), 145, 155, 175, 10, false},
                    action};
        case InspectorDomain::gpu:
            return {{tr("图形客户端"), 200, 280, 0, 12, false},
                    {tr("进程内存"), 115, 125, 140, 12, true},
                    {tr("渲染状态"), 105, 115, 130, 11, false},
                    action};
        case InspectorDomain::ane:
            return {{tr("AI / 神经引擎客户端"), 200, 280, 0, 12, false},
                    {tr("进程 PID"), 100, 110, 125, 11, true},
                    {tr("硬件单元"), 160, 180, 200, 11, false},
                    {tr("加速状态"), 145, 155, 175, 11, false},
                    action};
    }
    return {};
}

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

InspectorCell dash() { return textCell(QStringLiteral("-"), "tertiary", 0, true); }

QString bytes(std::uint64_t count) { return ProcessText::bytes(static_cast<double>(count)); }

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

SystemInspectorScreen::SystemInspectorScreen(QObject* parent) : SystemInspectorScreen(InspectorServices::live(), parent) {}

SystemInspectorScreen::SystemInspectorScreen(InspectorServices services, QObject* parent)
    : QObject(parent),
      m_gate(GuiGate::make(this)),
      m_model(new SystemInspectorViewModel(std::move(services), this)),
      m_ranking(MonitorKit::SystemInfo::logicalCoreCount()) {
    for (auto domain : allInspectorDomains)
        m_tables[slot(domain)] = std::make_unique<InspectorTableModel>(columnsOf(domain));
    m_displayName = [](const ProcessGroup& group) {
        const QString executable =
            group.members.empty() ? QString() : OutsideText::key(group.members.front().path);
        return ProcessAppInfoCache::shared().displayName(OutsideText::shown(group.name),
                                                         OutsideText::key(group.bundlePath),
                                                         OutsideText::key(group.applicationId), executable);
    };
    m_icon = [](const ProcessGroup& group) {
        const QString executable =
            group.members.empty() ? QString() : OutsideText::key(group.members.front().path);
        return ProcessAppInfoCache::shared().iconSource(OutsideText::key(group.bundlePath),
                                                        OutsideText::key(group.applicationId), executable);
    };
    m_probe = [](const std::vector<std::int32_t>& pids, bool cores, bool gpu) {
        return InspectorHardware::probe(pids, cores, gpu);
    };
    connect(&ProcessAppInfoCache::shared(), &ProcessAppInfoCache::changed, this, [this] { rebuild(); });

    connect(m_model, &SystemInspectorViewModel::selectedDomainChanged, this, [this] {
        emit tableChanged();
        emit selectionChanged();
        rebuild();
        requestHardware();
    });
    connect(m_model, &SystemInspectorViewModel::searchQueryChanged, this, [this] { rebuild(); });
    connect(m_model, &SystemInspectorViewModel::networkSortChanged, this, [this] { rebuild(); });
    connect(m_model, &SystemInspectorViewModel::networkProcessesChanged, this, [this] { rebuild(); });
    connect(m_model, &SystemInspectorViewModel::listeningPortsChanged, this, [this] { rebuildSummary(); });
    connect(m_model, &SystemInspectorViewModel::releaseOutlived, this,
            [this](qint64, const std::vector<MonitorKit::ListeningPortItem>& holders) {
                // Asked only while no other question is open: a confirmation the user
                // started meanwhile is not replaced.
                if (m_pending || holders.empty()) return;
                askPort(holders.front(), OutsideText::shown(holders.front().command), true, &holders);
            });
}

SystemInspectorScreen::~SystemInspectorScreen() { m_gate->close(); }

void SystemInspectorScreen::classBegin() {
    if (QQmlEngine* engine = qmlEngine(this)) AppIconProvider::install(*engine);
}

InspectorTableModel* SystemInspectorScreen::tableOf(InspectorDomain domain) const { return m_tables[slot(domain)].get(); }

void SystemInspectorScreen::setAppInfo(std::function<QString(const ProcessGroup&)> displayName,
                                       std::function<QString(const ProcessGroup&)> icon) {
    m_displayName = std::move(displayName);
    m_icon = std::move(icon);
    rebuild();
}

void SystemInspectorScreen::setHardwareProbe(HardwareProbe probe) { m_probe = std::move(probe); }

void SystemInspectorScreen::setLogicalCores(int cores) { m_ranking = MonitorKit::ProcessRanking(cores); }

void SystemInspectorScreen::setSensorMonitor(SensorMonitorModel* monitor) {
    if (m_sensorMonitor == monitor) return;
    QObject::disconnect(m_sensorConnection);
    m_sensorMonitor = monitor;
    if (monitor) {
        m_sensorConnection = connect(monitor, &SensorMonitorModel::snapshotChanged, this, [this] {
            if (m_sensorMonitor && m_sensorMonitor->current()) onSensor(*m_sensorMonitor->current());
        });
        if (monitor->current()) onSensor(*monitor->current());
    }
    emit sensorMonitorChanged();
}

void SystemInspectorScreen::setSystemMonitor(SystemMonitorModel* monitor) {
    if (m_systemMonitor == monitor) return;
    QObject::disconnect(m_systemConnection);
    m_systemMonitor = monitor;
    if (monitor) {
        m_systemConnection = connect(monitor, &SystemMonitorModel::snapshotChanged, this, [this] {
            if (m_systemMonitor) onSystem(m_systemMonitor->current());
        });
        onSystem(monitor->current());
    }
    emit systemMonitorChanged();
}

void SystemInspectorScreen::setSnapshots(const Sensor& sensor, const std::optional<System>& system) {
    onSystem(system);
    onSensor(sensor);
}

void SystemInspectorScreen::onSensor(const Sensor& sensor) {
    if (m_snapshot && m_snapshot->timestamp == sensor.timestamp) return;
    m_snapshot = sensor;
    m_ranking.update(sensor);
    if (m_appeared && m_model->selectedDomain() == InspectorDomain::network) m_model->refresh(false);
    rebuild();
    requestHardware();
}

void SystemInspectorScreen::onSystem(const std::optional<System>& system) {
    const auto stamp = [](const std::optional<System>& s) {
        return s ? std::optional(s->timestamp) : std::nullopt;
    };
    if (stamp(m_system) == stamp(system) && m_system.has_value() == system.has_value()) return;
    m_system = system;
    // Rates come from the system snapshots' own times, once per new system sample.
    if (system) m_rates.update(*system);
    rebuildSummary();
}

void SystemInspectorScreen::appear() {
    if (m_snapshot) m_ranking.update(*m_snapshot);
    m_appeared = true;
    m_model->refresh(true);
    rebuild();
    requestHardware();
}

QString SystemInspectorScreen::selectedKey() const {
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: return m_selectedNetworkPID ? QString::number(*m_selectedNetworkPID) : QString();
        case InspectorDomain::ane: return m_selectedANEID.value_or(QString());
        default: return m_selectedRowID.value_or(QString());
    }
}

void SystemInspectorScreen::select(const QString& key) {
    const bool set = !key.isEmpty();
    bool changed = false;
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: {
            std::optional<std::int32_t> pid;
            bool ok = false;
            const int value = key.toInt(&ok);
            if (set && ok) pid = value;
            changed = pid != m_selectedNetworkPID;
            m_selectedNetworkPID = pid;
            break;
        }
        case InspectorDomain::ane: {
            const std::optional<QString> id = set ? std::optional(key) : std::nullopt;
            changed = id != m_selectedANEID;
            m_selectedANEID = id;
            break;
        }
        default: {
            const std::optional<QString> id = set ? std::optional(key) : std::nullopt;
            changed = id != m_selectedRowID;
            m_selectedRowID = id;
            break;
        }
    }
    if (!changed) return;
    emit selectionChanged();
    selectionMoved(set);
}

void SystemInspectorScreen::selectionMoved(bool nowSet) {
    // Selecting a row keeps the traffic list the lookups use fresh; clearing does not ask.
    if (nowSet) m_model->refresh(false);
    rebuildDetail();
    rebuildSummary();
}

QString SystemInspectorScreen::displayName(const ProcessGroup& group) const {
    return m_displayName ? OutsideText::shown(m_displayName(group)) : OutsideText::shown(group.name);
}

std::string SystemInspectorScreen::nameOf(const ProcessNetworkItem& item) const {
    static const std::vector<ProcessGroup> none;
    return sampledName(m_snapshot ? m_snapshot->processGroups : none, item.pid, item.startTicks, item.name);
}

QString SystemInspectorScreen::iconOf(const ProcessGroup& group) const { return m_icon ? m_icon(group) : QString(); }

std::vector<ProcessGroup> SystemInspectorScreen::tableGroups(InspectorDomain domain) const {
    const ProcessSort sort = domain == InspectorDomain::cpu ? ProcessSort::cpu : ProcessSort::memory;
    // The search runs over every group before the table's row limit cuts the list.
    const QString query = m_model->searchQuery().toLower();
    if (query.isEmpty()) return m_ranking.topGroups(sort, rowLimit);
    return m_ranking.topGroups(
        sort, rowLimit, [&](const ProcessGroup& group) { return InspectorRows::groupMatches(group, query); });
}

bool SystemInspectorScreen::aneAvailable() const {
    return m_snapshot && m_snapshot->ane && m_snapshot->ane->isAvailable;
}

std::vector<InspectorRows::ANEItem> SystemInspectorScreen::aneRows() const {
    // Without an accelerator there are no clients, and listing AI software as
    // standing by for a device that does not exist would mislead.
    if (!aneAvailable()) return {};
    return InspectorRows::aneItems(m_snapshot->ane->activeClients, m_snapshot->processGroups, m_model->searchQuery(),
                                   [this](const ProcessGroup& group) { return displayName(group); });
}

std::optional<ProcessGroup> SystemInspectorScreen::selectedGroup() const {
    if (!m_selectedRowID || !m_snapshot) return std::nullopt;
    for (const auto& group : m_snapshot->processGroups)
        if (OutsideText::key(group.id) == *m_selectedRowID) return group;
    return std::nullopt;
}

std::optional<ProcessGroup> SystemInspectorScreen::groupForPID(std::int32_t pid) const {
    static const std::vector<ProcessGroup> none;
    return InspectorRows::groupForPID(pid, m_snapshot ? m_snapshot->processGroups : none, m_model->networkProcesses());
}

const ProcessNetworkItem* SystemInspectorScreen::selectedNetworkItem() const {
    if (!m_selectedNetworkPID) return nullptr;
    for (const auto& row : m_model->networkProcesses())
        if (row.pid == *m_selectedNetworkPID) return &row;
    return nullptr;
}

std::optional<InspectorRows::ANEItem> SystemInspectorScreen::selectedANEItem() const {
    if (!m_selectedANEID) return std::nullopt;
    for (const auto& item : aneRows())
        if (item.id == *m_selectedANEID) return item;
    return std::nullopt;
}

InspectorRow SystemInspectorScreen::groupRow(InspectorDomain domain, const ProcessGroup& group) const {
    InspectorRow row;
    row.key = OutsideText::key(group.id);
    InspectorCell name = textCell(displayName(group), "primary", 1);
    name.icon = iconOf(group);
    if (name.icon.isEmpty()) name.symbol = QStringLiteral("gearshape.2");
    const int logical = m_ranking.logicalCores();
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
            InspectorCell cluster = textCell(QStringLiteral("—"), "tertiary", 2);
            // The kind of core is known only on hybrid processors, from the CPU the
            // group's busiest process last ran on.
            if (!m_facts.coreKinds.empty() && !group.members.empty()) {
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
    row.key = QString::number(item.pid);
    InspectorCell name = textCell(OutsideText::shown(nameOf(item)), "primary", 1);
    name.sub = item.bundlePath ? OutsideText::shownBytes(item.bundlePath) : tr("PID %1").arg(item.pid);
    if (item.bundlePath) {
        name.icon =
            ProcessAppInfoCache::shared().iconSource(OutsideText::key(item.bundlePath), QString(), QString());
    }
    if (name.icon.isEmpty()) {
        name.symbol = item.listeningPorts.empty() ? QStringLiteral("bolt.horizontal.circle") : QStringLiteral("network");
        name.symbolColor = item.listeningPorts.empty() ? QStringLiteral("cyan") : QStringLiteral("green");
    }
    auto rate = [](double value, const char* hue) {
        const bool busy = value > 1024;
        return textCell(InspectorRows::formatByteRate(value), busy ? hue : "secondary", busy ? 2 : 0, true);
    };
    InspectorCell ports = dash();
    if (!item.listeningPorts.empty()) {
        QStringList parts;
        for (auto port : item.listeningPorts) parts.append(QStringLiteral(":%1").arg(port));
        ports = textCell(parts.join(QStringLiteral(", ")), "green", 2, true);
    }
    InspectorCell service = dash();
    if (item.launchdService) {
        service = textCell(OutsideText::shown(*item.launchdService), "pink", 0, true);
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
    row.key = item.id;
    InspectorCell name = textCell(OutsideText::shown(item.name), "primary", 1);
    name.sub = item.subtitle;
    if (item.bundlePath) name.icon = ProcessAppInfoCache::shared().iconSource(*item.bundlePath, QString(), QString());
    if (name.icon.isEmpty()) {
        name.symbol = QStringLiteral("sparkles");
        name.symbolColor = QStringLiteral("purple");
    }
    row.cells = {name,
                 item.pid ? textCell(QString::number(*item.pid), "secondary", 0, true) : textCell(QStringLiteral("--"), "tertiary", 0, true),
                 textCell(tr("Apple Neural Engine (ANE)"), "secondary"),
                 item.isActive ? textCell(tr("活跃调用"), "purple", 1) : textCell(tr("待命就绪"), "secondary", 1),
                 item.pid ? button(tr("结束")) : textCell(QStringLiteral("--"), "tertiary")};
    return row;
}

void SystemInspectorScreen::rebuild() {
    rebuildTable();
    rebuildDetail();
    rebuildSummary();
}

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
            if (absent != m_gpuAbsent) {
                m_gpuAbsent = absent;
                emit gpuAbsentChanged();
            }
            if (absent) break;
            const auto groups = tableGroups(domain);
            rows.reserve(groups.size());
            for (const auto& group : groups) rows.push_back(groupRow(domain, group));
            break;
        }
    }
    tableOf(domain)->setRows(std::move(rows));
}

void SystemInspectorScreen::rebuildDetail() {
    std::optional<ProcessGroup> group;
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network:
            if (m_selectedNetworkPID) group = groupForPID(*m_selectedNetworkPID);
            break;
        case InspectorDomain::ane:
            if (auto item = selectedANEItem(); item && item->pid) group = groupForPID(*item->pid);
            break;
        default: group = selectedGroup(); break;
    }
    QVariantMap map;
    double share = 0;
    QVariant network;
    QString name;
    if (group) {
        map = ProcessRankingModel::groupMap(*group, m_ranking.logicalCores());
        // A process known only from the traffic scan was never sampled for CPU and
        // memory: the panel shows those as unknown rather than as zero.
        const bool sampled = m_snapshot && std::any_of(m_snapshot->processGroups.begin(), m_snapshot->processGroups.end(),
                                                       [&](const ProcessGroup& g) { return g.id == group->id; });
        map.insert(QStringLiteral("sampled"), sampled);
        share = MonitorKit::ProcessFormat::machineSharePercent(group->cpuFraction, m_ranking.logicalCores());
        if (auto item = InspectorRows::networkItemFor(*group, m_model->networkProcesses()))
            network = ProcessNetworkService::rowMap(*item);
        name = displayName(*group);
    }
    if (group == m_detail && map == m_detailGroup && share == m_detailCpuShare && network == m_detailNetwork &&
        name == m_detailName)
        return;
    m_detail = std::move(group);
    m_detailGroup = std::move(map);
    m_detailCpuShare = share;
    m_detailNetwork = std::move(network);
    m_detailName = std::move(name);
    emit detailChanged();
}

void SystemInspectorScreen::rebuildSummary() {
    static const Sensor empty;
    InspectorRows::SummaryInputs inputs;
    inputs.snapshot = m_snapshot ? &*m_snapshot : &empty;
    inputs.systemSnapshot = &m_system;
    inputs.networkProcesses = &m_model->networkProcesses();
    inputs.listeningPortCount = m_model->listeningPorts().size();
    inputs.logicalCores = m_ranking.logicalCores();
    inputs.currentDownloadRate = m_rates.download();
    inputs.currentUploadRate = m_rates.upload();
    inputs.physicalMemory = MonitorKit::SystemInfo::totalMemory();
    auto tiles = InspectorRows::summaryTiles(m_model->selectedDomain(), inputs);
    if (tiles != m_tiles) {
        m_tiles = std::move(tiles);
        emit summaryChanged();
    }

    std::optional<Quick> quick;
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network:
            if (const auto* item = selectedNetworkItem())
                quick = Quick{OutsideText::shown(nameOf(*item)), std::nullopt, item->pid,
                              OutsideText::key(item->bundlePath), item->startTicks};
            break;
        case InspectorDomain::ane:
            if (auto item = selectedANEItem())
                quick = Quick{OutsideText::shown(item->name), std::nullopt, item->pid, item->bundlePath.value_or(QString()),
                              item->pid ? startOf(*item->pid) : 0};
            break;
        default:
            if (auto group = selectedGroup())
                quick = Quick{displayName(*group), group, std::nullopt, OutsideText::key(group->bundlePath)};
            break;
    }
    if (quick != m_quick) {
        m_quick = std::move(quick);
        emit quickActionsChanged();
    }
}

QVariantList SystemInspectorScreen::summaryTiles() const {
    QVariantList list;
    for (const auto& tile : m_tiles)
        list.append(QVariantMap{{"label", tile.label}, {"value", tile.value}, {"color", tile.color}, {"minWidth", tile.minWidth}});
    return list;
}

void SystemInspectorScreen::requestHardware() {
    const InspectorDomain domain = m_model->selectedDomain();
    const bool cores = domain == InspectorDomain::cpu;
    const bool gpu = domain == InspectorDomain::gpu;
    if ((!cores && !gpu) || !m_probe || !m_snapshot) return;
    if (m_probeInFlight) {
        m_probeAgain = true;
        return;
    }
    std::vector<std::int32_t> pids;
    for (const auto& group : tableGroups(domain))
        if (!group.members.empty()) pids.push_back(group.members.front().pid);
    m_probeInFlight = true;
    Platform::WorkerPool::shared().post([gate = m_gate, self = this, probe = m_probe, pids = std::move(pids), cores, gpu] {
        auto facts = probe(pids, cores, gpu);
        gate->post([self, facts = std::move(facts)]() mutable {
            self->m_probeInFlight = false;
            if (!(facts == self->m_facts)) {
                self->m_facts = std::move(facts);
                self->rebuildTable();
            }
            if (self->m_probeAgain) {
                self->m_probeAgain = false;
                self->requestHardware();
            }
        });
    });
}

QVariantList SystemInspectorScreen::rowMenu(const QString& key) const {
    QVariantList items;
    auto add = [&](const QString& title, const QString& action, bool destructive = false) {
        items.append(QVariantMap{{"title", title}, {"action", action}, {"destructive", destructive}});
    };
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: {
            for (const auto& row : m_model->networkProcesses()) {
                if (QString::number(row.pid) != key) continue;
                add(tr("终止进程 (PID %1)").arg(row.pid), QStringLiteral("terminate"), true);
                add(tr("强制退出 (PID %1)").arg(row.pid), QStringLiteral("forceQuit"), true);
                for (auto port : row.listeningPorts)
                    add(tr("释放端口 :%1").arg(port), QStringLiteral("releasePort:%1").arg(port), true);
                if (row.bundlePath) add(tr("在访达中显示"), QStringLiteral("reveal"));
                add(tr("拷贝 PID"), QStringLiteral("copyPid"));
                for (auto port : row.listeningPorts)
                    add(tr("拷贝端口 :%1").arg(port), QStringLiteral("copyPort:%1").arg(port));
                break;
            }
            break;
        }
        case InspectorDomain::ane: break;
        case InspectorDomain::gpu: break;
        case InspectorDomain::memory:
        case InspectorDomain::cpu: {
            if (!m_snapshot) break;
            for (const auto& group : m_snapshot->processGroups) {
                if (OutsideText::key(group.id) != key) continue;
                const bool cpu = m_model->selectedDomain() == InspectorDomain::cpu;
                if (group.canEnd()) {
                    add(tr("终止进程"), QStringLiteral("terminate"), true);
                    add(tr("强制退出"), QStringLiteral("forceQuit"), true);
                }
                if (group.bundlePath) add(tr("在访达中显示"), QStringLiteral("reveal"));
                if (!cpu && group.primaryPID()) add(tr("拷贝 PID"), QStringLiteral("copyPid"));
                break;
            }
            break;
        }
    }
    return items;
}

void SystemInspectorScreen::rowAction(const QString& key, const QString& action) {
    const bool force = action == QStringLiteral("forceQuit");
    const bool terminate = force || action == QStringLiteral("terminate") || action == QStringLiteral("button");
    switch (m_model->selectedDomain()) {
        case InspectorDomain::network: {
            // The pid comes from the typed row, never from the texts shown.
            const ProcessNetworkItem* found = nullptr;
            for (const auto& row : m_model->networkProcesses())
                if (QString::number(row.pid) == key) found = &row;
            if (!found) return;
            const ProcessNetworkItem row = *found;
            if (terminate)
                askPid(row.pid, row.startTicks, OutsideText::shown(nameOf(row)), force);
            else if (action.startsWith(QStringLiteral("releasePort:"))) {
                const auto port = action.mid(12).toLongLong();
                for (const auto& item : m_model->listeningPorts())
                    if (item.pid == row.pid && item.port == port)
                        return askPort(item, OutsideText::shown(nameOf(row)));
            } else if (action == QStringLiteral("reveal") && row.bundlePath)
                PathActions::reveal(OutsideText::key(row.bundlePath));
            else if (action == QStringLiteral("copyPid")) PathActions::copyPath(QString::number(row.pid));
            else if (action.startsWith(QStringLiteral("copyPort:"))) {
                const auto port = action.mid(9).toLongLong();
                if (std::find(row.listeningPorts.begin(), row.listeningPorts.end(), port) != row.listeningPorts.end())
                    PathActions::copyPath(QString::number(port));
            }
            return;
        }
        case InspectorDomain::ane: {
            for (const auto& item : aneRows())
                if (item.id == key && item.pid && terminate) askPid(*item.pid, startOf(*item.pid), item.name, force);
            return;
        }
        default: {
            if (!m_snapshot) return;
            for (const auto& group : m_snapshot->processGroups) {
                if (OutsideText::key(group.id) != key) continue;
                const ProcessGroup copy = group;
                if (terminate) askGroup(copy, force);
                else if (action == QStringLiteral("reveal") && copy.bundlePath)
                    PathActions::reveal(OutsideText::key(copy.bundlePath));
                else if (action == QStringLiteral("copyPid") && copy.primaryPID())
                    PathActions::copyPath(QString::number(*copy.primaryPID()));
                return;
            }
            return;
        }
    }
}

void SystemInspectorScreen::terminateDetail() {
    if (m_detail) askGroup(*m_detail, true);
}

void SystemInspectorScreen::quickTerminate() {
    if (!m_quick) return;
    if (m_quick->group) askGroup(*m_quick->group, false);
    else if (m_quick->pid) askPid(*m_quick->pid, m_quick->startTicks, m_quick->name, false);
}

void SystemInspectorScreen::askGroup(const ProcessGroup& group, bool force) {
    if (!group.canEnd()) return;
    const auto count = static_cast<int>(
        std::count_if(group.members.begin(), group.members.end(), [](const auto& member) { return member.pid > 1; }));
    Pending pending;
    pending.name = displayName(group);
    pending.group = group;
    pending.force = force;
    pending.title =
        (force ? tr("强制退出“%1”？") : tr("终止“%1”？")).arg(OutsideText::inSentence(pending.name));
    pending.text = force ? tr("%n 个进程将被立即结束，未保存的内容会丢失。", nullptr, count)
                         : tr("将请求 %n 个进程退出，未保存的内容可能会丢失。", nullptr, count);
    pending.action = force ? tr("强制退出") : tr("终止");
    setPending(std::move(pending));
}

void SystemInspectorScreen::askPid(std::int32_t pid, std::uint64_t startTicks, const QString& rawName, bool force) {
    const QString name = OutsideText::shown(rawName);
    Pending pending;
    pending.pid = pid;
    pending.startTicks = startTicks;
    pending.name = name;
    pending.force = force;
    pending.title = (force ? tr("强制退出“%1”(PID %2)？") : tr("终止“%1”(PID %2)？"))
                        .arg(OutsideText::inSentence(name))
                        .arg(pid);
    pending.text = force ? tr("%n 个进程将被立即结束，未保存的内容会丢失。", nullptr, 1)
                         : tr("将请求 %n 个进程退出，未保存的内容可能会丢失。", nullptr, 1);
    pending.action = force ? tr("强制退出") : tr("终止");
    setPending(std::move(pending));
}

void SystemInspectorScreen::askPort(const MonitorKit::ListeningPortItem& port, const QString& rawName,
                                    bool force, const std::vector<MonitorKit::ListeningPortItem>* holders) {
    const QString name = OutsideText::shown(rawName);
    Pending pending;
    pending.pid = port.pid;
    pending.startTicks = port.startTicks;
    pending.name = name;
    pending.port = port.port;
    pending.force = force;
    // Every process listening on the port holds it, each named with its pid (the
    // workers of a pre-forked server share the master's socket).
    QStringList named;
    for (const auto& item : holders ? *holders : m_model->listeningPorts()) {
        if (item.port != port.port) continue;
        const bool seen = std::any_of(pending.holders.begin(), pending.holders.end(),
                                      [&](const auto& held) { return held.pid == item.pid; });
        pending.holders.push_back(item);
        if (!seen) named.append(tr("%1 (PID %2)").arg(OutsideText::inSentence(item.command)).arg(item.pid));
    }
    if (pending.holders.empty()) {
        pending.holders.push_back(port);
        named.append(tr("%1 (PID %2)").arg(OutsideText::inSentence(name)).arg(port.pid));
    }
    if (force) {
        pending.title = tr("强制释放端口 :%1？").arg(port.port);
        pending.text =
            named.size() == 1
                ? tr("监听该端口的 %1 没有响应退出请求，将被立即结束，未保存的内容会丢失。")
                      .arg(named.front())
                : tr("监听该端口的 %n 个进程没有响应退出请求，将被立即结束：%1。未保存的内容会丢失。", nullptr,
                     static_cast<int>(named.size()))
                      .arg(named.join(tr("、")));
        pending.action = tr("强制退出");
    } else {
        pending.title = tr("释放端口 :%1？").arg(port.port);
        pending.text = named.size() == 1
                           ? tr("监听该端口的 %1 将被请求退出，未保存的内容可能会丢失。").arg(named.front())
                           : tr("监听该端口的 %n 个进程将被请求退出：%1。未保存的内容可能会丢失。", nullptr,
                                static_cast<int>(named.size()))
                                 .arg(named.join(tr("、")));
        pending.action = tr("释放端口");
    }
    setPending(std::move(pending));
}

void SystemInspectorScreen::setPending(std::optional<Pending> pending) {
    if (!pending && !m_pending) return;
    m_pending = std::move(pending);
    emit confirmationChanged();
}

void SystemInspectorScreen::confirmTermination() {
    if (!m_pending) return;
    const Pending pending = std::move(*m_pending);
    setPending(std::nullopt);
    if (pending.port) m_model->releasePort(*pending.port, pending.holders, pending.force);
    else if (pending.group) m_model->terminate(*pending.group, pending.name, pending.force);
    else m_model->terminate(pending.pid, pending.startTicks, pending.name, pending.force);
}

void SystemInspectorScreen::cancelTermination() { setPending(std::nullopt); }

std::uint64_t SystemInspectorScreen::startOf(std::int32_t pid) const {
    if (m_snapshot)
        for (const auto& group : m_snapshot->processGroups)
            for (const auto& member : group.members)
                if (member.pid == pid) return member.startTicks;
    for (const auto& row : m_model->networkProcesses())
        if (row.pid == pid) return row.startTicks;
    return 0;
}

bool SystemInspectorScreen::gpuPresent() const {
    // The sampler's reading, or any DRM client the probe found, proves a device.
    return (m_snapshot && m_snapshot->gpu) || m_facts.gpuClients.has_value();
}

void SystemInspectorScreen::quickReveal() {
    if (m_quick && !m_quick->bundlePath.isEmpty()) PathActions::reveal(m_quick->bundlePath);
}

}  // namespace ZelkorPro
