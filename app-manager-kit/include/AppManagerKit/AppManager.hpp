#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "AppManagerKit/Leftovers.hpp"
#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "BaseKit/Sentence.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "InstalledAppsKit/InstalledApp.hpp"
#include "InstalledAppsKit/InstalledCopies.hpp"
#include "Platform/HomeLayout.hpp"
#include "Platform/HomeRelativePaths.hpp"
#include "Platform/PackageManager.hpp"
#include "Platform/UserDefaults.hpp"

namespace AppManagerKit {

using InstalledAppsKit::FlatpakInstallation;
using InstalledAppsKit::InstalledCopy;
using InstalledAppsKit::InstalledPlaces;
using InstalledAppsKit::InstalledSet;

/// Measures paths; one usage per path, in order.
using Measurer = std::function<std::vector<DiskAnalyzerKit::FastDiskUsage::Usage>(
    const std::vector<std::filesystem::path>&)>;

/// Measures each path on a thread of its own at background priority (nice 10, idle
/// I/O class), so sizing applications never competes with what the user is doing.
std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> measureAtUtilityPriority(
    const std::vector<std::filesystem::path>& paths);

/// Where the manager looks; the defaults are this machine's places, tests use fixtures.
struct AppManagerEnvironment {
    /// Folders of ".app" bundles; absent: "/Applications" and "<home>/Applications".
    std::optional<std::vector<std::filesystem::path>> applicationFolders;
    /// Flatpak installations; absent: the user's and the system's.
    std::optional<std::vector<FlatpakInstallation>> flatpakInstallations;
    /// Interface languages for names; absent: from the environment.
    std::optional<std::vector<std::string>> languages;
    Measurer measure = measureAtUtilityPriority;
    /// Moves items to the Trash, one outcome per path: absent where it moved, else why it
    /// stayed; the identities (by position, where known) are what was listed at each name.
    /// BatchTrash::trashReporting by default; bundles, leftovers and orphans all go this
    /// one way.
    std::function<std::vector<std::optional<BaseKit::Sentence>>(
        const std::vector<std::filesystem::path>&, const std::vector<std::optional<Platform::FileIdentity>>&)>
        trash;
    /// Where what the manager learns of installed applications is kept across launches
    /// (the targets of removed links); absent: for this run only.
    Platform::UserDefaults* settings = nullptr;
    /// The Flatpak command that removes Flatpak applications, and how long it may take.
    std::string flatpakExecutable = "/usr/bin/flatpak";
    double flatpakTimeout = 600.0;
    /// Folders of desktop entries: an application installed through one (a
    /// distribution package, another copy) keeps its files. Absent: the user's data
    /// folder, each folder of $XDG_DATA_DIRS and the Flatpak export folders.
    std::optional<std::vector<std::filesystem::path>> desktopEntryFolders;
    /// Folders holding AppImages, whose names make files "possibly in use". Absent:
    /// the usual places below the home folder, /opt and /usr/local/bin.
    std::optional<std::vector<std::filesystem::path>> appImageFolders;
    /// Folders of the desktop entries the distribution's packages install, each one a
    /// packaged application. Absent: the folders of $XDG_DATA_DIRS for the user's own
    /// home, none for any other home (a fixture).
    std::optional<std::vector<std::filesystem::path>> packagedEntryFolders;
    /// Removes exactly the distribution's packages named (PackageKit by default, which
    /// refuses rather than take another), and tells what a removal of a package would
    /// take with it.
    std::function<Platform::PackageManager::Outcome(const std::vector<std::string>&)> removePackages;
    std::function<Platform::PackageManager::Outcome(const std::vector<std::string>&)> simulatePackageRemoval;
    /// What the files of these packages take (InstalledAppsKit::packageFileBytes by default).
    std::function<std::optional<std::int64_t>(const std::vector<std::string>&)> packageBytes;
    /// The package database file whose change means a removal may take something else
    /// now. Absent: dpkg's, wherever packaged applications are listed.
    std::optional<std::filesystem::path> packageDatabase;
    /// How many entries the search of the home for AppImages kept anywhere in it may
    /// read. Absent: InstalledPlaces' own bound.
    std::optional<std::size_t> appImageSearchBudget;
};

/// Where an orphan scan's search of the home for AppImages stopped at its bound: what
/// it did not reach may hold an AppImage whose settings are any of the orphans.
struct AppImageSearchCutShort {
    /// The folder being read when the bound was reached.
    std::filesystem::path stoppedIn;
    /// The entries it read.
    std::size_t entriesRead = 0;
    bool operator==(const AppImageSearchCutShort&) const = default;
};

/// What removing a packaged application would take with it, as the package manager
/// answered without changing anything.
struct RemovalPreview {
    /// Every package that would go, the application's own first.
    std::vector<std::string> packages;
    /// Why the package manager could not tell (or cannot remove anything here), or why
    /// the removal is refused (it would take a protected package).
    std::optional<BaseKit::Sentence> error;
    /// The command that removes it by hand, for when the package manager cannot; empty
    /// when the removal is refused, which the command would not be.
    std::string command;
    /// What the files dpkg lists for every package of `packages` take; absent when that
    /// cannot be told.
    std::optional<std::int64_t> bytes;
    bool operator==(const RemovalPreview&) const = default;
};

/// Gives a packaged application the size of its whole removal, as a preview found it:
/// `bytes`, or, where those are not known, none with the reason (`unknown`, else that
/// dpkg could not tell).
void applyRemovalSize(InstalledApp& app, const std::optional<std::int64_t>& bytes,
                      const std::optional<BaseKit::Sentence>& unknown);

/// The applications of one listing as the manager publishes them: shared, and never
/// changed once made, so a reader on any thread may hold it while it works. A change
/// (a size measured, an application removed) makes a new one on a worker; the one
/// replaced is freed on a worker by whoever drops it last.
struct InstalledAppList {
    std::vector<InstalledApp> apps;
    /// The position of the first record listed at each path (its bytes).
    std::unordered_map<std::string, std::size_t> byURL;

