/*
 * Turns the state of the store's full cleaner into list rows, ticks and screen texts, and carries
 * the user's ticks, scans and cleans back to that engine. Engine signals enter at engineChanged,
 * which picks between a full rebuild of the rows on a worker, a pass over the ticks, and a fresh
 * snapshot of the texts. Row actions change the engine or the never-clean list rather than the
 * rows, so what the view shows comes back through those signals. The build counters tie worker
 * answers to the latest request, and m_holdTicks folds many selection changes into one update.
 * Results that arrive late reach the model through its gate, which the destructor closes.
 */
#include "FullCleanScreenModel.hpp"

#include <BaseKit/WorkerPool.hpp>
#include <FullCleanerKit/FullCleaner.hpp>
#include <QCoreApplication>
#include <algorithm>
#include <set>

#include "ByteText.hpp"
#include "CacheRowTitle.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "GuiGate.hpp"
#include "HistoryStore.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"

namespace fs = std::filesystem;
using FullCleanerKit::FullCleaner;

namespace ZelkorPro {

namespace {

// The length is passed along because a string_view need not end in a NUL.
QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The kit's display name doubles as the translation key, looked up in the context
// "FullCleanCategory". It is copied into a std::string first because translate() needs a
// NUL-terminated text.
QString categoryTitle(FullCleanerKit::FullCleanCategory category) {
    const std::string name(FullCleanerKit::displayName(category));
    return QCoreApplication::translate("FullCleanCategory", name.c_str());
}

}  // namespace

// What each category's sweep covers here, in this system's places: the categories keep
// their names, and the ones with no place on Linux say so.
QString FullCleanScreenModel::categorySubtitle(FullCleanerKit::FullCleanCategory category) {
    using C = FullCleanerKit::FullCleanCategory;
    // There is no default label, so a compiler with switch warnings on can point out a category
    // added later without a text here.
    switch (category) {
    case C::userSystemCaches: return tr("完整扫描 ~/.cache 与 conda 软件包缓存；含用户数据的部分保留");
    case C::appContainers: return tr("~/.var/app 中各 Flatpak 应用的缓存文件夹");
    case C::groupContainers: return tr("应用组共享缓存：Linux 上没有此类文件夹");
    case C::appLeftovers: return tr("~/.config、~/.local/share 与 ~/.cache 中应用已不再安装的设置、数据与缓存");
    case C::simulatorRuntimes: return tr("iOS 模拟器运行时与设备数据：Linux 上没有");
    case C::xcodeDeviceSupport: return tr("Xcode 设备符号缓存：Linux 上没有");
    case C::homebrewCache: return tr("由 `brew cleanup` 清除的下载与旧版本（需安装 Homebrew）");
    case C::goBuildCache: return tr("由 `go clean -cache` 清除的 Go 构建与测试缓存（需安装 Go）");
    case C::launchServices: return tr("启动服务数据库：仅 macOS 有，只作报告");
    }
    // Reached just for a value outside the cases above; the row then has an empty info line.
    return {};
}

namespace {

// The platform's standard colours of these names; any other name means the primary
// text colour, which the screen picks (an empty value).
QString categoryColor(std::string_view name) {
    // The table is built once and searched in order; "teal" gives "#30B0C7", while a name it lacks
    // falls through to the empty string.
    static const std::pair<std::string_view, const char*> colors[] = {
        {"blue", "#007AFF"},  {"orange", "#FF9500"}, {"purple", "#AF52DE"}, {"indigo", "#5856D6"},
        {"teal", "#30B0C7"},  {"brown", "#A2845E"},  {"cyan", "#32ADE6"},   {"red", "#FF3B30"},
    };
    for (const auto& [key, value] : colors)
        if (key == name) return QString::fromLatin1(value);
    return {};
}

}  // namespace

// Delegates to the constructor below, so the wiring and the first build exist in one place.
FullCleanScreenModel::FullCleanScreenModel(QObject* parent)
    : FullCleanScreenModel(ProStorageStore::shared(), HistoryStore::shared(), CleanerWhitelist::shared(), parent) {}

// The initialisers depend on each other: the executor takes the gate, and the handoff keeps
// working through the executor. The members are declared in that order too, so destruction takes
// the handoff down before the executor and the executor before the gate.
FullCleanScreenModel::FullCleanScreenModel(ProStorageStore& store, HistoryStore& history,
                                           CleanerWhitelist& whitelist, QObject* parent)
    : KeyedRowsModel(parent),
      m_gate(GuiGate::make(this)),
      m_store(&store),
      m_history(&history),
      m_whitelist(&whitelist),
      m_gui(std::make_unique<GuiGateExecutor>(m_gate)),
      m_handoff(std::make_unique<BaseKit::OwnerHandoff>(*m_gui, BaseKit::WorkerPool::shared())) {
    // The signal carries the changed engine property as an int, which engineChanged casts back to
    // the enum.
    connect(&store, &ProStorageStore::fullCleanerChanged, this, &FullCleanScreenModel::engineChanged);
    connect(&store, &ProStorageStore::fullCleanDirtyChanged, this, &FullCleanScreenModel::publishSnapshot);
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &FullCleanScreenModel::publishRows);
    // Starts the first build. Until its answer is shown, m_rowsWanted is 1 and m_rowsShown is 0,
    // so rowsCurrent reads false.
    publishRows();
}

