/*
 * Shows the model slimmer's groups as one flat list of rows, next to a snapshot of the header,
 * footer, progress and confirmation values. Signals of the store and the never-clean list enter
 * here and lead to one of three refreshes: whole rows, ticks only, or the snapshot only. The first
 * two end with the third, so the texts keep up with the list. The engine is fetched from the store
 * on each use and may be null. The actions refuse while the engine is busy where that matters and
 * rely on those signals to bring their effect back to the view.
 */
#include "AIModelSlimScreenModel.hpp"

#include "AIScreenSupport.hpp"
#include "CleanerWhitelist.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"

#include <AICleanKit/AIModelSlimmer.hpp>

#include <set>

namespace fs = std::filesystem;
using AICleanKit::AIModelSlimmer;

namespace ZelkorPro {

using namespace AIScreenSupport;

namespace {

// Free functions have no tr of their own, so the class's tr is borrowed to keep these texts in its
// translation context. The switch has no default, which lets a compiler warn when a provenance is
// added without a badge.
QString badgeText(AICleanKit::AIModelProvenance provenance) {
    switch (provenance) {
    case AICleanKit::AIModelProvenance::redownloadable: return AIModelSlimScreenModel::tr("可重新下载");
    case AICleanKit::AIModelProvenance::derived: return AIModelSlimScreenModel::tr("本地转换生成");
    case AICleanKit::AIModelProvenance::userProvided: return AIModelSlimScreenModel::tr("自制 / 来源不明");
    }
    // Reached only by a value outside the listed enumerators; the row then has an empty badge.
    return {};
}

}  // namespace

AIModelSlimScreenModel::AIModelSlimScreenModel(QObject* parent)
    : AIModelSlimScreenModel(ProStorageStore::shared(), CleanerWhitelist::shared(), parent) {}

AIModelSlimScreenModel::AIModelSlimScreenModel(ProStorageStore& store, CleanerWhitelist& whitelist, QObject* parent)
    : KeyedRowsModel(parent), m_store(&store), m_whitelist(&whitelist) {
    // The three connections differ in cost: the engine's signal is sorted further by property, the
    // dirty flag appears only in the snapshot, and a change of the never-clean list can hide or
    // show rows, so it rebuilds them.
    connect(&store, &ProStorageStore::modelSlimmerChanged, this, &AIModelSlimScreenModel::engineChanged);
    connect(&store, &ProStorageStore::modelsDirtyChanged, this, &AIModelSlimScreenModel::publishSnapshot);
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &AIModelSlimScreenModel::publishRows);
    // The signals report later changes only, so the first fill has to be made here.
    publishRows();
}

// Sorts an engine change by what depends on it. The property arrives as a plain int and is cast
// back, so the signal has to carry values of AIModelSlimmer::Property.
void AIModelSlimScreenModel::engineChanged(int property) {
    switch (static_cast<AIModelSlimmer::Property>(property)) {
    case AIModelSlimmer::Property::groups: publishRows(); break;
    // A selection change moves no row and alters no title, so the rows stay and only their ticks
    // are worked out again.
    case AIModelSlimmer::Property::selectedItems: publishTicks(); break;
    // Scan state, progress and the like appear only in the snapshot. A property that the screen
    // does not show costs one comparison and emits nothing.
    default: publishSnapshot(); break;
    }
}

QString AIModelSlimScreenModel::subtitle() const {
    // The count is passed as tr's number argument, which fills %n and picks the plural form in
    // languages that have several.
    return tr("%n 款工具 · 回收 Ollama / GGUF / HF 权重", nullptr, static_cast<int>(AICleanKit::AIModelRules::toolCount()));
}

std::vector<AIModelSlimScreenModel::Row> AIModelSlimScreenModel::buildRows() const {
    // The same pair of never-clean list and resolved path forms is used by performDelete, so what
    // is hidden here and what leaves the selection there are judged on the same data.
    const ListedItems listed{m_whitelist.data(), &m_resolved};
    return groupedRows<Row>(
        m_store ? m_store->modelSlimmer() : nullptr, &listed, [](Row&) {},
        [](Row& row, const AICleanKit::AIModelItem& item) {
            row.provenance = fromStd(AICleanKit::rawValue(item.provenance));
            row.badgeText = badgeText(item.provenance);
            row.heldBack = RunTimeText::shown(item.heldBack);
            // This one entry bears a fixed name instead of a model's own, so its title goes
            // through RunTimeText. Other rows keep the title they already have.
            if (item.displayName == AICleanKit::unusedBlobsName)
                row.title = RunTimeText::fixed(item.displayName);
        });
}

