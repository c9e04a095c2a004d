#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "BaseKit/OwnerHandoff.hpp"
#include "BaseKit/PathContainment.hpp"
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/FolderBelow.hpp"

namespace DiskAnalyzerKit {

/// One listed child of a folder. Every constructed entry gets a new `id`, so a fresh
/// listing never compares equal to an older one of the same children.
struct DiskEntry {
    std::uint64_t id = 0;
    /// The listed folder with the child's name appended.
    std::filesystem::path url;
    /// The name on disk, raw bytes.
    std::string name;
    /// A file's allocation; a folder's allocated bytes below it.
    std::int64_t sizeBytes = 0;
    bool isDirectory = false;
    /// The child's own modification time (a folder's own date, not the newest inside).
    std::optional<FileDate> modificationDate;
    /// 0 for a file; the files below a folder.
    std::int64_t fileCount = 0;
    /// Folders below it that could not be read: its size leaves out what they hold.
    std::int64_t unreadableFolders = 0;
    /// What the child was when listed: a name that leads elsewhere later is not it.
    Platform::FileIdentity identity;
    /// Below a folder, an entry on another volume (a subvolume, a mount) that the listing
    /// met, as a path: the folder cannot go to the Trash, and its size leaves that out.
    std::optional<std::string> otherVolume = std::nullopt;
    /// The listing looked at everything below the folder, hidden entries too: absent
    /// `otherVolume` then means there is none (as of the listing).
    bool allBelowSeen = false;

    static constexpr std::int64_t largeFileThreshold = 104'857'600;

    static DiskEntry make(std::filesystem::path url, std::string name, std::int64_t sizeBytes, bool isDirectory,
                          std::optional<FileDate> modificationDate, std::int64_t fileCount,
                          std::int64_t unreadableFolders = 0, Platform::FileIdentity identity = {});
    /// A file of more than 100 MiB; never a folder.
    bool isLargeFile() const { return !isDirectory && sizeBytes > largeFileThreshold; }
    bool operator==(const DiskEntry&) const = default;
};

/// One folder's listing with its totals, made once on a worker and then shared, never
/// copied: by the cache, the analyzer's current listing and the screen's rows. The
/// analyzer's large listings (`largeListing` entries and more) are destroyed on a
/// worker whoever lets go last, and give their freed heap back to the system.
struct DiskListing {
    static constexpr std::size_t largeListing = 4096;
    /// Called on the destroying thread with the entry count of every listing destroyed;
    /// lets a test tell which thread frees what. Unset in the application.
    static inline std::atomic<void (*)(std::size_t entries)> destroyedHook{nullptr};

    /// Largest first.
    std::vector<DiskEntry> entries;
    std::int64_t totalSize = 0;
    std::int64_t totalFiles = 0;
    /// Folders that could not be read, the listed folder included: the totals are
    /// then smaller than what the folder holds.
    std::int64_t unreadableFolders = 0;

    DiskListing() = default;
    /// Totals from the entries; `unreadable` adds to what the entries report.
    DiskListing(std::vector<DiskEntry> list, std::int64_t unreadable = 0);
    DiskListing(const DiskListing&) = default;
    DiskListing(DiskListing&&) = default;
    DiskListing& operator=(const DiskListing&) = default;
    DiskListing& operator=(DiskListing&&) = default;
    ~DiskListing();
    bool isComplete() const { return unreadableFolders == 0; }
};
using SharedListing = std::shared_ptr<const DiskListing>;

/// What the analyzer is doing. `scanning` carries the last component of the folder
/// being listed; the analyzer itself never enters `failed`.
struct DiskAnalyzerState {
    enum class Kind { scanning, failed, idle, loaded };
    Kind kind = Kind::idle;
    std::string text;

    bool isScanning() const { return kind == Kind::scanning; }
    bool operator==(const DiskAnalyzerState&) const = default;
};

/// The path a listing is known by: Platform's standardized form ("." and ".."
/// resolved lexically, no trailing "/" except for the root).
using BaseKit::standardizedPath;

/// The space explorer's model: lists the children of one folder by allocated size,
/// keeps the folder shown and the folders visited before it, and remembers every
/// listing so that going back is instant.
///
/// Confined to its owner thread: construct it and call every member there. Listing runs
/// on `workers`; results come back through `owner`, where fields change and the observer
/// runs. A listing that finishes after a newer request was made only goes to the cache;
/// one cancelled with cancel() is dropped. Destruction cancels the listings in flight and
/// waits for them: afterwards no lister runs and no completion arrives.
class DiskAnalyzer {
public:
    enum class Property { state, entries, currentPath, totalSize, totalFiles, navigationHistory, cache, complete };
    using Observer = std::function<void(Property)>;

    struct CacheKey {
        std::string path;
        bool includeHidden = false;
        bool operator==(const CacheKey&) const = default;
        bool operator<(const CacheKey& other) const {
            return path != other.path ? path < other.path : includeHidden < other.includeHidden;
        }
    };
    using Cache = std::map<CacheKey, SharedListing>;
    /// Makes one listing of a folder (second) at or below a root (first); listChildren
    /// unless a test replaces it. Runs on a worker.
    using Lister = std::function<DiskListing(const std::filesystem::path&, const std::filesystem::path&, bool,
                                             const CancelFlag&)>;

    DiskAnalyzer(BaseKit::Executor& owner, BaseKit::Executor& workers);
    ~DiskAnalyzer();
    DiskAnalyzer(const DiskAnalyzer&) = delete;
    DiskAnalyzer& operator=(const DiskAnalyzer&) = delete;