// Picks the cheapest update that covers the change. The rows and ticks paths publish the snapshot
// themselves, so the texts follow in those cases as well.
void FullCleanScreenModel::engineChanged(int property) {
    switch (static_cast<FullCleaner::Property>(property)) {
    case FullCleaner::Property::results: publishRows(); break;
    case FullCleaner::Property::selectedItems: publishTicks(); break;
    default: publishSnapshot(); break;
    }
}

// Both are closed here, before any member is destroyed, because pending callbacks hold a pointer
// to this model. The handoff goes first since its answers travel through the gate.
FullCleanScreenModel::~FullCleanScreenModel() {
    m_handoff->close();
    m_gate->close();
}

// Gives null for a row out of range and for a category header, so callers need one check. The
// pointer leads into m_rows and must not be kept past a replacement of the rows.
const FullCleanScreenModel::Row* FullCleanScreenModel::itemRow(int row) const {
    if (row < 0 || row >= rowCount() || m_rows[static_cast<std::size_t>(row)].category) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

// What a build of the rows reads, copied or shared so that a worker may read it.
struct FullCleanScreenModel::RowsInput {
    // Copies taken on the GUI thread: the engine may change its results and selection while the
    // worker reads these.
    std::vector<FullCleanerKit::FullCleanScanResult> results;
    std::unordered_set<FullCleanerKit::Uuid> selected;
    // Stays null when the never-clean list is empty, which buildRows takes as "hide nothing".
    std::shared_ptr<const CleanerWhitelistSnapshot> list;
    std::shared_ptr<const KnownItemForms> forms;
};

// Static, and fed by the input alone, so it can run on a worker without touching the model. Rows
// come out flat: a header, then its items, then the next header. publishTicks and
// setCategoryChecked rely on that order to find a category's items.
std::vector<FullCleanScreenModel::Row> FullCleanScreenModel::buildRows(const RowsInput& input) {
    std::vector<Row> rows;
    for (const auto& result : input.results) {
        // Pointers into input.results spare copying the items; they hold because the input
        // outlives this call.
        std::vector<const FullCleanerKit::FullCleanItem*> visible;
        for (const auto& item : result.items)
            if (!input.list || !input.forms->listed(*input.list, item.url)) visible.push_back(&item);
        // A category that is empty, or whose items are all hidden, gets no header.
        if (visible.empty()) continue;
        // The stable sort keeps items of equal size in the engine's order, so they do not swap
        // places between builds of the same results.
        std::stable_sort(visible.begin(), visible.end(),
                         [](const auto* a, const auto* b) { return a->sizeBytes > b->sizeBytes; });
        Row header;
        header.category = true;
        // The enum's number, not the title, identifies the header, so the key does not depend on
        // the translation.
        header.key = std::to_string(static_cast<int>(result.category));
        header.title = categoryTitle(result.category);
        header.icon = fromStd(FullCleanerKit::icon(result.category));
        header.info = categorySubtitle(result.category);
        header.color = categoryColor(FullCleanerKit::color(result.category));
        std::int64_t size = 0;
        // The header is ticked when each visible item is selected. An empty selection starts at
        // false, which also skips the lookups below.
        bool all = !input.selected.empty();
        for (const auto* item : visible) {
            size += item->sizeBytes;
            all = all && input.selected.count(item->id) > 0;
        }
        header.sizeText = bytesText(size);
        header.checked = all;
        // Copied rather than moved, because header.key is still needed for the item keys below.
        rows.push_back(header);
        for (const auto* item : visible) {
            Row row;
            // For category number 3 and path /a/b the key is "3", a NUL, then "/a/b". A NUL cannot
            // occur in the digits or in a path, so an item's key never equals a header's, and one
            // path found in two categories gives two distinct keys.
            row.key = header.key + '\0' + item->url.native();
            row.id = item->id;
            row.title = cacheRowTitle(OutsideText::shown(item->displayName), !item->units.empty(), item->unitsKept);
            row.sizeText = fromStd(item->formattedSize());
            row.checked = input.selected.count(item->id) > 0;
            row.path = OutsideText::shown(item->url);
            row.url = item->url;
            // A part of a folder that holds the user's data says why the rest stays.
            if (!item->keptNote.empty()) row.info = RunTimeText::shown(item->keptNote);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Computes the whole header, footer and confirmation state afresh from the engine and changes
// nothing. publishSnapshot then decides whether the view has to hear of it.
FullCleanScreenModel::Snapshot FullCleanScreenModel::buildSnapshot() const {
    Snapshot s;
    // Set before the engine check, so it is right even when the defaults are returned below.
    s.rowsCurrent = m_rowsWanted == m_rowsShown;
    const FullCleaner* engine = m_store ? m_store->fullCleaner() : nullptr;
    // Without an engine the Snapshot defaults stand: content mode 1, empty texts and nothing
    // enabled.
    if (!engine) return s;
    const auto& state = engine->state();
    s.scanning = state.isScanning();
    s.cleaning = state.isCleaning();
    s.busy = state.isBusy();
    // True from the start of the first scan, before a scan date exists; scanTitle therefore
    // already offers a rescan while that scan runs.
    s.hasScanned = s.scanning || engine->lastScanDate().has_value();
    s.hasResults = engine->hasResults();
    s.cleanEnabled = s.hasResults && engine->selectedCount() > 0 && !s.busy;
    s.dirty = m_store->fullCleanDirty();
    if (engine->lastScanDate())
        s.lastScan = QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        engine->lastScanDate()->time_since_epoch())
                                                        .count());
    const std::int64_t selectedBytes = engine->selectedCleanable();
    s.subtitle = selectedBytes < 1 ? tr("全系统、容器沙盒与开发者深层缓存")
                                   : tr("已选中 %1 可清理文件").arg(bytesText(selectedBytes));
    s.scanTitle = s.hasScanned ? tr("重新扫描") : tr("开始扫描");

    // Both stay 0 unless a scan is running, since just the Scanning state carries them.
    int categoryIndex = 0, totalCategories = 0;
    if (const auto* scan = std::get_if<FullCleanerKit::FullCleanStates::Scanning>(&state.value)) {
        categoryIndex = scan->categoryIndex;
        totalCategories = scan->totalCategories;
    }
    // tr() fills %n and picks the plural form from the total; %1 is left for arg(), which puts in
    // the number of finished categories.
    s.scanProgressText = tr("正在并行扫描 %n 个分类，已完成 %1 个…", nullptr, static_cast<int>(totalCategories)).arg(categoryIndex);
    // The order matters. A scan that has already found something skips to mode 3, so the list can
    // fill while the scan goes on. Mode 2 needs a finished scan, because hasScanned is also true
    // during one.
    if (s.scanning && !s.hasResults)
        s.contentMode = 0;
    else if (!s.hasScanned)
        s.contentMode = 1;
    else if (!s.hasResults)
        s.contentMode = 2;
    else
        s.contentMode = 3;
    s.footerLeftText = s.scanning ? tr("已完成 %1/%2 个分类，其余仍在扫描…").arg(categoryIndex).arg(totalCategories)
                                  : tr("共扫描到 %n 个缓存分类", nullptr, static_cast<int>(engine->results().size()));
    s.footerRightText =
        tr("已勾选 %1 项 · %2").arg(static_cast<qint64>(engine->selectedCount())).arg(bytesText(selectedBytes));
    if (const auto* clean = std::get_if<FullCleanerKit::FullCleanStates::Cleaning>(&state.value)) {
        s.progressCurrent = clean->currentItem;
        s.progressTotal = clean->totalItems;
    }
    s.progressText = engine->runningTool() ? tr("正在运行 %1 清理命令…").arg(fromStd(*engine->runningTool()))
                                           : tr("正在移到废纸篓");
    s.confirmTitle = tr("确认清理选中的 %n 项文件？", nullptr, static_cast<int>(engine->selectedCount()));
    // What a tool's own cleanup command removes is gone for good: the promise of the
    // Trash is made only for what goes there.
    QStringList tools;
    // Together with tools this selects the message: no tool means everything goes to the Trash, a
    // tool plus trashed means a mixed selection, and a tool alone means nothing can be restored.
    bool trashed = false;
    for (const auto& result : engine->results())
        for (const auto& item : result.items) {
            if (!engine->selectedItems().count(item.id)) continue;
            if (const auto tool = FullCleanerKit::requiresTool(item.category)) {
                // Several items may need the same tool, which is named once, in the order first
                // met.
                if (!tools.contains(fromStd(std::string(*tool)))) tools << fromStd(std::string(*tool));
            } else {
                trashed = true;
            }
        }
    const QString toolNames = tools.join(QStringLiteral("、"));
    if (tools.isEmpty())
        s.confirmMessage = tr("选中的缓存文件将被移至废纸篓（CLI 开发缓存将调用工具自带指令安全清除）。可在废纸篓中随时还原。");
    else if (trashed)
        s.confirmMessage =
            tr("选中的缓存文件将被移至废纸篓，可在废纸篓中还原；%1 的缓存由工具自带指令清除，无法还原。").arg(toolNames);
    else
        s.confirmMessage = tr("%1 的缓存将由工具自带指令清除，不经过废纸篓，无法还原。").arg(toolNames);
    // Kept outside the snapshot's own sources because the engine's answer sets it once; it stays
    // on screen until the next clean answers.
    s.failureText = m_failureText;

    // Holds the bytes as an integer for sorting; they become a double just when put in the map, as
    // QML numbers are doubles.
    struct Slice {
        QString label;
        std::int64_t bytes;
        QString color;
    };
    std::vector<Slice> slices;
    for (const auto& result : engine->results()) {
        const std::int64_t total = result.totalSize();
        if (total > 0)
            slices.push_back({categoryTitle(result.category), total, categoryColor(FullCleanerKit::color(result.category))});
    }
    std::stable_sort(slices.begin(), slices.end(), [](const Slice& a, const Slice& b) { return a.bytes > b.bytes; });
    for (const auto& slice : slices)
        s.shareSlices.append(QVariantMap{{QStringLiteral("label"), slice.label},
                                         {QStringLiteral("bytes"), static_cast<double>(slice.bytes)},
                                         {QStringLiteral("bytesText"), bytesText(slice.bytes)},
                                         {QStringLiteral("color"), slice.color}});
    return s;
}

// Asks for the paths not yet resolved, copies the inputs, starts a worker build and publishes the
// texts at once. The build does not wait for the paths: it uses the forms known now, and the
// resolver's callback runs this method again so that the never-clean check sees the new ones.
void FullCleanScreenModel::publishRows() {
    const FullCleaner* engine = m_store ? m_store->fullCleaner() : nullptr;
    RowsInput input;
    if (engine) {
        std::vector<fs::path> urls;
        for (const auto& result : engine->results())
            for (const auto& item : result.items)
                if (!m_resolved.isResolved(item.url)) urls.push_back(item.url);
        // The paths answer on this model's own gate, only while it (and so m_resolved) lives.
        m_resolved.resolve(urls, [this] { publishRows(); });
        input.results = engine->results();
        input.selected = engine->selectedItems();
    }
    if (m_whitelist && m_whitelist->count() > 0) input.list = m_whitelist->snapshot();
    input.forms = m_resolved.known();
    // Numbers this request. If build 5 is asked for while build 4 is still running, the answer of
    // 4 finds m_rowsWanted at 5 and is dropped, so older rows cannot replace newer ones.
    const std::uint64_t build = ++m_rowsWanted;
    // The input is moved into the task, so the worker reads its own data and no member; the second
    // function gets the rows back on the model's side.
    m_handoff->offload([input = std::move(input)] { return buildRows(input); },
                       [this, build](std::vector<Row> rows) {
                           if (build != m_rowsWanted) return;
                           showRows(std::move(rows));
                           // Must come before publishTicks, whose snapshot compares the two
                           // counters to report rowsCurrent.
                           m_rowsShown = build;
                           // The rows carry the selection as it was when the build was asked for;
                           // ticks flipped since then are caught up here.
                           publishTicks();
                       });
    // Shows the new counts and texts without waiting for the worker, with rowsCurrent false until
    // the rows arrive.
    publishSnapshot();
}

void FullCleanScreenModel::showRows(std::vector<Row> rows) {
    // Rows are matched by key, and the second function lists the roles that differ between the old
    // and new row. The path bytes are part of an item's key, so url needs no comparison.
    replaceKeyedRows(m_rows, std::move(rows), [](const Row& row) -> const std::string& { return row.key; },
                     [](const Row& a, const Row& b) {
                         QList<int> roles;
                         if (a.title != b.title) roles << TitleRole;
                         if (a.info != b.info) roles << InfoRole;
                         if (a.icon != b.icon) roles << IconRole;
                         if (a.sizeText != b.sizeText) roles << SizeTextRole;
                         if (a.checked != b.checked) roles << CheckedRole;
                         if (a.color != b.color) roles << ColorRole;
                         if (a.path != b.path) roles << PathRole;
                         // A new scan's item of the same path: the view shows nothing new.
                         if (roles.isEmpty() && a.id != b.id) roles << KindRole;
                         // A changed id alone still reports a role, so the row does not pass as
                         // unchanged. The id matters because toggleRow and publishTicks use it to
                         // address the engine's item.
                         return roles;
                     });
}

void FullCleanScreenModel::publishTicks() {
    // Leaves out the snapshot as well, so whoever sets the flag must clear it and call this method
    // once afterwards.
    if (m_holdTicks) return;
    if (const FullCleaner* engine = m_store ? m_store->fullCleaner() : nullptr) {
        // The selection may be newer than the rows: what they show is ticked as it is now.
        const auto& selected = engine->selectedItems();
        std::vector<bool> ticks(m_rows.size());
        int header = -1;
        for (std::size_t r = 0; r < m_rows.size(); ++r) {
            if (m_rows[r].category) {
                header = static_cast<int>(r);
                // The header starts ticked if anything is selected, and the first unticked item
                // below it clears it. With items ticked, ticked, unticked, the header ends up
                // false.
                ticks[r] = !selected.empty();
                continue;
            }
            ticks[r] = selected.count(m_rows[r].id) > 0;
            if (!ticks[r] && header >= 0) ticks[static_cast<std::size_t>(header)] = false;
        }
        // vector<bool> hands out proxy objects, so the value is turned into a plain bool.
        retick(m_rows, CheckedRole, [&](std::size_t r) { return bool(ticks[r]); });
    }
    publishSnapshot();
}

void FullCleanScreenModel::publishSnapshot() {
    Snapshot next = buildSnapshot();
    // The comparison covers each field of the snapshot, so a change that leaves the visible state
    // alike emits nothing.
    if (next == m_s) return;
    m_s = std::move(next);
    emit screenChanged();
}

int FullCleanScreenModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant FullCleanScreenModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case KindRole: return row.category ? QStringLiteral("category") : QStringLiteral("item");
    case TitleRole: return row.title;
    case IconRole: return row.icon;
    case InfoRole: return row.info;
    case SizeTextRole: return row.sizeText;
    case CheckedRole: return row.checked;
    case ColorRole: return row.color;
    case PathRole: return row.path;
    default: return {};
    }
}