    explicit InstalledAppList(std::vector<InstalledApp> list = {});
    /// The first record listed at `bundleURL`, or none.
    const InstalledApp* at(const std::filesystem::path& bundleURL) const;
    /// Runs on the thread that makes each list, with its length: where the O(n) work of
    /// copying and indexing a listing happens.
    static inline std::atomic<void (*)(std::size_t apps)> madeHook{nullptr};
};
using SharedAppList = std::shared_ptr<const InstalledAppList>;
/// The orphaned leftovers of one scan, shared and never changed once made.
using SharedOrphanList = std::shared_ptr<const std::vector<OrphanLeftover>>;
/// The leftovers of one search, shared and never changed once made.
using SharedLeftoverList = std::shared_ptr<const std::vector<LeftoverFile>>;

/// A chosen item that stayed where it was, and why.
struct KeptItem {
    std::filesystem::path url;
    BaseKit::Sentence reason;
    bool operator==(const KeptItem&) const = default;
};

/// What one removal achieved.
struct UninstallResult {
    /// The application left: its bundle moved to the Trash, or the Flatpak was uninstalled.
    bool appTrashed = false;
    int leftoversTrashed = 0;
    /// The sizes of what moved to the Trash (freed once the Trash is emptied), each
    /// leftover as measured right before its move, or was uninstalled.
    std::int64_t bytesFreed = 0;
    /// The listed bundle was a symbolic link: only the link went, freeing its own size.
    bool removedLinkOnly = false;
    /// The leftovers stayed because the application still exists elsewhere (the
    /// link's target, or another listed copy with the same identifier).
    std::optional<std::filesystem::path> leftoversKeptFor;
    /// Chosen items left alone because they are on the never-clean list (the
    /// application itself included).
    int keptByWhitelist = 0;
    /// Why the application stayed, when it did; shown to the user.
    std::optional<BaseKit::Sentence> failureReason;
    /// Chosen leftovers or orphans that were tried and stayed, in the order chosen, each
    /// with its reason (those on the never-clean list are counted in keptByWhitelist).
    std::vector<KeptItem> kept;
    /// The identifiers of the chosen leftovers or orphans that went.
    std::set<Uuid> moved;
    /// For a packaged application, every package the package manager removed.
    std::vector<std::string> packagesRemoved;
    bool operator==(const UninstallResult&) const = default;
};

/// The uninstaller's model of installed applications.
///
/// Confined to its owner thread: construct it and call every member there. Listing and
/// measuring go to `workers`; results come back through `owner`, where properties
/// change and the observer runs. Work that finishes after destruction is dropped.
///
/// The application and orphan lists are shared snapshots: the owner thread takes one in
/// O(1) and never copies, compares, searches or frees a whole list itself. Changes to a
/// list (sizes, removals) are applied in the order asked, on a copy made on a worker,
/// and published when it is done; a change that meets a list published meanwhile by a
/// scan is made again on that one.
class AppManager {
public:
    enum class Property {
        apps,
        isScanning,
        homeURL,
        lastAppsScanDate,
        leftovers,
        orphanLeftovers,
        isScanningOrphans,
        lastOrphanScanDate
    };
    using Observer = std::function<void(Property)>;

