#include "DiskExplorerModel.hpp"
#include "GuiGate.hpp"

#include "BookmarkManager.hpp"
#include "OutsideText.hpp"
#include "PathActions.hpp"
#include "ProStorageStore.hpp"
#include "RunTimeText.hpp"

#include <Platform/FolderBelow.hpp>
#include <Platform/Mounts.hpp>
#include <Platform/PathContainment.hpp>
#include <Platform/ReleaseOnWorker.hpp>
#include <Platform/Trash.hpp>
#include <Platform/UserDefaults.hpp>
#include <Platform/WorkerPool.hpp>

#include <QCoreApplication>
#include <QLocale>
#include <QVariantMap>

#include <climits>

namespace fs = std::filesystem;
using DiskAnalyzerKit::DiskAnalyzer;
using DiskAnalyzerKit::DiskEntry;

namespace ZelkorPro {

namespace {

QString localized(const char* text) { return QCoreApplication::translate("DiskExplorer", text); }

// Why the entry's name no longer leads to what was listed below the explorer's root.
std::optional<Platform::Sentence> swapRefusal(const std::optional<fs::path>& root, const DiskEntry& entry) {
    if (!root) return std::nullopt;
    const std::optional<Platform::FileIdentity> listed =
        entry.identity.inode != 0 ? std::optional(entry.identity) : std::nullopt;
    return Platform::swapRefusal(*root, entry.url, listed);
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
    connect(&store, &ProStorageStore::diskAnalyzerChanged, this, &DiskExplorerModel::analyzerChanged);
    connect(&store, &ProStorageStore::diskDirtyChanged, this, &DiskExplorerModel::refresh);
    rebuildRows();
    refresh();
    // ICU reads its calendar and pattern data from disk the first time a date is
    // formatted: a worker does it now, so the first rows' dates find it in memory.
    Platform::WorkerPool::shared().post([locale = QLocale().name().toStdString()] {
        mediumDateText(std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()), locale);
    });
}

DiskExplorerModel::~DiskExplorerModel() { m_gate->close(); }

const DiskEntry* DiskExplorerModel::entryAt(int row) const {
    if (row < 0 || row >= static_cast<int>(m_order.size())) return nullptr;
    return &m_listing->entries[m_order[static_cast<std::size_t>(row)]];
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
    // A large listing is put in order on a worker, whatever the order: the GUI thread
    // only takes the finished order, and the rows change once.
    if (listing->entries.size() <= inlineSortLimit) {
        auto order = sortedOrder(listing->entries, sort);
        installRows(std::move(listing), std::move(order));
        return;
    }
    Platform::WorkerPool::shared().post([gate = m_gate, listing = std::move(listing), sort, request]() mutable {
        auto order = sortedOrder(listing->entries, sort);
        gate->post([listing = std::move(listing), order = std::move(order), request](DiskExplorerModel& self) mutable {
            // Only the order asked for last is shown; a stale one is let go on a worker.
            if (request == self.m_orderRequest)
                self.installRows(std::move(listing), std::move(order));
            else
                Platform::releaseOnWorker(std::move(order));
        });
    });
}

void DiskExplorerModel::installRows(DiskAnalyzerKit::SharedListing listing, std::vector<std::uint32_t> order) {
    beginResetModel();
    std::swap(m_listing, listing);
    std::swap(m_order, order);
    endResetModel();
    // The rows replaced may have held the last reference to a listing of many entries:
    // a large listing frees itself on a worker whoever lets go of it (and so does a
    // stale order's), and the old order goes there too.
    Platform::releaseOnWorker(std::move(order));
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
    return parent.isValid() ? 0 : static_cast<int>(m_order.size());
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
            return entry->modificationDate
                       ? QString::fromStdString(mediumDateText(*entry->modificationDate, QLocale().name().toStdString()))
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
    // (a mount point, a folder holding one) is told so before anyone confirms.
    Platform::WorkerPool::shared().post([gate = m_gate, refusal = m_refusal, entry = *entry, root = m_analyzer->root(),
                                         request] {
        std::optional<Platform::Sentence> verdict = swapRefusal(root, entry);
        if (!verdict) verdict = refusal(entry.url);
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
    Platform::WorkerPool::shared().post([gate = m_gate, storeGate = m_store->gate(), entry, trash = m_trash,
                                         root = m_analyzer->root()] {
        // Where it lands is read before the move, while the item still exists.
        const fs::path folder = Platform::trashFolderFor(entry.url);
        // The move goes by name: it happens only while the name still leads to what was
        // listed and confirmed, through no link or mount put on its way meanwhile, and
        // what arrives in the Trash is checked to be it.
        std::optional<Platform::Sentence> failure = swapRefusal(root, entry);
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

void DiskExplorerModel::finishTrash(const DiskEntry& entry, std::optional<Platform::Sentence> failure,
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
            Platform::isSameOrInside(DiskAnalyzerKit::standardizedPath(trashFolder),
                                     DiskAnalyzerKit::standardizedPath(*current)))
            m_store->setDiskDirty(true);
        refresh();
    });
}

}  // namespace ZelkorPro
