/*
 * Turns the state of the shared duplicate model into list rows and ready-made sentences for a
 * page, and passes the page's actions back to it. Signals from the model come in through the
 * constructor: sections and runs are turned into cached rows first, then `stateChanged` tells the
 * page to read its texts again. The texts are computed on each read from the model's latest
 * report, fold and undo. Scan, share and undo start in the model and finish later. Share and undo
 * are bracketed by a pair of suppression calls, and their result goes into the history.
 */
#include "DuplicateFoldScreenModel.hpp"

#include <BaseKit/ByteFormat.hpp>
#include <BaseKit/PathContainment.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <Platform/Xdg.hpp>
#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>

#include "ByteText.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "HistoryStore.hpp"
#include "InterfaceFormat.hpp"
#include "OutsideText.hpp"
#include "ProStorageStore.hpp"

namespace ZelkorPro {

// Binds each seam to the process-wide stores. `excludes` is the one seam tested before it is
// called, so a replacement set may leave it empty, but must fill every other seam that the
// exercised code reaches.
DuplicateScreenSeams DuplicateScreenSeams::standard() {
    DuplicateScreenSeams seams;
    seams.beginSuppression = [] { ProStorageStore::shared().beginSuppression(); };
    seams.endSuppression = [](std::vector<std::string> changed) {
        ProStorageStore::shared().endSuppressionAfterDelay(std::move(changed));
    };
    seams.record = [](qint64 bytes, qint64 items, const QStringList& categories) {
        recordCleanHistory(HistoryStore::shared(), bytes, items, categories);
    };
    seams.home = [] { return Platform::Xdg::homeDir(); };
    seams.now = [] { return std::chrono::system_clock::now(); };
    seams.excludes = [] { return CleanerWhitelist::shared().paths(); };
    return seams;
}

DuplicateFoldScreenModel::DuplicateFoldScreenModel(QObject* parent)
    : DuplicateFoldScreenModel(DuplicateFoldModel::shared(), DuplicateAutoShare::shared(),
                               DuplicateScreenSeams::standard(), parent) {}

// Holds references to both models, so they must outlive this object. The work is done by signal
// connections, and the two rebuilds at the end are needed because a model that already has
// sections or runs sends no signal for them.
DuplicateFoldScreenModel::DuplicateFoldScreenModel(DuplicateFoldModel& model, DuplicateAutoShare& autoShare,
                                                   DuplicateScreenSeams seams, QObject* parent)
    : QAbstractListModel(parent), m_model(model), m_autoShare(autoShare), m_seams(std::move(seams)) {
    for (auto signal : {&DuplicateFoldModel::activityChanged, &DuplicateFoldModel::reportChanged,
                        &DuplicateFoldModel::lastFoldChanged, &DuplicateFoldModel::lastUndoChanged,
                        &DuplicateFoldModel::rootCannotShareChanged})
        connect(&m_model, signal, this, &DuplicateFoldScreenModel::stateChanged);
    // The rows are rebuilt before `stateChanged` goes out, so a page that reacts by reading the
    // run list gets the new one. The sections handler below keeps the same order.
    connect(&m_model, &DuplicateFoldModel::runsChanged, this, [this] {
        rebuildRunRows();
        emit stateChanged();
    });
    connect(&m_model, &DuplicateFoldModel::sectionsChanged, this, [this] {
        rebuildRows();
        emit stateChanged();
    });
    connect(&m_model, &DuplicateFoldModel::selectedChanged, this, [this] {
        refreshChecks();
        emit stateChanged();
    });
    connect(&m_autoShare, &DuplicateAutoShare::frequencyChanged, this, &DuplicateFoldScreenModel::scheduleChanged);
    connect(&m_autoShare, &DuplicateAutoShare::lastRunChanged, this, &DuplicateFoldScreenModel::scheduleChanged);
    rebuildRows();
    rebuildRunRows();
}

// Gives back this screen's count in the model. Without it, a screen destroyed while in sight would
// leave the watcher count one too high, and the progress timer would go on ticking for nobody.
DuplicateFoldScreenModel::~DuplicateFoldScreenModel() {
    if (m_onScreen) m_model.watch(false);
}

// The early return keeps `watch` calls in pairs: two `true` calls in a row count one watcher, so
// one `false` brings the count back. The destructor relies on `m_onScreen` telling whether a count
// is still held.
void DuplicateFoldScreenModel::setOnScreen(bool onScreen) {
    if (onScreen == m_onScreen) return;
    m_onScreen = onScreen;
    m_model.watch(onScreen);
    // Left without a share: what the scan kept cached for one is not needed.
    if (!onScreen) m_model.releaseScanPages();
    emit onScreenChanged();
}

// Flattens the sections into one list: a header row for each, then the copies of expanded ones up
// to `listedCopies`, then one row for the remainder. `Row::copy` changes meaning with the type: an
// index for a copy row, the number left out for a rest row. With three copies over the limit, the
// rest row carries 3. Rows hold indexes into the model's sections and no data, so they have to be
// rebuilt whenever the sections change.
void DuplicateFoldScreenModel::rebuildRows() {
    beginResetModel();
    m_rows.clear();
    const auto& sections = m_model.sections();
    for (int s = 0; s < int(sections.size()); ++s) {
        m_rows.push_back({Row::Type::section, s, 0});
        // Expansion is remembered by kind and not by position, so a kind stays open when a new
        // scan or a share moves its section to another index.
        if (!m_expanded.count(sections[s].kind)) continue;
        const int count = int(sections[s].copies.size());
        for (int c = 0; c < std::min(count, listedCopies); ++c) m_rows.push_back({Row::Type::copy, s, c});
        if (count > listedCopies) m_rows.push_back({Row::Type::rest, s, count - listedCopies});
    }
    endResetModel();
}

// Announces the checked role for all rows, because toggling one copy can also change its section's
// check mark. Nothing is reset, as the rows themselves stay the same. The empty test avoids
// building an index for row -1.
void DuplicateFoldScreenModel::refreshChecks() {
    if (!m_rows.empty()) emit dataChanged(index(0), index(int(m_rows.size()) - 1), {CheckedRole});
}

// A flat list has no children, so a valid parent gets 0, as Qt's item models expect.
int DuplicateFoldScreenModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QHash<int, QByteArray> DuplicateFoldScreenModel::roleNames() const {
    return {{RowTypeRole, "rowType"},   {SectionRole, "section"},     {TitleRole, "title"},
            {SymbolRole, "symbol"},     {CountTextRole, "countText"}, {BytesTextRole, "bytesText"},
            {CheckedRole, "checked"},   {ExpandedRole, "expanded"},   {NameRole, "name"},
            {PathsTextRole, "pathsText"}, {PathRole, "path"},         {CopyIdRole, "copyId"}};
}

// Takes the answer from `rowData` and fills in a default of the role's type where that returned an
// invalid value. A role added with a number or boolean type needs its own case here, or rows
// without it answer with an empty string.
QVariant DuplicateFoldScreenModel::data(const QModelIndex& index, int role) const {
    QVariant value = rowData(index, role);
    if (value.isValid()) return value;
    // Every row answers every role, so the delegate's typed properties always get a value.
    switch (role) {
    case SectionRole:
    case CopyIdRole: return 0;
    case CheckedRole:
    case ExpandedRole: return false;
    default: return QString();
    }
}

QVariant DuplicateFoldScreenModel::rowData(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& row = m_rows[std::size_t(index.row())];
    const auto& sections = m_model.sections();
    // Rows are rebuilt only when the section signal arrives, so a read before that could meet a
    // shorter section list; such a row answers with defaults.
    if (row.section >= int(sections.size())) return {};
    const auto& section = sections[std::size_t(row.section)];
    switch (row.type) {
    case Row::Type::section:
        switch (role) {
        case RowTypeRole: return QStringLiteral("section");
        case SectionRole: return row.section;
        case TitleRole: return DuplicateFoldModel::kindTitle(section.kind);
        case SymbolRole: return DuplicateFoldModel::kindSymbol(section.kind);
        case CountTextRole: return tr("%n 份", nullptr, static_cast<int>(section.copies.size()));
        case BytesTextRole:
            return section.estimated ? tr("约 %1").arg(bytesText(section.bytes)) : bytesText(section.bytes);
        // Judged over the whole section, including copies beyond the listing limit, so the header
        // can be unchecked while every visible copy is checked.
        case CheckedRole: return m_model.isAllSelected(section.copies);
        case ExpandedRole: return m_expanded.count(section.kind) > 0;
        default: return {};
        }
    case Row::Type::rest:
        switch (role) {
        case RowTypeRole: return QStringLiteral("rest");
        case SectionRole: return row.section;
        case TitleRole: return tr("另有 %n 份未列出（已按勾选状态一并处理）", nullptr, static_cast<int>(row.copy));
        default: return {};
        }
    case Row::Type::copy: {
        const auto& copy = section.copies[std::size_t(row.copy)];
        switch (role) {
        case RowTypeRole: return QStringLiteral("copy");
        case SectionRole: return row.section;
        case NameRole: return OutsideText::shown(std::filesystem::path(copy.path).filename());
        case PathsTextRole: {
            QString keeper;
            const auto& breakdown = m_model.breakdown();
            // The copy's group is an index into the breakdown's groups. Without a breakdown, or
            // with an index out of range, the keeper stays empty and the row still shows the
            // copy's own path.
            if (breakdown && copy.group >= 0 && copy.group < std::int64_t(breakdown->groups.size()))
                keeper = shownPath(breakdown->groups[std::size_t(copy.group)].keeper());
            // The two-argument `arg` fills both places in one pass. Chained calls would search the
            // inserted path again, and a file name containing "%2" would then be filled with the
            // keeper.
            return tr("%1  =  %2").arg(shownPath(copy.path), keeper);
        }
        case PathRole: return OutsideText::key(copy.path);
        case BytesTextRole: return bytesText(copy.size);
        case CheckedRole: return m_model.selected().count(copy.id) > 0;
        case CopyIdRole: return qint64(copy.id);
        default: return {};
        }
    }
    }
    return {};
}

// Shortens a path to the part below the scanned root: with root "/home/u", "/home/u/a/b" becomes
// "a/b". One more character is skipped for the separator unless the root already ends in one, as
// "/" does. A path outside the root is shown whole. The empty test also guards `root.back()`,
// which is undefined on an empty string.
QString DuplicateFoldScreenModel::shownPath(const std::string& path) const {
    const auto& breakdown = m_model.breakdown();
    if (breakdown && !breakdown->root.empty() && BaseKit::isInside(path, breakdown->root)) {
        const std::string& root = breakdown->root;
        return OutsideText::shown(std::string_view(path).substr(root.back() == '/' ? root.size() : root.size() + 1));
    }
    return OutsideText::shown(std::string_view(path));
}

// Returns 0 when idle, 2 for a scan with no usable total yet, and 1 for all else. A scan moves
// from 2 to 1 once it is comparing and its total is above zero; folding and undoing give 1 from
// the start, even with a total of 0.
int DuplicateFoldScreenModel::stripMode() const {
    using K = DuplicateFoldModel::Activity::Kind;
    const auto& a = m_model.activity();
    if (a.kind == K::idle) return 0;
    if (a.kind == K::scanning && !(a.phase == DedupKit::ScanPhase::comparing && a.total > 0)) return 2;
    return 1;
}

QString DuplicateFoldScreenModel::stripText() const {
    using K = DuplicateFoldModel::Activity::Kind;
    const auto& a = m_model.activity();
    switch (a.kind) {
    case K::undoing: return tr("正在撤销共享");
    case K::folding: return tr("正在共享存储");
    case K::scanning:
        // Asks `stripMode` instead of testing the phase again, so the sentence and the mode always
        // change together. A comparing phase whose total is still 0 keeps the walking text.
        if (stripMode() == 1) return tr("正在比对内容");
        return tr("正在遍历文件 · 已检查 %1 个").arg(a.done);
    case K::idle: break;
    }
    return {};
}

// Returns 2 when there is something to list, 0 for a scan with nothing to show yet, and 1 when
// there is neither. A report wins over a running scan, so a rescan does not hide it; recorded runs
// alone give 2 only while no scan is running.
int DuplicateFoldScreenModel::contentMode() const {
    const bool scanning = m_model.activity().kind == DuplicateFoldModel::Activity::Kind::scanning;
    if (m_model.report()) return 2;
    if (!m_model.runs().empty()) return scanning ? 0 : 2;
    return scanning ? 0 : 1;
}

QString DuplicateFoldScreenModel::scanTitle() const { return hasReport() ? tr("重新扫描") : tr("开始扫描"); }

QString DuplicateFoldScreenModel::statusText() const {
    if (!m_model.report()) return tr("尚未扫描");
    std::int64_t shareable = 0;
    bool estimated = false;
    // Summed from the sections and not from the report, because the sections leave out copies
    // already folded or refused: the figure falls after a share while the file count stays that of
    // the scan. One estimated section makes the whole sum an estimate.
    for (const auto& section : m_model.sections()) shareable += section.bytes, estimated |= section.estimated;
    return tr("已扫描 %n 个文件 · 可释放磁盘空间 %1", nullptr,
              static_cast<int>(m_model.report()->filesScanned))
        .arg(estimated ? tr("约 %1").arg(bytesText(shareable)) : bytesText(shareable));
}

QString DuplicateFoldScreenModel::selectionText() const {
    return tr("已勾选 %n 份 · %1", nullptr, static_cast<int>(m_model.selectedCount()))
        .arg(m_model.selectedEstimated() ? tr("约 %1").arg(bytesText(m_model.selectedBytes()))
                                         : bytesText(m_model.selectedBytes()));
}

QString DuplicateFoldScreenModel::confirmTitle() const {
    return tr("让选中的 %n 份副本共享存储？", nullptr, static_cast<int>(m_model.selectedCount()));
}

QString DuplicateFoldScreenModel::confirmShareText() const {
    return m_model.selectedEstimated() ? tr("共享并释放磁盘空间约 %1").arg(bytesText(m_model.selectedBytes()))
                                       : tr("共享并释放磁盘空间 %1").arg(bytesText(m_model.selectedBytes()));
}

QString DuplicateFoldScreenModel::estimateText() const {
    bool estimated = false;
    for (const auto& section : m_model.sections()) estimated |= section.estimated;
    if (!estimated) return {};
    return tr(
        "带“约”的数字是估计值：这些副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员"
        "才能读出它们实际占用的磁盘空间，这里往少里估计。");
}

QString DuplicateFoldScreenModel::withheldText() const {
    const auto& report = m_model.report();
    if (!report || report->withheld <= 0) return {};
    return tr("另有 %n 组彼此克隆的副本未列出：只有管理员才能查明它们的存储是否还被其他文件占用，无法得知共享它们能释放多少空间。",
              nullptr, static_cast<int>(report->withheld));
}

namespace {

// Whether two byte figures differ by more than noise: the gap must exceed 2% of the promised
// figure, and at least 65536 bytes. For 1,000,000 promised, 2% is 20,000, so the limit is 65,536;
// for 10,000,000 it is 200,000. A gap equal to the limit does not count.
bool parts(std::int64_t measured, std::int64_t promised) {
    return std::abs(double(measured - promised)) > std::max(0.02 * std::abs(double(promised)), 65536.0);
}

}  // namespace

QString DuplicateFoldScreenModel::lastFoldText() const {
    const auto& fold = m_model.lastFold();
    if (!fold) return {};
    if (!fold->sharedAny()) {
        // Nothing changed on disk: the reasons are the news, never a count of none.
        QStringList why;
        // `refused` may hold nothing, and then neither branch adds a reason. Every refusal other
        // than "busy" is told as a record folder that could not be made, so a new refusal reason
        // needs its own branch here.
        if (fold->refused == "busy")
            why << tr("另一次共享或撤销正在进行");
        else if (fold->refused)
            why << tr("无法建立存放共享记录的私有文件夹 %1")
                       .arg(QString::fromStdString(m_model.context().supportDirectory.string()));
        for (const auto& [label, count] : DuplicateFoldModel::leftAloneLines(*fold))
            why << tr("%1 %2 个").arg(label).arg(count);
        return why.isEmpty() ? tr("未共享任何文件") : tr("未共享任何文件：%1").arg(why.join(tr("；")));
    }
    const bool about = fold->creditEstimated();
    // A copy shared in part counts: its storage changed and the record lists it.
    return about ? tr("已共享 %n 个文件，释放磁盘空间约 %1", nullptr, static_cast<int>(fold->sharedCount()))
                       .arg(bytesText(fold->freedShown()))
                 : tr("已共享 %n 个文件，释放磁盘空间 %1", nullptr, static_cast<int>(fold->sharedCount()))
                       .arg(bytesText(fold->freedShown()));
}

QString DuplicateFoldScreenModel::foldMeasureText() const {
    const auto& fold = m_model.lastFold();
    if (!fold || !fold->sharedAny()) return {};
    QStringList lines;
    // The credit is what each copy released by its own extents; the volume's change is
    // only a cross-check, which other programs move as well.
    if (fold->measuredDiffers()) {
        const std::int64_t change = fold->measuredBytes();
        lines << (change >= 0 ? tr("同期磁盘可用空间增加了 "
                                   "%1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的"
                                   "副本各自释放的空间。")
                                    .arg(bytesText(change))
                              : tr("同期磁盘可用空间减少了 "
                                   "%1：共享期间有其他程序改动了这个磁盘（写入或删除了文件），以上只计共享的"
                                   "副本各自释放的空间。")
                                    .arg(bytesText(-change)));
    }
    if (fold->creditEstimated())
        lines << tr(
            "“约”表示估计值：部分副本以压缩形式存储，或其存储块有一部分已被改写或与其他文件共享，只有管理员才能"
            "读出它们实际占用的磁盘空间，这里往少里估计。");
    return lines.join(QLatin1Char('\n'));
}

QStringList DuplicateFoldScreenModel::leftAloneLines() const {
    QStringList lines;
    const auto& fold = m_model.lastFold();
    // A share that shared nothing says its reasons in its headline.
    if (!fold || !fold->sharedAny()) return lines;
    for (const auto& [label, count] : DuplicateFoldModel::leftAloneLines(*fold))
        lines << tr("未处理 %1 个：%2").arg(count).arg(label);
    return lines;
}

QString DuplicateFoldScreenModel::foldRecordText() const {
    const auto& fold = m_model.lastFold();
    if (!fold || !fold->recordNotUpdated) return {};
    return tr("这次共享的记录未能写完（磁盘已满或记录文件夹无法写入）。已共享的文件完好无损，但这次共享暂时不会列在下方记录中，也暂时无法撤销；腾出空间后再打开本页，会按磁盘上的实际情况补全记录。");
}

QString DuplicateFoldScreenModel::undoRestoredText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo) return {};
    // An undo that restored nothing says so; the lines under it tell why.
    if (undo->restored == 0) return tr("未恢复任何文件");
    return tr("已恢复 %n 个文件的独立副本", nullptr, static_cast<int>(undo->restored));
}