    static constexpr std::size_t sizingBatchSize = 8;
    /// The settings key of the link targets: their paths' bytes, each ended by a zero
    /// byte (a path need not be UTF-8). A target inside the home is written as its path
    /// below the home (no "/" in front), so it follows the home when the home's folder
    /// moves; any other target as its whole path.
    static constexpr const char* linkTargetsKey = "pro.uninstaller.linkTargets";

    AppManager(BaseKit::Executor& owner, BaseKit::Executor& workers,
               std::optional<std::filesystem::path> homeURL = std::nullopt,
               AppManagerEnvironment environment = {});
    ~AppManager();
    AppManager(const AppManager&) = delete;
    AppManager& operator=(const AppManager&) = delete;

    /// Called after a property changed; `apps` also after every published size update
    /// (the sizes of one measured batch come as one change).
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    /// Replaces the home folder; the application folders stay those of creation.
    void setHomeURL(const std::filesystem::path& home);
    const std::filesystem::path& homeURL() const { return m_homeURL; }

    const std::vector<InstalledApp>& apps() const { return m_apps->apps; }
    /// The list `apps` shows, to hold past later changes (on any thread).
    SharedAppList appList() const { return m_apps; }
    /// The first record listed at `bundleURL`, or none; O(1).
    const InstalledApp* appAt(const std::filesystem::path& bundleURL) const { return m_apps->at(bundleURL); }
    bool isScanning() const { return m_isScanning; }
    const std::optional<std::chrono::system_clock::time_point>& lastAppsScanDate() const { return m_lastAppsScanDate; }

    /// Bundles of `folders` and Flatpaks of `installations`, sorted by name; sizes unknown.
    static std::vector<InstalledApp> readInstalledApps(const std::vector<std::filesystem::path>& folders,
                                                       const std::vector<FlatpakInstallation>& installations,
                                                       const std::vector<std::string>& languages,
                                                       const std::vector<std::filesystem::path>& appImageFolders = {},
                                                       const std::vector<std::filesystem::path>& packagedEntryFolders = {});

    /// Lists the applications, publishes them (`published` runs then, on the owner
    /// thread) and sizes those whose size is not known, 8 at a time. Unless `force`,
    /// a remembered size is reused when the bundle's modification date and version are
    /// unchanged. A running sizing is abandoned: its batch in flight is dropped.
    void scanInstalledApps(bool force, std::function<void()> published = {});

    /// Sets the size of the first record with this identifier; `apps` notifies once the
    /// new list is made (on a worker), and not at all when no record has it.
    void updateAppSize(const std::string& bundleID, std::int64_t sizeBytes);
    /// Sets the size of the record listed at `bundleURL`: two copies of one application
    /// each keep their own size. `incomplete`: why that size is only the part that could
    /// be read (notReadInFull), which holds the application back; absent when read whole.
    void updateAppSize(const std::filesystem::path& bundleURL, std::int64_t sizeBytes,
                       std::optional<BaseKit::Sentence> incomplete = std::nullopt);

