#include "DiskExplorerModel.hpp"

#include <BaseKit/PathContainment.hpp>
#include <BaseKit/WorkerPool.hpp>
#include <DiskAnalyzerKit/BulkDirectoryWalker.hpp>
#include <DiskAnalyzerKit/ConfirmedSize.hpp>
#include <Platform/FolderBelow.hpp>
#include <Platform/Mounts.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <Platform/Trash.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/VolumesBelow.hpp>
#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>
#include <algorithm>
#include <climits>
#include <string_view>
#include <unordered_map>

#include "BookmarkManager.hpp"
#include "GuiGate.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"

namespace fs = std::filesystem;
using DiskAnalyzerKit::DiskAnalyzer;
using DiskAnalyzerKit::DiskEntry;

namespace ZelkorPro {

namespace {

QString localized(const char* text) { return QCoreApplication::translate("DiskExplorer", text); }

// Beyond this many separate ranges of rows leaving or arriving, one reset costs the view
// less than telling it of each.
constexpr std::size_t maxChangedRanges = 64;

// Orders are freed on a worker like the listings they index.
std::shared_ptr<const std::vector<std::uint32_t>> shareOrder(std::vector<std::uint32_t> order) {
    return Platform::shareReleasedOnWorker(std::move(order), false);
}

// The runs of set flags, as [first, last] ranges in ascending order.
std::vector<std::pair<int, int>> runsOf(const std::vector<bool>& flags) {
    std::vector<std::pair<int, int>> out;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (!flags[i]) continue;
        const std::size_t first = i;
        while (i + 1 < flags.size() && flags[i + 1]) ++i;
        out.emplace_back(static_cast<int>(first), static_cast<int>(i));
    }
    return out;
}

// Why the entry's name no longer leads to what was listed below the explorer's root.
std::optional<BaseKit::Sentence> swapRefusal(const std::optional<fs::path>& root, const DiskEntry& entry) {
    if (!root) return std::nullopt;
    const std::optional<Platform::FileIdentity> listed =
        entry.identity.inode != 0 ? std::optional(entry.identity) : std::nullopt;
    return Platform::swapRefusal(*root, entry.url, listed);
}

// The entry's size now, as the listing that showed it measured it: a file's allocation,
// a folder's walk on its own device, hidden entries only where the listing saw them.
std::int64_t sizeNow(const DiskEntry& entry) {
    if (!entry.isDirectory) return DiskAnalyzerKit::FastDiskUsage::measure(entry.url, false).bytes;
    const DiskAnalyzerKit::CancelFlag never;
    const std::optional<dev_t> device =
        entry.identity.inode != 0 ? std::optional<dev_t>(entry.identity.device) : std::nullopt;
    return DiskAnalyzerKit::BulkDirectoryWalker::measureTree(entry.url, entry.allBelowSeen, never, 2, device)
        .bytes;
}

}  // namespace

DiskExplorerModel::DiskExplorerModel(QObject* parent)
    : DiskExplorerModel(ProStorageStore::shared(), BookmarkManager::shared(), Platform::UserDefaults::standard(),
                        parent) {}

DiskExplorerModel::DiskExplorerModel(ProStorageStore& store, BookmarkManager& bookmarks,
                                     Platform::UserDefaults& defaults, QObject* parent)
    : QAbstractListModel(parent),
      m_gate(GuiGate::make(this)),
      m_store(&store),
      m_bookmarks(bookmarks),
      m_defaults(defaults),
      m_analyzer(store.diskAnalyzer()),
      m_trash([](const fs::path& item, const std::optional<Platform::FileIdentity>& listed) {
          return Platform::moveToTrash(item, Platform::readMounts(), listed);
      }),
      m_refusal([](const fs::path& item) { return Platform::mountRefusal(item, Platform::readMounts()); }) {
    Q_ASSERT(m_analyzer);
    m_showHidden = defaults.boolOr(showHiddenKey, true);
    m_listing = m_analyzer->listing();
    m_order = shareOrder({});
    connect(&store, &ProStorageStore::diskAnalyzerChanged, this, &DiskExplorerModel::analyzerChanged);
    connect(&store, &ProStorageStore::diskDirtyChanged, this, &DiskExplorerModel::refresh);
    rebuildRows();
    refresh();
    // ICU reads its calendar and pattern data from disk the first time a date is
    // formatted: a worker does it now, so the first rows' dates find it in memory.
    BaseKit::WorkerPool::shared().post([locale = interfaceLocaleName()] {
        mediumDateText(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()), locale);
    });
}

