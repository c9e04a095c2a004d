#include "OrphanResidueScreenModel.hpp"

#include "AppListLogic.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <Platform/WorkerPool.hpp>

#include <QDateTime>
#include <QFile>
#include <QLocale>

#include <algorithm>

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

// What a build of the rows reads, copied or shared so that a worker may read it.
struct OrphanResidueScreenModel::RowsInput {
    std::vector<OrphanLeftover> orphans;
    std::set<Uuid> selected;
    std::shared_ptr<const CleanerWhitelistSnapshot> list;
    std::shared_ptr<const KnownItemForms> forms;
};

struct OrphanResidueScreenModel::BuiltRows {
    std::vector<OrphanLeftover> shown;
    QList<QVariantMap> rows;
};

OrphanResidueScreenModel::BuiltRows OrphanResidueScreenModel::buildRows(const RowsInput& input) {
    BuiltRows out;
    for (const OrphanLeftover& orphan : input.orphans)
        if (!input.list || !input.forms->listed(*input.list, orphan.url)) out.shown.push_back(orphan);
    // What an AppImage may be using is listed apart, after the rest; what the Trash
    // would refuse comes last.
    std::stable_partition(out.shown.begin(), out.shown.end(),
                          [](const OrphanLeftover& orphan) { return !orphan.refusal; });
    std::stable_partition(out.shown.begin(), out.shown.end(), [](const OrphanLeftover& orphan) {
        return !orphan.possiblyInUse && !orphan.refusal;
    });
    for (const OrphanLeftover& orphan : out.shown) {
        const QString date = orphan.lastModified ? numericDate(*orphan.lastModified) : QString();
        out.rows.append({{QStringLiteral("key"), OutsideText::key(orphan.url)},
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
    return out;
}

std::vector<const OrphanLeftover*> OrphanResidueScreenModel::cleanableOrphans() const {
    std::vector<const OrphanLeftover*> out;
    out.reserve(m_shown.size());
    for (const OrphanLeftover& orphan : m_shown) out.push_back(&orphan);
    return out;
}

bool OrphanResidueScreenModel::isChoosable(const OrphanLeftover& orphan) {
    return !orphan.possiblyInUse && !orphan.refusal;
}

std::vector<const OrphanLeftover*> OrphanResidueScreenModel::selectedOrphans() const {
    std::vector<const OrphanLeftover*> out;
    for (const OrphanLeftover* orphan : cleanableOrphans())
        if (m_selectedIDs.count(orphan->id)) out.push_back(orphan);
    return out;
}

const OrphanLeftover* OrphanResidueScreenModel::orphanAt(int row) const {
    const auto cleanable = cleanableOrphans();
    return row >= 0 && row < static_cast<int>(cleanable.size()) ? cleanable[static_cast<std::size_t>(row)] : nullptr;
}

void OrphanResidueScreenModel::selectAllCleanable() {
    m_selectedIDs.clear();
    for (const OrphanLeftover* orphan : cleanableOrphans())
        if (isChoosable(*orphan)) m_selectedIDs.insert(orphan->id);
}

bool OrphanResidueScreenModel::allChoosableSelected() const {
    bool any = false;
    for (const OrphanLeftover* orphan : cleanableOrphans()) {
        if (!isChoosable(*orphan)) continue;
        if (!m_selectedIDs.count(orphan->id)) return false;
        any = true;
    }
    return any;
}

QVariantMap OrphanResidueScreenModel::buildView(const std::vector<const OrphanLeftover*>& cleanable) const {
    QVariantMap v;
    std::vector<const OrphanLeftover*> selected;
    for (const OrphanLeftover* orphan : cleanable)
        if (m_selectedIDs.count(orphan->id)) selected.push_back(orphan);
    // Rows an AppImage may be using and rows the Trash would refuse are counted and
    // totalled apart: neither is an abandoned leftover that removal would free.
    std::int64_t listBytes = 0, selectedBytes = 0, inUseBytes = 0;
    qint64 listCount = 0, inUseCount = 0, refusedCount = 0;
    for (const OrphanLeftover* orphan : cleanable) {
        if (orphan->refusal) {
            ++refusedCount;
        } else if (orphan->possiblyInUse) {
            ++inUseCount;
            inUseBytes += orphan->sizeBytes;
        } else {
            ++listCount;
            listBytes += orphan->sizeBytes;
        }
    }
    for (const OrphanLeftover* orphan : selected) selectedBytes += orphan->sizeBytes;
    const bool scanning = m_manager && m_manager->isScanningOrphans();
    const bool allSelected = allChoosableSelected();
    v[QStringLiteral("scanning")] = scanning;
    v[QStringLiteral("contentMode")] = scanning ? 0 : !cleanable.empty() ? 1 : 2;
    v[QStringLiteral("dirty")] = m_store && m_store->orphansDirty();
    if (m_manager && m_manager->lastOrphanScanDate())
        v[QStringLiteral("lastScan")] = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(m_manager->lastOrphanScanDate()->time_since_epoch())
                .count());
    v[QStringLiteral("listCountText")] = tr("已定位 %n 处废弃残留目录", nullptr, static_cast<int>(listCount));
    v[QStringLiteral("listTotalText")] = tr("总占用: %1").arg(bytesText(listBytes));
    QStringList apart;
    if (inUseCount >= 1)
        apart << tr("另有 %1 处可能仍在使用（AppImage），共 %2，未计入")
                     .arg(inUseCount)
                     .arg(bytesText(inUseBytes));
    if (refusedCount >= 1) apart << tr("%1 处无法移至废纸篓，未计入").arg(refusedCount);
    v[QStringLiteral("apartText")] = apart.join(QStringLiteral(" · "));
    v[QStringLiteral("hasRows")] = !cleanable.empty();
    v[QStringLiteral("allSelected")] = allSelected;
    v[QStringLiteral("selectAllText")] = allSelected ? tr("取消全选") : tr("全选所有残留");
    v[QStringLiteral("selectedCountText")] = tr("已选 %n 项残留", nullptr, static_cast<int>(selected.size()));
    v[QStringLiteral("selectedBytesText")] = tr("预计可释放 %1").arg(bytesText(selectedBytes));
    v[QStringLiteral("trashEnabled")] = !selected.empty();
    v[QStringLiteral("confirmMessage")] =
        tr("选中的 %1 项残留文件将被安全移至系统废纸篓，共释放 %2。可在废纸篓中随时还原。")
            .arg(static_cast<qint64>(selected.size()))
            .arg(bytesText(selectedBytes));
    return v;
}

void OrphanResidueScreenModel::refresh() {
    RowsInput input;
    if (m_manager) {
        std::vector<fs::path> urls;
        for (const OrphanLeftover& orphan : m_manager->orphanLeftovers())
            if (!m_resolved.isResolved(orphan.url)) urls.push_back(orphan.url);
        // The paths answer on this model's own gate, only while it (and so m_resolved) lives.
        m_resolved.resolve(urls, [this] { refresh(); });
        input.orphans = m_manager->orphanLeftovers();
    }
    if (m_whitelist && m_whitelist->count() > 0) input.list = m_whitelist->snapshot();
    input.forms = m_resolved.known();
    input.selected = m_selectedIDs;
    const std::uint64_t build = ++m_rowsWanted;
    Platform::WorkerPool::shared().post([gate = m_gate, input = std::move(input), build]() mutable {
        BuiltRows built = buildRows(input);
        gate->post([built = std::move(built), build](OrphanResidueScreenModel& self) mutable {
            // Only the build asked for last is shown; a stale one is freed on a worker.
            if (build == self.m_rowsWanted)
                self.installRows(std::move(built));
            else
                Platform::releaseOnWorker(std::move(built));
        });
    });
    refreshView();
}

void OrphanResidueScreenModel::installRows(BuiltRows built) {
    std::swap(m_shown, built.shown);
    m_rows->setRows(std::move(built.rows));
    Platform::releaseOnWorker(std::move(built.shown));
    // The selection may have changed while the rows were built.
    retickRows();
    refreshView();
    if (m_finishPending) {
        m_finishPending = false;
        emit cleanFinished();
    }
}

void OrphanResidueScreenModel::retickRows() {
    m_rows->retick(QByteArrayLiteral("checked"), [&](std::size_t row) {
        return row < m_shown.size() && m_selectedIDs.count(m_shown[row].id) > 0;
    });
}

void OrphanResidueScreenModel::refreshView() {
    QVariantMap next = buildView(cleanableOrphans());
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
    if (!m_selectedIDs.erase(orphan->id)) m_selectedIDs.insert(orphan->id);
    retickRows();
    refreshView();
}

void OrphanResidueScreenModel::toggleSelectAll() {
    if (allChoosableSelected())
        m_selectedIDs.clear();
    else
        selectAllCleanable();
    retickRows();
    refreshView();
}

void OrphanResidueScreenModel::cleanSelected() {
    if (!m_store || !m_manager) return;
    std::vector<OrphanLeftover> chosen;
    for (const OrphanLeftover* orphan : selectedOrphans()) chosen.push_back(*orphan);
    // What was shown as refused stays too: the result names it with the rest.
    std::vector<AppManagerKit::KeptItem> refused;
    for (const OrphanLeftover* orphan : cleanableOrphans())
        if (orphan->refusal) refused.push_back({orphan->url, *orphan->refusal});
    m_store->beginSuppression();
    QPointer<ProStorageStore> store(m_store);
    auto gate = m_gate;
    m_manager->trashOrphans(chosen, [this, gate, store, manager = m_manager, chosen,
                                     refused](AppManagerKit::UninstallResult result) {
        // What went: the chosen orphans the manager no longer lists.
        std::vector<std::string> removed;
        if (store) {
            std::set<Uuid> still;
            for (const OrphanLeftover& orphan : manager->orphanLeftovers()) still.insert(orphan.id);
            for (const OrphanLeftover& orphan : chosen)
                if (!still.count(orphan.id)) removed.push_back(orphan.url.string());
        }
        if (store) store->endSuppressionAfterDelay(std::move(removed));
        if (!gate->isOpen()) return;
        if (m_history) recordCleanHistory(*m_history, result.bytesFreed, result.leftoversTrashed, {tr("孤立残留")});
        m_resultMessage = tr("已将 %n 处孤立残留安全移至废纸篓，共释放 %1。", nullptr,
                                 static_cast<int>(result.leftoversTrashed))
                              .arg(bytesText(result.bytesFreed));
        result.kept.insert(result.kept.end(), refused.begin(), refused.end());
        if (const QString stayed = keptItemsText(result.kept); !stayed.isEmpty())
            m_resultMessage += QLatin1Char('\n') + stayed;
        if (result.keptByWhitelist >= 1)
            m_resultMessage += QLatin1Char('\n') + tr("%n 项位于永不清理名单中，已保留未动。", nullptr, static_cast<int>(result.keptByWhitelist));
        // Moved rows and rows no longer listed drop out; what failed stays selected.
        std::set<Uuid> listed;
        for (const OrphanLeftover& orphan : m_manager->orphanLeftovers()) listed.insert(orphan.id);
        std::erase_if(m_selectedIDs, [&](const Uuid& id) { return !listed.count(id); });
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
