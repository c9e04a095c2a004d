/*
 * Turns the leftovers found for the selected application into grouped rows with ticks, and keeps
 * the tick totals in step with them. Rebuilding the list and ticking in bulk run on the shared
 * worker pool over snapshots, then come back through m_gate, where the model takes the finished
 * result; ticking one file is done at once. Each rebuild and bulk tick carries a number, and a
 * result whose number is no longer the wanted one is dropped. m_selectionVersion rises with each
 * change of ticks, so that a rebuild or an open confirmation can tell it was made for older ones.
 */
#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <Platform/ReleaseOnWorker.hpp>

#include "AppManagerRows.hpp"
#include "AppManagerScreenModel.hpp"
#include "OutsideText.hpp"
#include "RunTimeText.hpp"
#include "UninstallerText.hpp"

namespace fs = std::filesystem;
using AppManagerKit::AppManager;
using AppManagerKit::InstalledApp;
using AppManagerKit::LeftoverFile;
using AppManagerKit::LeftoverKind;
using FullCleanerKit::Uuid;

namespace ZelkorPro {

using namespace UninstallerText;

// One finished rebuild, handed over whole. The ticks and figures were worked out from this same
// list, so the four parts must be taken together: row numbers in the shown list are also row
// numbers in the model.
struct AppManagerScreenModel::BuiltLeftovers {
    std::shared_ptr<const LeftoverShown> shown;
    RowListModel::Prepared rows;
    std::set<Uuid> ticks;
    TickFigures figures;
};

// Counts from scratch what the given ids tick among the listed files; ids that are not listed add
// nothing. setLeftoverTick later adjusts these same figures by one file at a time, so both must
// count by the same rules.
AppManagerScreenModel::TickFigures AppManagerScreenModel::countTicks(const LeftoverShown& shown,
                                                                     const std::set<Uuid>& ids) {
    TickFigures out;
    // Sized before the early return, so that the figures have one entry for each group even
    // without files. With groups of 3 and 2 files and one tick in the second, this ends as {0, 1}.
    out.groups.assign(shown.groups.size(), 0);
    if (!shown.files) return out;
    for (const LeftoverShown::Row& row : shown.rows) {
        if (row.file < 0) continue;
        const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(row.file)];
        if (!ids.count(file.id)) continue;
        ++out.count;
        out.bytes += file.sizeBytes;
        // Kept apart from the plain count because allLeftoversSelected compares it with the list's
        // own choosable total: a ticked file that may be in use raises count but not this.
        if (!file.possiblyInUse && !file.refusal) ++out.choosable;
        ++out.groups[static_cast<std::size_t>(row.group)];
    }
    return out;
}

