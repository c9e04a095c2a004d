#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AppManagerKit/Leftovers.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "InstalledAppsKit/InstalledApp.hpp"
#include "InstalledAppsKit/InstalledCopies.hpp"
#include "Platform/PackageManager.hpp"
#include "Platform/Executor.hpp"
#include "Platform/HomeLayout.hpp"
#include "Platform/OwnerHandoff.hpp"
#include "Platform/Sentence.hpp"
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
    std::function<std::vector<std::optional<Platform::Sentence>>(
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
    /// Removes the distribution's packages (PackageKit by default) and tells what a
    /// removal would take with it.
    std::function<Platform::PackageManager::Outcome(const std::vector<std::string>&)> removePackages;
    std::function<Platform::PackageManager::Outcome(const std::vector<std::string>&)> simulatePackageRemoval;
};

/// What removing a packaged application would take with it, as the package manager
/// answered without changing anything.
struct RemovalPreview {
    /// Every package that would go, the application's own first.
    std::vector<std::string> packages;
    /// Why the package manager could not tell (or cannot remove anything here).
    std::optional<std::string> error;
    /// The command that removes it by hand, for when the package manager cannot.
    std::string command;
    bool operator==(const RemovalPreview&) const = default;
};

/// A chosen item that stayed where it was, and why.
struct KeptItem {
    std::filesystem::path url;
    Platform::Sentence reason;
    bool operator==(const KeptItem&) const = default;
};

/// What one removal achieved.
struct UninstallResult {
    /// The application left: its bundle moved to the Trash, or the Flatpak was uninstalled.
    bool appTrashed = false;
    int leftoversTrashed = 0;
    /// The recorded sizes of what moved to the Trash (freed once the Trash is emptied)
    /// or was uninstalled.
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
    std::optional<Platform::Sentence> failureReason;
    /// Chosen leftovers or orphans that were tried and stayed, in the order chosen, each
    /// with its reason (those on the never-clean list are counted in keptByWhitelist).
    std::vector<KeptItem> kept;
    bool operator==(const UninstallResult&) const = default;
};

