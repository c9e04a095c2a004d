#pragma once

#include <QtQml/qqmlregistration.h>

#include <Platform/FsChangeWatcher.hpp>
#include <QObject>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "StorageChangeRouter.hpp"

class QQmlEngine;
class QJSEngine;

namespace FullCleanerKit {
class FullCleaner;
}
namespace AICleanKit {
class AICleaner;
class AIModelSlimmer;
}
namespace AppManagerKit {
class AppManager;
struct AppManagerEnvironment;
}
namespace DiskAnalyzerKit {
class DiskAnalyzer;
}
namespace BaseKit {
class Executor;
}  // namespace BaseKit

namespace Platform {
class FsChangeWatcher;
}

namespace ZelkorPro {

class GuiGate;

class CleanerWhitelist;

/// One stored result the store keeps fresh: whether it was ever scanned, whether its
/// engine is working (scanning or cleaning), and how to scan it again. `scan` calls its
/// completion on the GUI thread. An empty target (no `scan`) stands for an engine this
/// build does not have yet: asking it to scan does nothing.
struct StorageScanTarget {
    std::function<bool()> hasScanDate;
    std::function<bool()> isBusy;
    std::function<void(bool force, std::function<void()> done)> scan;
    /// Every path the result lists now (absent: it lists none the store can see). A
    /// removal by any screen makes a result that still lists a removed path, or a path
    /// inside or around one, stale.
    std::function<std::vector<std::filesystem::path>()> listed = {};
    /// The same paths for a result too long to walk on the GUI thread: takes what the
    /// result holds now in O(1) (a shared snapshot) and gives back the walk, which runs
    /// on a worker. Used instead of `listed` when set; the flag follows the walk.
    std::function<std::function<std::vector<std::filesystem::path>()>()> listedLater = {};

    explicit operator bool() const { return static_cast<bool>(scan); }
};

/// The app list and the orphan list of `manager`, as the store keeps them fresh. The
/// manager must outlive what uses them.
StorageScanTarget appListTarget(AppManagerKit::AppManager& manager);
StorageScanTarget orphanListTarget(AppManagerKit::AppManager& manager);

/// The space explorer's folder and its cache, for invalidation by changes below it.
struct StorageAnalyzerLink {
    std::function<std::optional<std::filesystem::path>()> currentPath;
    std::function<void(const std::filesystem::path&)> invalidate;
};

/// Everything the store reaches outside itself; tests replace each piece.
struct StorageStoreSeams {
    StorageScanTarget fullClean, ai, models, apps, orphans;
    StorageAnalyzerLink analyzer;
    /// The current user's home folder with its layout, read anew on every use.
    std::function<Platform::HomeLayout()> layout;
    /// Runs `task` on the GUI thread after `delay` (monotonic); the store guards itself.
    std::function<void(std::chrono::milliseconds delay, std::function<void()> task)> after;
    /// (Re)starts the change watcher over these folders; batches come back through
    /// handleFileChanges on the GUI thread.
    std::function<void(std::vector<std::filesystem::path>)> watch;
    /// Where the app manager looks for applications; absent: this machine's places.
    std::shared_ptr<const AppManagerKit::AppManagerEnvironment> appEnvironment;
};

/// The storage domain's one model for the whole process: it owns the storage engines so
/// results survive moving between screens, decides when a first scan is due, and keeps
/// one dirty flag per result that turns on when the folders behind it change on disk.
///
/// Destructive work is bracketed by beginSuppression() and endSuppressionAfterDelay():
/// change batches arriving meanwhile are held back; when the last bracket has closed
/// (3 s after the work ended) the held changes below the removed items are dropped and
/// the rest count as ordinary changes. A scan is never started while its engine scans
/// or cleans. GUI thread only.
class ProStorageStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool fullCleanDirty READ fullCleanDirty NOTIFY fullCleanDirtyChanged)
    Q_PROPERTY(bool aiDirty READ aiDirty NOTIFY aiDirtyChanged)
    Q_PROPERTY(bool modelsDirty READ modelsDirty NOTIFY modelsDirtyChanged)
    Q_PROPERTY(bool appsDirty READ appsDirty NOTIFY appsDirtyChanged)
    Q_PROPERTY(bool orphansDirty READ orphansDirty NOTIFY orphansDirtyChanged)
    Q_PROPERTY(bool diskDirty READ diskDirty WRITE setDiskDirty NOTIFY diskDirtyChanged)
    Q_PROPERTY(qint64 suppressDepth READ suppressDepth NOTIFY suppressDepthChanged)

