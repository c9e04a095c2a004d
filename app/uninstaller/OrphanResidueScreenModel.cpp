#include "OrphanResidueScreenModel.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <Platform/WorkerPool.hpp>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <map>

#include "AppListLogic.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

namespace fs = std::filesystem;
using AppManagerKit::OrphanLeftover;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

OrphanResidueScreenModel::OrphanResidueScreenModel(QObject* parent)
    : OrphanResidueScreenModel(ProStorageStore::shared(), *ProStorageStore::shared().appManager(),
                               HistoryStore::shared(), CleanerWhitelist::shared(), parent) {}

OrphanResidueScreenModel::OrphanResidueScreenModel(ProStorageStore& store, AppManagerKit::AppManager& manager,
                                                   HistoryStore& history, CleanerWhitelist& whitelist,
                                                   QObject* parent)
    : QObject(parent),
      m_store(&store),
      m_manager(&manager),
      m_history(&history),
      m_whitelist(&whitelist),
      m_rows(new RowListModel({"key", "path", "name", "kindTitle", "icon", "kindColor", "dateText",
                               "sizeText", "checked", "inUseText", "reasonText"},
                              "key", this)) {
    m_shown = std::make_shared<const Shown>();
    connect(&store, &ProStorageStore::appManagerChanged, this, &OrphanResidueScreenModel::managerChanged);
    connect(&store, &ProStorageStore::orphansDirtyChanged, this, &OrphanResidueScreenModel::refresh);
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &OrphanResidueScreenModel::refresh);
    refresh();
}

OrphanResidueScreenModel::~OrphanResidueScreenModel() { m_gate->close(); }

void OrphanResidueScreenModel::managerChanged(int property) {
    using Property = AppManagerKit::AppManager::Property;
    switch (static_cast<Property>(property)) {
    case Property::orphanLeftovers:
    case Property::isScanningOrphans:
    case Property::lastOrphanScanDate: refresh(); break;
    default: break;
    }
}

// What a build of the rows reads, shared or copied so that a worker may read it.
struct OrphanResidueScreenModel::RowsInput {
    AppManagerKit::SharedOrphanList orphans;
    std::set<Uuid> selected;
    std::shared_ptr<const CleanerWhitelistSnapshot> list;
    std::shared_ptr<const KnownItemForms> forms;
    /// The rows shown, which the new ones are compared with.
    RowListModel::SharedRows shown;
    QByteArrayList roles;
    QByteArray keyRole;
};

// The orphans the rows show, in row order, with what the screen counts of them.
struct OrphanResidueScreenModel::Shown {
    std::vector<OrphanLeftover> orphans;
    std::map<Uuid, std::size_t> rowOf;
    std::int64_t listBytes = 0, inUseBytes = 0;
    qint64 listCount = 0, inUseCount = 0, refusedCount = 0, choosable = 0;
    /// What was shown as refused, for the result of a removal run.
    std::vector<AppManagerKit::KeptItem> refused;
};

struct OrphanResidueScreenModel::BuiltRows {
    std::shared_ptr<const Shown> shown;
    RowListModel::Prepared rows;
    /// The paths whose forms were not known yet.
    std::vector<fs::path> unresolved;
};