DiskExplorerModel::~DiskExplorerModel() { m_gate->close(); }

const DiskEntry* DiskExplorerModel::entryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_order->size())) return nullptr;
    return &m_listing->entries[(*m_order)[static_cast<std::size_t>(row)]];
}

void DiskExplorerModel::analyzerChanged(int property) {
    switch (static_cast<DiskAnalyzer::Property>(property)) {
        case DiskAnalyzer::Property::entries:
            rebuildRows();
            break;
        case DiskAnalyzer::Property::currentPath:
            // The new folder is watched from now on, and the old folder's stale mark
            // means nothing for it.
            if (m_appeared && m_store) {
                m_store->restartWatching();
                m_store->setDiskDirty(false);
            }
            break;
        default:
            break;
    }
    refresh();
}

void DiskExplorerModel::rebuildRows() {
    DiskAnalyzerKit::SharedListing listing = m_analyzer->listing();
    const ExplorerSortOption sort = m_sort;
    const std::uint64_t request = ++m_orderRequest;
    // A large listing is put in order, and compared with the rows shown, on a worker,
    // whatever the order: the GUI thread only takes the finished result.
    if (listing->entries.size() <= inlineSortLimit &&
        (m_order->size() <= inlineSortLimit || listing->entries.empty())) {
        Order order = shareOrder(sortedOrder(listing->entries, sort));
        RowChanges changes = rowChanges(*m_listing, *m_order, *listing, *order);
        installRows(std::move(listing), std::move(order), std::move(changes));
        return;
    }
    BaseKit::WorkerPool::shared().post([gate = m_gate, listing = std::move(listing), before = m_listing,
                                        beforeOrder = m_order, sort, request]() mutable {
        Order order = shareOrder(sortedOrder(listing->entries, sort));
        RowChanges changes = rowChanges(*before, *beforeOrder, *listing, *order);
        gate->post([listing = std::move(listing), order = std::move(order), changes = std::move(changes),
                    before, beforeOrder, request](DiskExplorerModel& self) mutable {
            // Only the order asked for last is shown (a stale one is freed on a worker),
            // and its changes hold only for the rows they were found against.
            if (request != self.m_orderRequest) return;
            if (self.m_listing != before || self.m_order != beforeOrder) changes = {};
            self.installRows(std::move(listing), std::move(order), std::move(changes));
        });
    });
}

DiskExplorerModel::RowChanges DiskExplorerModel::rowChanges(const DiskAnalyzerKit::DiskListing& before,
                                                            const std::vector<std::uint32_t>& beforeOrder,
                                                            const DiskAnalyzerKit::DiskListing& after,
                                                            const std::vector<std::uint32_t>& afterOrder) {
    RowChanges out;
    const std::size_t n = beforeOrder.size(), m = afterOrder.size();
    if (n == 0 || m == 0) return out;
    std::unordered_map<std::string_view, std::uint32_t> rowOf;
    rowOf.reserve(n);
    for (std::uint32_t r = 0; r < n; ++r) rowOf.emplace(before.entries[beforeOrder[r]].url.native(), r);
    // A row stays when an equal entry is in both, in the same order relative to the
    // others that stay; one that changed leaves and arrives anew.
    std::vector<bool> stays(n, false), arrives(m, false);
    std::size_t staying = 0;
    std::uint32_t lastStaying = 0;
    for (std::size_t j = 0; j < m; ++j) {
        const DiskEntry& entry = after.entries[afterOrder[j]];
        const auto it = rowOf.find(entry.url.native());
        if (it == rowOf.end() || !(before.entries[beforeOrder[it->second]] == entry) || stays[it->second]) {
            arrives[j] = true;
            continue;
        }
        // Rows that stay but move (another sort order): most rows change.
        if (staying > 0 && it->second < lastStaying) return out;
        lastStaying = it->second;
        stays[it->second] = true;
        ++staying;
    }
    if ((n - staying) + (m - staying) > std::max(n, m) / 2) return out;
    stays.flip();
    std::vector<std::pair<int, int>> removed = runsOf(stays);
    std::vector<std::pair<int, int>> inserted = runsOf(arrives);
    if (removed.size() + inserted.size() > maxChangedRanges) return out;
    std::reverse(removed.begin(), removed.end());
    if (!inserted.empty()) {
        std::vector<std::uint32_t> kept;
        kept.reserve(staying);
        for (std::size_t j = 0; j < m; ++j)
            if (!arrives[j]) kept.push_back(afterOrder[j]);
        out.kept = shareOrder(std::move(kept));
    }
    out.reset = false;
    out.removed = std::move(removed);
    out.inserted = std::move(inserted);
    return out;
}

