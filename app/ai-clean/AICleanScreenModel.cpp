/*
 * Turns the AI cleaner's state into list rows and a snapshot of texts and flags, and passes the
 * user's actions to the cleaner or the never-clean list. Changes come back as signals from the
 * store and the whitelist, and each leads to the smallest publish step that covers it. Rows refer
 * to engine items by index, so they have to be republished whenever the engine's groups change. A
 * clean ends in a callback that settles matters with the store first and reaches this screen last,
 * through the gate.
 */
#include "AICleanScreenModel.hpp"

#include "AIScreenSupport.hpp"
#include "CacheRowTitle.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "GuiGate.hpp"
#include "HistoryStore.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"

#include <AICleanKit/AICleaner.hpp>

#include <QCoreApplication>

#include <map>
#include <set>

namespace fs = std::filesystem;
using AICleanKit::AICleaner;

namespace ZelkorPro {

using namespace AIScreenSupport;

AICleanScreenModel::AICleanScreenModel(QObject* parent)
    : AICleanScreenModel(ProStorageStore::shared(), HistoryStore::shared(), CleanerWhitelist::shared(), parent) {}

AICleanScreenModel::AICleanScreenModel(ProStorageStore& store, HistoryStore& history, CleanerWhitelist& whitelist,
                                       QObject* parent)
    : KeyedRowsModel(parent),
      m_gate(GuiGate::make(this)),
      m_store(&store),
      m_history(&history),
      m_whitelist(&whitelist) {
    connect(&store, &ProStorageStore::aiCleanerChanged, this, &AICleanScreenModel::engineChanged);
    connect(&store, &ProStorageStore::aiDirtyChanged, this, &AICleanScreenModel::publishSnapshot);
    // The whitelist hides items, so a change of it can add or remove rows; the dirty flag above
    // appears in the snapshot only.
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &AICleanScreenModel::publishRows);
    publishRows();
}

// New groups need new rows, a changed selection only new ticks, and any other property only the
// snapshot. The first two publishers end with the snapshot themselves, because its counts depend
// on groups and selection too.
void AICleanScreenModel::engineChanged(int property) {
    switch (static_cast<AICleaner::Property>(property)) {
    case AICleaner::Property::groups: publishRows(); break;
    case AICleaner::Property::selectedItems: publishTicks(); break;
    default: publishSnapshot(); break;
    }
}

// The callback of a running clean holds its own share of the gate and may post after this object
// is gone; closing the gate keeps such a post from reaching it.
AICleanScreenModel::~AICleanScreenModel() { m_gate->close(); }

QString AICleanScreenModel::subtitle() const {
    return tr("%n 款 AI 工具 · 深度扫描本地缓存与会话", nullptr, static_cast<int>(AICleanKit::AICleanRules::toolCount()));
}

// Reads m_resolved as it stands, which is why publishRows calls resolveItemForms first. The first
// function completes tool headers, the second item rows.
std::vector<AICleanScreenModel::Row> AICleanScreenModel::buildRows() const {
    const ListedItems listed{m_whitelist.data(), &m_resolved};
    return groupedRows<Row>(
        m_store ? m_store->aiCleaner() : nullptr, &listed,
        [](Row& header) {
            header.info = tr("%1 的本地缓存 / 会话 / 模型权重。移除后该工具会在下次运行时重新生成所需文件，不影响已安装程序。")
                              .arg(header.title);
        },
        [](Row& row, const AICleanKit::AICleanItem& item) {
            row.title = cacheRowTitle(row.title, !item.units.empty(), item.unitsKept);
            if (item.kind == AICleanKit::AICleanDataKind::sessions && item.modificationDate)
                row.dateText = abbreviatedDate(*item.modificationDate);
            // Both warnings can apply to one item and are then joined into one text; with neither,
            // the role stays empty.
            QStringList warnings;
            if (item.hasUncommittedChanges) warnings << tr("含未提交的改动");
            if (!item.keptNote.empty()) warnings << RunTimeText::shown(item.keptNote);
            row.warning = warnings.join(QStringLiteral(" · "));
        });
}

AICleanScreenModel::Snapshot AICleanScreenModel::buildSnapshot() const {
    Snapshot s;
    const AICleaner* engine = m_store ? m_store->aiCleaner() : nullptr;
    // Without an engine the defaults stand: content mode 1, no texts, and cleaning disabled.
    if (!engine) return s;
    const auto& state = engine->state();
    s.scanning = state.isScanning();
    s.cleaning = state.isCleaning();
    // A running scan already counts, so during the very first one, when no last scan date exists
    // yet, the button text is the one for scanning again.
    s.hasScanned = s.scanning || engine->lastScanDate().has_value();
    s.hasGroups = !engine->groups().empty();
    // With groups listed and three items selected this is true, and it turns false as soon as the
    // clean starts or the last tick is removed.
    s.cleanEnabled = s.hasGroups && engine->selectedCount() > 0 && !s.cleaning;
    s.dirty = m_store->aiDirty();
    s.lastScan = dateTime(engine->lastScanDate());
    s.scanTitle = s.hasScanned ? tr("重新扫描") : tr("开始扫描");
    s.contentMode = screenContentMode(s.scanning, s.hasScanned, s.hasGroups);
    s.footerLeftText = tr("共识别 %n 个 AI 工具生态", nullptr, static_cast<int>(engine->groups().size()));
    s.footerRightText = tr("已勾选 %n 项缓存", nullptr, static_cast<int>(engine->selectedCount()));
    // Only the Cleaning alternative carries counters. In every other state both stay 0, so
    // progress resets by itself when the clean ends.
    if (const auto* clean = std::get_if<AICleanKit::AICleanStates::Cleaning>(&state.value)) {
        s.progressCurrent = clean->current;
        s.progressTotal = clean->total;
    }
    s.confirmTitle = tr("确认清理选中的 %n 项 AI 缓存？", nullptr, static_cast<int>(engine->selectedCount()));
    // Kept by this model and not by the engine: the text survives a new scan and changes only when
    // the next clean reports back.
    s.failureText = m_failureText;
    return s;
}