OrphanResidueScreenModel::BuiltRows OrphanResidueScreenModel::buildRows(const RowsInput& input) {
    BuiltRows out;
    Shown shown;
    if (input.orphans)
        for (const OrphanLeftover& orphan : *input.orphans) {
            if (!input.forms->has(orphan.url.native())) out.unresolved.push_back(orphan.url);
            if (!input.list || !input.forms->listed(*input.list, orphan.url)) shown.orphans.push_back(orphan);
        }
    // What an AppImage may be using is listed apart, after the rest; what the Trash
    // would refuse comes last.
    std::stable_partition(shown.orphans.begin(), shown.orphans.end(),
                          [](const OrphanLeftover& orphan) { return !orphan.refusal; });
    std::stable_partition(shown.orphans.begin(), shown.orphans.end(), [](const OrphanLeftover& orphan) {
        return !orphan.possiblyInUse && !orphan.refusal;
    });
    // Rows an AppImage may be using and rows the Trash would refuse are counted and
    // totalled apart: neither is an abandoned leftover that removal would free.
    for (std::size_t i = 0; i < shown.orphans.size(); ++i) {
        const OrphanLeftover& orphan = shown.orphans[i];
        shown.rowOf.emplace(orphan.id, i);
        if (orphan.refusal) {
            ++shown.refusedCount;
            shown.refused.push_back({orphan.url, *orphan.refusal});
        } else if (orphan.possiblyInUse) {
            ++shown.inUseCount;
            shown.inUseBytes += orphan.sizeBytes;
        } else {
            ++shown.listCount;
            shown.listBytes += orphan.sizeBytes;
        }
        if (isChoosable(orphan)) ++shown.choosable;
    }
    QList<QVariantMap> rows;
    rows.reserve(static_cast<qsizetype>(shown.orphans.size()));
    for (const OrphanLeftover& orphan : shown.orphans) {
        const QString date = orphan.lastModified ? numericDate(*orphan.lastModified) : QString();
        rows.append(
            {{QStringLiteral("key"), OutsideText::key(orphan.url)},
             {QStringLiteral("path"), OutsideText::shown(orphan.url)},
             {QStringLiteral("name"), OutsideText::shown(orphan.name)},
             {QStringLiteral("kindTitle"), AppListLogic::kindTitle(orphan.kind)},
             {QStringLiteral("icon"), fromStd(AppManagerKit::iconName(orphan.kind))},
             {QStringLiteral("kindColor"), AppListLogic::kindColor(orphan.kind)},
             {QStringLiteral("dateText"), date},
             {QStringLiteral("sizeText"), fromStd(orphan.formattedSize())},
             {QStringLiteral("checked"), input.selected.count(orphan.id) > 0},
             {QStringLiteral("inUseText"), orphan.possiblyInUse ? tr("可能仍在使用（AppImage）") : QString()},
             {QStringLiteral("reasonText"),
              orphan.refusal ? RunTimeText::shown(*orphan.refusal) : QString()}});
    }
    // What changes from the rows shown is found here too: the GUI thread only replays it.
    out.rows = RowListModel::prepare(std::move(rows), input.shown, input.roles, input.keyRole);
    out.shown = Platform::shareReleasedOnWorker(std::move(shown), false);
    return out;
}

bool OrphanResidueScreenModel::isChoosable(const OrphanLeftover& orphan) {
    return !orphan.possiblyInUse && !orphan.refusal;
}

std::vector<const OrphanLeftover*> OrphanResidueScreenModel::selectedOrphans() const {
    std::vector<std::size_t> rows;
    for (const Uuid& id : m_selectedIDs)
        if (const auto it = m_shown->rowOf.find(id); it != m_shown->rowOf.end()) rows.push_back(it->second);
    std::sort(rows.begin(), rows.end());
    std::vector<const OrphanLeftover*> out;
    out.reserve(rows.size());
    for (const std::size_t row : rows) out.push_back(&m_shown->orphans[row]);
    return out;
}

const OrphanLeftover* OrphanResidueScreenModel::orphanAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_shown->orphans.size())
               ? &m_shown->orphans[static_cast<std::size_t>(row)]
               : nullptr;
}

void OrphanResidueScreenModel::selectAllCleanable() {
    m_selectedIDs.clear();
    for (const OrphanLeftover& orphan : m_shown->orphans)
        if (isChoosable(orphan)) m_selectedIDs.insert(orphan.id);
    ++m_selectionVersion;
    recountSelection();
}

bool OrphanResidueScreenModel::allChoosableSelected() const {
    return m_shown->choosable >= 1 && m_selectedChoosable == m_shown->choosable;
}

void OrphanResidueScreenModel::recountSelection() {
    m_selectedCount = 0;
    m_selectedChoosable = 0;
    m_selectedBytes = 0;
    for (const Uuid& id : m_selectedIDs)
        if (const auto it = m_shown->rowOf.find(id); it != m_shown->rowOf.end())
            countTick(m_shown->orphans[it->second], true);
}

void OrphanResidueScreenModel::countTick(const OrphanLeftover& orphan, bool ticked) {
    const int sign = ticked ? 1 : -1;
    m_selectedCount += sign;
    m_selectedBytes += sign * orphan.sizeBytes;
    if (isChoosable(orphan)) m_selectedChoosable += sign;
}