void DiskExplorerModel::installRows(DiskAnalyzerKit::SharedListing listing, Order order, RowChanges changes) {
    // The rows replaced may hold the last reference to a listing of many entries, and to
    // its order: both free themselves on a worker whoever lets go of them.
    if (changes.reset) {
        beginResetModel();
        m_listing = std::move(listing);
        m_order = std::move(order);
        endResetModel();
        return;
    }
    const bool totalChanged = m_listing->totalSize != listing->totalSize;
    // Every row that stays reads the same in both listings: once the rows leaving are
    // gone, the new listing takes over unseen, and the rows arriving come into it.
    Order staying = changes.inserted.empty() ? order : changes.kept;
    for (std::size_t i = 0; i < changes.removed.size(); ++i) {
        const auto [first, last] = changes.removed[i];
        beginRemoveRows({}, first, last);
        if (i + 1 == changes.removed.size()) {
            m_listing = listing;
            m_order = staying;
        } else {
            std::vector<std::uint32_t> rest(*m_order);
            rest.erase(rest.begin() + first, rest.begin() + last + 1);
            m_order = shareOrder(std::move(rest));
        }
        endRemoveRows();
    }
    if (changes.removed.empty()) {
        m_listing = listing;
        m_order = staying;
    }
    for (std::size_t i = 0; i < changes.inserted.size(); ++i) {
        const auto [first, last] = changes.inserted[i];
        beginInsertRows({}, first, last);
        if (i + 1 == changes.inserted.size()) {
            m_order = order;
        } else {
            std::vector<std::uint32_t> grown(*m_order);
            grown.insert(grown.begin() + first, order->begin() + first, order->begin() + last + 1);
            m_order = shareOrder(std::move(grown));
        }
        endInsertRows();
    }
    // Each row's share of the folder follows the folder's total.
    if (totalChanged && !m_order->empty())
        emit dataChanged(index(0), index(static_cast<int>(m_order->size()) - 1), {FractionRole, AccentRole});
}

void DiskExplorerModel::refresh() {
    Snapshot s;
    s.hasAccess = m_homeURL.has_value();
    s.hasFolder = m_analyzer->currentPath().has_value();
    s.scanning = m_analyzer->state().isScanning();
    s.canGoBack = m_analyzer->canGoBack();
    s.stale = m_store && m_store->diskDirty();
    s.trashing = m_trashesRunning > 0;
    if (s.hasFolder) s.displayPath = ZelkorPro::displayPath(*m_analyzer->currentPath(), m_homeURL);
    s.summaryText = ZelkorPro::summaryText(m_analyzer->totalFiles(), m_analyzer->totalSize());
    s.trashFailure = m_trashFailure;
    s.unreadableFolders = static_cast<int>(std::min<std::int64_t>(m_analyzer->listing()->unreadableFolders, INT_MAX));
    if (m_pendingDelete) {
        s.pendingMessage =
            localized("\"%1\" (%2) will be moved to Trash.")
                .arg(OutsideText::shown(m_pendingDelete->name), bytesText(m_pendingDelete->sizeBytes));
        if (m_pendingVerdict && *m_pendingVerdict)
            s.pendingRefusal =
                localized("\"%1\" stays where it is: %2")
                    .arg(OutsideText::shown(m_pendingDelete->name), RunTimeText::shown(**m_pendingVerdict));
        s.pendingReady = m_pendingVerdict && !*m_pendingVerdict;
    }
    if (s == m_s) return;
    m_s = std::move(s);
    emit screenChanged();
}

void DiskExplorerModel::setShowHidden(bool show) {
    if (m_showHidden == show) return;
    m_showHidden = show;
    m_defaults.setBool(showHiddenKey, show);
    emit showHiddenChanged();
    if (const auto& current = m_analyzer->currentPath()) m_analyzer->scan(*current, m_showHidden, false);
}

