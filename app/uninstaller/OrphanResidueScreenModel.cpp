#include "OrphanResidueScreenModel.hpp"

#include <AppManagerKit/AppManager.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <DiskAnalyzerKit/FastDiskUsage.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <map>

#include "AppListLogic.hpp"
#include "CleanHistory.hpp"
#include "CleanerWhitelist.hpp"
#include "FileManagerName.hpp"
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
    m_storeGate = GuiGate::make(&store);
    connect(&store, &ProStorageStore::appManagerChanged, this, &OrphanResidueScreenModel::managerChanged);
    connect(&store, &ProStorageStore::orphansDirtyChanged, this, &OrphanResidueScreenModel::refresh);
    connect(&whitelist, &CleanerWhitelist::pathsChanged, this, &OrphanResidueScreenModel::refresh);
    findFileManager();
    refresh();
}

void OrphanResidueScreenModel::findFileManager() {
    BaseKit::WorkerPool::shared().post([gate = m_gate] {
        gate->post([name = FileManagerName::read()](OrphanResidueScreenModel& self) {
            self.m_fileManagerName = name;
            self.refreshView();
        });
    });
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
    TickSet::Snapshot ticks;
    /// Ticks of orphans no longer listed are dropped (after a removal); otherwise they
    /// stay, for a row that is listed again.
    bool dropUnlisted = false;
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
    std::int64_t listBytes = 0, inUseBytes = 0, choosableBytes = 0;
    qint64 listCount = 0, inUseCount = 0, refusedCount = 0, choosable = 0;
    /// What was shown as refused, for the result of a removal run.
    std::vector<AppManagerKit::KeptItem> refused;
};