QString DuplicateFoldScreenModel::undoGoneText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo || undo->gone == 0) return {};
    // Found at no name: deleted, or moved where nothing tells, and then still shared. Said
    // by name, never as restored nor as needing nothing.
    QStringList names;
    for (const auto& name : undo->goneNames) {
        // Stops after three names. With five gone names the sentence lists three and adds the
        // suffix, while the number in it comes from `gone`.
        if (names.size() == 3) break;
        names << OutsideText::inSentence(std::filesystem::path(name).filename().native());
    }
    const QString listed = names.join(tr("、")) + (undo->goneNames.size() > 3 ? tr(" 等") : QString());
    return tr("%n 个文件已不在共享时的位置（移到了别处或已删除），没有恢复：%1", nullptr, static_cast<int>(undo->gone))
        .arg(listed);
}

QString DuplicateFoldScreenModel::undoMeasureText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo || undo->restored == 0) return {};
    // What the restored files hold alone now, each read from its extents; the volume's
    // change over the undo is a cross-check.
    const QString taken =
        undo->takenEstimated ? tr("约 %1").arg(bytesText(undo->taken)) : bytesText(undo->taken);
    // The note appears only when a reading from before the undo exists and the two figures part.
    // An estimate errs low, so a larger measured figure proves nothing: with 10,000,000 estimated,
    // 12,000,000 measured adds no note, but 9,000,000 does.
    if (undo->freeBefore != 0 && parts(undo->comparedTaken(), undo->taken) &&
        (!undo->takenEstimated || undo->comparedTaken() < undo->taken))
        return tr("恢复的文件重新占用 %1（期间有其他程序改动了这个磁盘，磁盘可用空间的变化与此不同）")
            .arg(taken);
    return tr("恢复的文件重新占用 %1").arg(taken);
}

