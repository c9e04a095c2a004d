#include "ProcessGroupRows.hpp"

#include "OutsideText.hpp"
#include "ProcessText.hpp"

namespace ZelkorPro {

ProcessGroupRows::ProcessGroupRows(QObject* parent) : ChangedRowsModel(parent) {}

ProcessGroupRows::Row ProcessGroupRows::rowOf(const MonitorKit::ProcessGroup& group, int logicalCores) {
    Row row;
    row.name = OutsideText::shown(group.name);
    if (group.bundlePath) row.bundlePath = QString::fromStdString(*group.bundlePath);
    if (group.applicationId) row.applicationId = QString::fromStdString(*group.applicationId);
    if (!group.members.empty() && group.members.front().path)
        row.executable = QString::fromStdString(*group.members.front().path);
    row.processCount = static_cast<int>(group.processCount);
    // A group seen for the first time has no share yet, not a share of 0.
    row.cpuText = group.cpuMeasured ? ProcessText::share(group.machineSharePercent(logicalCores)) + QLatin1Char('%')
                                    : QStringLiteral("—");
    row.memoryText = ProcessText::bytes(static_cast<double>(group.footprintBytes));
    if (!group.members.empty()) row.firstPid = group.members.front().pid;
    QStringList names;
    for (std::size_t i = 0; i < group.members.size() && i < 5; ++i) names << OutsideText::shown(group.members[i].name);
    row.membersText = names.isEmpty() ? row.name : names.join(QLatin1Char('\n'));
    return row;
}

void ProcessGroupRows::setRanking(ProcessRankingModel* ranking) {
    if (m_ranking == ranking) return;
    QObject::disconnect(m_connection);
    m_ranking = ranking;
    if (ranking) m_connection = connect(ranking, &ProcessRankingModel::rankingChanged, this, &ProcessGroupRows::refresh);
    emit rankingChanged();
    refresh();
}

void ProcessGroupRows::setSort(const QString& sort) {
    if (m_sort == sort) return;
    m_sort = sort;
    emit sortChanged();
    refresh();
}

void ProcessGroupRows::setLimit(int limit) {
    if (m_limit == limit) return;
    m_limit = limit;
    emit limitChanged();
    refresh();
}

void ProcessGroupRows::refresh() {
    std::vector<MonitorKit::ProcessGroup> groups;
    if (m_ranking) groups = m_ranking->top(MonitorKit::processSortFromString(m_sort.toStdString()), m_limit);
    std::vector<Row> rows;
    rows.reserve(groups.size());
    const int cores = m_ranking ? m_ranking->logicalCores() : 1;
    for (const auto& group : groups) rows.push_back(rowOf(group, cores));
    m_groups = std::move(groups);

    replaceRows(m_rows, std::move(rows), [](Row& old, Row& now) {
        QList<int> changed;
        take(old.name, now.name, NameRole, changed);
        take(old.bundlePath, now.bundlePath, BundlePathRole, changed);
        take(old.applicationId, now.applicationId, ApplicationIdRole, changed);
        take(old.executable, now.executable, ExecutableRole, changed);
        take(old.processCount, now.processCount, ProcessCountRole, changed);
        take(old.cpuText, now.cpuText, CpuTextRole, changed);
        take(old.memoryText, now.memoryText, MemoryTextRole, changed);
        take(old.firstPid, now.firstPid, FirstPidRole, changed);
        take(old.membersText, now.membersText, MembersTextRole, changed);
        return changed;
    });
}

QVariant ProcessGroupRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole: return row.name;
        case BundlePathRole: return row.bundlePath;
        case ApplicationIdRole: return row.applicationId;
        case ExecutableRole: return row.executable;
        case ProcessCountRole: return row.processCount;
        case CpuTextRole: return row.cpuText;
        case MemoryTextRole: return row.memoryText;
        case FirstPidRole: return row.firstPid;
        case MembersTextRole: return row.membersText;
        default: return {};
    }
}

QHash<int, QByteArray> ProcessGroupRows::roleNames() const {
    return {{NameRole, "groupName"},      {BundlePathRole, "bundlePath"}, {ApplicationIdRole, "applicationId"},
            {ExecutableRole, "executable"}, {ProcessCountRole, "processCount"}, {CpuTextRole, "cpuText"},
            {MemoryTextRole, "memoryText"}, {FirstPidRole, "firstPid"},   {MembersTextRole, "membersText"}};
}

QVariantMap ProcessGroupRows::group(int row) const {
    if (row < 0 || row >= static_cast<int>(m_groups.size())) return {};
    return ProcessRankingModel::groupMap(m_groups[static_cast<std::size_t>(row)], m_ranking ? m_ranking->logicalCores() : 1);
}

}  // namespace ZelkorPro