struct OrphanResidueScreenModel::BuiltRows {
    std::shared_ptr<const Shown> shown;
    RowListModel::Prepared rows;
    /// The paths whose forms were not known yet.
    std::vector<fs::path> unresolved;
    /// The ticks the rows show, and their counts among the rows.
    std::set<Uuid> ticks;
    qint64 tickedCount = 0, tickedChoosable = 0;
    std::int64_t tickedBytes = 0;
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
        if (isChoosable(orphan)) {
            ++shown.choosable;
            shown.choosableBytes += orphan.sizeBytes;
        }
        if (input.ticks.contains(orphan.id)) {
            ++out.tickedCount;
            out.tickedBytes += orphan.sizeBytes;
            if (isChoosable(orphan)) ++out.tickedChoosable;
            if (input.dropUnlisted) out.ticks.insert(orphan.id);
        }
    }
    if (!input.dropUnlisted && input.ticks.base) {
        out.ticks = *input.ticks.base;
        for (const auto& [id, ticked] : input.ticks.changes)
            if (ticked)
                out.ticks.insert(id);
            else
                out.ticks.erase(id);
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
             {QStringLiteral("checked"), input.ticks.contains(orphan.id)},
             {QStringLiteral("inUseText"), orphan.beyondAppImageSearch ? tr("可能属于未搜索到的 AppImage")
                                           : orphan.possiblyInUse     ? tr("可能仍在使用（AppImage）")
                                                                      : QString()},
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

const OrphanLeftover* OrphanResidueScreenModel::orphanAt(int row) const {
    return row >= 0 && row < static_cast<int>(m_shown->orphans.size())
               ? &m_shown->orphans[static_cast<std::size_t>(row)]
               : nullptr;
}

bool OrphanResidueScreenModel::allChoosableSelected() const {
    return m_shown->choosable >= 1 && m_selectedChoosable == m_shown->choosable;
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
    // Where the search for AppImages stopped short, the screen says so and where: what
    // it did not reach may hold the AppImage any of these settings belong to.
    QString cutShort;
    if (const auto& stop = m_manager ? m_manager->orphanAppImageSearchCutShort() : std::nullopt) {
        cutShort = tr("AppImage 的搜索读完 %1 项后停在 %2：这里其余的内容和之后的文件夹都未搜索，那里可能还有 "
                      "AppImage。因此以下残留都不算作已卸载应用的残留，而是单独列为“可能属于未搜索到的 AppImage”，全选不会选中它们。")
                       .arg(QLocale().toString(static_cast<qulonglong>(stop->entriesRead)),
                            UninstallerText::appImageSearchStop(*stop, m_manager->homeURL()));
    }
    v[QStringLiteral("cutShortText")] = cutShort;
    v[QStringLiteral("revealMenuText")] = FileManagerName::revealMenuText(m_fileManagerName);
    v[QStringLiteral("hasRows")] = hasRows;
    v[QStringLiteral("allSelected")] = allSelected;
    v[QStringLiteral("selectAllText")] = allSelected ? tr("取消全选") : tr("全选所有残留");
    v[QStringLiteral("selectedCountText")] = tr("已选 %n 项残留", nullptr, static_cast<int>(m_selectedCount));
    v[QStringLiteral("selectedBytesText")] = tr("预计可释放 %1").arg(bytesText(m_selectedBytes));
    v[QStringLiteral("trashEnabled")] = m_selectedCount >= 1;
    // The confirmation names what the selection holds now, measured when it opened; its
    // button waits for that figure.
    const bool confirmed = confirmationCurrent();
    v[QStringLiteral("confirmReady")] = confirmed && m_confirmed->count >= 1;
    QString confirmMessage =
        !confirmed ? tr("正在重新计算选中的 %n 项残留现在的大小…", nullptr, static_cast<int>(m_selectedCount))
        : m_confirmed->count < 1 && !m_confirmed->unread.empty()
            ? tr("选中的残留现在都不能移动，没有可移动的项目。")
            : tr("选中的 %1 项残留文件将被安全移至系统废纸篓，共释放 %2。可在废纸篓中随时还原。")
                  .arg(m_confirmed->count)
                  .arg(bytesText(m_confirmed->bytes));
    // What it found it cannot read in full is named and held back, never confirmed at
    // the part read.
    if (confirmed)
        for (const auto& [id, item] : m_confirmed->unread)
            confirmMessage += QLatin1Char('\n') + tr("%1 不会移动：%2").arg(OutsideText::shown(item.url.filename()),
                                                                         RunTimeText::shown(item.reason));
    v[QStringLiteral("confirmMessage")] = confirmMessage;
    return v;
}

void OrphanResidueScreenModel::refresh() {
    RowsInput input;
    // The manager's list is taken as it is, shared: the worker walks it.
    if (m_manager) input.orphans = m_manager->orphanList();
    if (m_whitelist && m_whitelist->count() > 0) input.list = m_whitelist->snapshot();
    input.forms = m_resolved.known();
    // Taken without a copy of the set; a build that meets later ticks is made again.
    input.ticks = m_ticks.snapshot();
    input.dropUnlisted = m_finishPending;
    input.shown = m_rows->shownRows();
    input.roles = m_rows->roles();
    input.keyRole = m_rows->keyRole();
    const std::uint64_t build = ++m_rowsWanted;
    const std::uint64_t selection = m_selectionVersion;
    BaseKit::WorkerPool::shared().post(
        [gate = m_gate, input = std::move(input), build, selection]() mutable {
            BuiltRows built = buildRows(input);
            Platform::releaseOnWorker(std::move(input));
            gate->post([built = std::move(built), build, selection](OrphanResidueScreenModel& self) mutable {
                // Only the build asked for last is shown; a stale one is freed on a worker.
                if (build != self.m_rowsWanted) return Platform::releaseOnWorker(std::move(built));
                // The paths answer on this model's own gate, only while it (and so m_resolved) lives.
                if (!built.unresolved.empty())
                    self.m_resolved.resolve(built.unresolved, [&self] { self.refresh(); });
                if (selection != self.m_selectionVersion) {
                    Platform::releaseOnWorker(std::move(built));
                    return self.refresh();
                }
                self.installRows(std::move(built));
            });
        });
    refreshView();
}

void OrphanResidueScreenModel::installRows(BuiltRows built) {
    std::swap(m_shown, built.shown);
    m_rows->setPrepared(std::move(built.rows));
    m_ticks.replace(std::move(built.ticks));
    ++m_selectionVersion;
    m_selectedCount = built.tickedCount;
    m_selectedChoosable = built.tickedChoosable;
    m_selectedBytes = built.tickedBytes;
    Platform::releaseOnWorker(std::move(built));
    // The open confirmation names the selection as the rows now show it.
    if (m_confirmOpen) measureConfirmation();
    refreshView();
    if (m_finishPending) {
        m_finishPending = false;
        emit cleanFinished();
    }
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
    m_ticks.clear();
    m_ticksDuringBulk.clear();
    ++m_selectionVersion;
    ++m_bulkWanted;
    m_bulkShown = m_bulkWanted;
    m_selectedCount = m_selectedChoosable = 0;
    m_selectedBytes = 0;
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
    const bool ticked = !m_ticks.contains(orphan->id);
    m_ticks.set(orphan->id, ticked);
    if (!ticksCurrent()) m_ticksDuringBulk.emplace_back(orphan->id, ticked);
    ++m_selectionVersion;
    countTick(*orphan, ticked);
    m_rows->setValue(row, QByteArrayLiteral("checked"), ticked);
    if (m_confirmOpen) measureConfirmation();
    refreshView();
}

void OrphanResidueScreenModel::toggleSelectAll() {
    tickAll(!allChoosableSelected());
}

void OrphanResidueScreenModel::tickAll(bool all) {
    const std::uint64_t bulk = ++m_bulkWanted;
    struct Ticked {
        std::set<Uuid> ids;
        RowListModel::Reticked rows;
    };
    BaseKit::WorkerPool::shared().post([gate = m_gate, shown = m_shown, base = m_rows->shownRows(), all,
                                        bulk] {
        Ticked ticked;
        if (all)
            for (const OrphanLeftover& orphan : shown->orphans)
                if (isChoosable(orphan)) ticked.ids.insert(orphan.id);
        ticked.rows =
            RowListModel::prepareRetick(std::move(base), QByteArrayLiteral("checked"), [&](std::size_t row) {
                return all && row < shown->orphans.size() && isChoosable(shown->orphans[row]);
            });
        gate->post([ticked = std::move(ticked), shown, all, bulk](OrphanResidueScreenModel& self) mutable {
            if (bulk != self.m_bulkWanted) return Platform::releaseOnWorker(std::move(ticked));
            // Rows changed meanwhile: made again over what is shown now.
            if (shown != self.m_shown || !self.m_rows->setReticked(std::move(ticked.rows))) {
                Platform::releaseOnWorker(std::move(ticked));
                return self.tickAll(all);
            }
            self.m_ticks.replace(std::move(ticked.ids));
            ++self.m_selectionVersion;
            self.m_bulkShown = bulk;
            self.m_selectedCount = self.m_selectedChoosable = all ? shown->choosable : 0;
            self.m_selectedBytes = all ? shown->choosableBytes : 0;
            // What the user ticked since the press comes after it.
            for (const auto& [id, value] : std::exchange(self.m_ticksDuringBulk, {}))
                if (const auto it = shown->rowOf.find(id); it != shown->rowOf.end() && self.m_ticks.set(id, value)) {
                    self.countTick(shown->orphans[it->second], value);
                    self.m_rows->setValue(static_cast<int>(it->second), QByteArrayLiteral("checked"), value);
                }
            if (self.m_confirmOpen) self.measureConfirmation();
            self.refreshView();
        });
    });
}

void OrphanResidueScreenModel::openConfirmation() {
    m_confirmOpen = true;
    measureConfirmation();
}

void OrphanResidueScreenModel::closeConfirmation() {
    m_confirmOpen = false;
    ++m_confirmRequest;
}

void OrphanResidueScreenModel::measureConfirmation() {
    const std::uint64_t request = ++m_confirmRequest;
    const std::uint64_t selection = m_selectionVersion;
    m_confirmed.reset();
    refreshView();
    auto installedSince = m_manager ? m_manager->orphansInstalledSinceReader() : nullptr;
    BaseKit::WorkerPool::shared().post([gate = m_gate, shown = m_shown, ticks = m_ticks.snapshot(), request,
                                        selection, installedSince = std::move(installedSince)] {
        std::vector<OrphanLeftover> chosen;
        for (const OrphanLeftover& orphan : shown->orphans)
            if (ticks.contains(orphan.id)) chosen.push_back(orphan);
        auto confirmed = std::make_shared<Confirmed>();
        confirmed->selection = selection;
        // What is installed is read again as the confirmation opens: an application
        // installed since the scan keeps its files, named here as staying.
        const auto held = installedSince ? installedSince(chosen) : std::vector<std::optional<BaseKit::Sentence>>{};
        std::vector<fs::path> urls;
        std::vector<Uuid> ids;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            if (i < held.size() && held[i]) {
                confirmed->unread.emplace(chosen[i].id, AppManagerKit::KeptItem{chosen[i].url, *held[i]});
                continue;
            }
            urls.push_back(chosen[i].url);
            ids.push_back(chosen[i].id);
        }
        const auto usages = DiskAnalyzerKit::FastDiskUsage::measureAll(urls);
        for (std::size_t i = 0; i < ids.size() && i < usages.size(); ++i) {
            // What became unreadable since the scan is not confirmed at the part read.
            if (auto unread = AppManagerKit::notReadInFull(urls[i], usages[i])) {
                confirmed->unread.emplace(ids[i], AppManagerKit::KeptItem{urls[i], std::move(*unread)});
                continue;
            }
            confirmed->sizes.emplace(ids[i], usages[i].bytes);
            confirmed->bytes += usages[i].bytes;
            ++confirmed->count;
        }
        gate->post([confirmed = std::shared_ptr<const Confirmed>(std::move(confirmed)), request,
                    selection](OrphanResidueScreenModel& self) {
            if (request != self.m_confirmRequest) return;
            // The selection changed meanwhile (the rows were made again): measured anew.
            if (selection != self.m_selectionVersion) return self.measureConfirmation();
            self.m_confirmed = confirmed;
            self.refreshView();
        });
    });
}

