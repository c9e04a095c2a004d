/*
 * Presents the model slimmer's scan result as a flat list of tool headers and model items, along
 * with a snapshot of the texts and flags around the list. The store owns the engine, and the
 * whitelist decides which items are shown. Signals from either one lead to refresh, which rebuilds
 * both parts from the engine and announces only what differs. User actions go the other way,
 * straight to the store or engine, and the rows follow through those same signals. Item rows keep
 * indexes into the engine's groups, so they hold only for the groups they were built from.
 */
#include "AIModelSlimScreenModel.hpp"

#include "AIScreenSupport.hpp"
#include "CleanerWhitelist.hpp"
#include "ProStorageStore.hpp"

#include <AICleanKit/AIModelSlimmer.hpp>

#include <set>

namespace fs = std::filesystem;
using AICleanKit::AIModelSlimmer;

namespace ZelkorPro {

using namespace AIScreenSupport;

namespace {

QString badgeText(AICleanKit::AIModelProvenance provenance) {
    switch (provenance) {
    case AICleanKit::AIModelProvenance::redownloadable: return AIModelSlimScreenModel::tr("可重新下载");
    case AICleanKit::AIModelProvenance::derived: return AIModelSlimScreenModel::tr("本地转换生成");
    case AICleanKit::AIModelProvenance::userProvided: return AIModelSlimScreenModel::tr("自制 / 来源不明");
    }
    // Reached only by a value outside the enumerators; such an item gets no badge.
    return {};
}

}  // namespace

AIModelSlimScreenModel::AIModelSlimScreenModel(QObject* parent)
    : AIModelSlimScreenModel(ProStorageStore::shared(), CleanerWhitelist::shared(), parent) {}

AIModelSlimScreenModel::AIModelSlimScreenModel(ProStorageStore& store, CleanerWhitelist& whitelist, QObject* parent)
    : QAbstractListModel(parent), m_store(&store), m_whitelist(&whitelist) {
    connect(&store, &ProStorageStore::modelSlimmerChanged, this, &AIModelSlimScreenModel::refresh);
    connect(&store, &ProStorageStore::modelsDirtyChanged, this, &AIModelSlimScreenModel::refresh);
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &AIModelSlimScreenModel::refresh);
    // The signals report later changes only, so the state that already exists is read once here.
    refresh();
}

QString AIModelSlimScreenModel::subtitle() const {
    return tr("%1 款工具 · 回收 Ollama / GGUF / HF 权重").arg(static_cast<qint64>(AICleanKit::AIModelRules::toolCount()));
}

// Lays each group out as a header row followed by its items. A group of three items with one
// whitelisted gives four... rows minus that one: a header and two items, whose `item` indexes
// still count the hidden one.
std::vector<AIModelSlimScreenModel::Row> AIModelSlimScreenModel::buildRows() const {
    std::vector<Row> rows;
    const AIModelSlimmer* engine = m_store ? m_store->modelSlimmer() : nullptr;
    if (!engine) return rows;
    const auto& selected = engine->selectedItems();
    for (int g = 0; g < static_cast<int>(engine->groups().size()); ++g) {
        const auto& group = engine->groups()[static_cast<std::size_t>(g)];
        std::vector<int> visible;
        for (int i = 0; i < static_cast<int>(group.items.size()); ++i)
            if (!m_whitelist || !m_whitelist->contains(group.items[static_cast<std::size_t>(i)].url)) visible.push_back(i);
        // Without this, a tool whose items are all whitelisted would leave a bare header.
        if (visible.empty()) continue;
        Row header;
        header.group = true;
        header.groupIndex = g;
        header.title = fromStd(group.tool);
        rows.push_back(header);
        for (int i : visible) {
            const auto& item = group.items[static_cast<std::size_t>(i)];
            Row row;
            row.groupIndex = g;
            row.item = i;
            row.title = fromStd(item.displayName);
            row.provenance = fromStd(AICleanKit::rawValue(item.provenance));
            row.badgeText = badgeText(item.provenance);
            row.sizeText = fromStd(item.formattedSize());
            // The tick comes from the engine's selection on every rebuild; the row is only a copy
            // of it.
            row.checked = selected.count(item.id) > 0;
            row.path = pathText(item.url);
            rows.push_back(row);
        }
    }
    return rows;
}

