#include "FullCleanerKit/KeptUserData.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/PathContainment.hpp"

namespace FullCleanerKit {

namespace fs = std::filesystem;
using DiskAnalyzerKit::FastDiskUsage::Usage;

namespace {

std::vector<fs::path> visibleChildren(const fs::path& folder) {
    std::vector<fs::path> out;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        out.push_back(folder / entry->d_name);
    }
    ::closedir(dir);
    return out;
}

bool entryExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Findings sorted by path: everything below a folder follows "folder/" directly.
bool holdsKept(const std::vector<Finding>& kept, const std::string& folder) {
    const std::string prefix = folder + "/";
    const auto it = std::lower_bound(kept.begin(), kept.end(), prefix,
                                     [](const Finding& f, const std::string& p) { return f.path < p; });
    return it != kept.end() && it->path.compare(0, prefix.size(), prefix) == 0;
}

bool isKept(const std::vector<Finding>& kept, const std::string& path) {
    const auto it = std::lower_bound(kept.begin(), kept.end(), path,
                                     [](const Finding& f, const std::string& p) { return f.path < p; });
    return it != kept.end() && it->path == path;
}

bool runsParallel(std::size_t entries) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return static_cast<long>(entries) < (online > 0 ? online : 1);
}

}  // namespace

bool isTaggedCache(const fs::path& folder) {
    std::ifstream in(folder / "CACHEDIR.TAG", std::ios::binary);
    char head[43] = {};
    in.read(head, sizeof head);
    return in.gcount() == sizeof head &&
           std::string_view(head, sizeof head) == "Signature: 8a477f597d28d172789f06886806bc55";
}

KeptUserData::KeptUserData(const Platform::HomeLayout& layout)
    : m_places(modelFolderPlaces(layout)),
      m_cacheHome(Platform::standardizedPath(layout.bases().cacheHome)) {}

namespace {

// One walk of `entry` that sizes it as moving it frees space, as `du` counts: every
// file once, the folders' and links' own blocks with them, and nothing for a file that
// keeps a name outside the entry (its blocks stay with that name). With `classify`, the
// same walk finds what of the user's the entry holds.
Survey walkEntry(const fs::path& entry, bool parallel, bool classify) {
    Survey out;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return out;
    const std::string root = Platform::standardizedPath(entry);
    if (!S_ISDIR(info.st_mode)) {
        // A link offered on its own is never sized: what it names stays.
        if (!S_ISREG(info.st_mode)) return out;
        out.usage = DiskAnalyzerKit::FastDiskUsage::measure(entry, false);
        // Another name keeps its blocks: moving this one frees nothing.
        if (info.st_nlink > 1) out.usage.bytes = 0;
        if (classify)
            if (const auto kind = classifyFile(entry)) out.kept.push_back({root, *kind});
        return out;
    }
    std::mutex lock;
    // Hard-linked files by identity: the names seen inside, its link count and blocks.
    struct Linked {
        std::uint32_t seen = 0, links = 0;
        std::int64_t allocated = 0;
    };
    std::map<std::pair<dev_t, std::uint64_t>, Linked> linked;
    std::atomic<std::int64_t> ownBlocks{0};
    const DiskAnalyzerKit::BulkDirectoryWalker::EntryVisitor visitor =
        [&](int folderFd, const std::string& folder, const DiskAnalyzerKit::BulkDirectoryWalker::Entry& e) {
            // A folder's and a link's own blocks leave with them; what is mounted here
            // or lies on another device is not walked, so it is not counted either.
            if ((e.isDirectory || e.isSymlink) && e.device == info.st_dev && !e.isMountRoot)
                ownBlocks.fetch_add(e.allocatedSize, std::memory_order_relaxed);
            std::optional<Finding> found;
            if (e.isRegular && e.linkCount > 1) {
                std::lock_guard guard(lock);
                Linked& l = linked[{e.device, e.inode}];
                ++l.seen;
                l.links = e.linkCount;
                l.allocated = e.allocatedSize;
            }
            if (!classify) return;
            if (e.isRegular) {
                std::string path;
                path.reserve(folder.size() + 1 + e.name.size());
                path.append(folder).append(1, '/').append(e.name);
                if (const auto kind = classifyFileAt(folderFd, e.name.c_str(), path, e.length)) {
                    // A LevelDB store is its folder as a whole.
                    const bool wholeFolder = *kind == UserDataKind::database && e.name == "CURRENT";
                    found = Finding{wholeFolder ? folder : path, *kind};
                }
            } else if (e.isDirectory) {
                std::string path = folder + "/" + e.name;
                if (isEditorHistoryFolder(path))
                    found = Finding{std::move(path), UserDataKind::editorHistory};
            }
            const bool repository = folder == root && e.name == ".git";
            if (!found && !repository) return;
            std::lock_guard guard(lock);
            if (found) out.kept.push_back(std::move(*found));
            if (repository) out.isRepository = true;
        };
    const DiskAnalyzerKit::CancelFlag never;
    out.usage = DiskAnalyzerKit::BulkDirectoryWalker::measureTree(root, true, never, parallel ? 2 : 0,
                                                                  info.st_dev, &visitor);
    // A tree without a single file is nothing to offer, whatever its folders take.
    if (out.usage.files > 0)
        out.usage.bytes += static_cast<std::int64_t>(info.st_blocks) * 512 + ownBlocks.load();
    // A file with a name outside the entry keeps its blocks when the entry moves: it
    // frees nothing, and is not counted as freed.
    for (const auto& [identity, l] : linked)
        if (l.links > l.seen) out.usage.bytes = std::max<std::int64_t>(0, out.usage.bytes - l.allocated);
    if (!classify) return out;
    if (isEditorHistoryFolder(root)) out.kept.push_back({root, UserDataKind::editorHistory});
    std::sort(out.kept.begin(), out.kept.end(),
              [](const Finding& a, const Finding& b) { return a.path < b.path; });
    out.kept.erase(std::unique(out.kept.begin(), out.kept.end()), out.kept.end());
    return out;
}

}  // namespace