void OrphanResidueScreenModel::cleanSelected() {
    if (!m_store || !m_manager) return;
    // Each row goes as the confirmation measured it: one that grew since then stays.
    std::shared_ptr<const Confirmed> confirmed = confirmationCurrent() ? m_confirmed : nullptr;
    m_confirmOpen = false;
    ++m_confirmRequest;
    m_confirmed.reset();
    // The watcher is held off from the press: the chosen rows are gathered on a worker.
    m_store->beginSuppression();
    BaseKit::WorkerPool::shared().post(
        [gate = m_gate, storeGate = m_storeGate, shown = m_shown, ticks = m_ticks.snapshot(), confirmed] {
            std::vector<OrphanLeftover> chosen;
            std::vector<AppManagerKit::KeptItem> heldBack;
            Picked picked;
            for (const OrphanLeftover& orphan : shown->orphans)
                if (ticks.contains(orphan.id)) {
                    // What the confirmation found unreadable was named there as staying.
                    if (confirmed)
                        if (const auto it = confirmed->unread.find(orphan.id); it != confirmed->unread.end()) {
                            heldBack.push_back(it->second);
                            continue;
                        }
                    chosen.push_back(orphan);
                    if (confirmed)
                        if (const auto it = confirmed->sizes.find(orphan.id); it != confirmed->sizes.end())
                            chosen.back().sizeBytes = it->second;
                    picked.emplace_back(orphan.id, orphan.url.string());
                }
            auto held = std::make_shared<std::vector<OrphanLeftover>>(std::move(chosen));
            auto paths = Platform::shareReleasedOnWorker(std::move(picked), false);
            storeGate->post([gate, held, paths, heldBack = std::move(heldBack)](ProStorageStore& store) mutable {
                if (!gate->isOpen()) {
                    Platform::releaseOnWorker(std::move(*held));
                    return store.endSuppressionAfterDelay(std::vector<std::string>{});
                }
                gate->post([held, paths, heldBack = std::move(heldBack)](OrphanResidueScreenModel& self) mutable {
                    self.trashChosen(std::move(*held), paths, std::move(heldBack));
                });
            });
        });
}

