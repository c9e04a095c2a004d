// Reads the user's files to hash them: the dedup engine's very job.
#include "DedupKit/Scanner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "DedupKit/Walker.hpp"
#include "PathAt.hpp"
#include "Platform/PageCache.hpp"
#include "PathJson.hpp"
#include "Platform/FileExtents.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/MappedRead.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/SwapFiles.hpp"
#include "Platform/SystemRoots.hpp"
#include "Platform/Xdg.hpp"
#include "Sha256.hpp"

namespace DedupKit {
namespace {

// Up to this size a file sampled for a share is read whole at its samples: the whole
// hash reads it next all the same, and one read of it costs less than three.
constexpr std::int64_t kWholeSampleBytes = 256 << 10;

/// The walk's collector: counts every file and buckets the candidates.
struct Found {
    std::mutex lock;
    std::unordered_map<std::string, std::vector<Scanner::Entry>> buckets;
    std::unordered_set<std::string> inodes;
    std::unordered_set<std::string> linked;  // identities of hard-linked files already counted
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    std::int64_t skipped = 0;

    void record(const std::string& path, const FileSystem::Stat& st, const ScanOptions& options, uid_t uid,
                const Scanner::Progress& progress) {
        std::lock_guard guard(lock);
        // Every name of a hard-linked file is reached; the file counts once.
        if (st.links > 1 && !linked.insert(std::to_string(st.device) + ":" + std::to_string(st.inode)).second) return;
        ++files;
        bytes += st.size;
        if (files % 5000 == 0 && progress) progress(ScanPhase::walking, files, 0);
        if (st.size < options.minSize) return;
        if ((options.policy.skipsLiveDataFiles && Scanner::isLiveDataFile(path)) ||
            (st.flags & FileSystem::protectedFlags) != 0 || st.links != 1 || st.uid != uid) {
            ++skipped;
            return;
        }
        if (!inodes.insert(std::to_string(st.device) + ":" + std::to_string(st.inode)).second) return;
        buckets[std::to_string(st.device) + ":" + std::to_string(st.size)].push_back({path, st});
    }
};

// The app scans $HOME; a "~" in an exclusion must mean the same folder.
std::string homeFolder() { return Platform::Xdg::homeDir().string(); }

}  // namespace

std::string toString(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::walking: return "walking";
        case ScanPhase::comparing: return "comparing";
        case ScanPhase::done: return "done";
    }
    return {};
}