AIModelSlimScreenModel::Snapshot AIModelSlimScreenModel::buildSnapshot() const {
    Snapshot s;
    const AIModelSlimmer* engine = m_store ? m_store->modelSlimmer() : nullptr;
    // Without an engine the defaults stand: content mode 1 (never scanned), no groups and deletion
    // disabled.
    if (!engine) return s;
    const auto& state = engine->state();
    s.scanning = state.isScanning();
    s.deleting = state.isDeleting();
    // A running scan counts as a result, so during the very first scan the button already offers
    // to scan again. After that the last scan's date keeps the flag set.
    s.hasResult = s.scanning || engine->lastScanDate().has_value();
    s.hasGroups = !engine->groups().empty();
    // Needs something listed, something ticked and no deletion under way: with three models ticked
    // it turns false as soon as the engine enters its deleting state.
    s.deleteEnabled = s.hasGroups && engine->selectedCount() > 0 && !s.deleting;
    s.dirty = m_store->modelsDirty();
    s.lastScan = dateTime(engine->lastScanDate());
    s.scanTitle = s.hasResult ? tr("重新扫描") : tr("开始扫描");
    s.contentMode = screenContentMode(s.scanning, s.hasResult, s.hasGroups);
    s.footerLeftText = tr("共识别 %n 个模型生态", nullptr, static_cast<int>(engine->groups().size()));
    s.footerRightText = tr("已勾选 %1 个 · 可回收 %2")
                            .arg(static_cast<qint64>(engine->selectedCount()))
                            .arg(fromStd(FullCleanerKit::fileByteCount(engine->selectedReclaimable())));
    // Only the deleting state carries counts. In other states both stay 0, so figures of an
    // earlier deletion do not linger.
    if (const auto* del = std::get_if<AICleanKit::AIModelSlimStates::Deleting>(&state.value)) {
        s.progressCurrent = del->current;
        s.progressTotal = del->total;
    }
    s.confirmTitle = tr("确认将选中的 %n 个模型移到废纸篓？", nullptr, static_cast<int>(engine->selectedCount()));
    return s;
}

// Rebuilds the list and reports the differences by row key, then refreshes the snapshot.
void AIModelSlimScreenModel::publishRows() {
    // Has to come before buildRows, which reads m_resolved. The callback handed over runs this
    // method again, so rows built on forms that were not yet known get corrected.
    resolveItemForms(m_resolved, m_store ? m_store->modelSlimmer() : nullptr, this,
                     [](AIModelSlimScreenModel& model) { model.publishRows(); });
    // Rows are matched by key, and the second function names the roles in which an old and a new
    // row differ. A model whose size text alone changed yields SizeTextRole only. One that merely
    // moved from group 1 to group 0 yields KindRole, so its difference is still reported although
    // no shown value changed.
    replaceKeyedRows(m_rows, buildRows(), [](const Row& row) -> const std::string& { return row.key; },
                     [](const Row& a, const Row& b) {
                         QList<int> roles;
                         if (a.title != b.title) roles << TitleRole;
                         if (a.provenance != b.provenance) roles << ProvenanceRole;
                         if (a.badgeText != b.badgeText) roles << BadgeTextRole;
                         if (a.sizeText != b.sizeText) roles << SizeTextRole;
                         if (a.checked != b.checked) roles << CheckedRole;
                         if (a.path != b.path) roles << PathRole;
                         if (a.heldBack != b.heldBack) roles << HeldBackRole;
                         // The place in the engine's groups moves without the view seeing it.
                         if (roles.isEmpty() && (a.groupIndex != b.groupIndex || a.item != b.item))
                             roles << KindRole;
                         return roles;
                     });
    publishSnapshot();
}

void AIModelSlimScreenModel::publishTicks() {
    // Ticks are read back from the engine's selection, not flipped locally, so a row cannot drift
    // from what a deletion would take.
    if (const AIModelSlimmer* engine = m_store ? m_store->modelSlimmer() : nullptr)
        retick(m_rows, CheckedRole, [&](std::size_t r) { return itemTicked(*engine, m_rows[r]); });
    // The footer's count, the reclaimable size, the confirmation title and deleteEnabled depend on
    // the selection as well.
    publishSnapshot();
}

