/*
 * Keeps the inspector screen's state current as samples, ranking answers, searches and selections
 * arrive. A sensor snapshot goes through onSensor() to the ranking, which works on its own worker,
 * and its answer triggers a rebuild of the rows. Two snapshots can therefore be in play at once:
 * m_snapshot is the newest received, while drawnSnapshot() is the one the ranking last answered
 * and the rows are looked up in. System snapshots take the shorter path through onSystem(), which
 * updates the live rates and the summary. Selections are held as keys or pids and resolved again
 * on demand, so they survive a change of sample.
 */
#include "SystemInspectorScreen.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <algorithm>

#include "AppIconProvider.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "OutsideText.hpp"
#include "ProcessAppInfoCache.hpp"

namespace ZelkorPro {

using MonitorKit::ProcessGroup;
using MonitorKit::ProcessNetworkItem;
using MonitorKit::ProcessSort;

namespace {

// Needed by the free function columnsOf(), which has no class of its own to supply a translation
// context.
QString tr(const char* text) { return QCoreApplication::translate("SystemInspector", text); }

constexpr int rowLimit = 100;

// The enumerator's value is used directly as an index into m_tables, without a bounds check. The
// domains must therefore number 0 to 4, and a sixth would need a larger array in the header.
std::size_t slot(InspectorDomain domain) { return static_cast<std::size_t>(domain); }

// Titles are translated at the moment of the call, which the constructor makes once per domain.
// The switch has no default, so a compiler can warn when a new domain lacks its columns.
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
    // Reached only for a value outside the five enumerators.
    return {};
}

}  // namespace

SystemInspectorScreen::SystemInspectorScreen(QObject* parent) : SystemInspectorScreen(InspectorServices::live(), parent) {}

// The model has to exist before makeRanking() runs, because filterRanking() reads its search query
// there. m_ranking is still null at that point, which makes the delete in makeRanking() a no-op
// the first time.
SystemInspectorScreen::SystemInspectorScreen(InspectorServices services, QObject* parent)
    : QObject(parent),
      m_gate(GuiGate::make(this)),
      m_model(new SystemInspectorViewModel(std::move(services), this)) {
    makeRanking(MonitorKit::SystemInfo::logicalCoreCount());
    for (auto domain : allInspectorDomains)
        m_tables[slot(domain)] = std::make_unique<InspectorTableModel>(columnsOf(domain));
    // The group's first member supplies the executable path; a group without members passes an
    // empty one rather than reading front() of an empty vector.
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
    // Captures nothing, so running it on the worker pool touches no state of the screen.
    m_probe = [](const std::vector<std::int32_t>& pids, bool cores, bool gpu) {
        return InspectorHardware::probe(pids, cores, gpu);
    };
    // The cache answers once per program looked up, and a sample or a typed filter that
    // brings a hundred rows not seen before brings a burst of answers into one pass of the
    // event loop: the rows are built again once for the burst, not once per answer.
    connect(&ProcessAppInfoCache::shared(), &ProcessAppInfoCache::changed, this, [this] {
        if (m_namesAnswered) return;
        m_namesAnswered = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before rebuild(), so an answer announced while the rows are being built
                // queues another pass instead of being dropped.
                m_namesAnswered = false;
                rebuild();
            },
            Qt::QueuedConnection);
    });

    // table() and selectedKey() already read the new domain here, so listeners switch over before
    // the rows are rebuilt. Memory, CPU and GPU share one selection: a group picked in the memory
    // table is still selected after switching to CPU, while network and neural engine each keep
    // their own.
    connect(m_model, &SystemInspectorViewModel::selectedDomainChanged, this, [this] {
        emit tableChanged();
        emit selectionChanged();
        rebuild();
        requestHardware();
    });
    // The search runs over every group before the table's row limit cuts the list, on
    // the ranking's worker; its answer rebuilds the table.
    connect(m_model, &SystemInspectorViewModel::searchQueryChanged, this, [this] {
        // The rebuild right after does not wait for the ranking: it serves rows that read the
        // query themselves, as aneRows() does.
        filterRanking();
        rebuild();
    });
    connect(m_model, &SystemInspectorViewModel::networkSortChanged, this, [this] { rebuild(); });
    connect(m_model, &SystemInspectorViewModel::networkProcessesChanged, this, [this] { rebuild(); });
    connect(m_model, &SystemInspectorViewModel::listeningPortsChanged, this, [this] { rebuildSummary(); });
    connect(m_model, &SystemInspectorViewModel::releaseOutlived, this,
            [this](qint64, const std::vector<MonitorKit::ListeningPortItem>& holders) {
                // Asked only while no other question is open: a confirmation the user
                // started meanwhile is not replaced.
                if (m_pending || holders.empty()) return;
                // The first holder only names the dialog; the whole list goes along, so the
                // request covers each process that outlived the release. The true asks for a
                // forced end.
                askPort(holders.front(), OutsideText::shown(holders.front().command), true, &holders);
            });
}