QHash<int, QByteArray> FullCleanScreenModel::roleNames() const {
    // These names are what the QML delegates bind to; the colour is exposed as "categoryColor",
    // not "color".
    return {{KindRole, "kind"},         {TitleRole, "title"},     {IconRole, "icon"},
            {InfoRole, "info"},         {SizeTextRole, "sizeText"}, {CheckedRole, "checked"},
            {ColorRole, "categoryColor"}, {PathRole, "path"}};
}

void FullCleanScreenModel::appear() {
    if (m_store) m_store->scanFullCleanIfNeeded(false);
}

void FullCleanScreenModel::rescan() {
    if (!m_store || !m_store->fullCleaner() || m_store->fullCleaner()->state().isBusy()) return;
    m_store->rescanFullClean();
}

// The steps depend on their order: listed items leave the selection, the remaining paths are
// noted, the watcher is held off, and then the engine starts.
void FullCleanScreenModel::performClean() {
    if (!m_store || !m_store->fullCleaner()) return;
    FullCleaner& engine = *m_store->fullCleaner();
    if (engine.state().isBusy()) return;
    // Hidden items included: whatever is on the list leaves the selection first.
    // Answered from the forms resolved off this thread; the engine asks the disk again
    // right before anything moves.
    const ListedItems listed{m_whitelist.data(), &m_resolved};
    // Each toggle below may signal a selection change; the flag keeps those from refreshing the
    // ticks one by one.
    m_holdTicks = true;
    for (const auto& result : engine.results())
        for (const auto& item : result.items)
            if (engine.selectedItems().count(item.id) && listed.contains(item.url)) engine.toggleSelection(item.id);
    m_holdTicks = false;
    publishTicks();
    // What each chosen row moves: its item, or the units of a cache that keeps others.
    std::vector<std::pair<fs::path, std::vector<fs::path>>> chosen;
    // Paths are copied now because the results change during the clean, and the callback needs to
    // know what had been chosen.
    for (const auto& result : engine.results())
        for (const auto& item : result.items)
            if (engine.selectedItems().count(item.id)) {
                std::vector<fs::path> units;
                for (const auto& unit : item.units) units.push_back(unit.path);
                chosen.emplace_back(item.url, std::move(units));
            }

    // Paired with endSuppressionAfterDelay in the callback, which runs there even if this screen
    // has closed.
    m_store->beginSuppression();
    // The engine answers on the store's thread while the store (its owner) lives; what
    // concerns this screen goes on through its gate, so a screen closed meanwhile is skipped.
    ProStorageStore* store = m_store.data();
    // Captures the store and the gate but not this, since the model may be gone when the engine
    // answers.
    engine.clean([store, gate = m_gate, chosen](std::optional<FullCleanerKit::FullCleanSummary> summary) {
        // What the engine still lists after the clean was not removed; a chosen path missing from
        // this set counts as gone.
        std::set<fs::path> remaining;
        if (auto* cleaner = store->fullCleaner())
            for (const auto& result : cleaner->results())
                for (const auto& item : result.items) remaining.insert(item.url);
        std::vector<std::string> removed;
        for (const auto& [path, units] : chosen) {
            if (remaining.count(path)) continue;
            // An item without units went as a whole. One with units reports just those, because
            // its folder stays: two units give two paths and not the folder's own.
            if (units.empty()) removed.push_back(path.string());
            for (const auto& unit : units) removed.push_back(unit.string());
        }
        store->endSuppressionAfterDelay(std::move(removed));
        QStringList failures;
        // Without a summary the list stays empty, so the text of an earlier clean's failures is
        // cleared.
        if (summary && store->fullCleaner())
            for (const auto& [path, reason] : store->fullCleaner()->lastCleanFailures())
                failures << tr("%1：%2").arg(OutsideText::shown(path.filename()), RunTimeText::shown(reason));
        gate->post([summary, failures](FullCleanScreenModel& self) {
            self.m_failureText = failures.join(QLatin1Char('\n'));
            if (summary && self.m_history) {
                QStringList names;
                for (const auto& name : summary->categoriesCleaned) names << fromStd(name);
                // The two amounts are kept apart so that trashed bytes are not counted twice: with
                // 500 bytes freed, 300 of them moved to the Trash, 200 and 300 are passed.
                recordCleanHistory(*self.m_history, summary->bytesFreed - summary->bytesMovedToTrash,
                                   summary->itemsCleaned, names, summary->bytesMovedToTrash);
            }
            self.publishSnapshot();
        });
    });
}