// Builds the whole snapshot anew and compares it with the old one. The changing properties share a
// single signal, so one emit makes bindings to them read again; without the comparison each
// progress step or repeated engine signal would do so too.
void AIModelSlimScreenModel::publishSnapshot() {
    if (replaceSnapshot(m_s, buildSnapshot())) emit screenChanged();
}

int AIModelSlimScreenModel::rowCount(const QModelIndex& parent) const {
    // A list model has no children, so a valid parent must give 0; otherwise a view could treat
    // rows as nested.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AIModelSlimScreenModel::data(const QModelIndex& index, int role) const {
    // An index held from before a refresh may point past the end, and the check keeps it from
    // reading outside m_rows.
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
    case HeldBackRole: return row.heldBack;
    default: return {};
    }
}

// QML delegates bind to these names, so a renamed entry breaks them without a compile error.
QHash<int, QByteArray> AIModelSlimScreenModel::roleNames() const {
    return {{KindRole, "kind"},         {TitleRole, "title"},       {ProvenanceRole, "provenance"},
            {BadgeTextRole, "badgeText"}, {SizeTextRole, "sizeText"}, {CheckedRole, "checked"},
            {PathRole, "path"},           {HeldBackRole, "heldBack"}};
}

void AIModelSlimScreenModel::appear() {
    // Whether a scan is needed is decided by the store, so showing the screen again is harmless to
    // call for repeatedly.
    if (m_store) m_store->scanModelsIfNeeded(false);
}

bool AIModelSlimScreenModel::rescan() {
    // A missing store, a missing engine and a busy engine all give false, and the store is not
    // asked to scan.
    if (!m_store || !m_store->modelSlimmer() || m_store->modelSlimmer()->state().isBusy()) return false;
    return m_store->rescanModels();
}

// Runs in a fixed order: clean the selection, note the paths, hold off the watcher, delete. The
// paths are noted beforehand because the engine's groups can no longer name an item once it is
// gone.
void AIModelSlimScreenModel::performDelete() {
    if (!m_store || !m_store->modelSlimmer()) return;
    AIModelSlimmer& engine = *m_store->modelSlimmer();
    if (engine.state().isBusy()) return;
    const ListedItems listed{m_whitelist.data(), &m_resolved};
    // Must precede the loop below, since both that loop and deleteSelected go by the engine's
    // selection. A model put on the never-clean list after it was ticked is taken out here.
    dropWhitelistedFromSelection(engine, &listed);
    std::vector<std::vector<fs::path>> chosen;
    for (const auto& group : engine.groups())
        for (const auto& item : group.items)
            if (engine.selectedItems().count(item.id)) {
                // Each entry starts with the item's own path and its companions follow. The
                // callback relies on this order, as it looks at the first path only.
                chosen.push_back({item.url});
                chosen.back().insert(chosen.back().end(), item.companions.begin(), item.companions.end());
            }

    // Has to start before the deletion, or the watcher could take the first moved files for an
    // outside change.
    m_store->beginSuppression();
    // The engine answers on the store's thread while the store (its owner) lives.
    ProStorageStore* store = m_store.data();
    // The callback captures the store and a copy of the paths but not this object, because the
    // screen may be closed before the engine answers. The outcome is not read; the engine's
    // remaining list tells what went.
    engine.deleteSelected([store, chosen](std::optional<AICleanKit::AICleanOutcome>) {
        const std::set<fs::path> remaining = listedPaths(store->modelSlimmer());
        // An item that went took the blobs only it used along.
        std::vector<std::string> removed;
        // For an item noted as {a, b1, b2}, all three paths are reported when a is no longer
        // listed, and none of them while a is still there.
        for (const auto& paths : chosen)
            if (!remaining.count(paths.front()))
                for (const auto& path : paths) removed.push_back(path.string());
        // Also called when nothing was removed, with an empty list, so the suppression begun above
        // is ended in that case too.
        store->endSuppressionAfterDelay(std::move(removed));
    });
}

void AIModelSlimScreenModel::toggleRow(int row) {
    toggleItemRow(m_store ? m_store->modelSlimmer() : nullptr, m_rows, row);
}

}  // namespace ZelkorPro