// Closed here, while the members still exist: they are destroyed after this body, and the model
// and ranking, being child objects, later still in QObject's destructor.
SystemInspectorScreen::~SystemInspectorScreen() { m_gate->close(); }

// QML calls this before it assigns the object's properties, so the icon provider is in place
// before a binding can ask for an image. A screen created from C++ has no engine, and nothing is
// installed.
void SystemInspectorScreen::classBegin() {
    if (QQmlEngine* engine = qmlEngine(this)) AppIconProvider::install(*engine);
}

InspectorTableModel* SystemInspectorScreen::tableOf(InspectorDomain domain) const { return m_tables[slot(domain)].get(); }

// Either function may be empty: displayName() then falls back to the group's own name and iconOf()
// to an empty string.
void SystemInspectorScreen::setAppInfo(std::function<QString(const ProcessGroup&)> displayName,
                                       std::function<QString(const ProcessGroup&)> icon) {
    m_displayName = std::move(displayName);
    m_icon = std::move(icon);
    rebuild();
}

// Starts no probe by itself; the results already in m_facts stay until a later request.
void SystemInspectorScreen::setHardwareProbe(HardwareProbe probe) { m_probe = std::move(probe); }

// The new ranking starts without a sample, so it is fed the newest snapshot at once; otherwise the
// tables would wait for the next tick.
void SystemInspectorScreen::setLogicalCores(int cores) {
    makeRanking(cores);
    if (m_snapshot) m_ranking->feed(m_snapshot);
}

// The core count is fixed when a ranking is made, so changing it means replacing the object. The
// marker, the connection and the search filter belong to the old one and have to be set up again.
// References obtained through tableGroups() must not be held across this call.
void SystemInspectorScreen::makeRanking(int cores) {
    delete m_ranking;
    m_ranking = new RankedGroups(cores, rowLimit, this);
    // The neural-engine table's groups of AI software, picked out on the ranking's worker.
    m_ranking->setMarked(InspectorRows::isAIGroup);
    connect(m_ranking, &RankedGroups::changed, this, [this] {
        rebuild();
        requestHardware();
    });
    filterRanking();
}

// The query is lower-cased once, not per group, and captured by value because the filter runs on
// the ranking's worker, which must not reach into the model. "Fire" is thus matched as "fire", and
// an empty query removes the filter.
void SystemInspectorScreen::filterRanking() {
    const QString query = m_model->searchQuery().toLower();
    if (query.isEmpty()) m_ranking->setFilter({});
    else m_ranking->setFilter([query](const ProcessGroup& group) { return InspectorRows::groupMatches(group, query); });
}

// Drops the old monitor's connection first, so that two monitors never feed the screen together. A
// snapshot the new monitor already holds is taken at once. Passing null stops the updates but
// keeps the last snapshot and what was drawn from it.
void SystemInspectorScreen::setSensorMonitor(SensorMonitorModel* monitor) {
    if (m_sensorMonitor == monitor) return;
    QObject::disconnect(m_sensorConnection);
    m_sensorMonitor = monitor;
    if (monitor) {
        m_sensorConnection = connect(monitor, &SensorMonitorModel::snapshotChanged, this, [this] {
            if (m_sensorMonitor && m_sensorMonitor->current()) onSensor(m_sensorMonitor->current());
        });
        if (monitor->current()) onSensor(monitor->current());
    }
    emit sensorMonitorChanged();
}