void OrphanResidueScreenModel::trashChosen(std::vector<OrphanLeftover> chosen,
                                           std::shared_ptr<const Picked> picked,
                                           std::vector<AppManagerKit::KeptItem> heldBack) {
    auto gate = m_gate;
    auto storeGate = m_storeGate;
    m_manager->trashOrphans(std::move(chosen), [gate, storeGate, shown = m_shown, picked,
                                                heldBack = std::move(heldBack)](AppManagerKit::UninstallResult result) mutable {
        result.kept.insert(result.kept.begin(), heldBack.begin(), heldBack.end());
        // What went, and the words for it, are made on a worker: a removal of thousands
        // names each item that stayed.
        auto held = std::make_shared<AppManagerKit::UninstallResult>(std::move(result));
        BaseKit::WorkerPool::shared().post([gate, storeGate, shown, picked, held] {
            std::vector<std::string> removed;
            for (const auto& [id, path] : *picked)
                if (held->moved.count(id)) removed.push_back(path);
            // With nothing moved the text opens with why (each item that stayed and its
            // reason), never with a sentence of success about nothing.
            QStringList lines;
            if (held->leftoversTrashed >= 1)
                lines << tr("已将 %n 处孤立残留安全移至废纸篓，共释放 %1。", nullptr,
                            static_cast<int>(held->leftoversTrashed))
                             .arg(bytesText(held->bytesFreed));
            // What was shown as refused stays too: the result names it with the rest.
            std::vector<AppManagerKit::KeptItem> kept = held->kept;
            kept.insert(kept.end(), shown->refused.begin(), shown->refused.end());
            if (const QString stayed = keptItemsText(kept); !stayed.isEmpty()) lines << stayed;
            if (held->keptByWhitelist >= 1)
                lines << tr("%n 项位于永不清理名单中，已保留未动。", nullptr, static_cast<int>(held->keptByWhitelist));
            if (lines.isEmpty()) lines << tr("未移动任何孤立残留：没有选中可移动的项目。");
            const QString message = lines.join(QLatin1Char('\n'));
            const std::int64_t bytes = held->bytesFreed;
            const int moved = held->leftoversTrashed;
            storeGate->post(
                [gate, removed = std::move(removed), message, bytes, moved](ProStorageStore& store) mutable {
                    store.endSuppressionAfterDelay(std::move(removed));
                    gate->post([message, bytes, moved](OrphanResidueScreenModel& self) {
                        if (self.m_history)
                            recordCleanHistory(*self.m_history, bytes, moved, {tr("孤立残留")});
                        self.m_resultMessage = message;
                        self.m_resultMoved = moved;
                        // Moved rows drop out with the rows of the shortened list; what failed
                        // stays selected. Finished once the rows show what stayed.
                        self.m_finishPending = true;
                        self.refresh();
                        emit self.screenChanged();
                    });
                });
        });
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