QVariantMap OrphanResidueScreenModel::buildView() const {
    QVariantMap v;
    const Shown& shown = *m_shown;
    const bool scanning = m_manager && m_manager->isScanningOrphans();
    const bool allSelected = allChoosableSelected();
    const bool hasRows = !shown.orphans.empty();
    v[QStringLiteral("scanning")] = scanning;
    v[QStringLiteral("contentMode")] = scanning ? 0 : hasRows ? 1 : 2;
    v[QStringLiteral("dirty")] = m_store && m_store->orphansDirty();
    if (m_manager && m_manager->lastOrphanScanDate())
        v[QStringLiteral("lastScan")] = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_manager->lastOrphanScanDate()->time_since_epoch())
                .count());
    v[QStringLiteral("listCountText")] =
        tr("已定位 %n 处废弃残留目录", nullptr, static_cast<int>(shown.listCount));
    v[QStringLiteral("listTotalText")] = tr("总占用: %1").arg(bytesText(shown.listBytes));
    QStringList apart;
    if (shown.inUseCount >= 1)
        apart << tr("另有 %1 处可能仍在使用（AppImage），共 %2，未计入")
                     .arg(shown.inUseCount)
                     .arg(bytesText(shown.inUseBytes));
    if (shown.refusedCount >= 1) apart << tr("%1 处无法移至废纸篓，未计入").arg(shown.refusedCount);
    v[QStringLiteral("apartText")] = apart.join(QStringLiteral(" · "));
    v[QStringLiteral("hasRows")] = hasRows;
    v[QStringLiteral("allSelected")] = allSelected;
    v[QStringLiteral("selectAllText")] = allSelected ? tr("取消全选") : tr("全选所有残留");
    v[QStringLiteral("selectedCountText")] = tr("已选 %n 项残留", nullptr, static_cast<int>(m_selectedCount));
    v[QStringLiteral("selectedBytesText")] = tr("预计可释放 %1").arg(bytesText(m_selectedBytes));
    v[QStringLiteral("trashEnabled")] = m_selectedCount >= 1;
    v[QStringLiteral("confirmMessage")] =
        tr("选中的 %1 项残留文件将被安全移至系统废纸篓，共释放 %2。可在废纸篓中随时还原。")
            .arg(m_selectedCount)
            .arg(bytesText(m_selectedBytes));
    return v;
}

void OrphanResidueScreenModel::refresh() {
    RowsInput input;
    // The manager's list is taken as it is, shared: the worker walks it.
    if (m_manager) input.orphans = m_manager->orphanList();
    if (m_whitelist && m_whitelist->count() > 0) input.list = m_whitelist->snapshot();
    input.forms = m_resolved.known();
    // Usually empty (a scan leaves nothing ticked); the ticks are checked again on arrival.
    input.selected = m_selectedIDs;
    input.shown = m_rows->shownRows();
    input.roles = m_rows->roles();
    input.keyRole = m_rows->keyRole();
    const std::uint64_t build = ++m_rowsWanted;
    const std::uint64_t selection = m_selectionVersion;
    Platform::WorkerPool::shared().post(
        [gate = m_gate, input = std::move(input), build, selection]() mutable {
            BuiltRows built = buildRows(input);
            Platform::releaseOnWorker(std::move(input));
            gate->post([built = std::move(built), build, selection](OrphanResidueScreenModel& self) mutable {
                // Only the build asked for last is shown; a stale one is freed on a worker.
                if (build != self.m_rowsWanted) return Platform::releaseOnWorker(std::move(built));
                // The paths answer on this model's own gate, only while it (and so m_resolved) lives.
                if (!built.unresolved.empty())
                    self.m_resolved.resolve(built.unresolved, [&self] { self.refresh(); });
                const bool ticksHold = selection == self.m_selectionVersion;
                self.installRows(std::move(built));
                if (!ticksHold) self.retickRows();
            });
        });
    refreshView();
}

void OrphanResidueScreenModel::installRows(BuiltRows built) {
    std::swap(m_shown, built.shown);
    m_rows->setPrepared(std::move(built.rows));
    Platform::releaseOnWorker(std::move(built));
    if (m_finishPending) {
        // Ids of rows no longer listed drop out of the selection.
        const std::size_t before = m_selectedIDs.size();
        std::erase_if(m_selectedIDs, [&](const Uuid& id) { return !m_shown->rowOf.count(id); });
        if (m_selectedIDs.size() != before) ++m_selectionVersion;
    }
    recountSelection();
    refreshView();
    if (m_finishPending) {
        m_finishPending = false;
        emit cleanFinished();
    }
}