Survey KeptUserData::survey(const fs::path& entry, bool parallel) const {
    return walkEntry(entry, parallel, true);
}

DiskAnalyzerKit::FastDiskUsage::Usage freedByMoving(const fs::path& entry, bool parallel) {
    return walkEntry(entry, parallel, false).usage;
}

std::vector<DiskAnalyzerKit::FastDiskUsage::Usage> freedByMovingAll(const std::vector<fs::path>& entries) {
    std::vector<Usage> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) { out[i] = freedByMoving(entries[i], parallel); });
    return out;
}

SweepVerdict KeptUserData::placeVerdict(const std::string& normal) const {
    bool holdsPlace = false;
    for (const fs::path& place : m_places) {
        if (Platform::isSameOrInside(normal, place.native())) return SweepVerdict::skip;
        if (Platform::isInside(place.native(), normal)) holdsPlace = true;
    }
    return holdsPlace ? SweepVerdict::split : SweepVerdict::offer;
}

SweepVerdict KeptUserData::judge(const fs::path& entry) const {
    const std::string normal = Platform::standardizedPath(entry);
    const SweepVerdict place = placeVerdict(normal);
    if (place == SweepVerdict::skip) return place;
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return SweepVerdict::offer;
    if (S_ISREG(info.st_mode)) return classifyFile(entry) ? SweepVerdict::skip : SweepVerdict::offer;
    if (!S_ISDIR(info.st_mode)) return SweepVerdict::offer;
    if (place == SweepVerdict::split) return place;
    const Survey found = survey(entry);
    if (found.kept.empty() && found.usage.isComplete()) return SweepVerdict::offer;
    return found.isRepository || isKept(found.kept, normal) ? SweepVerdict::skip : SweepVerdict::split;
}

bool KeptUserData::isToolHomeInCache(const fs::path& folder) const {
    return !m_cacheHome.empty() &&
           fs::path(Platform::standardizedPath(folder)).parent_path().native() == m_cacheHome;
}