    /// Called after a field changed (only on real changes).
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    void setLister(Lister lister) { m_lister = std::move(lister); }

    const DiskAnalyzerState& state() const { return m_state; }
    const std::vector<DiskEntry>& entries() const { return m_listing->entries; }
    /// The listing shown, shared: it stays valid for whoever holds it after the next.
    const SharedListing& listing() const { return m_listing; }
    /// False when folders of the shown listing could not be read.
    bool isComplete() const { return m_listing->isComplete(); }
    const std::optional<std::filesystem::path>& currentPath() const { return m_currentPath; }
    std::int64_t totalSize() const { return m_listing->totalSize; }
    std::int64_t totalFiles() const { return m_listing->totalFiles; }
    const std::vector<std::filesystem::path>& navigationHistory() const { return m_navigationHistory; }
    bool canGoBack() const { return !m_navigationHistory.empty(); }
    const Cache& cache() const { return m_cache; }
    /// The folder the shown ones are reached from: resolved as named, nothing below it is
    /// followed. The first folder scanned, or the last one scanned outside it.
    const std::optional<std::filesystem::path>& root() const { return m_root; }

    /// Shows the children of `url`, from the cache unless `force`. `done` runs on the
    /// owner thread once this request has finished (at once on a cache hit).
    void scan(const std::filesystem::path& url, bool includeHidden, bool force, std::function<void()> done = {});
    /// Lists the current folder again, bypassing the cache; nothing without one.
    void refresh(bool includeHidden, std::function<void()> done = {});
    /// Enters `url`, remembering the current folder (also when it is the same).
    void navigate(const std::filesystem::path& url, bool includeHidden, std::function<void()> done = {});
    /// Returns to the previous folder; nothing with an empty history.
    void goBack(bool includeHidden, std::function<void()> done = {});
    /// Returns to the folder at `index` of the history, which keeps only what came
    /// before it; an index outside the history does nothing.
    void navigateBack(std::size_t index, bool includeHidden, std::function<void()> done = {});
    /// Forgets everything; listings still in flight are dropped when they finish.
    void reset();
    /// Stops the listings in flight: folders not yet read measure as nothing and the
    /// partial results are dropped (the state returns to `loaded` or `idle`).
    void cancel();

    /// Drops every cached listing a change at `path` touches: its own, those below it
    /// and those of the folders above it.
    void invalidate(const std::filesystem::path& path);
    void invalidateCache();
    /// Takes a trashed entry out of the shown listing and every cached one, lowering the
    /// sizes of the folders above it; cached listings of it and below it are dropped.
    /// The new listings are made on a worker and handed over at once, `done` then: the
    /// owner thread only swaps pointers. The shown listing and its cached copy stay one
    /// object. A listing that changed meanwhile (a rescan finished) is left as it is.
    /// Removals run one after the other, in the order asked.
    void remove(const DiskEntry& entry, std::function<void()> done = {});
    /// Publishes a finished listing: entries, totals, state `loaded`.
    void apply(std::vector<DiskEntry> list);
    /// The same for a listing already made; it is shared, not copied or compared.
    void apply(SharedListing listing);

    /// `list` without the entry at `removedPath`, folders above it made smaller (and
    /// left out when nothing remains), sorted largest first (stable).
    static std::vector<DiskEntry> shrinkListing(const std::vector<DiskEntry>& list, const std::string& removedPath,
                                                std::int64_t removedBytes, std::int64_t removedFiles);
    /// The children of `url` with their allocated sizes, largest first: files in
    /// listing order, then folders sized in parallel (each on the listed folder's
    /// device, except below "/"); empty files, symbolic links, mount points and folders
    /// of 0 bytes are left out. `url` itself may be reached through a link; nothing
    /// below it is followed. The whole listing is one walk: a file linked in two children
    /// counts in one of them. Folders that could not be read are counted (an
    /// unreadable `url` gives an empty listing with one). Any thread.
    static DiskListing listChildren(const std::filesystem::path& url, bool includeHidden, const CancelFlag& cancel);
    /// The same for `url` at or below `root`: only `root` may be reached through a link;
    /// a folder between them that became a link or another mount since it was listed
    /// gives an empty listing with one unreadable folder, never what it leads to.
    static DiskListing listChildren(const std::filesystem::path& root, const std::filesystem::path& url,
                                    bool includeHidden, const CancelFlag& cancel);

private:
    struct Request;
    void notify(Property property);
    void setState(DiskAnalyzerState state);
    void setCurrentPath(std::optional<std::filesystem::path> path);
    void setHistory(std::vector<std::filesystem::path> history);
    void setCache(Cache cache);
    void startRemoval();

    // Declared first, destroyed last; the destructor closes it before anything goes.
    BaseKit::OwnerHandoff m_handoff;
    Observer m_observer;
    Lister m_lister;

    DiskAnalyzerState m_state;
    SharedListing m_listing;
    std::optional<std::filesystem::path> m_currentPath;
    std::optional<std::filesystem::path> m_root;
    std::vector<std::filesystem::path> m_navigationHistory;
    Cache m_cache;
    // Every request (cache hits included) takes the next serial; a listing applies only
    // while its serial is the latest. reset() starts a new generation.
    std::uint64_t m_serial = 0;
    std::uint64_t m_generation = 0;
    std::vector<std::shared_ptr<CancelFlag>> m_inFlight;
    // The removal being made (first) and those asked for meanwhile.
    std::deque<std::pair<DiskEntry, std::function<void()>>> m_removals;
};

}  // namespace DiskAnalyzerKit