void OrphanResidueScreenModel::retickRows() {
    m_rows->retick(QByteArrayLiteral("checked"), [&](std::size_t row) {
        return row < m_shown->orphans.size() && m_selectedIDs.count(m_shown->orphans[row].id) > 0;
    });
}

void OrphanResidueScreenModel::refreshView() {
    QVariantMap next = buildView();
    if (next != m_view) {
        m_view = std::move(next);
        emit screenChanged();
    }
}

void OrphanResidueScreenModel::appear() {
    if (m_manager && !m_manager->lastOrphanScanDate()) scan(false);
}

void OrphanResidueScreenModel::scan(bool force) {
    if (!m_store) return;
    m_selectedIDs.clear();
    ++m_selectionVersion;
    recountSelection();
    refresh();
    auto gate = m_gate;
    m_store->scanOrphansIfNeeded(force, [this, gate] {
        if (!gate->isOpen()) return;
        refresh();
    });
}

void OrphanResidueScreenModel::toggleRow(int row) {
    const OrphanLeftover* orphan = orphanAt(row);
    // What the Trash would refuse is never chosen.
    if (!orphan || orphan->refusal) return;
    const bool ticked = !m_selectedIDs.erase(orphan->id);
    if (ticked) m_selectedIDs.insert(orphan->id);
    ++m_selectionVersion;
    countTick(*orphan, ticked);
    m_rows->setValue(row, QByteArrayLiteral("checked"), ticked);
    refreshView();
}

void OrphanResidueScreenModel::toggleSelectAll() {
    if (allChoosableSelected()) {
        m_selectedIDs.clear();
        ++m_selectionVersion;
        recountSelection();
    } else {
        selectAllCleanable();
    }
    retickRows();
    refreshView();
}

void OrphanResidueScreenModel::cleanSelected() {
    if (!m_store || !m_manager) return;
    std::vector<OrphanLeftover> chosen;
    for (const OrphanLeftover* orphan : selectedOrphans()) chosen.push_back(*orphan);
    // What was shown as refused stays too: the result names it with the rest.
    std::vector<AppManagerKit::KeptItem> refused = m_shown->refused;
    m_store->beginSuppression();
    QPointer<ProStorageStore> store(m_store);
    auto gate = m_gate;
    m_manager->trashOrphans(chosen, [this, gate, store, chosen,
                                     refused](AppManagerKit::UninstallResult result) {
        // What went: the chosen orphans that moved.
        std::vector<std::string> removed;
        for (const OrphanLeftover& orphan : chosen)
            if (result.moved.count(orphan.id)) removed.push_back(orphan.url.string());
        if (store) store->endSuppressionAfterDelay(std::move(removed));
        if (!gate->isOpen()) return;
        if (m_history)
            recordCleanHistory(*m_history, result.bytesFreed, result.leftoversTrashed, {tr("孤立残留")});
        m_resultMessage = tr("已将 %n 处孤立残留安全移至废纸篓，共释放 %1。", nullptr,
                                 static_cast<int>(result.leftoversTrashed))
                              .arg(bytesText(result.bytesFreed));
        result.kept.insert(result.kept.end(), refused.begin(), refused.end());
        if (const QString stayed = keptItemsText(result.kept); !stayed.isEmpty())
            m_resultMessage += QLatin1Char('\n') + stayed;
        if (result.keptByWhitelist >= 1)
            m_resultMessage += QLatin1Char('\n') + tr("%n 项位于永不清理名单中，已保留未动。", nullptr, static_cast<int>(result.keptByWhitelist));
        // Moved rows drop out; what failed stays selected. Rows no longer listed drop
        // out when the rows of the shortened list arrive.
        for (const Uuid& id : result.moved) m_selectedIDs.erase(id);
        ++m_selectionVersion;
        // Finished once the rows show what stayed.
        m_finishPending = true;
        refresh();
        emit screenChanged();
    });
}

void OrphanResidueScreenModel::whitelistRow(int row) {
    if (const OrphanLeftover* orphan = orphanAt(row); orphan && m_whitelist) m_whitelist->add(orphan->url);
}

void OrphanResidueScreenModel::reveal(int row) const {
    if (const OrphanLeftover* orphan = orphanAt(row)) PathActions::reveal(orphan->url);
}

void OrphanResidueScreenModel::copyPath(int row) const {
    if (const OrphanLeftover* orphan = orphanAt(row)) PathActions::copyPath(orphan->url);
}

}  // namespace ZelkorPro
