#pragma once

#include <QtQml/qqmlregistration.h>

#include <AppManagerKit/AppManager.hpp>
#include <FullCleanerKit/FullCleanModel.hpp>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <map>
#include <memory>
#include <tuple>

#include "AppListLogic.hpp"
#include "GuiGate.hpp"
#include "RowListModel.hpp"
#include "TickSet.hpp"

namespace AppManagerKit {
class AppManager;
struct InstalledApp;
struct LeftoverFile;
}

namespace Platform {
class FsChangeWatcher;
}

namespace ZelkorPro {

class ProStorageStore;

/// The uninstaller screen: the app list with search, category and sort; the selected
/// app's detail pane (protection, size distribution, the bundle and leftover ticks);
/// the start page; and the uninstall flow with its confirmation and result texts.
///
/// Leftovers are shown and ticked only while they belong to the selected app: a search
/// that finishes for an app that is no longer selected changes nothing, so an uninstall
/// never receives another app's files. The watcher is held off around every removal.
/// Properties notify through `screenChanged` only when one of them changed. GUI thread
/// only.
class AppManagerScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY screenChanged)
    Q_PROPERTY(int filterCategory READ filterCategory WRITE setFilterCategory NOTIFY screenChanged)
    Q_PROPERTY(int sortOption READ sortOption WRITE setSortOption NOTIFY screenChanged)
    /// The selected row: its `appKey` (the listing path, which tells two installations
    /// or copies of one identifier apart).
    Q_PROPERTY(QString selectedAppKey READ selectedAppKey WRITE setSelectedAppKey NOTIFY screenChanged)
    Q_PROPERTY(QStringList filterTitles READ filterTitles CONSTANT)
    Q_PROPERTY(QStringList sortTitles READ sortTitles CONSTANT)
    Q_PROPERTY(RowListModel* apps READ apps CONSTANT)
    Q_PROPERTY(RowListModel* leftovers READ leftovers CONSTANT)
    /// The folders the leftover search really reads here, one row each, for the start
    /// page (kind colour, symbol, title, folder, match label).
    Q_PROPERTY(QVariantList locations READ locations CONSTANT)
    /// Every text and flag the screen shows, by name (see buildView()).
    Q_PROPERTY(QVariantMap view READ view NOTIFY screenChanged)
    Q_PROPERTY(QString resultText READ resultText NOTIFY screenChanged)

public:
    /// Over the process-wide store and its app manager.
    explicit AppManagerScreenModel(QObject* parent = nullptr);
    AppManagerScreenModel(ProStorageStore& store, AppManagerKit::AppManager& manager, QObject* parent = nullptr);
    ~AppManagerScreenModel() override;

    void classBegin() override {}
    void componentComplete() override;

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString& query);
    int filterCategory() const { return static_cast<int>(m_filter); }
    void setFilterCategory(int category);
    int sortOption() const { return static_cast<int>(m_sort); }
    void setSortOption(int option);
    QString selectedAppKey() const { return m_selectedAppKey; }
    /// A change of the selection resets the ticks and searches the new app's leftovers;
    /// only those named exactly after the app arrive ticked (a longer name is a guess).
    void setSelectedAppKey(const QString& key);
    /// The key a row of `app` has.
    static QString appKey(const AppManagerKit::InstalledApp& app);
    QStringList filterTitles() const { return AppListLogic::filterTitles(); }
    QStringList sortTitles() const { return AppListLogic::sortTitles(); }
    RowListModel* apps() const { return m_apps; }
    /// The app rows show the apps, filter, search and order asked for last (their build
    /// runs on a worker).
    bool appRowsCurrent() const { return m_appRowsShown == m_appRowsWanted; }
    RowListModel* leftovers() const { return m_leftovers; }
    QVariantList locations() const;
    QVariantMap view() const { return m_view; }
    QString resultText() const { return m_resultText; }
    bool includeAppBundle() const { return m_includeAppBundle; }
    const TickSet& selectedLeftovers() const { return m_ticks; }
    /// The leftover rows and ticks show what was asked for last (bulk ticks and the rows
    /// are worked out on a worker).
    bool ticksCurrent() const {
        return m_bulkShown == m_bulkWanted && m_leftoverRowsShown == m_leftoverRowsWanted;
    }

    /// The screen's appearance: the first app scan when none was ever made.
    Q_INVOKABLE void appear();
    /// Clears the selection and rescans (reusing no size) unless a scan runs.
    Q_INVOKABLE void refreshApps();
    /// The row menu's uninstall: selects the app; the caller then shows the dialog.
    Q_INVOKABLE void requestUninstall(const QString& key);
    /// The confirmation opens: what a package's removal takes is asked again, and the
    /// chosen files and the application are measured again, so that it shows the
    /// system as it is now (its confirm button waits for both answers).
    Q_INVOKABLE void openConfirmation();
    Q_INVOKABLE void closeConfirmation();
    Q_INVOKABLE void toggleLeftover(int row);
    Q_INVOKABLE void toggleGroup(int row);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void selectLeftoversOnly();
    Q_INVOKABLE void toggleIncludeAppBundle();
    /// Moves the bundle (when included) and the ticked leftovers to the Trash; emits
    /// uninstallFinished with `resultText` set.
    Q_INVOKABLE void performUninstall();
    /// Row actions by `appKey`; an empty key means the selected app.
    Q_INVOKABLE void revealApp(const QString& key) const;
    Q_INVOKABLE void copyBundleID(const QString& key) const;
    Q_INVOKABLE void copyInstallPath(const QString& key) const;
    Q_INVOKABLE void revealLeftover(int row) const;
    Q_INVOKABLE void copyLeftoverPath(int row) const;

