#pragma once

#include <QtQml/qqmlregistration.h>

#include <BaseKit/Sentence.hpp>
#include <DiskAnalyzerKit/DiskAnalyzer.hpp>
#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ExplorerFormat.hpp"

namespace Platform {
class UserDefaults;
}

namespace ZelkorPro {

class GuiGate;

class BookmarkManager;
class ProStorageStore;

/// The space explorer screen over the storage store's disk analyzer: the sorted rows of
/// the current folder, the header, stale and empty states, the hidden-items choice
/// (kept under "diskExplorer.showHidden"), the sort order, walking in and back,
/// re-measuring, and moving one entry to the Trash after a confirmation.
///
/// Every change of the analyzer's folder restarts the store's watcher over the new
/// folder and clears the store's `diskDirty`. A move to the Trash runs on a worker
/// with the watcher held off for the moved item only; on success the entry leaves the
/// listings and the listings holding the Trash folder (which grew by what was moved)
/// are dropped, and a failure is shown with its reason. Properties notify through
/// `screenChanged` only when one of them changed. GUI thread only.
///
/// The rows are the analyzer's shared listing plus an order of positions into it:
/// publishing a listing copies nothing. A large listing is put in order on a worker;
/// the previous rows stay until the order arrives. When only a few rows left or arrived
/// (a move to the Trash, a rescan that found little new) the view is told exactly which,
/// at positions found on the same worker; the rows reset only when most of them change.
class DiskExplorerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasAccess READ hasAccess NOTIFY screenChanged)
    Q_PROPERTY(bool hasFolder READ hasFolder NOTIFY screenChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY screenChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY screenChanged)
    Q_PROPERTY(bool stale READ stale NOTIFY screenChanged)
    Q_PROPERTY(bool trashing READ trashing NOTIFY screenChanged)
    Q_PROPERTY(QString displayPath READ displayPath NOTIFY screenChanged)
    Q_PROPERTY(QString summaryText READ summaryText NOTIFY screenChanged)
    Q_PROPERTY(QString trashFailure READ trashFailure NOTIFY screenChanged)
    /// Folders of the listing that could not be read (its totals leave them out).
    Q_PROPERTY(int unreadableFolders READ unreadableFolders NOTIFY screenChanged)
    /// The confirmation's message for the entry chosen for the Trash; empty without one.
    Q_PROPERTY(QString pendingMessage READ pendingMessage NOTIFY screenChanged)
    /// Why the chosen entry cannot go to the Trash (it is or holds a mount point), told
    /// before the confirmation is given; empty when it can.
    Q_PROPERTY(QString pendingRefusal READ pendingRefusal NOTIFY screenChanged)
    /// The chosen entry was checked and may go: the confirmation's button is enabled.
    Q_PROPERTY(bool pendingReady READ pendingReady NOTIFY screenChanged)
    Q_PROPERTY(bool showHidden READ showHidden WRITE setShowHidden NOTIFY showHiddenChanged)
    /// An index of `sortOptions`.
    Q_PROPERTY(int sortOption READ sortOption WRITE setSortOption NOTIFY sortOptionChanged)
    Q_PROPERTY(QString sortSymbol READ sortSymbol NOTIFY sortOptionChanged)
    /// One map per option, in menu order: label, symbol.
    Q_PROPERTY(QVariantList sortOptions READ sortOptions CONSTANT)