/// The uninstaller's model of installed applications.
///
/// Confined to its owner thread: construct it and call every member there. Listing and
/// measuring go to `workers`; results come back through `owner`, where properties
/// change and the observer runs. Work that finishes after destruction is dropped.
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
    /// byte (a path need not be UTF-8).
    static constexpr const char* linkTargetsKey = "pro.uninstaller.linkTargets";

    AppManager(Platform::Executor& owner, Platform::Executor& workers,
               std::optional<std::filesystem::path> homeURL = std::nullopt, AppManagerEnvironment environment = {});
    ~AppManager();
    AppManager(const AppManager&) = delete;
    AppManager& operator=(const AppManager&) = delete;

    /// Called after a property changed; `apps` also after every in-place size update.
    void setObserver(Observer observer) { m_observer = std::move(observer); }

    /// Replaces the home folder; the application folders stay those of creation.
    void setHomeURL(const std::filesystem::path& home);
    const std::filesystem::path& homeURL() const { return m_homeURL; }

    const std::vector<InstalledApp>& apps() const { return m_apps; }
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

    /// Sets the size of the first record with this identifier.
    void updateAppSize(const std::string& bundleID, std::int64_t sizeBytes);
    /// Sets the size of the record listed at `bundleURL`: two copies of one application
    /// each keep their own size.
    void updateAppSize(const std::filesystem::path& bundleURL, std::int64_t sizeBytes);

    const std::vector<LeftoverFile>& leftovers() const { return m_leftovers; }
    /// The application `leftovers` belongs to (its listed bundle path).
    const std::optional<std::filesystem::path>& leftoversOwner() const { return m_leftoversOwner; }
    /// Where the application of `leftoversOwner` still exists when its leftovers are
    /// not offered: another listed record with the same identifier, or the target of
    /// a linked bundle. Absent when the leftovers are its alone.
    const std::optional<std::filesystem::path>& leftoversHeldBy() const { return m_leftoversHeldBy; }
    /// Bundles known to be the targets of links, kept after their link was removed:
    /// still installed, though nothing lists them. Kept with the settings, so a later
    /// launch knows them too. Changes only before `apps` notifies.
    const std::set<std::filesystem::path>& linkTargets() const { return m_linkTargets; }
    /// Every place an application counts as installed in, as the searches read it.
    InstalledPlaces installedPlaces() const;
    std::vector<std::filesystem::path> packagedEntryFolders() const;
    /// The places the leftover search reads, as this home folder resolves them.
    Platform::HomeLayout layout() const;
    const std::vector<OrphanLeftover>& orphanLeftovers() const { return m_orphanLeftovers; }
    bool isScanningOrphans() const { return m_isScanningOrphans; }
    const std::optional<std::chrono::system_clock::time_point>& lastOrphanScanDate() const {
        return m_lastOrphanScanDate;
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
    /// with it (asked on a worker); for any other, an empty preview at once.
    void previewRemoval(const InstalledApp& app, std::function<void(RemovalPreview)> done);
    void uninstall(const InstalledApp& app, const std::vector<LeftoverFile>& leftovers,
                   std::function<void(UninstallResult)> done);
    /// Moves the items to the Trash, except those on the never-clean list.
    void trashLeftovers(const std::vector<LeftoverFile>& items, std::function<void(UninstallResult)> done);
    void trashOrphans(const std::vector<OrphanLeftover>& items, std::function<void(UninstallResult)> done);
    /// The never-clean list: an item on it, below an entry or holding one is never moved
    /// by uninstall, trashLeftovers or trashOrphans (checked right before the move) and
    /// stays listed.
    void setWhitelist(std::vector<std::filesystem::path> paths) { m_whitelist = std::move(paths); }

    /// Removes the records listed at these paths and empties `leftovers`.
    void removeApps(const std::set<std::filesystem::path>& bundleURLs);
    void removeLeftovers(const std::set<Uuid>& ids);
    void removeOrphans(const std::set<Uuid>& ids);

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

    void notify(Property property);
    void setApps(std::vector<InstalledApp> apps);
    void setScanning(bool scanning);
    void sizeBatch(std::shared_ptr<std::vector<Pending>> pending, std::size_t start, std::uint64_t generation);

    // Declared first, destroyed last; the destructor closes it before anything goes.
    Platform::OwnerHandoff m_handoff;
    AppManagerEnvironment m_environment;
    Observer m_observer;
    std::vector<std::filesystem::path> m_whitelist;

    std::vector<InstalledApp> m_apps;
    bool m_isScanning = false;
    std::filesystem::path m_homeURL;
    std::vector<std::filesystem::path> m_appDirs;
    std::vector<FlatpakInstallation> m_installations;
    std::vector<std::string> m_languages;
    std::uint64_t m_sizingGeneration = 0;
    std::map<std::filesystem::path, CacheEntry> m_sizeCache;
    std::optional<std::chrono::system_clock::time_point> m_lastAppsScanDate;
    std::vector<LeftoverFile> m_leftovers;
    std::optional<std::filesystem::path> m_leftoversOwner;
    std::optional<std::filesystem::path> m_leftoversHeldBy;
    std::uint64_t m_leftoverRequest = 0;
    std::vector<OrphanLeftover> m_orphanLeftovers;
    bool m_isScanningOrphans = false;
    std::optional<std::chrono::system_clock::time_point> m_lastOrphanScanDate;

    /// Reads what is installed; runs on a worker, with copies of what it needs.
    std::function<InstalledSet()> installedSetReader() const;
    /// Targets of linked bundles seen listed: the application there stays installed
    /// when its link goes.
    std::set<std::filesystem::path> m_linkTargets;
    void addLinkTarget(const std::filesystem::path& target);
    /// Moves the listed items to the Trash unless the never-clean list holds them, then
    /// drops those moved from the list `remove` keeps.
    template <typename Item>
    void trashListed(const std::vector<Item>& items, void (AppManager::*remove)(const std::set<Uuid>&),
                     std::function<void(UninstallResult)> done);
    template <typename Work, typename Done>
    void offload(Work work, Done done) {
        m_handoff.offload(std::move(work), std::move(done));
    }
};

}  // namespace AppManagerKit