void AICleanScreenModel::publishRows() {
    // Has to come before buildRows, which reads the resolved forms. The function passed along runs
    // publishRows again, so the rows can be rebuilt when the resolving reports back.
    resolveItemForms(m_resolved, m_store ? m_store->aiCleaner() : nullptr, this,
                     [](AICleanScreenModel& model) { model.publishRows(); });
    replaceKeyedRows(m_rows, buildRows(), [](const Row& row) -> const std::string& { return row.key; },
                     [](const Row& a, const Row& b) {
                         // An empty list means that nothing about the row changed. If an item
                         // above leaves the group, a row's item index may go from 2 to 1 with all
                         // its texts equal; KindRole is then returned so that the row still counts
                         // as changed and itemAt does not work with the old index.
                         QList<int> roles;
                         if (a.title != b.title) roles << TitleRole;
                         if (a.info != b.info) roles << InfoRole;
                         if (a.dateText != b.dateText) roles << DateTextRole;
                         if (a.sizeText != b.sizeText) roles << SizeTextRole;
                         if (a.checked != b.checked) roles << CheckedRole;
                         if (a.path != b.path) roles << PathRole;
                         if (a.warning != b.warning) roles << WarningRole;
                         // The place in the engine's groups moves without the view seeing it.
                         if (roles.isEmpty() && (a.groupIndex != b.groupIndex || a.item != b.item))
                             roles << KindRole;
                         return roles;
                     });
    publishSnapshot();
}

// A changed selection leaves the set and order of rows alone, so only the check marks are
// recomputed. Without an engine the rows stay untouched.
void AICleanScreenModel::publishTicks() {
    if (const AICleaner* engine = m_store ? m_store->aiCleaner() : nullptr)
        retick(m_rows, CheckedRole, [&](std::size_t r) { return itemTicked(*engine, m_rows[r]); });
    publishSnapshot();
}

void AICleanScreenModel::publishSnapshot() {
    if (replaceSnapshot(m_s, buildSnapshot())) emit screenChanged();
}

int AICleanScreenModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is one of its rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant AICleanScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return row.group ? QStringLiteral("group") : QStringLiteral("item");
    case TitleRole: return row.title;
    case InfoRole: return row.info;
    case DateTextRole: return row.dateText;
    case SizeTextRole: return row.sizeText;
    case CheckedRole: return row.checked;
    case PathRole: return row.path;
    case WarningRole: return row.warning;
    default: return {};
    }
}

QHash<int, QByteArray> AICleanScreenModel::roleNames() const {
    return {{KindRole, "kind"},         {TitleRole, "title"},     {InfoRole, "info"},
            {DateTextRole, "dateText"}, {SizeTextRole, "sizeText"}, {CheckedRole, "checked"},
            {PathRole, "path"}, {WarningRole, "warning"}};
}

void AICleanScreenModel::appear() {
    if (m_store) m_store->scanAIIfNeeded(false);
}

bool AICleanScreenModel::rescan() {
    // A missing store or cleaner is answered with false as well; otherwise the answer is the
    // store's own.
    if (!m_store || !m_store->aiCleaner() || m_store->aiCleaner()->state().isBusy()) return false;
    return m_store->rescanAI();
}