QString DuplicateFoldScreenModel::undoRemainingText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo || !(undo->stoppedForSpace || undo->failed > 0)) return {};
    QStringList why;
    if (undo->stoppedForSpace) why << tr("磁盘空间不足");
    for (const auto& [reason, count] : undo->failures) {
        const QString label = DuplicateFoldModel::undoReasonLabel(reason);
        // Different reasons can share one label, so a label already listed is skipped. The count
        // in the sentence adds files never reached and files that failed: 4 remaining and 2 failed
        // give 6.
        if (!why.contains(label)) why << label;
    }
    return tr("剩余 %n 个文件暂未恢复（%1），可稍后再撤销", nullptr, static_cast<int>(undo->remaining + undo->failed)).arg(why.join(tr("；")));
}

// Maps the engine's error strings by exact match; an error not named here falls through to the
// last sentence, that the record could not be read.
QString DuplicateFoldScreenModel::undoErrorText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo || !undo->error) return {};
    if (*undo->error == "busy") return tr("另一次共享或撤销正在进行，这次未恢复任何文件，可稍后再撤销");
    if (*undo->error == "support folder unavailable")
        return tr("无法建立存放共享记录的私有文件夹 %1，未恢复任何文件")
            .arg(QString::fromStdString(m_model.context().supportDirectory.string()));
    if (*undo->error == "record gone") return tr("这次共享已经撤销，它的记录已不在，未恢复任何文件");
    return tr("无法读取这次共享的记录，未恢复任何文件");
}