// Makes the rows, ticks and totals from its arguments alone, touching no member of the model,
// which is what lets it run on a worker. Files fall into three runs: those of each kind, then
// those possibly in use, then those refused. A refused file goes to the last run whatever its
// other flags.
AppManagerScreenModel::BuiltLeftovers AppManagerScreenModel::buildLeftovers(
    AppManagerKit::SharedLeftoverList files, const TickSet::Snapshot& ticks, bool initial,
    RowListModel::SharedRows shownRows, const QByteArrayList& roles, const QByteArray& keyRole) {
    BuiltLeftovers out;
    LeftoverShown shown;
    shown.files = files;
    const std::vector<LeftoverFile> none;
    const std::vector<LeftoverFile>& list = files ? *files : none;
    // Only the leftovers listed can be ticked; a first showing ticks those named exactly
    // after the app (a longer name is a guess, and one an AppImage may go by may be its).
    for (const LeftoverFile& file : list) {
        // On a later showing the ticks are carried over by id, so one whose file left the list, or
        // is now refused, is dropped here.
        const bool ticked = initial ? file.isExactMatch && !file.possiblyInUse && !file.refusal
                                    : !file.refusal && ticks.contains(file.id);
        if (ticked) out.ticks.insert(file.id);
        if (!file.refusal) {
            shown.leftoverBytes += file.sizeBytes;
            ++shown.items;
            // Tested before possiblyInUse, so a file with both flags counts as beyondSearch alone.
            // Each item lands in one of the three counts, and they add up to items.
            if (file.beyondAppImageSearch)
                ++shown.beyondSearch;
            else if (file.possiblyInUse)
                ++shown.inUse;
            else
                ++shown.choosable;
        }
    }
    QList<QVariantMap> rows;
    // Appends a header and then its files to shown.rows and rows in step; one appended without the
    // other would shift each later row number. A first group of 3 files takes row 0 for its header
    // and rows 1 to 3 for the files, so the next header is row 4.
    const auto addGroup = [&](const std::vector<int>& group, const QString& key, const QString& title,
                              const QString& icon, const QString& color, bool tickable) {
        // An empty group gets no header and no number: group numbers count the groups shown, not
        // the kinds there are. It also keeps the "all ticked" test below from being true of
        // nothing.
        if (group.empty()) return;
        std::int64_t total = 0;
        bool all = true;
        for (const int i : group) {
            total += list[static_cast<std::size_t>(i)].sizeBytes;
            all = all && out.ticks.count(list[static_cast<std::size_t>(i)].id) > 0;
        }
        const int g = static_cast<int>(shown.groups.size());
        // Read before the header is appended, so rows.size() is the header's own row number.
        // setLeftoverTick uses it to reach the header from one of its files.
        shown.groups.push_back({static_cast<int>(rows.size()), static_cast<qint64>(group.size()), tickable});
        shown.rows.push_back({g, -1});
        rows.append({{QStringLiteral("rowKey"), key},
                     {QStringLiteral("kind"), QStringLiteral("group")},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("icon"), icon},
                     {QStringLiteral("color"), color},
                     {QStringLiteral("countText"), tr("(%n 项)", nullptr, static_cast<int>(group.size()))},
                     {QStringLiteral("sizeText"), bytesText(total)},
                     {QStringLiteral("checked"), all},
                     {QStringLiteral("path"), QString()},
                     {QStringLiteral("last"), false},
                     {QStringLiteral("reasonText"), QString()}});
        for (std::size_t k = 0; k < group.size(); ++k) {
            const LeftoverFile* file = &list[static_cast<std::size_t>(group[k])];
            // The size before the push is the row this file is about to take. bulkTick looks files
            // up here by id when it replays ticks.
            shown.rowOf.emplace(file->id, static_cast<int>(shown.rows.size()));
            shown.rows.push_back({g, group[k]});
            // One reason at most is shown: a refusal goes before another application's claim on
            // the file, and that before the unfinished AppImage search.
            rows.append(
                {{QStringLiteral("rowKey"), QStringLiteral("file:") + OutsideText::key(file->url)},
                 {QStringLiteral("kind"), QStringLiteral("file")},
                 {QStringLiteral("title"), OutsideText::shown(file->url.filename())},
                 {QStringLiteral("icon"), QString()},
                 {QStringLiteral("color"), QString()},
                 {QStringLiteral("countText"), QString()},
                 {QStringLiteral("sizeText"), fromStd(file->formattedSize())},
                 {QStringLiteral("checked"), out.ticks.count(file->id) > 0},
                 {QStringLiteral("path"), OutsideText::shown(file->url)},
                 {QStringLiteral("last"), k + 1 == group.size()},
                 {QStringLiteral("reasonText"),
                  file->refusal                ? RunTimeText::shown(*file->refusal)
                  : !file->heldBy.empty()      ? tr("同名于本机的另一个应用「%1」，也是它的文件，不会随本应用移除")
                                                     .arg(OutsideText::shown(file->heldBy))
                  : file->beyondAppImageSearch ? tr("可能属于未搜索到的 AppImage")
                                               : QString()}});
        }
    };
    // The order of the kinds here is the order of the groups on screen; within a group the files
    // keep the order of the list.
    for (LeftoverKind kind : AppManagerKit::allLeftoverKinds()) {
        std::vector<int> group;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].kind == kind && !list[i].possiblyInUse && !list[i].refusal)
                group.push_back(static_cast<int>(i));
        addGroup(group, QStringLiteral("kind:") + fromStd(AppManagerKit::rawValue(kind)),
                 AppListLogic::kindTitle(kind), fromStd(AppManagerKit::iconName(kind)),
                 AppListLogic::kindColor(kind), true);
    }
    // Files an AppImage may be using come last, apart; only the user ticks them, one by one.
    std::vector<int> inUse;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].possiblyInUse && !list[i].refusal) inUse.push_back(static_cast<int>(i));
    addGroup(inUse, QStringLiteral("inUse:"), tr("可能仍在使用（AppImage）"),
             QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("#FF9500"), false);
    // What the Trash would refuse is shown with its reason and can never be ticked.
    std::vector<int> refused;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].refusal) refused.push_back(static_cast<int>(i));
    addGroup(refused, QStringLiteral("refused:"), tr("无法移至废纸篓"), QStringLiteral("xmark.octagon.fill"),
             QStringLiteral("#FF3B30"), false);
    // Counted after the last group is added and before shown is moved away, since countTicks reads
    // both its rows and its groups.
    out.figures = countTicks(shown, out.ticks);
    // What changes from the rows shown is found here too: the GUI thread only replays it.
    out.rows = RowListModel::prepare(std::move(rows), std::move(shownRows), roles, keyRole);
    out.shown = Platform::shareReleasedOnWorker(std::move(shown), false);
    return out;
}