    const std::vector<LeftoverFile>& leftovers() const { return *m_leftovers; }
    /// The list `leftovers` shows, to hold past later changes (on any thread).
    SharedLeftoverList leftoverList() const { return m_leftovers; }
    /// The application `leftovers` belongs to (its listed bundle path).
    const std::optional<std::filesystem::path>& leftoversOwner() const { return m_leftoversOwner; }
    /// Where the application of `leftoversOwner` still exists when its leftovers are
    /// not offered: another listed record with the same identifier, or the target of
    /// a linked bundle. Absent when the leftovers are its alone.
    const std::optional<std::filesystem::path>& leftoversHeldBy() const { return m_leftoversHeldBy; }
    /// Set when the search for AppImages behind `leftovers` stopped short of the whole
    /// home: the files named after the application are then all held apart as possibly
    /// an unreached AppImage's (published with the list, before `leftovers` notifies).
    const std::optional<AppImageSearchCutShort>& leftoversAppImageSearchCutShort() const {
        return m_leftoversAppImageSearchCutShort;
    }
    /// For a packaged application, the packages whose files `leftovers` was searched
    /// for: its own, and those its last preview said go with it.
    const std::vector<std::string>& leftoverPackages() const { return m_leftoverPackages; }
    /// Bundles known to be the targets of links, kept after their link was removed:
    /// still installed, though nothing lists them. Kept with the settings, so a later
    /// launch knows them too. One inside the home is named as reached through the home
    /// (never through the folder the home resolves to), any other as resolved. Changes
    /// only before `apps` notifies.
    const std::set<std::filesystem::path>& linkTargets() const { return m_linkTargets; }
    /// Changes whenever `linkTargets` gains a target: a reader copies the set again only
    /// then, not at every notification of `apps` (one per sizing batch).
    std::uint64_t linkTargetsGeneration() const { return m_linkTargetsGeneration; }
    /// What is remembered of the link at `link` that resolves to `resolved`: inside the
    /// home, named through the home (and through any link inside it the link names).
    /// Touches the file system; any thread.
    static std::filesystem::path rememberedLinkTarget(const std::filesystem::path& link,
                                                      const std::filesystem::path& resolved,
                                                      const Platform::HomeRelativePaths& home);
    /// Every place an application counts as installed in, as the searches read it.
    InstalledPlaces installedPlaces() const;
    std::vector<std::filesystem::path> packagedEntryFolders() const;
    /// The places the leftover search reads, as this home folder resolves them.
    Platform::HomeLayout layout() const;
    const std::vector<OrphanLeftover>& orphanLeftovers() const { return *m_orphanLeftovers; }
    /// The list `orphanLeftovers` shows, to hold past later changes (on any thread).
    SharedOrphanList orphanList() const { return m_orphanLeftovers; }
    bool isScanningOrphans() const { return m_isScanningOrphans; }
    const std::optional<std::chrono::system_clock::time_point>& lastOrphanScanDate() const {
        return m_lastOrphanScanDate;
    }
    /// Set when the last orphan scan's search for AppImages stopped short of the whole
    /// home: its orphans are then all held apart as possibly in use (published with the
    /// list, before `orphanLeftovers` notifies).
    const std::optional<AppImageSearchCutShort>& orphanAppImageSearchCutShort() const {
        return m_orphanAppImageSearchCutShort;
    }

    /// Measures the application if its size is missing, then searches its leftovers and
    /// publishes them, largest first. A search overtaken by one for another request is
    /// dropped, so the list always belongs to the application last asked for.
    void findLeftovers(const InstalledApp& app, std::function<void()> done = {});
    /// Lists leftovers of applications that are no longer installed, largest first.
    void scanOrphanLeftovers(std::function<void()> done = {});