QString DuplicateFoldScreenModel::undoRecordText() const {
    const auto& undo = m_model.lastUndo();
    if (!undo || !undo->recordNotUpdated) return {};
    return tr("共享记录未能更新（磁盘已满或记录文件无法写入）：记录中仍列着已恢复的文件。文件本身已恢复完好；再次撤销这次共享时，已恢复的文件保持原样，不再占用空间。");
}

void DuplicateFoldScreenModel::rebuildRunRows() {
    // Built once per new run list: the page reads `runs` on every change of state, ten
    // times a second while a share or an undo goes on, and a date's text costs a locale.
    QVariantList list;
    for (const auto& run : m_model.runs()) {
        QVariantMap row;
        row.insert(QStringLiteral("dateText"),
                   QString::fromStdString(shortDateTimeText(run.date, interfaceLocaleName())));
        row.insert(QStringLiteral("filesText"), tr("%n 个文件", nullptr, static_cast<int>(run.files)));
        // The run's credit, what its files released; where the volume's change over the
        // run parts from it, something else changed the volume meanwhile.
        const QString credit = run.estimated ? tr("约 %1").arg(bytesText(run.bytes)) : bytesText(run.bytes);
        // An estimate errs low: only a change below it tells of another program.
        if (run.measured && parts(*run.measured, run.bytes) && (!run.estimated || *run.measured < run.bytes))
            row.insert(QStringLiteral("bytesText"), tr("%1（期间磁盘另有改动）").arg(credit));
        else
            row.insert(QStringLiteral("bytesText"), credit);
        list.append(row);
    }
    m_runRows = std::move(list);
}