// Changes the engine's selection and leaves the row alone; the tick follows through engineChanged
// and publishTicks.
void FullCleanScreenModel::toggleRow(int row) {
    const Row* r = itemRow(row);
    if (!r || !m_store || !m_store->fullCleaner()) return;
    m_store->fullCleaner()->toggleSelection(r->id);
}

void FullCleanScreenModel::setCategoryChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount() || !m_store || !m_store->fullCleaner()) return;
    if (!m_rows[static_cast<std::size_t>(row)].category) return;
    auto& engine = *m_store->fullCleaner();
    // The category's items as shown: the rows below it up to the next category.
    std::vector<FullCleanerKit::Uuid> flips;
    // Collects just the items whose tick differs, because the engine offers a toggle and not a
    // set. With A ticked and B not, checking the category flips B alone. Hidden items have no row
    // and keep their selection.
    for (std::size_t r = static_cast<std::size_t>(row) + 1; r < m_rows.size() && !m_rows[r].category; ++r)
        if ((engine.selectedItems().count(m_rows[r].id) > 0) != checked) flips.push_back(m_rows[r].id);
    m_holdTicks = true;
    for (const auto& id : flips) engine.toggleSelection(id);
    m_holdTicks = false;
    publishTicks();
}

void FullCleanScreenModel::toggleWhitelist(int row) {
    const Row* r = itemRow(row);
    if (!r || !m_whitelist) return;
    // A copy, because r points into m_rows and changing the list sets off a rebuild that replaces
    // those rows.
    const fs::path url = r->url;
    if (m_whitelist->contains(url))
        m_whitelist->removeURL(url);
    else
        m_whitelist->add(url);
}

// Does nothing on a category header, which has no path of its own.
void FullCleanScreenModel::reveal(int row) const {
    if (const Row* r = itemRow(row)) PathActions::reveal(r->url);
}

void FullCleanScreenModel::copyPath(int row) const {
    if (const Row* r = itemRow(row)) PathActions::copyPath(r->url);
}

}  // namespace ZelkorPro
