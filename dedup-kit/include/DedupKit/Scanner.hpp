#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/FileSystem.hpp"
#include "DedupKit/ScanReport.hpp"

namespace DedupKit {

/// What a scan covers.
struct ScanOptions {
    std::vector<std::string> roots;
    std::int64_t minSize = 65536;
    /// When false, the folders where applications keep their state ($XDG_CONFIG_HOME,
    /// $XDG_DATA_HOME, $XDG_CACHE_HOME and $XDG_STATE_HOME) are not entered.
    bool includeLibrary = false;
    /// Further folders never entered; a leading "~" is the home folder.
    std::vector<std::string> excludes;
    DedupPolicy policy = DedupPolicy::current();
    /// A share follows at once: what the full comparison reads stays in the page cache,
    /// so the share compares from memory instead of reading every copy again, and drops
    /// it group by group. Otherwise each block read is dropped unless it was cached.
    bool keepsPagesForShare = false;

    explicit ScanOptions(std::vector<std::string> r = {}) : roots(std::move(r)) {}
};

enum class ScanPhase { walking, comparing, done };
std::string toString(ScanPhase phase);

/// Finds byte-identical files below the roots: size buckets per device, SHA-256 of a
/// 16 KiB head and tail, SHA-256 of the whole file, optionally the download origin,
/// then clusters each group by shared storage. Only volumes that can share storage
/// are scanned.
class Scanner {
public:
    /// Called from any thread: walking (files seen, 0) every 5,000 files; comparing
    /// (hashed, to hash) every 50 files of the full-hash stage and at its end; done
    /// (groups, groups) once.
    using Progress = std::function<void(ScanPhase, std::int64_t, std::int64_t)>;

    struct Entry {
        std::string path;
        FileSystem::Stat stat;
    };
    using Groups = std::vector<std::vector<Entry>>;

    Scanner(ScanOptions options, std::shared_ptr<DedupCancellation> cancellation = nullptr, Progress progress = {});

    /// Blocks the calling thread for the whole scan; absent when it was cancelled at
    /// one of its check points (after the walk, the sample stage or the full stage).
    std::optional<ScanReport> run() const;

    /// SHA-256 of the first and the last 16 KiB; with `keepPages`, what it reads stays cached.
    /// With `wasCached`, whether the whole file was cached before it read it. With
    /// `whole`, a small file it reads whole for the share also gets the SHA-256 of all
    /// of it, as `fullHash` gives it (left empty for any other file).
    static std::optional<std::string> sampleHash(const std::string& path, std::int64_t size, bool keepPages = false,
                                                 bool* wasCached = nullptr, std::string* whole = nullptr);
    /// SHA-256 of the whole file; with `keepPages`, what it reads stays cached.
    static std::optional<std::string> fullHash(const std::string& path, bool keepPages = false);
    /// Lets go of the pages a scan kept cached for a share (`keepsPagesForShare`) when
    /// no share of them follows: every file of each group marked `pagesCached`.
    /// Files found wholly cached before the scan (`DuplicateGroup::cachedBefore`) and
    /// those in `handled` (let go already, by the share) are left as they are.
    static void dropKeptPages(const std::vector<DuplicateGroup>& groups,
                              const std::unordered_set<std::string>& handled = {});
    static std::string quarantineKey(const std::string& path);
    static bool isLiveDataFile(const std::string& path);
    static std::unordered_set<std::string> excludedPaths(const ScanOptions& options);
    /// Resolves a path: realpath, else its lexically normal form.
    static std::string resolve(const std::string& path);
    /// Splits groups by a key computed in parallel; entries whose key is absent and
    /// groups left with one entry drop out.
    /// `width`: threads to use, 0 for the default of `concurrentPerform`.
    Groups refine(const Groups& groups, std::int64_t progressTotal,
                  const std::function<std::optional<std::string>(const Entry&)>& key, std::size_t width = 0) const;

    /// Threads for the walk: 4, whatever the processors.
    static unsigned walkerThreads();
    /// How many files the whole-hash stage and the storage pass read at once.
    static unsigned readerThreads();

private:
    ScanOptions m_options;
    std::shared_ptr<DedupCancellation> m_cancellation;
    Progress m_progress;

    bool cancelled() const { return m_cancellation && m_cancellation->isCancelled(); }
};

/// Runs fn(0) .. fn(n-1) on `width` worker threads (0: max(processors, 4)) and
/// returns when all are done.
void concurrentPerform(std::size_t n, const std::function<void(std::size_t)>& fn, std::size_t width = 0);

}  // namespace DedupKit