public:
    static constexpr std::chrono::milliseconds suppressionTail{3000};

    /// The process-wide store with the real engines and watcher, created on first use.
    static ProStorageStore& shared();
    static ProStorageStore* create(QQmlEngine*, QJSEngine*);

    /// A store over `seams` only (no engines of its own); starts watching at once.
    explicit ProStorageStore(StorageStoreSeams seams, QObject* parent = nullptr);
    /// A store with real engines for `home` that obey `whitelist`; seams left empty get
    /// the real layout, timer and watcher.
    ProStorageStore(const std::filesystem::path& home, CleanerWhitelist& whitelist, StorageStoreSeams seams,
                    QObject* parent = nullptr);
    ~ProStorageStore() override;

    /// The engines; null in a store built over seams.
    FullCleanerKit::FullCleaner* fullCleaner() const { return m_fullCleaner.get(); }
    AICleanKit::AICleaner* aiCleaner() const { return m_aiCleaner.get(); }
    AICleanKit::AIModelSlimmer* modelSlimmer() const { return m_modelSlimmer.get(); }
    /// The space explorer's analyzer: its folder, history and listings outlive the screen.
    DiskAnalyzerKit::DiskAnalyzer* diskAnalyzer() const { return m_diskAnalyzer.get(); }
    /// The uninstaller's model of installed applications and leftovers.
    AppManagerKit::AppManager* appManager() const { return m_appManager.get(); }

    /// Replace what the app list, the leftover search and the space explorer are
    /// (a store with real engines sets them to its own).
    void setAppTargets(StorageScanTarget apps, StorageScanTarget orphans);
    void setAnalyzer(StorageAnalyzerLink analyzer);

    bool fullCleanDirty() const { return m_fullCleanDirty; }
    bool aiDirty() const { return m_aiDirty; }
    bool modelsDirty() const { return m_modelsDirty; }
    bool appsDirty() const { return m_appsDirty; }
    bool orphansDirty() const { return m_orphansDirty; }
    bool diskDirty() const { return m_diskDirty; }
    qint64 suppressDepth() const { return m_suppressDepth; }
    /// Only the space explorer clears this, when it watches its new folder.
    void setDiskDirty(bool dirty);

    /// Start a scan when the result was never made (or `force`) and its engine is idle;
    /// the scan runs in the background.
    Q_INVOKABLE void scanFullCleanIfNeeded(bool force = false);
    Q_INVOKABLE void scanAIIfNeeded(bool force = false);
    Q_INVOKABLE void scanModelsIfNeeded(bool force = false);
    Q_INVOKABLE void scanAppsIfNeeded(bool force = false);
    /// Lists the installed apps first when there is no list; `done` runs when finished
    /// (also when nothing was due).
    void scanOrphansIfNeeded(bool force, std::function<void()> done);
    Q_INVOKABLE void scanOrphansIfNeeded(bool force = false) { scanOrphansIfNeeded(force, {}); }

    /// Scans again and clears the flag when done; refused (returns false, `done` not
    /// called) while the engine scans or cleans.
    bool rescanFullClean(std::function<void()> done = {});
    bool rescanAI(std::function<void()> done = {});
    bool rescanModels(std::function<void()> done = {});
    bool rescanApps(bool force, std::function<void()> done = {});

    /// The folders the watcher covers, resolved for the current home folder.
    std::vector<std::filesystem::path> watchedPaths() const;
    /// Starts the watcher again over watchedPaths() (the space explorer calls this after
    /// opening another folder).
    Q_INVOKABLE void restartWatching();

    /// One batch of changed paths from the watcher, each seen now.
    void handleFileChanges(const std::vector<std::string>& batch);
    /// One batch of changed paths, each with when the watcher saw it. A change seen
    /// before a result's latest scan began is in that result already: it never marks
    /// it stale, however late it arrives.
    void handleChangesSeen(const std::vector<Platform::FsChangeWatcher::Change>& batch);

    /// Raised right before a destructive operation starts.
    Q_INVOKABLE void beginSuppression();
    /// Called when it has finished: after 3 s the depth goes down by one (never below
    /// 0). `removed` are the items the operation removed; held changes below them are
    /// not counted as outside changes. Every other result that still lists one of them
    /// (or something inside or around one) is marked stale at once: its rows no longer
    /// match the disk.
    void endSuppressionAfterDelay(std::vector<std::string> removed = {});
    Q_INVOKABLE void endSuppressionAfterDelay(const QStringList& removed);
    /// The store's own hand-off: work that outlives the screen that started it (a move
    /// to the Trash ending its suppression) reaches the store through it.
    const std::shared_ptr<GuiGate>& gate() const { return m_gate; }

  signals:
    void fullCleanDirtyChanged();
    void aiDirtyChanged();
    void modelsDirtyChanged();
    void appsDirtyChanged();
    void orphansDirtyChanged();
    void diskDirtyChanged();
    void suppressDepthChanged();
    /// An engine property changed (the engine's own Property value).
    void fullCleanerChanged(int property);
    void aiCleanerChanged(int property);
    void modelSlimmerChanged(int property);
    void diskAnalyzerChanged(int property);
    void appManagerChanged(int property);