// Rebuilds the leftover rows when the list to show is another one. Lists are compared by pointer,
// not by content, so a refresh with nothing new costs no rebuild. initial starts the ticks from
// the exact matches; force rebuilds the same list.
void AppManagerScreenModel::refreshLeftoverRows(bool initial, bool force) {
    AppManagerKit::SharedLeftoverList files = currentLeftovers();
    if (!initial && !force && files == m_leftoverSource) return;
    m_leftoverSource = files;
    // Raising the number outdates any build still on its way. While it differs from
    // m_leftoverRowsShown, the rows on screen are not yet the ones asked for.
    const std::uint64_t build = ++m_leftoverRowsWanted;
    if (!files || files->empty()) {
        // Nothing to list: emptied at once, in O(1).
        m_leftoverRowsShown = build;
        m_leftovers->clear();
        // An empty list rather than null: the other methods read m_leftoverShown without testing
        // it.
        m_leftoverShown = std::make_shared<const LeftoverShown>();
        m_ticks.clear();
        m_tickFigures = {};
        ++m_selectionVersion;
        finishWhenShown();
        return;
    }
    // All that the worker needs is captured here, on the calling thread, as copies or snapshots,
    // so later ticks cannot change what it reads. The selection number tells afterwards whether
    // there were any.
    BaseKit::WorkerPool::shared().post([gate = m_gate, files, ticks = m_ticks.snapshot(), initial,
                                        shownRows = m_leftovers->shownRows(), roles = m_leftovers->roles(),
                                        keyRole = m_leftovers->keyRole(), build,
                                        selection = m_selectionVersion] {
        BuiltLeftovers built = buildLeftovers(files, ticks, initial, shownRows, roles, keyRole);
        gate->post(
            [built = std::move(built), build, selection, initial](AppManagerScreenModel& self) mutable {
                if (build != self.m_leftoverRowsWanted) return Platform::releaseOnWorker(std::move(built));
                // Ticked meanwhile: made again with those ticks.
                if (selection != self.m_selectionVersion) {
                    Platform::releaseOnWorker(std::move(built));
                    // m_leftoverSource already holds this list, so without force a rebuild that is
                    // not initial would return early and leave the old rows standing.
                    return self.refreshLeftoverRows(initial, true);
                }
                self.m_leftoverRowsShown = build;
                // Swapped, not assigned: the old list moves into built and goes to the worker with
                // it below. The rows, ticks and figures follow in the same call, so no tick can
                // fall between a new list and old rows.
                std::swap(self.m_leftoverShown, built.shown);
                self.m_leftovers->setPrepared(std::move(built.rows));
                self.m_ticks.replace(std::move(built.ticks));
                ++self.m_selectionVersion;
                self.m_tickFigures = std::move(built.figures);
                Platform::releaseOnWorker(std::move(built));
                // Comes before finishWhenShown, so whoever hears uninstallFinished finds the view
                // already up to date.
                self.refreshView();
                self.finishWhenShown();
            });
    });
}

// Holds uninstallFinished back until the newest rows asked for are on screen. Both ways a rebuild
// can end call it.
void AppManagerScreenModel::finishWhenShown() {
    if (!m_finishPending || m_leftoverRowsShown != m_leftoverRowsWanted) return;
    // Cleared before the signal, so that a slot which comes back here does not send it a second
    // time.
    m_finishPending = false;
    emit uninstallFinished();
}