signals:
    void screenChanged();
    void uninstallFinished();

private:
    const AppManagerKit::InstalledApp* selectedApp() const;
    const AppManagerKit::InstalledApp* appWithKey(const QString& key) const;
    /// The distinct folders the leftover search reads, in rule order.
    struct SearchedFolder;
    std::vector<SearchedFolder> searchedFolders() const;
    /// The manager's leftovers when they belong to the selected app, else none.
    AppManagerKit::SharedLeftoverList currentLeftovers() const;
    struct LeftoverShown;
    struct BuiltLeftovers;
    struct TickFigures {
        qint64 count = 0, choosable = 0;
        std::int64_t bytes = 0;
        /// Ticked files of each group, in group order.
        std::vector<qint64> groups;
    };
    enum class BulkTick { clearAll, tickChoosable, tickGroup, untickGroup };
    /// The leftover rows, their figures and ticks: made on a worker; `initial` ticks
    /// what is named exactly after the app.
    static BuiltLeftovers buildLeftovers(AppManagerKit::SharedLeftoverList files,
                                         const TickSet::Snapshot& ticks, bool initial,
                                         RowListModel::SharedRows shown, const QByteArrayList& roles,
                                         const QByteArray& keyRole);
    static TickFigures countTicks(const LeftoverShown& shown, const std::set<FullCleanerKit::Uuid>& ids);
    /// Builds the leftover rows again when the list they show changed (or `initial`).
    void refreshLeftoverRows(bool initial = false, bool force = false);
    void bulkTick(BulkTick tick, int group = -1);
    bool allLeftoversSelected() const;
    /// Ticks or unticks the file of one row: its row, its group's and the counts follow.
    void setLeftoverTick(int row, bool ticked);
    /// Tells of a finished removal once the leftover rows show what stayed.
    void finishWhenShown();
    /// The file behind a leftover row, from the bytes its key keeps.
    std::optional<std::filesystem::path> leftoverPath(int row) const;
    std::int64_t selectedBytes() const;
    QVariantMap buildView() const;
    struct AppRowsInput;
    struct BuiltAppRows;
    /// What the list column and the start page show of the whole list, counted with the
    /// rows on the worker.
    struct ListFigures {
        qint64 shown = 0;
        std::int64_t shownBytes = 0;
        qint64 all = 0;
        qint64 unprotected = 0;
        bool sizing = false;
    };
    /// The app list's rows and figures, from the list the manager published: made on a
    /// worker.
    static BuiltAppRows buildAppRows(const AppRowsInput& input);
    /// Builds the app rows again (the apps, the filter, the search or the order
    /// changed) and hands them over whole when done.
    void refreshAppRows();
    void installAppRows(BuiltAppRows built);
    QString packageRemovalText(const AppManagerKit::InstalledApp& app, qint64 ticked,
                               const QString& selectedText) const;
    /// Asks again what removing the selected package takes; the answer replaces the one
    /// shown, and until it comes the removal waits.
    void previewSelected();
    /// Searches the selected app's leftovers; what is found arrives with its first ticks.
    void searchSelectedLeftovers();
    /// Searches again when the preview shown names packages the leftovers were not
    /// searched for.
    void searchAgainForPackages();
    /// The preview shown is the selected app's, and answered.
    bool previewCurrent(const AppManagerKit::InstalledApp& app) const;
    /// Measures the chosen files and the application for the open confirmation.
    void measureConfirmation();
    /// What the open confirmation measured is for the selection shown now.
    bool confirmationCurrent() const;
    /// The ticked files the confirmation would move: those it found unreadable left out.
    qint64 confirmedTicks() const;
    /// Why the uninstall button cannot act, or empty when it can.
    QString uninstallBlockedText(const AppManagerKit::InstalledApp& app) const;
    /// Watches the package database, while packaged applications are listed here.
    void watchPackageDatabase();
    /// Finds the desktop's file manager on a worker.
    void findFileManager();
    void refresh();
    void refreshView();

    QPointer<ProStorageStore> m_store;
    AppManagerKit::AppManager* m_manager = nullptr;
    RowListModel* m_apps;
    RowListModel* m_leftovers;
    QString m_searchQuery;
    AppListLogic::AppFilterCategory m_filter = AppListLogic::AppFilterCategory::all;
    AppListLogic::AppSortOption m_sort = AppListLogic::AppSortOption::sizeDescending;
    QString m_selectedAppKey;
    TickSet m_ticks;
    TickFigures m_tickFigures;
    std::shared_ptr<const LeftoverShown> m_leftoverShown;
    /// The list the rows were last asked for from.
    AppManagerKit::SharedLeftoverList m_leftoverSource;
    std::uint64_t m_leftoverRowsWanted = 0;
    std::uint64_t m_leftoverRowsShown = 0;
    std::uint64_t m_bulkWanted = 0;
    std::uint64_t m_bulkShown = 0;
    /// Files ticked one by one while a bulk tick was on its way: they come after it.
    std::vector<std::pair<FullCleanerKit::Uuid, bool>> m_ticksDuringBulk;
    std::uint64_t m_selectionVersion = 0;
    bool m_finishPending = false;
    bool m_includeAppBundle = true;
    std::uint64_t m_leftoverRequest = 0;
    std::uint64_t m_appRowsWanted = 0;
    std::uint64_t m_appRowsShown = 0;
    ListFigures m_figures;
    /// What the package manager said a removal of the selected package would take.
    std::optional<AppManagerKit::RemovalPreview> m_preview;
    QString m_previewKey;
    std::uint64_t m_previewRequest = 0;
    /// What the open confirmation measured, for the app and the ticks it was made for.
    struct Confirmed {
        QString appKey;
        std::uint64_t selection = 0;
        bool includeApp = false;
        /// The bundle, AppImage or Flatpak deployment as it is now; absent where the
        /// listed figure stands (a package's removal, which its preview sized; a link).
        std::optional<std::int64_t> appBytes;
        std::map<FullCleanerKit::Uuid, std::int64_t> sizes;
        std::int64_t leftoverBytes = 0;
        /// Why the application cannot go as it is now: a folder inside it cannot be read.
        std::optional<BaseKit::Sentence> appUnread;
        /// Ticked files that cannot be read in full now: named, and left out of the move.
        std::map<FullCleanerKit::Uuid, AppManagerKit::KeptItem> unread;
    };
    std::shared_ptr<const Confirmed> m_confirmed;
    bool m_confirmOpen = false;
    bool m_confirmMeasuring = false;
    std::uint64_t m_confirmRequest = 0;
    /// The desktop's file manager as the desktop names it (its menu entry's Name), empty
    /// until found or when none is named: the reveal actions say where they go.
    QString m_fileManagerName;
    /// The preview whose packages the leftovers were last searched again for.
    std::uint64_t m_researchedFor = 0;
    /// dpkg's status file changes at every installation and removal.
    std::unique_ptr<Platform::FsChangeWatcher> m_packageWatch;
    QString m_resultText;
    QVariantMap m_view;
    // The query, filter, sort and selection last announced with the view.
    std::tuple<QString, AppListLogic::AppFilterCategory, AppListLogic::AppSortOption, QString> m_shownChoices{
        QString(), AppListLogic::AppFilterCategory::all, AppListLogic::AppSortOption::sizeDescending,
        QString()};
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
    /// Open while the store lives: what began holding its watcher off ends it.
    std::shared_ptr<GuiGate> m_storeGate;
};

}  // namespace ZelkorPro