// The range test comes before the cast, so a number from the page outside 0 to 2 is ignored and
// never becomes a frequency.
void DuplicateFoldScreenModel::setFrequency(int frequency) {
    if (frequency < 0 || frequency > 2) return;
    m_autoShare.setFrequency(DedupKit::AutoRun::Frequency(frequency));
}

QString DuplicateFoldScreenModel::lastRunText() const {
    const auto& last = m_autoShare.lastRun();
    if (!last || m_autoShare.frequency() == DedupKit::AutoRun::Frequency::off) return {};
    return tr("上次 %1").arg(
        QString::fromStdString(relativeDateText(*last, m_seams.now(), interfaceLocaleName())));
}

// `reloadRuns` is called on its own because `recoverRuns` does nothing when the engine has no
// `recover`. Where it has one, the list is loaded again once the cut-short records are finished.
void DuplicateFoldScreenModel::appear() {
    m_model.reloadRuns();
    m_model.recoverRuns();
    // Said when the folder is chosen, not only after a scan was tried.
    m_model.checkRoot(m_seams.home());
}

void DuplicateFoldScreenModel::scan() {
    // A share from this screen compares what the scan just read: its pages stay cached
    // for it, as for the automatic run, and the share lets them go group by group.
    m_model.scan(m_seams.home(), m_seams.excludes ? m_seams.excludes() : std::vector<std::string>{}, {},
                 /*shareFollows=*/true);
}