// The order of steps matters: whitelisted items leave the selection, the remaining choice is
// copied, suppression begins, and only then does the engine clean.
void AICleanScreenModel::performClean() {
    if (!m_store || !m_store->aiCleaner()) return;
    AICleaner& engine = *m_store->aiCleaner();
    if (engine.state().isBusy()) return;
    // Hidden items included: whatever is on the never-clean list leaves the selection.
    const ListedItems listed{m_whitelist.data(), &m_resolved};
    dropWhitelistedFromSelection(engine, &listed);
    // What each chosen row moves: its item, or the units of a cache that keeps others.
    struct Chosen {
        std::string tool;
        fs::path path;
        std::vector<fs::path> units;
    };
    // Copied by value before the clean, because the callback needs tools and paths of items that
    // the engine's groups may no longer hold by then.
    std::vector<Chosen> chosen;
    for (const auto& group : engine.groups())
        for (const auto& item : group.items)
            if (engine.selectedItems().count(item.id)) {
                std::vector<fs::path> units;
                for (const auto& unit : item.units) units.push_back(unit.path);
                chosen.push_back({group.tool, item.url, std::move(units)});
            }

    // Placed after the early returns, so a refused clean leaves no suppression open. The callback
    // ends it.
    m_store->beginSuppression();
    // The engine answers on the store's thread while the store (its owner) lives; what
    // concerns this screen goes on through its gate, so a screen closed meanwhile is skipped.
    ProStorageStore* store = m_store.data();
    engine.clean([store, gate = m_gate, chosen](std::optional<AICleanKit::AICleanOutcome> outcome) {
        // What the engine still lists after the clean decides what went, not what was asked for.
        const std::set<fs::path> remaining = listedPaths(store->aiCleaner());
        std::set<fs::path> gone;
        if (store->aiCleaner())
            gone.insert(store->aiCleaner()->lastCleanGone().begin(), store->aiCleaner()->lastCleanGone().end());
        // The history names the tools whose items really went, in list order; what was
        // already gone went for every result but was not this clean's doing.
        std::vector<std::string> removed;
        QStringList tools;
        for (const auto& [tool, path, units] : chosen) {
            // Suppose A, B and C were chosen. A is still listed and is skipped; B is among the
            // already gone, so its path is reported but its tool is not named; C is reported and
            // its tool named.
            if (remaining.count(path)) continue;
            // An item without units reports its own path. One at /c with units /c/a and /c/b
            // reports those two and not /c, since the folder may keep other contents.
            if (units.empty()) removed.push_back(path.string());
            for (const auto& unit : units) removed.push_back(unit.string());
            if (gone.count(path)) continue;
            const QString name = fromStd(tool);
            // A tool with several removed items is named once, at the place of its first.
            if (!tools.contains(name)) tools << name;
        }
        // Called directly and not through the gate, so suppression also ends when the screen was
        // closed during the clean or when there is no outcome.
        store->endSuppressionAfterDelay(std::move(removed));
        // The texts are made here, while the engine still holds this clean's failures; the posted
        // function carries copies and does not depend on the engine's later state.
        QStringList failures;
        if (outcome && store->aiCleaner())
            for (const auto& failure : store->aiCleaner()->lastCleanFailures())
                failures << tr("%1：%2").arg(OutsideText::shown(failure.url.filename()), failureReason(failure));
        gate->post([outcome, tools, failures](AICleanScreenModel& self) {
            // Replaces the text of the clean before, so a clean without failures empties it.
            self.m_failureText = failures.join(QLatin1Char('\n'));
            // Everything this cleaner removes goes to the Trash (sessions with a copy kept).
            if (outcome && self.m_history)
                recordCleanHistory(*self.m_history, 0, outcome->count, tools, outcome->bytesFreed);
            // No engine signal announces a change of m_failureText, so the snapshot is published
            // by hand.
            self.publishSnapshot();
        });
    });
}

// A failed backup gets a fixed, translated text saying that the session was not moved; other
// causes show the detail the engine supplied.
QString AICleanScreenModel::failureReason(const AICleanKit::AICleanFailure& failure) {
    if (failure.cause == AICleanKit::AICleanFailure::Cause::backupFailed)
        return tr("会话备份失败，未移到废纸篓");
    return RunTimeText::shown(failure.detail);
}

void AICleanScreenModel::toggleRow(int row) {
    // The new tick is shown through the engine's selectedItems change, which engineChanged passes
    // to publishTicks.
    toggleItemRow(m_store ? m_store->aiCleaner() : nullptr, m_rows, row);
}

const AICleanKit::AICleanItem* AICleanScreenModel::itemAt(int row) const {
    const AICleaner* engine = m_store ? m_store->aiCleaner() : nullptr;
    if (!engine || row < 0 || row >= rowCount()) return nullptr;
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (r.group) return nullptr;
    // A row with groupIndex 1 and item 2 gives groups()[1].items[2]. The pointer leads into the
    // engine's own list, so use it at once and do not keep it across a scan or clean.
    return &engine->groups()[static_cast<std::size_t>(r.groupIndex)].items[static_cast<std::size_t>(r.item)];
}

void AICleanScreenModel::toggleWhitelist(int row) {
    const AICleanKit::AICleanItem* item = itemAt(row);
    if (!item || !m_whitelist) return;
    // A copy, so the path does not depend on the engine's item while the whitelist changes and its
    // signal rebuilds the rows. After an add, the same row number may stand for another item.
    const fs::path url = item->url;
    if (m_whitelist->contains(url))
        m_whitelist->removeURL(url);
    else
        m_whitelist->add(url);
}

void AICleanScreenModel::reveal(int row) const {
    if (const AICleanKit::AICleanItem* item = itemAt(row)) PathActions::reveal(item->url);
}

void AICleanScreenModel::copyPath(int row) const {
    if (const AICleanKit::AICleanItem* item = itemAt(row)) PathActions::copyPath(item->url);
}

}  // namespace ZelkorPro
