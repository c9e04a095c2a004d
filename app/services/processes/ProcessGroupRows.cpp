/*
 * Turns the first groups of a ranking into rows of ready texts and updates the model row by row
 * instead of resetting it. Any change of ranking, sort or limit, and each signal of the ranking,
 * leads to `refresh`, which builds the wanted rows and matches them to the held ones by group id.
 * A row's place in the model is not its place in the list: the order lives in the rank role alone.
 * Code that looks up a group must therefore go by rank, not by model index.
 */
#include "ProcessGroupRows.hpp"

#include "OutsideText.hpp"
#include "ProcessText.hpp"

#include <algorithm>

namespace ZelkorPro {

ProcessGroupRows::ProcessGroupRows(QObject* parent) : ChangedRowsModel(parent) {}

ProcessGroupRows::Row ProcessGroupRows::rowOf(const MonitorKit::ProcessGroup& group, int logicalCores) {
    Row row;
    // The id and the paths are kept as keys, which later lookups turn back into bytes; only the
    // name and the member names are made for reading.
    row.id = OutsideText::key(group.id);
    row.name = OutsideText::shown(group.name);
    row.bundlePath = OutsideText::key(group.bundlePath);
    row.applicationId = OutsideText::key(group.applicationId);
    if (!group.members.empty()) row.executable = OutsideText::key(group.members.front().path);
    row.processCount = static_cast<int>(group.processCount);
    // A group seen for the first time has no share yet, not a share of 0.
    row.cpuText = group.cpuMeasured ? ProcessText::share(group.machineSharePercent(logicalCores)) + QLatin1Char('%')
                                    : QStringLiteral("—");
    row.memoryText = ProcessText::bytes(static_cast<double>(group.footprintBytes));
    if (!group.members.empty()) {
        // The pid and the start time come from the same member, so together they name one process.
        // Without members both stay 0.
        row.firstPid = group.members.front().pid;
        row.firstStartTicks = static_cast<qint64>(group.members.front().startTicks);
    }
    QStringList names;
    // A group of eight gives its first five names, one of three gives all three.
    for (std::size_t i = 0; i < group.members.size() && i < 5; ++i) names << OutsideText::shown(group.members[i].name);
    row.membersText = names.isEmpty() ? row.name : names.join(QLatin1Char('\n'));
    return row;
}

void ProcessGroupRows::setRanking(ProcessRankingModel* ranking) {
    if (m_ranking == ranking) return;
    // The former ranking must not go on refreshing rows that no longer come from it. A null
    // ranking connects nothing, and the refresh below then empties the list.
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
    static const std::vector<MonitorKit::ProcessGroup> none;
    const auto* drawn = drawnGroups();
    const auto& groups = drawn ? *drawn : none;
    // The limit is raised to 0 before the cast, as a negative one would become a huge unsigned
    // number. A limit of 12 gives 5 rows for 5 groups and 12 rows for 40.
    const std::size_t count = std::min(groups.size(), static_cast<std::size_t>(std::max(m_limit, 0)));
    const int cores = m_ranking ? m_ranking->logicalCores() : 1;
    std::vector<Row> next;
    next.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        next.push_back(rowOf(groups[i], cores));
        next.back().rank = static_cast<int>(i);
    }