// An undo is left to run to its end: the return comes before the cancellation is touched. For a
// scan or share the call only asks for a stop, and the model becomes idle later, when the work has
// ended.
void DuplicateFoldScreenModel::stop() {
    if (m_model.activity().kind == DuplicateFoldModel::Activity::Kind::undoing) return;
    if (auto cancel = m_model.cancellation()) cancel->cancel();
}

// Suppression begins before the fold, so it covers the first change on disk. A refused fold calls
// the callback at once with nothing, so suppression still ends, with no paths, and no history
// entry is made.
void DuplicateFoldScreenModel::share() {
    m_seams.beginSuppression();
    // The callback takes its own copy of the seams and not `this`, since a share can finish after
    // the screen is gone.
    auto seams = m_seams;
    m_model.fold(
        [seams](std::optional<DedupKit::ReclaimSummary> summary) {
        seams.endSuppression(summary ? summary->sharedPaths() : std::vector<std::string>{});
        if (summary)
            seams.record(summary->freedShown(), qint64(summary->sharedCount()),
                         {QCoreApplication::translate("DuplicateFoldScreenModel", "重复文件共享")});
        },
        m_seams.excludes ? m_seams.excludes() : std::vector<std::string>{});
}

QString DuplicateFoldScreenModel::undoMessage(int row) const {
    const auto& runs = m_model.runs();
    if (row < 0 || row >= int(runs.size())) return {};
    const auto& run = runs[std::size_t(row)];
    // The undo writes each copy's own data again, whatever the share released: where a
    // snapshot or another clone held some of it before the share, the share freed less
    // than the undo takes. That reason is given only where a line saw such a holder.
    // Files changed, deleted or compressed since take less, so the figure is a bound.
    const QString takes = run.undoEstimated ? tr("约 %1").arg(bytesText(run.undoBytes)) : bytesText(run.undoBytes);
    // The longer sentence needs all three: a holder seen, an undo that costs more than the share
    // freed, and a gap that counts. With 10,000,000 freed and 10,150,000 to write, the gap of
    // 150,000 is under the 200,000 limit and the plain sentence is used.
    if (run.heldSeen && run.undoBytes > run.bytes && parts(run.undoBytes, run.bytes))
        return tr("%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间，多于这次共享释放的 "
                  "%2：快照或其他副本仍占着的数据，撤销时也要重新写入。空间不足时会先停下，剩余部分可稍后继续"
                  "。",
                  nullptr, static_cast<int>(run.files))
            .arg(takes, run.estimated ? tr("约 %1").arg(bytesText(run.bytes)) : bytesText(run.bytes));
    return tr("%n 个文件将重新拥有各自的数据，最多占用 %1 磁盘空间。空间不足时会先停下，剩余部分可稍后继续。",
              nullptr, static_cast<int>(run.files))
        .arg(takes);
}