AIModelSlimScreenModel::Snapshot AIModelSlimScreenModel::buildSnapshot() const {
    Snapshot s;
    const AIModelSlimmer* engine = m_store ? m_store->modelSlimmer() : nullptr;
    if (!engine) return s;
    const auto& state = engine->state();
    s.scanning = state.isScanning();
    s.deleting = state.isDeleting();
    // A running first scan counts as a result, so the screen shows progress and not the invitation
    // to scan.
    s.hasResult = s.scanning || engine->lastScanDate().has_value();
    s.hasGroups = !engine->groups().empty();
    s.deleteEnabled = s.hasGroups && engine->selectedCount() > 0 && !s.deleting;
    s.dirty = m_store->modelsDirty();
    s.lastScan = dateTime(engine->lastScanDate());
    s.scanTitle = s.hasResult ? tr("重新扫描") : tr("开始扫描");
    // The cases are tested in order: 0 while scanning, 1 before any scan, 2 when a scan found no
    // groups, 3 for the list. A rescan therefore gives 0 even while earlier groups are still
    // there.
    s.contentMode = s.scanning ? 0 : !s.hasResult ? 1 : !s.hasGroups ? 2 : 3;
    s.footerLeftText = tr("共识别 %1 个模型生态").arg(static_cast<qint64>(engine->groups().size()));
    s.footerRightText = tr("已勾选 %1 个 · 可回收 %2")
                            .arg(static_cast<qint64>(engine->selectedCount()))
                            .arg(fromStd(FullCleanerKit::fileByteCount(engine->selectedReclaimable())));
    // Progress numbers exist only in the deleting state; otherwise the snapshot keeps its initial
    // values.
    if (const auto* del = std::get_if<AICleanKit::AIModelSlimStates::Deleting>(&state.value)) {
        s.progressCurrent = del->current;
        s.progressTotal = del->total;
    }
    s.confirmTitle = tr("确认将选中的 %1 个模型移到废纸篓？").arg(static_cast<qint64>(engine->selectedCount()));
    return s;
}

void AIModelSlimScreenModel::refresh() {
    // The reset calls are passed as lambdas because they are protected members of the model, which
    // the free function replaceRows can't call itself.
    replaceRows(*this, m_rows, buildRows(), [this] { beginResetModel(); }, [this] { endResetModel(); });
    Snapshot next = buildSnapshot();
    // The rows have already been replaced, so a slot of screenChanged sees rows and snapshot from
    // the same refresh. An equal snapshot emits nothing.
    if (!(next == m_s)) {
        m_s = std::move(next);
        emit screenChanged();
    }
}

int AIModelSlimScreenModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AIModelSlimScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return row.group ? QStringLiteral("group") : QStringLiteral("item");
    case TitleRole: return row.title;
    case ProvenanceRole: return row.provenance;
    case BadgeTextRole: return row.badgeText;
    case SizeTextRole: return row.sizeText;
    case CheckedRole: return row.checked;
    case PathRole: return row.path;
    default: return {};
    }
}

QHash<int, QByteArray> AIModelSlimScreenModel::roleNames() const {
    return {{KindRole, "kind"},         {TitleRole, "title"},       {ProvenanceRole, "provenance"},
            {BadgeTextRole, "badgeText"}, {SizeTextRole, "sizeText"}, {CheckedRole, "checked"},
            {PathRole, "path"}};
}

void AIModelSlimScreenModel::appear() {
    if (m_store) m_store->scanModelsIfNeeded(false);
}

bool AIModelSlimScreenModel::rescan() {
    // The state is checked here so that a running scan or deletion is left alone; false tells the
    // caller that nothing was started.
    if (!m_store || !m_store->modelSlimmer() || m_store->modelSlimmer()->state().isBusy()) return false;
    return m_store->rescanModels();
}

void AIModelSlimScreenModel::performDelete() {
    if (!m_store || !m_store->modelSlimmer()) return;
    AIModelSlimmer& engine = *m_store->modelSlimmer();
    if (engine.state().isBusy()) return;
    // An item may have been ticked before it was whitelisted, and it no longer has a row to
    // untick. The selection is tested first because toggling an unselected item would select it.
    for (const auto& group : engine.groups())
        for (const auto& item : group.items)
            if (m_whitelist && m_whitelist->contains(item.url) && engine.selectedItems().count(item.id))
                engine.toggleSelection(item.id);
    // Copied before the deletion starts, since the groups may no longer list these items
    // afterwards. The item's own path comes first in each list, and the callback relies on that.
    std::vector<std::vector<fs::path>> chosen;
    for (const auto& group : engine.groups())
        for (const auto& item : group.items)
            if (engine.selectedItems().count(item.id)) {
                chosen.push_back({item.url});
                chosen.back().insert(chosen.back().end(), item.companions.begin(), item.companions.end());
            }

    // Begun before the deletion and ended in its callback, so the two calls have to stay paired.
    m_store->beginSuppression();
    QPointer<ProStorageStore> store(m_store);
    engine.deleteSelected([store, chosen](std::optional<AICleanKit::AICleanOutcome>) {
        // The store may be destroyed before the deletion completes.
        if (!store) return;
        std::set<fs::path> remaining;
        if (auto* slimmer = store->modelSlimmer())
            for (const auto& group : slimmer->groups())
                for (const auto& item : group.items) remaining.insert(item.url);
        // An item that went took the blobs only it used along.
        std::vector<std::string> removed;
        // An item counts as removed when its first path is gone from the engine's groups. If A
        // with companions B and C has gone, all three are reported; if A is still listed, none
        // are.
        for (const auto& paths : chosen)
            if (!remaining.count(paths.front()))
                for (const auto& path : paths) removed.push_back(path.string());
        store->endSuppressionAfterDelay(std::move(removed));
    });
}

void AIModelSlimScreenModel::toggleRow(int row) {
    if (row < 0 || row >= rowCount() || !m_store || !m_store->modelSlimmer()) return;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    // Headers stand for no single item, so clicking one changes nothing.
    if (r.group) return;
    auto& engine = *m_store->modelSlimmer();
    engine.toggleSelection(
        engine.groups()[static_cast<std::size_t>(r.groupIndex)].items[static_cast<std::size_t>(r.item)].id);
}

}  // namespace ZelkorPro
