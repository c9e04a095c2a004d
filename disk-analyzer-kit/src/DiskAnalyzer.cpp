#include "DiskAnalyzerKit/DiskAnalyzer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/ReleaseOnWorker.hpp"

namespace DiskAnalyzerKit {

namespace fs = std::filesystem;

namespace {

std::uint64_t nextEntryID() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

void sortLargestFirst(std::vector<DiskEntry>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const DiskEntry& a, const DiskEntry& b) { return a.sizeBytes > b.sizeBytes; });
}

// What a listing's own unreadable count adds beyond its entries' (the folder itself).
std::int64_t entryUnreadable(const std::vector<DiskEntry>& entries) {
    std::int64_t n = 0;
    for (const DiskEntry& e : entries) n += e.unreadableFolders;
    return n;
}

std::string lastComponent(const fs::path& url) {
    const std::string path = standardizedPath(url);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

DiskEntry DiskEntry::make(fs::path url, std::string name, std::int64_t sizeBytes, bool isDirectory,
                          std::optional<FileDate> modificationDate, std::int64_t fileCount,
                          std::int64_t unreadableFolders, Platform::FileIdentity identity) {
    return {nextEntryID(), std::move(url), std::move(name), sizeBytes, isDirectory, modificationDate, fileCount,
            unreadableFolders, identity};
}

DiskListing::DiskListing(std::vector<DiskEntry> list, std::int64_t unreadable)
    : entries(std::move(list)), unreadableFolders(unreadable) {
    for (const DiskEntry& entry : entries) {
        totalSize += entry.sizeBytes;
        unreadableFolders += entry.unreadableFolders;
    }
    totalFiles = static_cast<std::int64_t>(entries.size());
}

DiskListing::~DiskListing() {
    if (const auto hook = destroyedHook.load(std::memory_order_relaxed)) hook(entries.size());
}

namespace {

// Listings are made on whichever worker ran the walk, so each one lies in that thread's
// allocator arena. Freed, it leaves an arena of free pages that stay resident until
// the heap is trimmed: a move-and-rescan cycle grew the resident size by a listing's
// worth (some 57 MiB or 133 MiB arenas, almost wholly free, for 200,000 entries) while
// the heap in use stayed flat. And freeing 200,000 entries is itself O(n) work: whoever
// drops the last reference to a large listing (the owner thread, when a stale result
// or a replaced row set goes) never frees it there. A worker does, then trims the heap.
SharedListing share(DiskListing listing) {
    if (listing.entries.size() < DiskListing::largeListing)
        return std::make_shared<const DiskListing>(std::move(listing));
    return Platform::shareReleasedOnWorker(std::move(listing), true);
}

const SharedListing& emptyListing() {
    static const SharedListing empty = std::make_shared<const DiskListing>();
    return empty;
}

}  // namespace

struct DiskAnalyzer::Request {
    std::uint64_t serial = 0;
    std::uint64_t generation = 0;
    CacheKey key;
    std::shared_ptr<CancelFlag> flag;
    std::function<void()> done;
};

DiskAnalyzer::DiskAnalyzer(BaseKit::Executor& owner, BaseKit::Executor& workers)
    : m_handoff(owner, workers),
      m_lister([](const fs::path& root, const fs::path& url, bool includeHidden, const CancelFlag& cancel) {
          return listChildren(root, url, includeHidden, cancel);
      }),
      m_listing(emptyListing()) {}

DiskAnalyzer::~DiskAnalyzer() {
    // Stopped first, so that closing waits only for walks that are ending: once the
    // analyzer is gone no lister it was given runs.
    for (const auto& flag : m_inFlight) flag->cancel();
    m_handoff.close();
}

void DiskAnalyzer::notify(Property property) {
    if (m_observer) m_observer(property);
}

void DiskAnalyzer::setState(DiskAnalyzerState state) {
    if (m_state == state) return;
    m_state = std::move(state);
    notify(Property::state);
}

void DiskAnalyzer::setCurrentPath(std::optional<fs::path> path) {
    if (m_currentPath == path) return;
    m_currentPath = std::move(path);
    notify(Property::currentPath);
}

void DiskAnalyzer::setHistory(std::vector<fs::path> history) {
    if (m_navigationHistory == history) return;
    m_navigationHistory = std::move(history);
    notify(Property::navigationHistory);
}

void DiskAnalyzer::setCache(Cache cache) {
    // Listings are shared: equal maps hold the very same listings, so this compares
    // pointers, never entries.
    if (m_cache == cache) return;
    m_cache = std::move(cache);
    notify(Property::cache);
}

void DiskAnalyzer::apply(std::vector<DiskEntry> list) {
    apply(share(DiskListing(std::move(list))));
}

void DiskAnalyzer::apply(SharedListing listing) {
    if (!listing) listing = emptyListing();
    // Every field is in place before anyone hears of a change: a row drawn for the new
    // entries reads the new totals. A listing is new whenever it is another object.
    const SharedListing before = m_listing;
    m_listing = std::move(listing);
    const bool entriesChanged = before != m_listing && !(before->entries.empty() && m_listing->entries.empty());
    if (entriesChanged) notify(Property::entries);
    if (before->totalSize != m_listing->totalSize) notify(Property::totalSize);
    if (before->totalFiles != m_listing->totalFiles) notify(Property::totalFiles);
    if (before->isComplete() != m_listing->isComplete()) notify(Property::complete);
    setState({DiskAnalyzerState::Kind::loaded, {}});
}

void DiskAnalyzer::scan(const fs::path& url, bool includeHidden, bool force, std::function<void()> done) {
    CacheKey key{standardizedPath(url), includeHidden};
    const std::uint64_t serial = ++m_serial;
    if (!m_root || !BaseKit::isSameOrInside(key.path, standardizedPath(*m_root))) m_root = url;
    if (!force) {
        if (const auto hit = m_cache.find(key); hit != m_cache.end()) {
            setCurrentPath(url);
            apply(hit->second);
            if (done) done();
            return;
        }
    }
    setState({DiskAnalyzerState::Kind::scanning, lastComponent(url)});
    setCurrentPath(url);

    auto request = std::make_shared<Request>();
    request->serial = serial;
    request->generation = m_generation;
    request->key = std::move(key);
    request->flag = std::make_shared<CancelFlag>();
    request->done = std::move(done);
    m_inFlight.push_back(request->flag);

    m_handoff.offload(
        [request, root = *m_root, url, includeHidden, lister = m_lister] {
            // Made and totalled on the worker; the owner thread only stores the pointer.
            return share(lister(root, url, includeHidden, *request->flag));
        },
        [this, request](SharedListing list) {
            std::erase(m_inFlight, request->flag);
            const bool current = request->serial == m_serial && request->generation == m_generation;
            if (request->flag->isCancelled()) {
                // A partial listing undercounts every folder: never shown, never kept.
                if (current)
                    setState({m_listing->entries.empty() ? DiskAnalyzerState::Kind::idle : DiskAnalyzerState::Kind::loaded, {}});
            } else if (request->generation == m_generation) {
                m_cache[request->key] = list;
                notify(Property::cache);
                // An older request still fills the cache, but the folder on screen is
                // the one asked for last.
                if (current) apply(std::move(list));
            }
            if (request->done) request->done();
        });
}

void DiskAnalyzer::refresh(bool includeHidden, std::function<void()> done) {
    if (!m_currentPath) {
        if (done) done();
        return;
    }
    scan(*m_currentPath, includeHidden, true, std::move(done));
}

void DiskAnalyzer::navigate(const fs::path& url, bool includeHidden, std::function<void()> done) {
    if (m_currentPath) {
        auto history = m_navigationHistory;
        history.push_back(*m_currentPath);
        setHistory(std::move(history));
    }
    scan(url, includeHidden, false, std::move(done));
}

void DiskAnalyzer::goBack(bool includeHidden, std::function<void()> done) {
    if (m_navigationHistory.empty()) {
        if (done) done();
        return;
    }
    navigateBack(m_navigationHistory.size() - 1, includeHidden, std::move(done));
}

void DiskAnalyzer::navigateBack(std::size_t index, bool includeHidden, std::function<void()> done) {
    if (index >= m_navigationHistory.size()) {
        if (done) done();
        return;
    }
    const fs::path url = m_navigationHistory[index];
    setHistory(std::vector<fs::path>(m_navigationHistory.begin(),
                                     m_navigationHistory.begin() + static_cast<std::ptrdiff_t>(index)));
    scan(url, includeHidden, false, std::move(done));
}

void DiskAnalyzer::reset() {
    ++m_generation;
    ++m_serial;
    apply(SharedListing());
    setCurrentPath(std::nullopt);
    m_root.reset();
    setHistory({});
    setCache({});
    setState({});
}

void DiskAnalyzer::cancel() {
    for (const auto& flag : m_inFlight) flag->cancel();
}

void DiskAnalyzer::invalidate(const fs::path& path) {
    const std::string p = standardizedPath(path);
    const auto before = m_cache.size();
    std::erase_if(m_cache, [&](const auto& item) {
        const std::string& k = item.first.path;
        return k == p || BaseKit::isInside(k, p) || BaseKit::isInside(p, k);
    });
    if (m_cache.size() != before) notify(Property::cache);
}

void DiskAnalyzer::invalidateCache() { setCache({}); }

void DiskAnalyzer::remove(const DiskEntry& entry, std::function<void()> done) {
    // One at a time: a second removal computed from the listings the first is still
    // replacing would put the first one's entry back.
    m_removals.emplace_back(entry, std::move(done));
    if (m_removals.size() == 1) startRemoval();
}

void DiskAnalyzer::startRemoval() {
    const DiskEntry entry = m_removals.front().first;
    struct Shrunk {
        // Per cached key: its new listing, or none where it is dropped.
        std::vector<std::pair<CacheKey, SharedListing>> cache;
        SharedListing shown;
    };
    const std::string r = standardizedPath(entry.url);
    // Only the affected listings travel, as shared pointers: nothing is copied here.
    std::vector<std::pair<CacheKey, SharedListing>> affected;
    for (const auto& [key, list] : m_cache)
        if (key.path == r || BaseKit::isInside(key.path, r) || BaseKit::isInside(r, key.path))
            affected.emplace_back(key, list);
    const SharedListing shown = m_listing;
    m_handoff.offload(
        [affected, shown, r, bytes = entry.sizeBytes, files = entry.fileCount] {
            Shrunk out;
            for (const auto& [key, list] : affected) {
                if (!BaseKit::isInside(r, key.path)) {
                    out.cache.emplace_back(key, nullptr);
                    continue;
                }
                auto next = share(DiskListing(shrinkListing(list->entries, r, bytes, files),
                                              list->unreadableFolders - entryUnreadable(list->entries)));
                // The folder on screen and its cached listing: one object.
                if (list == shown) out.shown = next;
                out.cache.emplace_back(key, std::move(next));
            }
            if (!out.shown) {
                std::vector<DiskEntry> rest;
                rest.reserve(shown->entries.size());
                for (const DiskEntry& e : shown->entries)
                    if (standardizedPath(e.url) != r) rest.push_back(e);
                if (rest.size() == shown->entries.size())
                    out.shown = shown;
                else
                    out.shown = share(
                        DiskListing(std::move(rest), shown->unreadableFolders - entryUnreadable(shown->entries)));
            }
            return out;
        },
        [this, affected, shown](Shrunk shrunk) mutable {
            Cache next = m_cache;
            for (std::size_t i = 0; i < shrunk.cache.size(); ++i) {
                const auto& [key, list] = shrunk.cache[i];
                const auto it = next.find(key);
                // A listing made again meanwhile already shows the folder as it is now.
                if (it == next.end() || it->second != affected[i].second) continue;
                if (list)
                    it->second = list;
                else
                    next.erase(it);
            }
            // The old listings may be the last references to many entries: dropping
            // them here only hands them to a worker (see share()).
            setCache(std::move(next));
            if (m_listing == shown) apply(std::move(shrunk.shown));
            std::function<void()> finished = std::move(m_removals.front().second);
            m_removals.pop_front();
            if (!m_removals.empty()) startRemoval();
            if (finished) finished();
        });
}

std::vector<DiskEntry> DiskAnalyzer::shrinkListing(const std::vector<DiskEntry>& list, const std::string& removedPath,
                                                   std::int64_t removedBytes, std::int64_t removedFiles) {
    std::vector<DiskEntry> out;
    for (const DiskEntry& e : list) {
        const std::string s = standardizedPath(e.url);
        if (s == removedPath) continue;
        if (e.isDirectory && BaseKit::isInside(removedPath, s)) {
            const std::int64_t size = e.sizeBytes - removedBytes;
            if (size < 1) continue;
            const std::int64_t files = std::max<std::int64_t>(0, e.fileCount - std::max<std::int64_t>(removedFiles, 1));
            DiskEntry smaller =
                DiskEntry::make(e.url, e.name, size, true, e.modificationDate, files, 0, e.identity);
            // What it holds of another volume is still there, unless that went too.
            if (e.otherVolume && !BaseKit::isSameOrInside(*e.otherVolume, removedPath)) {
                smaller.otherVolume = e.otherVolume;
                smaller.allBelowSeen = e.allBelowSeen;
            }
            out.push_back(std::move(smaller));
            continue;
        }
        out.push_back(e);
    }
    sortLargestFirst(out);
    return out;
}

DiskListing DiskAnalyzer::listChildren(const fs::path& url, bool includeHidden, const CancelFlag& cancel) {
    return listChildren(url, url, includeHidden, cancel);
}

DiskListing DiskAnalyzer::listChildren(const fs::path& root, const fs::path& url, bool includeHidden,
                                       const CancelFlag& cancel) {
    // The root is resolved once, here: a home reached through a link (a "/home" that
    // leads to another disk) lists what it holds. Below it nothing is followed: a folder
    // that became a link or a mount since it was listed is not entered, and every child
    // is opened relative to this descriptor.
    int error = 0;
    const Platform::UniqueFd opened = Platform::openFolderBelow(root, url, &error);
    if (!opened.valid()) return DiskListing({}, error == ENOENT || error == ENOTDIR ? 0 : 1);
    const int fd = opened.get();
    auto listing = BulkDirectoryWalker::readDirectoryAt(fd, includeHidden, std::nullopt);
    if (!listing) return DiskListing({}, 1);
    const bool isRoot = standardizedPath(url) == "/";
    if (isRoot) {
        // Not user data: platform and pseudo folders whose sizes mean nothing here.
        std::erase_if(listing->entries, [](const BulkDirectoryWalker::Entry& e) {
            return e.name == "System" || e.name == "Volumes" || e.name == "dev" || e.name == ".vol" ||
                   e.name == "cores";
        });
    }
    // Below "/" every top folder is sized within its own volume; elsewhere a mounted
    // volume inside the listed folder is not part of it.
    const std::optional<dev_t> device = isRoot ? std::nullopt : std::optional<dev_t>(listing->device);

    // One walk for the whole listing: a hard link or a bind mount shared by two
    // children counts once, in whichever child reaches it first.
    BulkDirectoryWalker::SeenFiles seen;
    struct stat own {};
    if (::fstat(fd, &own) == 0) seen.claim(own.st_dev, own.st_ino);
    std::vector<DiskEntry> out;
    out.reserve(listing->entries.size());
    std::vector<const BulkDirectoryWalker::Entry*> folders;
    for (const auto& e : listing->entries) {
        // What is mounted inside the listed folder is another volume's, even a bind mount
        // of this one; below "/" each top folder stands for its own volume.
        if (e.isMountRoot && device) continue;
        if (e.isDirectory) {
            if (!device || e.device == *device) folders.push_back(&e);
        } else if (!e.isSymlink && e.allocatedSize >= 1) {
            if (e.linkCount > 1 && !seen.claim(e.device, e.inode)) continue;
            out.push_back(DiskEntry::make(url / e.name, e.name, e.allocatedSize, false, e.modified, 0, 0,
                                          {e.device, e.inode}));
        }
    }
    std::vector<std::optional<DiskEntry>> sized(folders.size());
    concurrentPerform(folders.size(), [&](std::size_t i) {
        const auto& e = *folders[i];
        const auto usage = BulkDirectoryWalker::measureTreeAt(fd, e.name, includeHidden, cancel, 2, device, seen, &e);
        if (usage.bytes <= 0 && usage.unreadableFolders == 0) return;
        sized[i] = DiskEntry::make(url / e.name, e.name, usage.bytes, true, e.modified, usage.files,
                                   usage.unreadableFolders, {e.device, e.inode});
        sized[i]->otherVolume = usage.otherVolume;
        sized[i]->allBelowSeen = includeHidden;
    });
    for (auto& entry : sized)
        if (entry) out.push_back(std::move(*entry));
    sortLargestFirst(out);
    return DiskListing(std::move(out), listing->truncated ? 1 : 0);
}

}  // namespace DiskAnalyzerKit