// True when the application and each choosable leftover are ticked. With 4 choosable files ticked
// it holds whether or not a file possibly in use is ticked too; with none choosable it is false,
// since 0 equal to 0 would otherwise pass.
bool AppManagerScreenModel::allLeftoversSelected() const {
    return m_includeAppBundle && m_leftoverShown->choosable >= 1 &&
           m_tickFigures.choosable == m_leftoverShown->choosable;
}

// Works out a tick over many rows on a worker and applies it in one step. The group number matters
// to tickGroup and untickGroup alone, and refers to the list captured here, so it holds only while
// that list is shown.
void AppManagerScreenModel::bulkTick(BulkTick tick, int group) {
    const std::uint64_t bulk = ++m_bulkWanted;
    struct Ticked {
        std::set<Uuid> ids;
        TickFigures figures;
        RowListModel::Reticked rows;
    };
    BaseKit::WorkerPool::shared().post([gate = m_gate, shown = m_leftoverShown,
                                        base = m_leftovers->shownRows(), ticks = m_ticks.snapshot(), tick,
                                        group, bulk] {
        Ticked out;
        const std::vector<LeftoverFile> none;
        const std::vector<LeftoverFile>& list = shown->files ? *shown->files : none;
        // The new set is built up from the listed files rather than edited, so ids of files no
        // longer listed do not survive a bulk tick.
        for (const LeftoverShown::Row& row : shown->rows) {
            if (row.file < 0) continue;
            const LeftoverFile& file = list[static_cast<std::size_t>(row.file)];
            bool ticked = ticks.contains(file.id);
            const bool choosable = !file.possiblyInUse && !file.refusal;
            switch (tick) {
                case BulkTick::clearAll:
                    ticked = false;
                    break;
                case BulkTick::tickChoosable:
                    // Adds to the ticks there are: a file possibly in use that the user ticked by
                    // hand stays ticked. clearAll, in contrast, drops those as well.
                    ticked = ticked || choosable;
                    break;
                case BulkTick::tickGroup:
                    ticked = ticked || (row.group == group && choosable);
                    break;
                case BulkTick::untickGroup:
                    ticked = ticked && !(row.group == group && choosable);
                    break;
            }
            if (ticked && !file.refusal) out.ids.insert(file.id);
        }
        // Must come before the rows are prepared: a header's tick is read from these group counts.
        out.figures = countTicks(*shown, out.ids);
        out.rows =
            RowListModel::prepareRetick(std::move(base), QByteArrayLiteral("checked"), [&](std::size_t r) {
                if (r >= shown->rows.size()) return false;
                const LeftoverShown::Row& row = shown->rows[r];
                if (row.file >= 0) return out.ids.count(list[static_cast<std::size_t>(row.file)].id) > 0;
                // A header is ticked when its whole group is: 3 of 3 shows a tick, 2 of 3 does
                // not.
                return out.figures.groups[static_cast<std::size_t>(row.group)] ==
                       shown->groups[static_cast<std::size_t>(row.group)].size;
            });
        gate->post(
            [out = std::move(out), shown, tick, group, bulk](AppManagerScreenModel& self) mutable {
                if (bulk != self.m_bulkWanted) return Platform::releaseOnWorker(std::move(out));
                // Rows changed meanwhile: made again over what is shown now.
                if (shown != self.m_leftoverShown || !self.m_leftovers->setReticked(std::move(out.rows))) {
                    Platform::releaseOnWorker(std::move(out));
                    return self.bulkTick(tick, group);
                }
                self.m_bulkShown = bulk;
                // The set and the figures are both replaced before the replay below, because
                // setLeftoverTick adds to and subtracts from them. The replay calls it directly,
                // not toggleLeftover, so nothing is recorded again.
                self.m_ticks.replace(std::move(out.ids));
                ++self.m_selectionVersion;
                self.m_tickFigures = std::move(out.figures);
                Platform::releaseOnWorker(std::move(out));
                // What the user ticked since the press comes after it.
                for (const auto& [id, value] : std::exchange(self.m_ticksDuringBulk, {}))
                    if (const auto it = shown->rowOf.find(id); it != shown->rowOf.end())
                        self.setLeftoverTick(it->second, value);
                self.refreshView();
            });
    });
}