void SystemInspectorScreen::setSystemMonitor(SystemMonitorModel* monitor) {
    if (m_systemMonitor == monitor) return;
    QObject::disconnect(m_systemConnection);
    m_systemMonitor = monitor;
    if (monitor) {
        m_systemConnection = connect(monitor, &SystemMonitorModel::snapshotChanged, this, [this] {
            // Unlike the sensor path, an absent snapshot is passed on too, so that onSystem() can
            // clear the stored one.
            if (m_systemMonitor) onSystem(m_systemMonitor->current());
        });
        onSystem(monitor->current());
    }
    emit systemMonitorChanged();
}

void SystemInspectorScreen::setSnapshots(const Sensor& sensor, const std::optional<System>& system) {
    // Applied before the sensor snapshot, so the rebuild that one causes already sees the new
    // system values.
    onSystem(system);
    // onSensor() makes the same test, but checking here avoids copying a full snapshot only to
    // discard it.
    if (m_snapshot && m_snapshot->timestamp == sensor.timestamp) return;
    onSensor(std::make_shared<const Sensor>(sensor));
}

void SystemInspectorScreen::setSnapshots(std::shared_ptr<const Sensor> sensor, const std::optional<System>& system) {
    onSystem(system);
    // A null sensor snapshot is allowed and updates the system side alone.
    if (sensor) onSensor(std::move(sensor));
}

// The pointer must not be null; each caller checks before calling. Timestamps are compared for
// equality only, so a snapshot with an earlier time still counts as new.
void SystemInspectorScreen::onSensor(std::shared_ptr<const Sensor> sensor) {
    if (m_snapshot && m_snapshot->timestamp == sensor->timestamp) return;
    // Kept as the monitor shares it: the snapshot holds every process of the machine,
    // and a copy of it here would cost the GUI thread as much as the processes.
    m_snapshot = std::move(sensor);
    // The answer comes later through RankedGroups::changed, so the rebuild() below may still draw
    // the previous sample's rows.
    m_ranking->feed(m_snapshot);
    // The traffic list is refreshed with the tick only once the screen has appeared and while its
    // table is the one shown.
    if (m_appeared && m_model->selectedDomain() == InspectorDomain::network) m_model->refresh(false);
    rebuild();
    requestHardware();
}

void SystemInspectorScreen::onSystem(const std::optional<System>& system) {
    const auto stamp = [](const std::optional<System>& s) {
        return s ? std::optional(s->timestamp) : std::nullopt;
    };
    // Absent after absent, or the same timestamp again, changes nothing. Going from a sample to
    // none does pass: it clears m_system and redraws the summary, but leaves m_rates as it was.
    if (stamp(m_system) == stamp(system) && m_system.has_value() == system.has_value()) return;
    m_system = system;
    // Rates come from the system snapshots' own times, once per new system sample.
    if (system) m_rates.update(*system);
    rebuildSummary();
}