std::vector<OfferablePart> KeptUserData::offerable(const fs::path& entry) const {
    return offerableWith(entry, true);
}

std::vector<std::vector<OfferablePart>> KeptUserData::offerableAll(
    const std::vector<fs::path>& entries) const {
    std::vector<std::vector<OfferablePart>> out(entries.size());
    const bool parallel = runsParallel(entries.size());
    DiskAnalyzerKit::concurrentPerform(entries.size(),
                                       [&](std::size_t i) { out[i] = offerableWith(entries[i], parallel); });
    return out;
}

std::vector<OfferablePart> KeptUserData::offerableWith(const fs::path& entry, bool parallel) const {
    const std::string normal = Platform::standardizedPath(entry);
    const SweepVerdict place = placeVerdict(normal);
    if (place == SweepVerdict::skip) return {};
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0) return {};
    if (!S_ISDIR(info.st_mode)) {
        if (S_ISREG(info.st_mode) && classifyFile(entry)) return {};
        return {{entry, freedByMoving(entry, false)}};
    }
    Survey found;
    if (place != SweepVerdict::split) {
        found = survey(entry, parallel);
        if (found.kept.empty() && found.usage.isComplete()) return {{entry, found.usage}};
        if (found.isRepository || isKept(found.kept, normal)) return {};
    }
    // What holds nothing of the user's is sized once more, on its own; the rest is split
    // further with what the walk found, or walked anew where the walk could not see.
    const bool complete = found.usage.isComplete() && place != SweepVerdict::split;
    std::vector<fs::path> whole;
    std::vector<OfferablePart> out;
    std::vector<std::size_t> wholeAt;
    // A folder of the cache home that keeps model weights is a local-model tool's whole
    // home: its conversations and presets are nothing a header tells, so only what is
    // named as a cache or a log leaves it. A folder split for anything else is split
    // like any other.
    const auto holdsWeights = [&](const std::string& folder) {
        const std::string prefix = folder + "/";
        return std::any_of(found.kept.begin(), found.kept.end(), [&](const Finding& f) {
            return f.kind == UserDataKind::weights && f.path.compare(0, prefix.size(), prefix) == 0;
        });
    };
    std::function<void(const fs::path&)> split = [&](const fs::path& folder) {
        const std::string normalFolder = Platform::standardizedPath(folder);
        const bool namesOnly =
            isToolHomeInCache(folder) && !isTaggedCache(folder) &&
            (placeVerdict(normalFolder) == SweepVerdict::split || holdsWeights(normalFolder));
        for (const fs::path& child : visibleChildren(folder)) {
            if (namesOnly && !isCacheOrLogName(child.filename().native())) continue;
            const std::string path = Platform::standardizedPath(child);
            const SweepVerdict childPlace = placeVerdict(path);
            if (childPlace == SweepVerdict::skip || isKept(found.kept, path)) continue;
            struct stat childInfo {};
            if (::lstat(child.c_str(), &childInfo) != 0) continue;
            const bool folderChild = S_ISDIR(childInfo.st_mode);
            if (!complete && childPlace == SweepVerdict::offer) {
                for (OfferablePart& part : offerableWith(child, parallel)) out.push_back(std::move(part));
                continue;
            }
            if (folderChild && (childPlace == SweepVerdict::split || holdsKept(found.kept, path))) {
                if (entryExists(child / ".git") && childPlace != SweepVerdict::split) continue;
                if (!complete) {
                    for (OfferablePart& part : offerableWith(child, parallel)) out.push_back(std::move(part));
                    continue;
                }
                split(child);
                continue;
            }
            wholeAt.push_back(out.size());
            out.push_back({child, {}});
            whole.push_back(child);
        }
    };
    split(entry);
    const std::vector<Usage> sizes = freedByMovingAll(whole);
    for (std::size_t i = 0; i < wholeAt.size(); ++i) out[wholeAt[i]].usage = sizes[i];
    return out;
}

}  // namespace FullCleanerKit