void DiskExplorerModel::setSortOption(int option) {
    if (option < 0 || option > static_cast<int>(ExplorerSortOption::dateDescending) || option == sortOption()) return;
    m_sort = static_cast<ExplorerSortOption>(option);
    emit sortOptionChanged();
    rebuildRows();
}

QString DiskExplorerModel::sortSymbol() const { return QString::fromLatin1(sortInfo(m_sort).symbolName); }

QVariantList DiskExplorerModel::sortOptions() const {
    QVariantList out;
    for (int i = 0; i <= static_cast<int>(ExplorerSortOption::dateDescending); ++i) {
        const auto& info = sortInfo(static_cast<ExplorerSortOption>(i));
        out << QVariantMap{{QStringLiteral("label"), localized(info.label)},
                           {QStringLiteral("symbol"), QString::fromLatin1(info.symbolName)}};
    }
    return out;
}

int DiskExplorerModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_order->size());
}

QVariant DiskExplorerModel::data(const QModelIndex& index, int role) const {
    const DiskEntry* entry = entryAt(index.row());
    if (!entry) return {};
    switch (role) {
        case NameRole:
            return OutsideText::shown(entry->name);
        case SizeTextRole:
            // A folder with parts it could not read holds at least this much.
            return entry->unreadableFolders > 0 ? QStringLiteral("\u2265 ") + bytesText(entry->sizeBytes)
                                                : bytesText(entry->sizeBytes);
        case IsDirectoryRole:
            return entry->isDirectory;
        case CountTextRole:
            return entry->isDirectory && entry->fileCount > 0 ? QLocale().toString(qlonglong(entry->fileCount))
                                                              : QString();
        case FractionRole:
            return sizeFraction(*entry, m_listing->totalSize);
        case AccentRole:
            return QString::fromLatin1(entryColor(*entry, m_listing->totalSize));
        case SymbolRole:
            return QString::fromLatin1(entrySymbolName(*entry));
        case DateTextRole:
            return entry->modificationDate ? QString::fromStdString(mediumDateText(*entry->modificationDate,
                                                                                   interfaceLocaleName()))
                                           : QString();
        case HiddenNameRole:
            return !entry->name.empty() && entry->name.front() == '.';
        case PathRole:
            return OutsideText::key(entry->url);
        default:
            return {};
    }
}

QHash<int, QByteArray> DiskExplorerModel::roleNames() const {
    return {{NameRole, "name"},         {SizeTextRole, "sizeText"}, {IsDirectoryRole, "isDirectory"},
            {CountTextRole, "countText"}, {FractionRole, "fraction"}, {AccentRole, "accent"},
            {SymbolRole, "symbol"},     {DateTextRole, "dateText"}, {HiddenNameRole, "hiddenName"},
            {PathRole, "path"}};
}

void DiskExplorerModel::appear() {
    const auto home = m_bookmarks.startAccessing();
    m_appeared = true;
    if (!home) {
        refresh();
        return;
    }
    m_homeURL = home;
    refresh();
    if (m_analyzer->currentPath()) return;
    m_firstScanRunning = true;
    m_analyzer->scan(*home, m_showHidden, false, [this, gate = m_gate] {
        if (gate->isOpen()) m_firstScanRunning = false;
    });
}

void DiskExplorerModel::disappear() {
    m_appeared = false;
    m_bookmarks.stopAccessing();
    if (m_firstScanRunning) m_analyzer->cancel();
}

void DiskExplorerModel::goBack() { m_analyzer->goBack(m_showHidden); }

void DiskExplorerModel::rescan() {
    if (m_analyzer->state().isScanning() || !m_analyzer->currentPath()) return;
    QPointer<ProStorageStore> store = m_store;
    m_analyzer->refresh(m_showHidden, [store] {
        if (store) store->setDiskDirty(false);
    });
}

void DiskExplorerModel::open(int row) {
    const DiskEntry* entry = entryAt(row);
    if (!entry || !entry->isDirectory) return;
    m_analyzer->navigate(entry->url, m_showHidden);
}

void DiskExplorerModel::reveal(int row) const {
    if (const DiskEntry* entry = entryAt(row)) PathActions::reveal(entry->url);
}