    /// Removes the application first (bundle to the Trash, or "flatpak uninstall"); only
    /// when it went do the chosen leftovers follow, and never while another copy of the
    /// application remains (InstalledSet::otherCopyOf over every installed copy, the
    /// listed records included). A protected application is left alone.
    /// Anything on the never-clean list, the application included, stays (checked
    /// right before the move).
    /// For an application of the distribution's packages, what its removal would take
    /// with it (asked on a worker); for any other, an empty preview at once. The
    /// application's record takes the size of that whole removal (or why it is not
    /// known) before `done` runs, so its row, its pane and the confirmation agree.
    void previewRemoval(const InstalledApp& app, std::function<void(RemovalPreview)> done);
    /// What removing `package` would take now, as the package manager answers, with the
    /// size of every package of it. Blocks: call it on a worker.
    static RemovalPreview previewPackageRemoval(const std::string& package, const AppManagerEnvironment& environment);
    /// The file whose change means what a package's removal takes may have changed;
    /// empty when no packaged application is listed from this home.
    std::filesystem::path packageDatabaseFile() const;
    /// The package database changed: every listed package's removal is previewed again,
    /// its size shown as still being found meanwhile.
    void packageDatabaseChanged();
    /// The items are taken whole: their paths and identities are read, and they are
    /// freed, on a worker. A packaged application goes with exactly `confirmedPackages`
    /// (the preview's list the user confirmed): its removal is simulated again right
    /// before, and any other list (a dependent installed since, a protected package)
    /// removes nothing and names both lists.
    void uninstall(const InstalledApp& app, std::vector<LeftoverFile> leftovers,
                   std::function<void(UninstallResult)> done,
                   std::vector<std::string> confirmedPackages = {});
    /// Moves the items to the Trash, except those on the never-clean list.
    void trashLeftovers(std::vector<LeftoverFile> items, std::function<void(UninstallResult)> done);
    void trashOrphans(std::vector<OrphanLeftover> items, std::function<void(UninstallResult)> done);
    /// Reads what is installed; runs on a worker, with copies of what it needs. A
    /// confirmation made from the system as it is when it opens asks it too.
    std::function<InstalledSet()> installedSetReader() const;
    /// For a worker: reads what is installed once and tells, by position, which of the
    /// given orphans belong to an application installed since the scan (installedSince).
    std::function<std::vector<std::optional<BaseKit::Sentence>>(const std::vector<OrphanLeftover>&)>
    orphansInstalledSinceReader() const;
    /// Runs on the thread that reads the items chosen for a removal, with their number.
    static inline std::atomic<void (*)(std::size_t items)> chosenReadHook{nullptr};
    /// The never-clean list: an item on it, below an entry or holding one is never moved
    /// by uninstall, trashLeftovers or trashOrphans (checked right before the move) and
    /// stays listed.
    void setWhitelist(std::vector<std::filesystem::path> paths) { m_whitelist = std::move(paths); }

    /// Removes the records listed at these paths and empties `leftovers`; `then` runs
    /// once the shortened list is published.
    void removeApps(const std::set<std::filesystem::path>& bundleURLs, std::function<void()> then = {});
    /// Removes these leftovers (on a copy made on a worker); `then` runs once the
    /// shortened list is published.
    void removeLeftovers(std::set<Uuid> ids, std::function<void()> then = {});
    /// Removes these orphans; `then` runs once the shortened list is published.
    void removeOrphans(std::set<Uuid> ids, std::function<void()> then = {});

  private:
    struct Pending {
        std::filesystem::path bundleURL;
        std::filesystem::path sizePath;
        std::optional<FileDate> modified;
        std::string version;
    };
    struct CacheEntry {
        std::optional<FileDate> modified;
        std::string version;
        std::int64_t bytes = 0;
    };

    /// A change of a list: makes it on the copy given and tells whether anything changed.
    template <typename Item>
    struct ListChanges {
        using Change = std::function<bool(std::vector<Item>&)>;
        struct Queued {
            Change change;
            std::function<void()> then;
        };
        std::vector<Queued> queued;
        bool running = false;
    };
    /// The measured sizes, shared by the workers that read them while a scan publishes.
    struct SizeCache;