void concurrentPerform(std::size_t n, const std::function<void(std::size_t)>& fn, std::size_t width) {
    if (n == 0) return;
    const std::size_t threads =
        std::min<std::size_t>(n, width > 0 ? width : std::max(4u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    std::mutex failedMutex;
    std::exception_ptr failed;
    auto worker = [&] {
        try {
            for (std::size_t i; (i = next.fetch_add(1)) < n;) fn(i);
        } catch (...) {
            // No thread takes another item; every thread is joined before the caller hears of it.
            next.store(n);
            std::lock_guard lock(failedMutex);
            if (!failed) failed = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // a busy machine gives no more threads: those running share the items
        }
    }
    worker();
    for (auto& t : pool) t.join();
    if (failed) std::rethrow_exception(failed);
}

// Every stage's work ends in the same file system's trees and the page cache's lists
// (inode lookups, extent maps, pages added and let go): past a few threads they spin on
// one another's locks, and the processor time grows while the wall time does not fall.
// Measured on the home-like tree, cold: 15 walkers, 60 samplers and 15 hashers took
// about a quarter more processor time than 4, 16 and 8, in the same or more wall time,
// on btrfs and on XFS.
unsigned Scanner::walkerThreads() { return 4; }

unsigned Scanner::readerThreads() { return std::min(8u, std::max(4u, std::thread::hardware_concurrency())); }

Scanner::Scanner(ScanOptions options, std::shared_ptr<DedupCancellation> cancellation, Progress progress)
    : m_options(std::move(options)), m_cancellation(std::move(cancellation)), m_progress(std::move(progress)) {}

std::string Scanner::resolve(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string out(real);
        std::free(real);
        return out;
    }
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::unordered_set<std::string> Scanner::excludedPaths(const ScanOptions& options) {
    const std::string home = resolve(homeFolder());
    std::unordered_set<std::string> out;
    for (const auto& e : options.excludes) {
        if (e == "~" || e.rfind("~/", 0) == 0)
            out.insert(resolve(home + e.substr(1)));
        else
            out.insert(resolve(e));
    }
    const std::string uid = std::to_string(Platform::ownUserId());
    for (const auto& kernel : Platform::kernelFileSystemRoots()) out.insert(resolve(kernel.string()));
    for (const std::string& fixed : {std::string("/run"), std::string("/boot"), std::string("/usr"),
                                     Platform::Xdg::dataHome().string() + "/Trash", std::string("/.Trash"),
                                     "/.Trash-" + uid, (Platform::Xdg::appDataDir() / "Dedup").string()})
        out.insert(resolve(fixed));
    // Trash folders of the volumes the roots lie on.
    for (const auto& root : options.roots) {
        std::string mount = FileSystem::mountPoint(resolve(root));
        if (mount == "/") continue;
        out.insert(mount + "/.Trash");
        out.insert(mount + "/.Trash-" + uid);
    }
    // Active swap files: their blocks must stay where the kernel mapped them.
    for (auto& file : Platform::readSwapFiles()) out.insert(std::move(file));
    if (!options.includeLibrary) {
        for (const auto& dir : {Platform::Xdg::configHome(), Platform::Xdg::dataHome(), Platform::Xdg::cacheHome(),
                                Platform::Xdg::stateHome()})
            out.insert(resolve(dir.string()));
    }
    return out;
}

bool Scanner::isLiveDataFile(const std::string& path) {
    std::string name = detail::lastComponent(path);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos && dot != 0) {
        const std::string ext = name.substr(dot + 1);
        static const std::unordered_set<std::string> kLive{
            "db",  "sqlite", "sqlite3", "sqlitedb", "db-wal", "db-shm", "sqlite-wal", "sqlite-shm", "wal",
            "shm", "realm",  "ldb",     "mdb",      "lock",   "vmdk",   "vdi",        "vhd",        "vhdx",
            "qcow2", "hdd",  "sparseimage", "raw",  "img",    "nvram",  "vmem"};
        if (kLive.count(ext)) return true;
    }
    if (name.size() >= 8 && name.compare(name.size() - 8, 8, "-journal") == 0) return true;
    for (const char* part : {"/.git/", ".vmwarevm/", ".pvm/", ".utm/", ".vbox/", "/.docker/"})
        if (path.find(part) != std::string::npos) return true;
    return false;
}

std::optional<std::string> Scanner::sampleHash(const std::string& path, std::int64_t size, bool keepPages,
                                               bool* wasCached, std::string* whole) {
    auto fd = detail::openRegularFileUnnoticed(path);
    if (!fd) return std::nullopt;
    constexpr std::int64_t kSample = 16384;
    char buffer[kSample];
    Sha256 hash;
    const bool found = (!keepPages || wasCached) && Platform::fullyCached(fd.get(), size);
    if (wasCached) *wasCached = found;
    // A larger file kept for the share lets go of its samples all the same: the whole
    // hash reads it from its first page in the kernel's sequential read-ahead, in large
    // folios, which samples left in the cache would turn into pages read one by one.
    const bool cached = found || (keepPages && size <= kWholeSampleBytes);
    const std::int64_t tail = std::max<std::int64_t>(size - kSample, 0);
    // A small file kept for the whole hash that follows is read whole, in one read: one
    // wait instead of a head, a tail and later the middle, each waiting its turn on a
    // disk that serves one at a time. The samples are the same bytes the two reads
    // below would hand over, and the whole hash is taken from the same bytes at once
    // where it is wanted, instead of opening and reading the file again for it.
    if (keepPages && !found && size <= kWholeSampleBytes) {
        thread_local std::unique_ptr<char[]> bytes;
        if (!bytes) bytes.reset(new char[kWholeSampleBytes + 1]);
        std::int64_t have = 0;
        // One byte past the size tells a file that grew since the walk from one read whole.
        while (have <= size) {
            const ssize_t n = ::pread(fd.get(), bytes.get() + have, static_cast<std::size_t>(size + 1 - have), have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return std::nullopt;
            if (n == 0) break;
            have += n;
        }
        // A file whose length changed since the walk is sampled as any other, below.
        if (have == size) {
            // Both digests begin with the file's first bytes: those are hashed once.
            const auto head = static_cast<std::size_t>(std::min(kSample, size));
            hash.update(bytes.get(), head);
            if (whole) {
                Sha256 all = hash.copy();
                all.update(bytes.get() + head, static_cast<std::size_t>(size) - head);
                *whole = all.hexDigest();
            }
            if (tail < size)
                hash.update(bytes.get() + tail, static_cast<std::size_t>(std::min(kSample, size - tail)));
            return hash.hexDigest();
        }
    }
    // Both pieces are asked for before either is waited for: on a cold disk a sample
    // costs one wait instead of two.
    ::posix_fadvise(fd.get(), 0, kSample, POSIX_FADV_WILLNEED);
    ::posix_fadvise(fd.get(), tail, kSample, POSIX_FADV_WILLNEED);
    for (std::int64_t offset : {std::int64_t{0}, tail}) {
        ssize_t n = ::pread(fd.get(), buffer, kSample, offset);
        if (n < 0) return std::nullopt;
        hash.update(buffer, static_cast<std::size_t>(n));
        if (!cached) ::posix_fadvise(fd.get(), offset, kSample, POSIX_FADV_DONTNEED);
    }
    return hash.hexDigest();
}

namespace {

void dropPages(const std::string& path) {
    if (auto fd = detail::openRegularFile(path)) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
}

}  // namespace

void Scanner::dropKeptPages(const std::vector<DuplicateGroup>& groups, const std::unordered_set<std::string>& handled) {
    for (const auto& group : groups) {
        if (!group.pagesCached) continue;
        for (const auto& cluster : group.clusters)
            for (const auto& path : cluster)
                if (!group.cachedBefore.count(path) && !handled.count(path)) dropPages(path);
    }
}

namespace {

void hashInto(void* context, const unsigned char* data, std::size_t size) {
    static_cast<Sha256*>(context)->update(data, size);
}

}  // namespace

std::optional<std::string> Scanner::fullHash(const std::string& path, bool keepPages) {
    auto fd = detail::openRegularFileUnnoticed(path);
    if (!fd) return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat st {};
    const bool known = ::fstat(fd.get(), &st) == 0;
    const bool cached = keepPages || (known && Platform::fullyCached(fd.get(), st.st_size));
    // Cached already: a small file read whole at its samples for this share, or one the
    // user had cached.
    const bool inCache = keepPages ? known && st.st_size <= kWholeSampleBytes : cached;
    constexpr std::size_t kBlock = 1 << 20;
    // The file is asked for a window ahead of the hash, in one request per window
    // rather than in the growing steps of the kernel's own read-ahead: on a cold disk
    // fewer, larger reads wait less.
    constexpr off_t kAhead = 8 << 20;
    off_t asked = 0;
    const auto askAhead = [&](off_t at) {
        if (inCache || at < asked - kAhead / 2) return;
        ::posix_fadvise(fd.get(), asked, kAhead, POSIX_FADV_WILLNEED);
        asked += kAhead;
    };
    Sha256 hash;
    off_t done = 0;
    // A file is hashed where the page cache holds it, a window at a time, instead of
    // being copied out into a buffer first: the copy costs about a tenth of what the hash
    // does. Below a few dozen pages mapping and unmapping costs more than the copy. The
    // mapping brings the file in through the kernel's own sequential read-ahead, in
    // large folios: pages asked for ahead would come in one by one, and cost twice as
    // much to bring in and ten times as much to let go (the share's page drop).
    constexpr off_t kMapFrom = 128 << 10;
    if (known && st.st_size >= kMapFrom) {
        while (done < st.st_size) {
            const auto length = static_cast<std::size_t>(std::min<off_t>(kAhead, st.st_size - done));
            const auto read = Platform::readMapped(fd.get(), static_cast<std::uint64_t>(done), length, hashInto, &hash);
            if (read == Platform::MappedReadResult::unmapped) break;  // the reads below take the rest
            // Hashing a whole tree must not push the user's working set out of the cache.
            if (!cached) ::posix_fadvise(fd.get(), done, static_cast<off_t>(length), POSIX_FADV_DONTNEED);
            // Cut short while it was hashed: no digest stands for what the file holds.
            if (read == Platform::MappedReadResult::shrank) {
                if (!cached) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
                return std::nullopt;
            }
            done += static_cast<off_t>(length);
        }
        // Whatever lies past the size read at the start (a file still growing) is read
        // as for a small file, from where the windows ended.
        if (::lseek(fd.get(), done, SEEK_SET) != done) return std::nullopt;
        asked = done;
    }
    if (!known || done < st.st_size) askAhead(done);
    // One buffer per hashing thread, not one per file.
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) buffer.reset(new char[kBlock]);
    std::size_t have = 0;
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer.get() + have, kBlock - have);
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was asked for ahead goes with the rest.
            if (!cached) ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_DONTNEED);
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
        if (have == kBlock || n == 0) {
            hash.update(buffer.get(), have);
            // Hashing a whole tree must not push the user's working set out of the cache.
            if (!cached) ::posix_fadvise(fd.get(), done, static_cast<off_t>(have), POSIX_FADV_DONTNEED);
            done += static_cast<off_t>(have);
            have = 0;
            askAhead(done);
        }
        if (n == 0) break;
    }
    return hash.hexDigest();
}