void DuplicateFoldScreenModel::undo(int row) {
    const auto& runs = m_model.runs();
    // The idle test must come before `beginSuppression`: an undo the busy model ignores never
    // calls its callback, and suppression would then not be ended.
    if (row < 0 || row >= int(runs.size()) || !m_model.isIdle()) return;
    // A copy, because the model replaces its run list on a reload, which would leave a reference
    // into it dangling.
    const DedupKit::Run run = runs[std::size_t(row)];
    m_seams.beginSuppression();
    auto seams = m_seams;
    m_model.undo(run, [seams, run](DedupKit::Run::UndoResult result) {
        seams.endSuppression({});
        // The space an undo takes back, read from the restored files; the history shows
        // it as a negative amount so the totals stay true.
        (void)run;
        // With nothing restored the amount is 0, whatever `taken` holds. Otherwise 4096 bytes
        // taken are recorded as -4096.
        const std::int64_t taken = result.restored > 0 ? result.taken : 0;
        seams.record(-taken, result.restored,
                     {QCoreApplication::translate("DuplicateFoldScreenModel", "撤销重复文件共享")});
    });
}

void DuplicateFoldScreenModel::toggleExpanded(int section) {
    const auto& sections = m_model.sections();
    if (section < 0 || section >= int(sections.size())) return;
    const auto kind = sections[std::size_t(section)].kind;
    // `erase` returns how many entries it removed, so 0 means the kind was closed and has to be
    // opened.
    if (!m_expanded.erase(kind)) m_expanded.insert(kind);
    rebuildRows();
}

// Acts on every copy of the section, including those the list only counts in its rest row.
void DuplicateFoldScreenModel::setSectionSelected(int section, bool on) {
    const auto& sections = m_model.sections();
    if (section < 0 || section >= int(sections.size())) return;
    m_model.setSelected(sections[std::size_t(section)].copies, on);
}

void DuplicateFoldScreenModel::toggleCopy(qint64 id) { m_model.toggle(id); }

}  // namespace ZelkorPro