public:
    static constexpr const char* showHiddenKey = "diskExplorer.showHidden";

    enum Role {
        NameRole = Qt::UserRole + 1,
        SizeTextRole,
        IsDirectoryRole,
        CountTextRole,
        FractionRole,
        AccentRole,  // "red", "orange", "blue" or "secondary"
        SymbolRole,
        DateTextRole,
        HiddenNameRole,
        PathRole,
    };

    /// Moves one item, listed with the identity given (when known), to the Trash; absent
    /// on success, else the reason. Runs on a worker.
    using TrashFunction = std::function<std::optional<BaseKit::Sentence>(
        const std::filesystem::path&, const std::optional<Platform::FileIdentity>&)>;
    /// Why an item must not go to the Trash, asked before the confirmation; absent when
    /// it may. Runs on a worker.
    using RefusalFunction = std::function<std::optional<BaseKit::Sentence>(const std::filesystem::path&)>;

    /// Listings up to this many entries, replacing no more rows than that, are put in
    /// order at once, on the GUI thread.
    static constexpr std::size_t inlineSortLimit = 4096;

    /// Over the process-wide store, home-folder access and user defaults.
    explicit DiskExplorerModel(QObject* parent = nullptr);
    /// Over `store`'s analyzer; the store must have its engines.
    DiskExplorerModel(ProStorageStore& store, BookmarkManager& bookmarks, Platform::UserDefaults& defaults,
                      QObject* parent = nullptr);
    ~DiskExplorerModel() override;

    void setTrashFunction(TrashFunction trash) { m_trash = std::move(trash); }
    void setRefusalFunction(RefusalFunction refusal) { m_refusal = std::move(refusal); }
    DiskAnalyzerKit::DiskAnalyzer& analyzer() const { return *m_analyzer; }
    const DiskAnalyzerKit::DiskEntry* entryAt(int row) const;

    bool hasAccess() const { return m_s.hasAccess; }
    bool hasFolder() const { return m_s.hasFolder; }
    bool scanning() const { return m_s.scanning; }
    bool canGoBack() const { return m_s.canGoBack; }
    bool stale() const { return m_s.stale; }
    bool trashing() const { return m_s.trashing; }
    QString displayPath() const { return m_s.displayPath; }
    QString summaryText() const { return m_s.summaryText; }
    QString trashFailure() const { return m_s.trashFailure; }
    int unreadableFolders() const { return m_s.unreadableFolders; }
    QString pendingMessage() const { return m_s.pendingMessage; }
    QString pendingRefusal() const { return m_s.pendingRefusal; }
    bool pendingReady() const { return m_s.pendingReady; }
    bool showHidden() const { return m_showHidden; }
    void setShowHidden(bool show);
    int sortOption() const { return static_cast<int>(m_sort); }
    void setSortOption(int option);
    QString sortSymbol() const;
    QVariantList sortOptions() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The screen is shown: takes the granted folder and lists it unless the analyzer
    /// already shows a folder (then the last folder stays, nothing is measured).
    Q_INVOKABLE void appear();
    /// The screen went away: ends the folder access and stops a first listing that is
    /// still running.
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void goBack();
    /// Measures the current folder again (cached listings ignored), then clears the
    /// stale flag.
    Q_INVOKABLE void rescan();
    /// Walks into the folder of this row; nothing for a file.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void reveal(int row) const;
    /// Chooses the row's entry for the Trash (the confirmation shows its message) and
    /// asks on a worker whether it may go.
    Q_INVOKABLE void requestTrash(int row);
    /// Moves the chosen entry to the Trash; nothing without one, or while it is not
    /// known to be allowed.
    Q_INVOKABLE void confirmTrash();

signals:
    void screenChanged();
    void showHiddenChanged();
    void sortOptionChanged();

private:
    struct Snapshot {
        bool hasAccess = false, hasFolder = false, scanning = false, canGoBack = false, stale = false,
             trashing = false, pendingReady = false;
        int unreadableFolders = 0;
        QString displayPath, summaryText, trashFailure, pendingMessage, pendingRefusal;
        bool operator==(const Snapshot&) const = default;
    };

    void analyzerChanged(int property);
    void rebuildRows();
    using Order = std::shared_ptr<const std::vector<std::uint32_t>>;
    // How the shown rows become the new ones: a reset, or the row ranges [first, last]
    // that leave (old positions, the last range first) and then arrive (new positions,
    // the first range first).
    struct RowChanges {
        bool reset = true;
        std::vector<std::pair<int, int>> removed, inserted;
        // The new order without the rows that arrive; set only when some do.
        Order kept;
    };
    static RowChanges rowChanges(const DiskAnalyzerKit::DiskListing& before,
                                 const std::vector<std::uint32_t>& beforeOrder,
                                 const DiskAnalyzerKit::DiskListing& after,
                                 const std::vector<std::uint32_t>& afterOrder);
    void installRows(DiskAnalyzerKit::SharedListing listing, Order order, RowChanges changes);
    void refresh();
    void finishTrash(const DiskAnalyzerKit::DiskEntry& entry, std::optional<BaseKit::Sentence> failure,
                     const std::filesystem::path& trashFolder);

    std::shared_ptr<GuiGate> m_gate;
    QPointer<ProStorageStore> m_store;
    BookmarkManager& m_bookmarks;
    Platform::UserDefaults& m_defaults;
    DiskAnalyzerKit::DiskAnalyzer* m_analyzer = nullptr;
    TrashFunction m_trash;
    RefusalFunction m_refusal;

    std::optional<std::filesystem::path> m_homeURL;
    bool m_appeared = false;
    bool m_firstScanRunning = false;
    bool m_showHidden = true;
    ExplorerSortOption m_sort = ExplorerSortOption::sizeDescending;
    std::optional<DiskAnalyzerKit::DiskEntry> m_pendingDelete;
    // The answer for m_pendingDelete: unknown until the check comes back.
    std::uint64_t m_pendingRequest = 0;
    std::optional<std::optional<BaseKit::Sentence>> m_pendingVerdict;
    int m_trashesRunning = 0;
    QString m_trashFailure;
    DiskAnalyzerKit::SharedListing m_listing;
    Order m_order;
    std::uint64_t m_orderRequest = 0;
    Snapshot m_s;
};

}  // namespace ZelkorPro