    // A row whose group left is handed to a group that arrived: on a busy machine the top
    // groups come and go every sample (builds, short-lived tools), and a row taken over
    // costs a few changed roles where a removed and an inserted one cost a whole delegate
    // built again. Only the rows left over go, or are added.
    std::vector<std::size_t> freed;
    // Holds the model places, ascending, of rows whose group is not wanted any more. With A, B, C
    // held and C, D, A wanted it is just 1: C takes rank 0, D takes over B's row with rank 1, A
    // takes rank 2, and no row is inserted or removed.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const auto& id = m_rows[i].id;
        if (std::none_of(next.begin(), next.end(), [&](const Row& row) { return row.id == id; })) freed.push_back(i);
    }
    std::size_t reused = 0;
    const auto countBefore = m_rows.size();
    for (auto& now : next) {
        // Searched afresh for each group, because an insertion in an earlier round may have moved
        // the vector's storage.
        auto held = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.id == now.id; });
        if (held == m_rows.end() && reused < freed.size()) {
            held = m_rows.begin() + static_cast<std::ptrdiff_t>(freed[reused++]);
            // The id has no role, so it is set directly. It must change here, or the next refresh
            // would look for the group that left.
            held->id = now.id;
        } else if (held == m_rows.end()) {
            // Reached only once every freed row is taken, so one refresh never both inserts and
            // removes. Adding at the end also keeps the places of the other rows.
            const int at = static_cast<int>(m_rows.size());
            beginInsertRows({}, at, at);
            m_rows.push_back(std::move(now));
            endInsertRows();
            // `now` has been moved into the model, so it must not be compared below.
            continue;
        }
        Row& old = *held;
        QList<int> changed;
        take(old.rank, now.rank, RankRole, changed);
        take(old.name, now.name, NameRole, changed);
        take(old.bundlePath, now.bundlePath, BundlePathRole, changed);
        take(old.applicationId, now.applicationId, ApplicationIdRole, changed);
        take(old.executable, now.executable, ExecutableRole, changed);
        take(old.processCount, now.processCount, ProcessCountRole, changed);
        take(old.cpuText, now.cpuText, CpuTextRole, changed);
        take(old.memoryText, now.memoryText, MemoryTextRole, changed);
        take(old.firstPid, now.firstPid, FirstPidRole, changed);
        take(old.firstStartTicks, now.firstStartTicks, FirstStartTicksRole, changed);
        take(old.membersText, now.membersText, MembersTextRole, changed);
        // A row with no changed value sends no signal, which keeps its delegate from binding
        // again.
        if (changed.isEmpty()) continue;
        const auto index = this->index(static_cast<int>(held - m_rows.begin()));
        emit dataChanged(index, index, changed);
    }
    // The freed rows nobody took, from the end so the indexes stay right.
    for (std::size_t k = freed.size(); k > reused; --k) {
        // With places 1, 4 and 6 freed and one reused, this removes 6 and then 4; the other way
        // round, removing 4 would shift 6 to 5.
        const int i = static_cast<int>(freed[k - 1]);
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    // Taking rows over leaves the size alone, so a list that stays full sends no count change.
    if (m_rows.size() != countBefore) emit countChanged();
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
        case FirstStartTicksRole: return row.firstStartTicks;
        case RankRole: return row.rank;
        case MembersTextRole: return row.membersText;
        default: return {};
    }
}

// Delegates bind to these names, so renaming one here breaks them without a compile error.
QHash<int, QByteArray> ProcessGroupRows::roleNames() const {
    return {{NameRole, "groupName"},      {BundlePathRole, "bundlePath"}, {ApplicationIdRole, "applicationId"},
            {ExecutableRole, "executable"}, {ProcessCountRole, "processCount"}, {CpuTextRole, "cpuText"},
            {MemoryTextRole, "memoryText"}, {FirstPidRole, "firstPid"},   {MembersTextRole, "membersText"},
            {FirstStartTicksRole, "firstStartTicks"}, {RankRole, "rank"}};
}

const std::vector<MonitorKit::ProcessGroup>* ProcessGroupRows::drawnGroups() const {
    // Points into the ranking's own storage; both callers use it within the call and do not keep
    // it.
    return m_ranking ? &m_ranking->rows(MonitorKit::processSortFromString(m_sort.toStdString())) : nullptr;
}

QVariantMap ProcessGroupRows::group(int rank) const {
    const auto* groups = drawnGroups();
    // The rank is checked against the rows shown and the ranking's present groups: with 12 rows of
    // 40 groups, rank 12 gives an empty map.
    if (!groups || rank < 0 || rank >= static_cast<int>(m_rows.size()) || rank >= static_cast<int>(groups->size())) return {};
    return ProcessRankingModel::groupMap((*groups)[static_cast<std::size_t>(rank)], m_ranking->logicalCores());
}

}  // namespace ZelkorPro
