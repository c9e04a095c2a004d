/*
 * Feeds sensor snapshots to a `RankedGroups` and serves its ranked rows to C++ as groups and to
 * QML as maps. Snapshots come from the connected monitor or from `update`, and both ways end in
 * `feed`; the ranking's `changed` is passed on as `rankingChanged`. The readers only cut the rows
 * already held to the limit asked for, so they never start a ranking.
 */
#include "ProcessRankingModel.hpp"

#include <thread>

#include "OutsideText.hpp"
#include "SensorMonitorModel.hpp"

namespace ZelkorPro {

namespace {
std::uint64_t resident(const MonitorKit::ProcessGroup& group) {
    std::uint64_t sum = 0;
    for (const auto& member : group.members) sum += member.residentBytes;
    return sum;
}
}  // namespace

// `hardware_concurrency` may return 0 when the count is unknown; `RankedGroups` raises it to at
// least 1.
ProcessRankingModel::ProcessRankingModel(QObject* parent)
    : QObject(parent),
      m_ranking(new RankedGroups(static_cast<int>(std::thread::hardware_concurrency()), rowLimit, this)) {
    connect(m_ranking, &RankedGroups::changed, this, &ProcessRankingModel::rankingChanged);
}

void ProcessRankingModel::setMonitor(SensorMonitorModel* monitor) {
    if (m_monitor == monitor) return;
    // Dropped first, or the former monitor would go on feeding this list beside the new one.
    QObject::disconnect(m_connection);
    m_monitor = monitor;
    if (monitor) {
        m_connection = connect(monitor, &SensorMonitorModel::snapshotChanged, this, [this] {
            if (m_monitor && m_monitor->current()) update(m_monitor->current());
        });
        // Ranks what the monitor already has, so the list need not wait for its next signal.
        // Setting a null monitor feeds nothing, and the last rows stay.
        if (monitor->current()) update(monitor->current());
    }
    emit monitorChanged();
}

void ProcessRankingModel::setHeld(bool held) {
    if (m_ranking->held() == held) return;
    // Reaches the order with the next snapshot ranked; the rows held now are not ranked again.
    m_ranking->setHeld(held);
    emit heldChanged();
}

void ProcessRankingModel::update(const MonitorKit::SensorSnapshot& snapshot) {
    // Copies the whole snapshot, because the worker may read it after this call returns.
    update(std::make_shared<const MonitorKit::SensorSnapshot>(snapshot));
}

void ProcessRankingModel::update(std::shared_ptr<const MonitorKit::SensorSnapshot> snapshot) {
    m_ranking->feed(std::move(snapshot));
}

std::vector<MonitorKit::ProcessGroup> ProcessRankingModel::top(MonitorKit::ProcessSort sort,
                                                                      int limit) const {
    const auto& rows = m_ranking->top(sort);
    // A negative limit counts as 0, and one above the rows held gives them all.
    const auto count = std::min(rows.size(), static_cast<std::size_t>(std::max(limit, 0)));
    return {rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count)};
}

QVariantList ProcessRankingModel::topGroups(const QString& sort, int limit) const {
    QVariantList list;
    const auto& rows = m_ranking->top(MonitorKit::processSortFromString(sort.toStdString()));
    const auto count = std::min(rows.size(), static_cast<std::size_t>(std::max(limit, 0)));
    for (std::size_t i = 0; i < count; ++i) list.append(groupMap(rows[i], m_ranking->logicalCores()));
    return list;
}

QVariantMap ProcessRankingModel::groupMap(const MonitorKit::ProcessGroup& group, int logicalCores) {
    QVariantList pids;
    QVariantList startTicks;
    QStringList memberNames;
    std::uint64_t primaryStart = 0;
    const auto primary = group.primaryPID();
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        const auto& member = group.members[i];
        // Looked for before the limit on listed members applies, which is why the loop skips
        // rather than stops: a primary process at index 40 still gives its start time, though the
        // lists end at index 31. The start stays 0 when no member is the primary.
        if (primary && member.pid == *primary) primaryStart = member.startTicks;
        if (i >= listedMembers) continue;
        pids.append(member.pid);
        startTicks.append(QVariant::fromValue(static_cast<qint64>(member.startTicks)));
        memberNames.append(OutsideText::shownBytes(member.name));
    }
    // Taken from the first member, which need not be the primary one; `shownPath` uses it only
    // when the group has no bundle path.
    const std::optional<std::string> executable =
        group.members.empty() ? std::nullopt : group.members.front().path;
    return QVariantMap{
        {"id", OutsideText::key(group.id)},
        {"name", OutsideText::shown(group.name)},
        {"bundlePath", OutsideText::key(group.bundlePath)},
        {"applicationId", OutsideText::key(group.applicationId)},
        {"cpuPercent", group.machineSharePercent(logicalCores)},
        {"footprintBytes", QVariant::fromValue(static_cast<qulonglong>(group.footprintBytes))},
        {"processCount", QVariant::fromValue(static_cast<qlonglong>(group.processCount))},
        {"primaryPid", primary ? QVariant(*primary) : QVariant()},
        {"primaryStartTicks", QVariant::fromValue(static_cast<qint64>(primaryStart))},
        {"pids", pids},
        {"startTicks", startTicks},
        {"memberNames", memberNames},
        {"path", OutsideText::key(executable)},
        {"shownPath",
         OutsideText::shownBytes(group.bundlePath ? *group.bundlePath : executable.value_or(std::string()))},
        {"residentBytes", QVariant::fromValue(static_cast<qulonglong>(resident(group)))},
        {"cpuFraction", group.cpuFraction},
        {"canEnd", group.canEnd()},
    };
}

}  // namespace ZelkorPro