// Flips the tick of one file. Headers, refused files and rows out of range are ignored, so
// setLeftoverTick can count on a valid file row.
void AppManagerScreenModel::toggleLeftover(int row) {
    const LeftoverShown& shown = *m_leftoverShown;
    if (row < 0 || row >= m_leftovers->count() || static_cast<std::size_t>(row) >= shown.rows.size() ||
        !shown.files)
        return;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    if (at.file < 0) return;
    const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(at.file)];
    if (file.refusal) return;
    const bool ticked = !m_ticks.contains(file.id);
    // The value wanted is kept, not the fact of a flip. If a file is ticked while clearAll is
    // under way, the bulk result unticks it and the replay sets it to true again, whatever the
    // state in between.
    if (!ticksCurrent()) m_ticksDuringBulk.emplace_back(file.id, ticked);
    setLeftoverTick(row, ticked);
    refreshView();
}

// Sets one tick and brings the figures and the two rows concerned in line. The row must be a
// listed file that is not refused; the callers see to that, and refresh the view themselves.
void AppManagerScreenModel::setLeftoverTick(int row, bool ticked) {
    const LeftoverShown& shown = *m_leftoverShown;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    const LeftoverFile& file = (*shown.files)[static_cast<std::size_t>(at.file)];
    // One row and its group's: the counts follow the tick, nothing is walked.
    if (!m_ticks.set(file.id, ticked)) return;
    ++m_selectionVersion;
    const int sign = ticked ? 1 : -1;
    m_tickFigures.count += sign;
    // Unticking a file of 4096 bytes out of 10240 ticked leaves 6144.
    m_tickFigures.bytes += sign * file.sizeBytes;
    if (!file.possiblyInUse) m_tickFigures.choosable += sign;
    qint64& inGroup = m_tickFigures.groups[static_cast<std::size_t>(at.group)];
    inGroup += sign;
    const LeftoverShown::Group& group = shown.groups[static_cast<std::size_t>(at.group)];
    m_leftovers->setValue(row, QByteArrayLiteral("checked"), ticked);
    // The header follows from the count just changed: the third tick in a group of 3 ticks it, and
    // taking any one away unticks it.
    m_leftovers->setValue(group.row, QByteArrayLiteral("checked"), inGroup == group.size);
}

// Ticks or unticks a whole group from its header; rows of files are ignored.
void AppManagerScreenModel::toggleGroup(int row) {
    const LeftoverShown& shown = *m_leftoverShown;
    if (row < 0 || static_cast<std::size_t>(row) >= shown.rows.size()) return;
    const LeftoverShown::Row& at = shown.rows[static_cast<std::size_t>(row)];
    if (at.file >= 0) return;
    const LeftoverShown::Group& group = shown.groups[static_cast<std::size_t>(at.group)];
    // Only a kind's group ticks as one; the other groups are ticked file by file.
    if (!group.tickable) return;
    // A group ticked in part is filled up first: at 2 of 3 a press ticks the third, and the next
    // one unticks all three.
    const bool all = m_tickFigures.groups[static_cast<std::size_t>(at.group)] == group.size;
    bulkTick(all ? BulkTick::untickGroup : BulkTick::tickGroup, at.group);
}

// The application's own choice changes at once, while the leftovers follow when the bulk tick
// comes back; bulkTick then refreshes the view again.
void AppManagerScreenModel::toggleSelectAll() {
    if (allLeftoversSelected()) {
        m_includeAppBundle = false;
        bulkTick(BulkTick::clearAll);
    } else {
        const InstalledApp* app = selectedApp();
        // A protected application is never included by this; its choosable leftovers are still
        // ticked.
        m_includeAppBundle = !app || !app->isProtected;
        bulkTick(BulkTick::tickChoosable);
    }
    refreshView();
}

// Leaves the application itself out and adds the choosable leftovers to those already ticked.
void AppManagerScreenModel::selectLeftoversOnly() {
    m_includeAppBundle = false;
    bulkTick(BulkTick::tickChoosable);
    refreshView();
}

void AppManagerScreenModel::toggleIncludeAppBundle() {
    const InstalledApp* app = selectedApp();
    if (!app || app->isProtected) return;
    // m_selectionVersion need not rise, as no leftover's tick changes: an open confirmation
    // compares this flag on its own and is measured again by refreshView.
    m_includeAppBundle = !m_includeAppBundle;
    refreshView();
}

}  // namespace ZelkorPro