void SystemInspectorScreen::appear() {
    if (m_snapshot) m_ranking->feed(m_snapshot);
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

// The key is not checked against the rows shown. In the network table it must be a decimal pid:
// "812" selects pid 812, while text that is no number leaves nothing selected.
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
    // Choosing the row already selected ends here, without a signal or a traffic refresh.
    if (!changed) return;
    // Sent before the detail is rebuilt, so a directly connected listener still finds the earlier
    // row's detail; detailChanged is the signal to use for that.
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

// The sampler's name is used only when both start times agree and the row's is known. With pid 812
// started at tick 5000 in both, the sampled name wins; if the row says 9000 or 0, its own name is
// kept.
std::string SystemInspectorScreen::nameOf(const ProcessNetworkItem& item) const {
    // The start time tells the sampled process from a newcomer under its pid.
    const MonitorKit::ProcessReading* member = sampledMember(item.pid);
    return member && item.startTicks != 0 && member->startTicks == item.startTicks ? member->name : item.name;
}

// The pointer is borrowed from the ranking's current sample, so use it at once and do not store
// it.
const MonitorKit::ProcessReading* SystemInspectorScreen::sampledMember(std::int32_t pid) const {
    const auto& sampled = m_ranking->sampled();
    return sampled ? sampled->member(pid) : nullptr;
}

const MonitorKit::SensorSnapshot* SystemInspectorScreen::drawnSnapshot() const {
    const auto& sampled = m_ranking->sampled();
    return sampled ? sampled->snapshot.get() : nullptr;
}

QString SystemInspectorScreen::iconOf(const ProcessGroup& group) const { return m_icon ? m_icon(group) : QString(); }

// CPU is the only domain with its own order; the others that ask, such as GPU, get the memory
// order.
const std::vector<ProcessGroup>& SystemInspectorScreen::tableGroups(InspectorDomain domain) const {
    const ProcessSort sort = domain == InspectorDomain::cpu ? ProcessSort::cpu : ProcessSort::memory;
    return m_ranking->top(sort);
}

// Also false until the ranking has answered for the first time.
bool SystemInspectorScreen::aneAvailable() const {
    const Sensor* drawn = drawnSnapshot();
    return drawn && drawn->ane && drawn->ane->isAvailable;
}

std::vector<InspectorRows::ANEItem> SystemInspectorScreen::aneRows() const {
    // Without an accelerator there are no clients, and listing AI software as
    // standing by for a device that does not exist would mislead.
    // Drawn from the ranked snapshot, whose index pins the clients a row shows.
    if (!aneAvailable()) return {};
    // No null checks are needed from here on: aneAvailable() being true proves that the sample,
    // its snapshot and the ane reading exist.
    const Sensor* drawn = drawnSnapshot();
    return InspectorRows::aneItems(drawn->ane->activeClients, *m_ranking->sampled(), m_model->searchQuery(),
                                   [this](const ProcessGroup& group) { return displayName(group); });
}

const ProcessGroup* SystemInspectorScreen::sampledGroup(const QString& key) const {
    const auto& sampled = m_ranking->sampled();
    return sampled ? sampled->group(OutsideText::bytes(key)) : nullptr;
}

// The returned pointer shares ownership of the ranking's whole sample while pointing at one group
// in it, so holding it keeps that sample in memory. If the group has exited the result is null,
// but the key stays, and the selection resolves again should the group return.
std::shared_ptr<const ProcessGroup> SystemInspectorScreen::selectedGroup() const {
    if (!m_selectedRowID) return nullptr;
    // Of the snapshot the tables were drawn from, looked up in its index: a row hidden by
    // the filter or below the drawn rows keeps its detail.
    if (const ProcessGroup* group = sampledGroup(*m_selectedRowID))
        return std::shared_ptr<const ProcessGroup>(m_ranking->sampled(), group);
    return nullptr;
}

std::shared_ptr<const ProcessGroup> SystemInspectorScreen::groupForPID(std::int32_t pid) const {
    return InspectorRows::groupForPID(pid, m_ranking->sampled(), m_model->networkProcesses());
}

// Points into the model's own list, so it must not be kept across a refresh of the traffic rows.
const ProcessNetworkItem* SystemInspectorScreen::selectedNetworkItem() const {
    if (!m_selectedNetworkPID) return nullptr;
    for (const auto& row : m_model->networkProcesses())
        if (row.pid == *m_selectedNetworkPID) return &row;
    return nullptr;
}

// Builds the row list anew on each call, with the current search applied as in the table, and
// returns a copy because that list is temporary.
std::optional<InspectorRows::ANEItem> SystemInspectorScreen::selectedANEItem() const {
    if (!m_selectedANEID) return std::nullopt;
    for (const auto& item : aneRows())
        if (item.id == *m_selectedANEID) return item;
    return std::nullopt;
}

// The sample is asked first, so a pid found in both places is described by the sampler's reading
// rather than the traffic row's.
MonitorKit::ShownProcess SystemInspectorScreen::shownOf(std::int32_t pid) const {
    if (const auto* member = sampledMember(pid)) return MonitorKit::ShownProcess::of(*member);
    for (const auto& row : m_model->networkProcesses())
        if (row.pid == pid) return row.shown();
    return {pid, 0, {}, std::nullopt};
}

// Looks at the newest snapshot rather than the drawn one, so a GPU counts as present before the
// ranking has answered for that sample.
bool SystemInspectorScreen::gpuPresent() const {
    // The sampler's reading, or any DRM client the probe found, proves a device.
    return (m_snapshot && m_snapshot->gpu) || m_facts.gpuClients.has_value();
}

}  // namespace ZelkorPro