void DiskExplorerModel::requestTrash(int row) {
    const DiskEntry* entry = entryAt(row);
    if (!entry) return;
    m_pendingDelete = *entry;
    m_pendingVerdict.reset();
    const std::uint64_t request = ++m_pendingRequest;
    refresh();
    // What the confirmation offers is what will happen: an entry the Trash would refuse
    // (a mount point, a folder holding one or another volume) is told so before anyone
    // confirms.
    BaseKit::WorkerPool::shared().post([gate = m_gate, refusal = m_refusal, entry = *entry,
                                        root = m_analyzer->root(), request] {
        std::optional<BaseKit::Sentence> verdict = swapRefusal(root, entry);
        if (!verdict) verdict = refusal(entry.url);
        // The listing's walk saw what the folder holds; one that left hidden entries out
        // did not see all of it, and the folder is walked for the rest.
        if (!verdict && entry.isDirectory && entry.otherVolume)
            verdict = Platform::holdsOtherVolume(*entry.otherVolume);
        else if (!verdict && entry.isDirectory && !entry.allBelowSeen)
            verdict = Platform::volumeBelowRefusal(entry.url);
        gate->post([verdict = std::move(verdict), request](DiskExplorerModel& self) mutable {
            if (request != self.m_pendingRequest) return;
            self.m_pendingVerdict = std::move(verdict);
            self.refresh();
        });
    });
}

void DiskExplorerModel::confirmTrash() {
    if (!m_pendingDelete || !m_store || !m_pendingVerdict || *m_pendingVerdict) return;
    const DiskEntry entry = *m_pendingDelete;
    m_store->beginSuppression();
    ++m_trashesRunning;
    m_trashFailure.clear();
    refresh();
    // Two hand-offs: the store's suppression ends whether or not this screen still
    // exists when the move is done; the screen hears of it only while it does.
    BaseKit::WorkerPool::shared().post([gate = m_gate, storeGate = m_store->gate(), entry, trash = m_trash,
                                        root = m_analyzer->root()] {
        // Where it lands is read before the move, while the item still exists.
        const fs::path folder = Platform::trashFolderFor(entry.url);
        // The move goes by name: it happens only while the name still leads to what was
        // listed and confirmed, through no link or mount put on its way meanwhile, and
        // what arrives in the Trash is checked to be it.
        std::optional<BaseKit::Sentence> failure = swapRefusal(root, entry);
        // What the user confirmed was its size then: measured again the way the listing
        // measured it, an entry that has grown beyond that stays.
        if (!failure) failure = DiskAnalyzerKit::grownSinceConfirmed(entry.sizeBytes, sizeNow(entry));
        if (!failure)
            failure = trash(entry.url, entry.identity.inode != 0 ? std::optional(entry.identity) : std::nullopt);
        storeGate->post([path = entry.url.native()](ProStorageStore& store) {
            store.endSuppressionAfterDelay(std::vector<std::string>{path});
        });
        gate->post([entry, failure = std::move(failure), folder](DiskExplorerModel& self) {
            self.finishTrash(entry, failure, folder);
        });
    });
}

void DiskExplorerModel::finishTrash(const DiskEntry& entry, std::optional<BaseKit::Sentence> failure,
                                    const fs::path& trashFolder) {
    if (failure) {
        --m_trashesRunning;
        m_trashFailure = localized("Could not move \"%1\" to the Trash: %2")
                             .arg(OutsideText::shown(entry.name), RunTimeText::shown(*failure));
        refresh();
        return;
    }
    // The listings are made smaller on a worker; the screen counts the move as running
    // until they are handed over.
    m_analyzer->remove(entry, [this, gate = m_gate, trashFolder] {
        if (!gate->isOpen()) return;
        --m_trashesRunning;
        // What moved still takes its space in the Trash: every listing that holds the
        // Trash folder is out of date rather than smaller.
        m_analyzer->invalidate(trashFolder);
        const auto& current = m_analyzer->currentPath();
        if (m_store && current &&
            BaseKit::isSameOrInside(DiskAnalyzerKit::standardizedPath(trashFolder),
                                    DiskAnalyzerKit::standardizedPath(*current)))
            m_store->setDiskDirty(true);
        refresh();
    });
}

}  // namespace ZelkorPro
