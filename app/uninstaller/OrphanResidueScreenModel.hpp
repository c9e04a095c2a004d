#pragma once

#include <QtQml/qqmlregistration.h>

#include <AppManagerKit/AppManager.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "GuiGate.hpp"
#include "ResolvedItemPaths.hpp"
#include "RowListModel.hpp"
#include "TickSet.hpp"

namespace AppManagerKit {
class AppManager;
struct OrphanLeftover;
}

namespace ZelkorPro {

class ProStorageStore;
class HistoryStore;
class CleanerWhitelist;

/// The orphan residue screen: leftovers of apps that are gone, without those on the
/// never-clean list; the selection (empty after each scan: every row is a guess from a
/// folder's name, so the user ticks what goes), the bulk tick, and the
/// removal run that holds the watcher off, records the run in the history and reports
/// what went. Rows that failed to move stay listed and selected. The rows are built on a
/// worker (the never-clean check reads forms resolved off the GUI thread) and handed
/// over whole; a tick changes only its row and the counts. "Select all" and the removal
/// read the list on a worker: the GUI thread does no work in proportion to the list.
/// GUI thread only.
class OrphanResidueScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RowListModel* rows READ rows CONSTANT)
    /// Every text and flag the screen shows, by name (see buildView()).
    Q_PROPERTY(QVariantMap view READ view NOTIFY screenChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY screenChanged)
    /// The result's title: a run that moved nothing is not called done.
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY screenChanged)

public:
    /// Over the process-wide store, its app manager, the history and the never-clean list.
    explicit OrphanResidueScreenModel(QObject* parent = nullptr);
    OrphanResidueScreenModel(ProStorageStore& store, AppManagerKit::AppManager& manager, HistoryStore& history,
                             CleanerWhitelist& whitelist, QObject* parent = nullptr);
    ~OrphanResidueScreenModel() override;

    RowListModel* rows() const { return m_rows; }
    QVariantMap view() const { return m_view; }
    QString resultMessage() const { return m_resultMessage; }
    QString resultTitle() const { return m_resultMoved >= 1 ? tr("清理完成") : tr("未能清理"); }
    const TickSet& selectedIDs() const { return m_ticks; }
    /// No "select all" is on its way from a worker.
    bool ticksCurrent() const { return m_bulkShown == m_bulkWanted; }

    /// The screen's appearance: a first orphan scan when none was ever made.
    Q_INVOKABLE void appear();
    /// Empties the selection and scans (unless one runs); nothing is ticked afterwards.
    Q_INVOKABLE void scan(bool force = true);
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void toggleSelectAll();
    /// The confirmation opens: the selected rows are measured again on a worker, and
    /// the confirmation shows what they hold now (its button waits for that answer).
    Q_INVOKABLE void openConfirmation();
    Q_INVOKABLE void closeConfirmation();
    /// Moves the selected rows to the Trash; emits cleanFinished with the message set
    /// and the rows showing what stayed. What the confirmation measured is what each
    /// row is confirmed at: one that grew since stays.
    Q_INVOKABLE void cleanSelected();
    Q_INVOKABLE void whitelistRow(int row);
    Q_INVOKABLE void reveal(int row) const;
    Q_INVOKABLE void copyPath(int row) const;

signals:
    void screenChanged();
    void cleanFinished();

private:
    struct RowsInput;
    struct Shown;
    struct BuiltRows;
    /// The rows, the orphans they show in their order and their figures, from the list
    /// the manager published: made on a worker.
    static BuiltRows buildRows(const RowsInput& input);
    void installRows(BuiltRows built);
    /// One row's tick changed: the counts follow it.
    void countTick(const AppManagerKit::OrphanLeftover& orphan, bool ticked);
    void refreshView();
    const AppManagerKit::OrphanLeftover* orphanAt(int row) const;
    /// Every listed orphan that "all" may tick is ticked (at least one).
    bool allChoosableSelected() const;
    /// Ticks every choosable row (`all`) or none, worked out on a worker.
    void tickAll(bool all);
    /// The ids and paths of the chosen orphans, in row order.
    using Picked = std::vector<std::pair<FullCleanerKit::Uuid, std::string>>;
    /// Moves the chosen orphans, found on a worker, to the Trash.
    void trashChosen(std::vector<AppManagerKit::OrphanLeftover> chosen, std::shared_ptr<const Picked> picked,
                     std::vector<AppManagerKit::KeptItem> heldBack);
    /// Picked by the bulk actions: neither possibly in use nor refused by the Trash.
    static bool isChoosable(const AppManagerKit::OrphanLeftover& orphan);
    QVariantMap buildView() const;
    /// Reads on a worker what the desktop calls its file manager, for the row menu.
    void findFileManager();
    void managerChanged(int property);
    void refresh();

    QPointer<ProStorageStore> m_store;
    AppManagerKit::AppManager* m_manager = nullptr;
    QPointer<HistoryStore> m_history;
    QPointer<CleanerWhitelist> m_whitelist;
    RowListModel* m_rows;
    TickSet m_ticks;
    /// Counts whenever the selection changes, so a build knows whether its ticks still hold.
    std::uint64_t m_selectionVersion = 0;
    std::shared_ptr<const Shown> m_shown;
    /// The selection among the rows shown.
    qint64 m_selectedCount = 0;
    qint64 m_selectedChoosable = 0;
    std::int64_t m_selectedBytes = 0;
    std::uint64_t m_rowsWanted = 0;
    std::uint64_t m_bulkWanted = 0;
    std::uint64_t m_bulkShown = 0;
    /// Rows ticked one by one while a bulk tick was on its way: they come after it.
    std::vector<std::pair<FullCleanerKit::Uuid, bool>> m_ticksDuringBulk;
    bool m_finishPending = false;
    /// What the open confirmation measured of the selection, for the selection it was
    /// made for; absent while it measures.
    struct Confirmed {
        std::uint64_t selection = 0;
        std::map<FullCleanerKit::Uuid, std::int64_t> sizes;
        std::int64_t bytes = 0;
        qint64 count = 0;
        /// Chosen rows that cannot be read in full now: named, and left out of the move.
        std::map<FullCleanerKit::Uuid, AppManagerKit::KeptItem> unread;
    };
    std::shared_ptr<const Confirmed> m_confirmed;
    bool m_confirmOpen = false;
    std::uint64_t m_confirmRequest = 0;
    /// Measures the selection for the open confirmation.
    void measureConfirmation();
    bool confirmationCurrent() const { return m_confirmed && m_confirmed->selection == m_selectionVersion; }
    QString m_resultMessage;
    int m_resultMoved = 0;
    QVariantMap m_view;
    /// The desktop's name for its file manager; empty until read, or where it names none.
    QString m_fileManagerName;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
    /// Open while the store lives: what began holding its watcher off ends it.
    std::shared_ptr<GuiGate> m_storeGate;
    ResolvedItemPaths m_resolved{this};
};

}  // namespace ZelkorPro
