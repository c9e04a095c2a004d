// Lists the user's files below a folder for the duplicate search: what it enters and what it reports.
#include "DedupKit/Walker.hpp"

#include <algorithm>
#include <chrono>

#include "Platform/BulkDirectoryWalker.hpp"

namespace DedupKit::Walker {
namespace {

// Splits a nanosecond count into whole seconds and a remainder. An absent date becomes the zero
// timespec, the same value as the epoch itself.
timespec timeOf(const std::optional<Platform::BulkDirectoryWalker::FileDate>& date) {
    if (!date) return {};
    const auto nanos = date->time_since_epoch().count();
    auto seconds = nanos / 1'000'000'000;
    auto rest = nanos % 1'000'000'000;
    // Division rounds towards zero, but tv_nsec must not be negative. For -1.5 s it yields -1 and
    // -500,000,000, which become -2 s and +500,000,000 ns.
    if (rest < 0) {
        rest += 1'000'000'000;
        --seconds;
    }
    return {static_cast<time_t>(seconds), static_cast<long>(rest)};
}

}  // namespace

// Judges by the name alone, without touching the disk, so walk can ask it before it enters a
// folder. The extension is compared in lower case: "Trip.PhotosLibrary" is opaque.
bool isOpaqueFolder(const std::string& path) {
    static constexpr std::string_view kBackups = "/Backups.backupdb";
    if (path.size() >= kBackups.size() && path.compare(path.size() - kBackups.size(), kBackups.size(), kBackups) == 0)
        return true;
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // A leading dot marks a hidden name, not an extension, so a folder called ".app" is still
    // entered.
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* opaque :
         {"photoslibrary", "photolibrary", "musiclibrary", "tvlibrary", "aplibrary", "backupdb", "sparsebundle", "app"})
        if (ext == opaque) return true;
    return false;
}

void walk(const std::string& root, std::int64_t rootDevice, const std::unordered_set<std::string>& excluded,
          unsigned workers, const DedupCancellation* cancellation, const FileCallback& onFile) {
    namespace Bulk = Platform::BulkDirectoryWalker;
    Bulk::WalkOptions options;
    options.workers = workers;
    options.device = static_cast<dev_t>(rootDevice);
    options.foldersAndFilesOnly = true;
    // The pointer is captured, not the object, so the cancellation must outlive the walk. Without
    // one the option keeps its default.
    if (cancellation) options.cancelled = [cancellation] { return cancellation->isCancelled(); };
    // The returned value says whether to go into the entry, so the branch for regular files
    // returns false on each path, reported or not.
    Bulk::walkBelow(root, options, [&](const std::string& path, const Bulk::Entry& entry) {
        if (entry.isRegular) {
            if (FileSystem::isFoldTemporary(entry.name)) return false;
            // Compared as whole strings: an excluded path must be spelled just as the walk builds
            // it from the root.
            if (!excluded.empty() && excluded.count(path)) return false;
            File file;
            file.stat.device = static_cast<std::int64_t>(entry.device);
            file.stat.inode = entry.inode;
            file.stat.size = entry.length;
            file.stat.links = entry.linkCount;
            file.stat.flags = static_cast<std::uint32_t>(entry.attributes & FileSystem::statusFlagBits);
            file.stat.uid = entry.owner;
            // Bytes become the 512-byte units of st_blocks: 8192 allocated bytes give 16.
            file.stat.blocks = entry.allocatedSize / 512;
            file.stat.mount = entry.mount;
            file.stat.mtime = timeOf(entry.modified);
            file.stat.ctime = timeOf(entry.changed);
            file.path = path;
            // The callback receives a reference to a local, so it must copy whatever it keeps.
            onFile(file);
            return false;
        }
        // An excluded or opaque folder drops out with everything below it. Entries that are
        // neither file nor folder end here as well.
        return entry.isDirectory && !excluded.count(path) && !isOpaqueFolder(path);
    });
}

}  // namespace DedupKit::Walker