std::string Scanner::quarantineKey(const std::string& path) {
    auto value = FileSystem::xattr(path, "user.xdg.origin.url");
    return value ? detail::base64(*value) : std::string("none");
}

Scanner::Groups Scanner::refine(const Groups& groups, std::int64_t progressTotal,
                                const std::function<std::optional<std::string>(const Entry&)>& key,
                                std::size_t width) const {
    std::vector<std::pair<std::size_t, const Entry*>> items;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto& e : groups[g]) items.emplace_back(g, &e);
    // Files are read in the order of their inode numbers rather than by group: on a
    // tree written in one go that is close to where their data lies, so the disk reads
    // forward instead of seeking from group to group.
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = items[a].second->stat;
        const auto& y = items[b].second->stat;
        return std::tie(x.device, x.inode) < std::tie(y.device, y.inode);
    });
    std::vector<std::optional<std::string>> slots(items.size());
    std::mutex lock;
    std::int64_t filled = 0;
    concurrentPerform(
        items.size(),
        [&](std::size_t at) {
        const std::size_t i = order[at];
        std::optional<std::string> k = cancelled() ? std::nullopt : key(*items[i].second);
        std::int64_t count;
        {
            std::lock_guard guard(lock);
            slots[i] = std::move(k);
            count = ++filled;
        }
        if (progressTotal > 0 && m_progress && (count == progressTotal || count % 50 == 0))
            m_progress(ScanPhase::comparing, count, progressTotal);
        },
        width);
    std::unordered_map<std::string, std::vector<Entry>> split;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (slots[i]) split[std::to_string(items[i].first) + "|" + *slots[i]].push_back(*items[i].second);
    Groups out;
    for (auto& [k, list] : split)
        if (list.size() >= 2) out.push_back(std::move(list));
    return out;
}