    void notify(Property property);
    void setScanning(bool scanning);
    void changeApps(ListChanges<InstalledApp>::Change change, std::function<void()> then = {});
    void changeOrphans(ListChanges<OrphanLeftover>::Change change, std::function<void()> then = {});
    void changeLeftovers(ListChanges<LeftoverFile>::Change change, std::function<void()> then = {});
    /// Applies the queued changes of `changes` to a copy of `held` on a worker, then
    /// publishes the result (when it changed) and runs their `then`s, in order.
    template <typename Item, typename Shared, typename Make>
    void runChanges(ListChanges<Item>& changes, Shared& held, Make make, Property property);
    void sizeBatch(std::shared_ptr<std::vector<Pending>> pending, std::size_t start, std::uint64_t generation);
    /// A packaged application waiting for the preview its size comes from.
    struct PendingPackage {
        std::filesystem::path bundleURL;
        std::string packageName;
    };
    /// Previews the packages one after another from `start`, each size published as it
    /// comes; abandoned once another scan or a database change started another pass.
    void previewSizes(std::shared_ptr<std::vector<PendingPackage>> pending, std::size_t start,
                      std::uint64_t generation);

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    AppManagerEnvironment m_environment;
    Observer m_observer;
    std::vector<std::filesystem::path> m_whitelist;

    SharedAppList m_apps;
    ListChanges<InstalledApp> m_appChanges;
    bool m_isScanning = false;
    std::filesystem::path m_homeURL;
    std::vector<std::filesystem::path> m_appDirs;
    std::vector<FlatpakInstallation> m_installations;
    std::vector<std::string> m_languages;
    std::uint64_t m_sizingGeneration = 0;
    std::uint64_t m_previewGeneration = 0;
    std::shared_ptr<SizeCache> m_sizeCache;
    std::optional<std::chrono::system_clock::time_point> m_lastAppsScanDate;
    SharedLeftoverList m_leftovers;
    ListChanges<LeftoverFile> m_leftoverChanges;
    std::optional<std::filesystem::path> m_leftoversOwner;
    std::optional<std::filesystem::path> m_leftoversHeldBy;
    std::vector<std::string> m_leftoverPackages;
    std::optional<AppImageSearchCutShort> m_leftoversAppImageSearchCutShort;
    std::uint64_t m_leftoverRequest = 0;
    SharedOrphanList m_orphanLeftovers;
    ListChanges<OrphanLeftover> m_orphanChanges;
    bool m_isScanningOrphans = false;
    std::optional<std::chrono::system_clock::time_point> m_lastOrphanScanDate;
    std::optional<AppImageSearchCutShort> m_orphanAppImageSearchCutShort;

    /// Targets of linked bundles seen listed: the application there stays installed
    /// when its link goes.
    std::set<std::filesystem::path> m_linkTargets;
    std::uint64_t m_linkTargetsGeneration = 0;
    /// Stored targets this launch cannot follow, written back unchanged.
    std::vector<std::string> m_unreadLinkTargets;
    void loadLinkTargets();
    std::vector<std::uint8_t> linkTargetBytes() const;
    /// Takes targets named as rememberedLinkTarget gives them.
    void addLinkTarget(const std::filesystem::path& target);
    void addLinkTargets(const std::vector<std::filesystem::path>& targets);
    /// Moves the listed items to the Trash unless the never-clean list holds them, then
    /// drops those moved from the list `remove` keeps. `heldNow`, on the worker, names by
    /// position the items that must stay as the system is at the move.
    template <typename Item>
    void trashListed(std::vector<Item> items,
                     void (AppManager::*remove)(std::set<Uuid>, std::function<void()>),
                     std::function<void(UninstallResult)> done,
                     std::function<std::vector<std::optional<BaseKit::Sentence>>(const std::vector<Item>&)> heldNow = {});
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_handoff.offload(std::move(work), std::move(done));
    }
};

}  // namespace AppManagerKit