private:
    void installEngines(const std::filesystem::path& home, CleanerWhitelist& whitelist);
    StorageChangeRouter router() const;
    void setFlag(bool& flag, bool value, void (ProStorageStore::*signal)());
    bool rescan(StorageScanTarget& target, bool force, bool ProStorageStore::*flag,
                void (ProStorageStore::*signal)(), std::function<void()> done);
    void scanIfNeeded(StorageScanTarget& target, bool force, bool ProStorageStore::*flag,
                      void (ProStorageStore::*signal)());
    void endOneSuppression();
    void markListingsStale(const std::vector<std::string>& removed);

    StorageStoreSeams m_seams;
    /// Carries the engines' results, the watcher's batches and timers to this store
    /// while it exists; closed first thing in the destructor.
    std::shared_ptr<GuiGate> m_gate;
    std::unique_ptr<BaseKit::Executor> m_gui;
    std::unique_ptr<FullCleanerKit::FullCleaner> m_fullCleaner;
    std::unique_ptr<AICleanKit::AICleaner> m_aiCleaner;
    std::unique_ptr<AICleanKit::AIModelSlimmer> m_modelSlimmer;
    std::unique_ptr<DiskAnalyzerKit::DiskAnalyzer> m_diskAnalyzer;
    std::unique_ptr<AppManagerKit::AppManager> m_appManager;
    std::uint64_t m_linkTargetsGiven = 0;
    // The folders applications are installed in, for the home and data folder they were
    // found for: finding them reads Flatpak's configuration, and every batch of changes
    // is routed on the GUI thread.
    mutable std::string m_applicationFoldersFor;
    mutable std::vector<std::filesystem::path> m_applicationFolders;
    std::shared_ptr<Platform::FsChangeWatcher> m_watcher;

    bool m_fullCleanDirty = false;
    bool m_aiDirty = false;
    bool m_modelsDirty = false;
    bool m_appsDirty = false;
    bool m_orphansDirty = false;
    bool m_diskDirty = false;
    qint64 m_suppressDepth = 0;
    /// When each result's latest scan began (the full clean, AI, models, apps, orphans).
    std::array<std::optional<std::chrono::steady_clock::time_point>, 5> m_scanStarted;
    /// The watched folders that existed when watching last (re)started.
    std::vector<std::filesystem::path> m_watchedPresent;
    static std::vector<std::filesystem::path> presentOf(const std::vector<std::filesystem::path>& paths);
    /// Restarts watching where a watched folder appeared or went since it last started.
    void watchFoldersMadeSince();
    std::optional<std::chrono::steady_clock::time_point>* scanStartOf(bool ProStorageStore::*flag);
    std::vector<Platform::FsChangeWatcher::Change> m_heldChanges;
    std::vector<std::string> m_removedWhileSuppressed;
    /// Why each result (as m_scanStarted) is stale: a change the watcher saw, and the
    /// paths another screen removed while the result still listed them. A result stale
    /// only by such removals is fresh again once it no longer lists any of them (its own
    /// clean found them gone and dropped them).
    struct StaleCause {
        bool changed = false;
        std::vector<std::string> removed;
    };
    std::array<StaleCause, 5> m_staleCauses;
    StaleCause* staleCauseOf(const bool& flag);
    /// Clears each flag whose only cause was removals its result no longer lists.
    void dropStaleRemovalsNoLongerListed();
};

}  // namespace ZelkorPro