std::optional<ScanReport> Scanner::run() const {
    const auto start = std::chrono::steady_clock::now();
    Found found;
    const uid_t uid = Platform::ownUserId();
    const auto excluded = excludedPaths(m_options);
    const unsigned workers = walkerThreads();
    for (const auto& given : m_options.roots) {
        const std::string root = resolve(given);
        if (!FileSystem::supportsClones(root)) continue;
        const auto sx = Platform::fileStatus(root);
        if (!sx) continue;
        const std::int64_t device = static_cast<std::int64_t>(sx->device);
        if (S_ISREG(sx->mode)) {
            if (auto st = FileSystem::stat(root)) found.record(root, *st, m_options, uid, m_progress);
        } else if (S_ISDIR(sx->mode)) {
            Walker::walk(root, device, excluded, workers, m_cancellation.get(), [&](const Walker::File& f) {
                found.record(f.path, f.stat, m_options, uid, m_progress);
            });
        }
    }
    if (cancelled()) return std::nullopt;

    Groups groups;
    for (auto& [k, list] : found.buckets)
        if (list.size() >= 2) groups.push_back(std::move(list));
    const bool keepPages = m_options.keepsPagesForShare;
    // Pages kept for a share are those the scan brought in: a file found wholly cached
    // stays so, and one that leaves the search (or the scan, cancelled) lets go of what
    // was read of it at once, so that the page cache is left as it was found.
    std::mutex cachedLock;
    std::unordered_set<std::string> cachedBefore;
    // Small files the sample stage read whole, with the whole hash it took of them.
    std::unordered_map<std::string, std::string> wholeHashes;
    const auto letGo = [&](const Groups& before, const Groups& after) {
        if (!keepPages) return;
        std::unordered_set<std::string> stay;
        for (const auto& g : after)
            for (const auto& e : g) stay.insert(e.path);
        for (const auto& g : before)
            for (const auto& e : g)
                if (!stay.count(e.path) && !cachedBefore.count(e.path)) dropPages(e.path);
    };
    // Samples are small reads spread over the disk: time goes to waiting, so many are
    // kept in flight at once.
    Groups refined = refine(
        groups, 0,
        [&](const Entry& e) {
            bool was = false;
            std::string whole;
            auto hash = sampleHash(e.path, e.stat.size, keepPages, keepPages ? &was : nullptr, &whole);
            if (was || !whole.empty()) {
                std::lock_guard guard(cachedLock);
                if (was) cachedBefore.insert(e.path);
                if (!whole.empty()) wholeHashes.emplace(e.path, std::move(whole));
            }
            return hash;
        },
        4 * walkerThreads());
    if (cancelled()) refined.clear();
    letGo(groups, refined);
    groups = std::move(refined);
    if (cancelled()) return std::nullopt;
    std::int64_t toHash = 0;
    for (const auto& g : groups) toHash += static_cast<std::int64_t>(g.size());
    refined = refine(
        groups, toHash,
        [&](const Entry& e) -> std::optional<std::string> {
            {
                std::lock_guard guard(cachedLock);
                if (auto it = wholeHashes.find(e.path); it != wholeHashes.end()) return it->second;
            }
            return fullHash(e.path, keepPages);
        },
        readerThreads());
    if (cancelled()) refined.clear();
    letGo(groups, refined);
    groups = std::move(refined);
    if (cancelled()) return std::nullopt;
    if (m_options.policy.groupsByQuarantine) {
        refined = refine(groups, 0, [](const Entry& e) -> std::optional<std::string> { return quarantineKey(e.path); });
        letGo(groups, refined);
        groups = std::move(refined);
    }

    std::vector<std::pair<std::size_t, const Entry*>> items;
    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const auto& e : groups[g]) items.emplace_back(g, &e);
    std::vector<std::optional<std::vector<FileSystem::Extent>>> extents(items.size());
    // Flags statx does not report (no copy-on-write among them) keep a file from being
    // shared as surely as those it does: such a file is not offered.
    std::vector<char> refused(items.size(), 0);
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return items[a].second->stat.inode < items[b].second->stat.inode;
    });
    concurrentPerform(items.size(), [&](std::size_t next) {
        const std::size_t i = order[next];
        // One open answers both questions: a file that cannot be opened has neither.
        auto at = detail::openAt(items[i].second->path);
        const auto fd = at ? detail::openRegularFileAt(*at) : detail::UniqueFd{};
        if (!fd) return;
        if (Platform::inodeFlagsOf(fd.get()) & FileSystem::protectedFlags) {
            refused[i] = 1;
            return;
        }
        extents[i] = FileSystem::extentsOf(fd.get(), items[i].second->stat.size);
    }, readerThreads());
    std::unordered_map<std::string, const std::vector<FileSystem::Extent>*> extentsOf;
    std::vector<std::map<std::string, std::vector<std::string>>> clusterMaps(groups.size());
    std::int64_t refusedCount = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (refused[i]) {
            ++refusedCount;
            continue;
        }
        const std::string& path = items[i].second->path;
        const auto key = extents[i] ? FileSystem::storageKey(*extents[i]) : std::nullopt;
        if (extents[i]) extentsOf[path] = &*extents[i];
        clusterMaps[items[i].first][key ? *key : "solo:" + path].push_back(path);
    }
    ScanReport report;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (clusterMaps[g].empty()) continue;
        DuplicateGroup group;
        group.size = groups[g].front().stat.size;
        for (auto& [k, paths] : clusterMaps[g]) {
            std::sort(paths.begin(), paths.end());
            group.clusters.push_back(std::move(paths));
        }
        std::sort(group.clusters.begin(), group.clusters.end(), [](const auto& a, const auto& b) {
            if (a.size() != b.size()) return a.size() > b.size();
            return a.front() < b.front();
        });
        // What each cluster frees, from the extents the kernel reports. A cluster that
        // frees nothing (its storage is held by a snapshot or a file outside the
        // group) is not offered: folding it gains nothing and its undo costs space.
        // Dropping one may leave storage it shared with another to that one alone, so
        // the count is made again until every cluster left frees something.
        const bool unwrittenStays = FileSystem::unwrittenStaysPrivate(group.clusters.front().front());
        std::int64_t withheld = 0;
        for (;;) {
            // Who holds each shared extent depends on which copies are folded; a dropped
            // cluster keeps what it references.
            std::vector<std::optional<std::vector<FileSystem::Extent>>> mine;
            std::vector<std::vector<FileSystem::Extent>*> copies;
            std::vector<std::string> foldFiles;
            mine.reserve(group.clusters.size());
            for (std::size_t c = 0; c < group.clusters.size(); ++c) {
                const auto it = extentsOf.find(group.clusters[c].front());
                mine.push_back(it == extentsOf.end() ? std::nullopt : std::optional(*it->second));
                if (c == 0) continue;
                if (mine.back()) copies.push_back(&*mine.back());
                foldFiles.insert(foldFiles.end(), group.clusters[c].begin(), group.clusters[c].end());
            }
            const bool told = FileSystem::markHolders(copies, foldFiles);
            std::vector<FileSystem::ClusterStorage> storage;
            for (std::size_t c = 0; c < group.clusters.size(); ++c)
                storage.push_back({mine[c] ? &*mine[c] : nullptr, group.clusters[c].size()});
            group.freed = FileSystem::freedByClusters(storage, group.size, unwrittenStays);
            // Each copy's figure is an estimate only where its own storage needed one: a
            // plain copy beside a compressed one is counted exactly.
            group.estimatedFreed.assign(group.clusters.size(), false);
            for (std::size_t c = 1; c < group.clusters.size(); ++c)
                group.estimatedFreed[c] =
                    mine[c] && std::any_of(mine[c]->begin(), mine[c]->end(), [](const FileSystem::Extent& e) {
                        return ((e.flags & Platform::FileExtents::encodedFlag) && !e.storedMeasured) ||
                               (e.wholeUnknown && !(e.flags & Platform::FileExtents::sharedFlag));
                    });
            group.estimated = std::find(group.estimatedFreed.begin(), group.estimatedFreed.end(), true) !=
                              group.estimatedFreed.end();
            if (std::find(group.freed.begin() + 1, group.freed.end(), 0) == group.freed.end()) break;
            std::vector<std::vector<std::string>> kept{group.clusters.front()};
            for (std::size_t c = 1; c < group.clusters.size(); ++c)
                if (group.freed[c] > 0)
                    kept.push_back(std::move(group.clusters[c]));
                else if (!told && mine[c] && std::any_of(mine[c]->begin(), mine[c]->end(), [](const auto& e) {
                             return (e.flags & Platform::FileExtents::sharedFlag) != 0;
                         }))
                    // Not offered because the kernel would not say who else holds it.
                    ++withheld;
            group.clusters = std::move(kept);
        }
        group.pagesCached = keepPages;
        if (keepPages)
            for (const auto& cluster : group.clusters)
                for (const auto& path : cluster)
                    if (cachedBefore.count(path)) group.cachedBefore.insert(path);
        report.withheld += withheld;
        report.groups.push_back(std::move(group));
    }
    // Files refused, or left out with a cluster that frees nothing, are no share's to
    // fold: what was read of them goes now.
    Groups offered(1);
    for (const auto& group : report.groups)
        for (const auto& cluster : group.clusters)
            for (const auto& path : cluster) offered.front().push_back({path, {}});
    letGo(groups, offered);
    std::stable_sort(report.groups.begin(), report.groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        return a.reclaimableBytes() > b.reclaimableBytes();
    });
    report.filesScanned = found.files;
    report.bytesScanned = found.bytes;
    report.skipped = found.skipped + refusedCount;
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto n = static_cast<std::int64_t>(report.groups.size());
    if (m_progress) m_progress(ScanPhase::done, n, n);
    return report;
}

}  // namespace DedupKit
