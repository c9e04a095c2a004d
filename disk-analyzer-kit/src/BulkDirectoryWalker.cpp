// Sizes the user's folders over the platform's whole-directory reads: the analyzer's very job.
#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <mutex>

#include "BaseKit/Utf8Sanitize.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/UniqueFd.hpp"
#include "Platform/VolumesBelow.hpp"

namespace DiskAnalyzerKit::BulkDirectoryWalker {

namespace {

using FastDiskUsage::Usage;

bool later(const std::optional<FileDate>& candidate, const std::optional<FileDate>& current) {
    return candidate && (!current || *candidate > *current);
}

}  // namespace

namespace {

struct Walk {
    bool includeHidden;
    const CancelFlag& cancel;
    SeenFiles& seen;
    // With a visitor the walk also carries each folder's path, which only it needs.
    const EntryVisitor* visitor = nullptr;

    std::string childPath(const std::string& folder, const std::string& name) const {
        return visitor ? folder + "/" + name : std::string();
    }
};

// Past this depth a walk stops holding every ancestor's descriptor open: it reopens
// the folder through ".." of the child it just finished, so a tree thousands of
// levels deep needs a handful of descriptors, not one per level.
constexpr int keepOpenDepth = 64;

enum class Opened { ok, unreadable, skipped };

// What a folder was when its parent was listed.
struct Listed {
    dev_t device = 0;
    std::uint64_t inode = 0;
};

// Opens the subfolder `name` of `parent` for reading, never through a link. A name that
// leads to another folder than the one listed (something was mounted on it, or it was
// swapped for another since) is not walked: it counts as unreadable.
Opened openChild(int parent, const std::string& name, int& fd, const std::optional<Listed>& listed) {
    fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A listed folder that is no folder now (a link, or a file, put in its place) was
    // swapped: what it holds is not known, and the total says so.
    if (fd < 0) return errno == ENOENT || (errno == ENOTDIR && !listed) ? Opened::skipped : Opened::unreadable;
    struct stat own {};
    if (listed && (::fstat(fd, &own) != 0 || own.st_dev != listed->device || own.st_ino != listed->inode)) {
        ::close(fd);
        fd = -1;
        return Opened::unreadable;
    }
    return Opened::ok;
}

// Opens the subfolder as openChild does; when it cannot be walked, what it adds instead:
// nothing for one that went away, one unreadable folder for one that refuses.
std::optional<Usage> usageIfUnopened(int parent, const std::string& name, int& fd, const std::optional<Listed>& listed) {
    switch (openChild(parent, name, fd, listed)) {
        case Opened::skipped:
            return Usage::zero();
        case Opened::unreadable: {
            Usage u;
            u.unreadableFolders = 1;
            return u;
        }
        case Opened::ok:
            break;
    }
    return std::nullopt;
}

Usage walkOpen(const Walk& w, int fd, const std::string& path, std::optional<dev_t> requiredDevice, int fanOut,
               int depth, int* parentOut);

struct Subfolder {
    std::string name;
    std::uint64_t inode = 0;
};

// Walks the subfolder `sub` of the folder open at `parent`; `parentOut` as walkOpen.
Usage walkChild(const Walk& w, int parent, const std::string& parentPath, const Subfolder& sub, dev_t device,
                int fanOut, int depth, int* parentOut) {
    if (w.cancel.isCancelled()) return Usage::zero();
    int fd = -1;
    const std::string& name = sub.name;
    if (auto unopened = usageIfUnopened(parent, name, fd, Listed{device, sub.inode})) return *unopened;
    return walkOpen(w, fd, w.childPath(parentPath, name), device, fanOut, depth, parentOut);
}

// Sums the folder open at `fd` (closed here), whose path is `path` when the walk has a
// visitor. With `parentOut`, the folder's parent is opened through ".." before `fd`
// closes and handed back there (-1 on failure).
Usage walkOpen(const Walk& w, int fd, const std::string& path, std::optional<dev_t> requiredDevice, int fanOut,
               int depth, int* parentOut) {
    Platform::UniqueFd dir(fd);
    const auto handBack = [&] {
        if (parentOut) *parentOut = ::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    };
    if (w.cancel.isCancelled()) {
        handBack();
        return Usage::zero();
    }
    std::optional<Listing> listing = readDirectoryAt(dir.get(), w.includeHidden, requiredDevice);
    Usage total;
    if (!listing) {
        // Another device or a virtual file system is left out on purpose; a folder
        // that cannot be read is not empty, and the total says so.
        struct stat own {};
        const bool elsewhere = ::fstat(dir.get(), &own) == 0 && requiredDevice && own.st_dev != *requiredDevice;
        const bool virtualFs = Platform::BulkDirectoryWalker::isVirtualFileSystemAt(dir.get());
        if (!elsewhere && !virtualFs) total.unreadableFolders = 1;
        handBack();
        return total;
    }
    if (listing->truncated) total.unreadableFolders += 1;

    std::vector<Subfolder> subfolders;
    for (Entry& entry : listing->entries) {
        if (w.visitor) (*w.visitor)(dir.get(), path, entry);
        if (later(entry.modified, total.newest)) total.newest = entry.modified;
        // Another device is never entered, nor a mount of the same one (a bind mount
        // shares its device number); that the tree holds one is told, as moving the
        // tree would take it along.
        if (Platform::isOtherVolume(entry.isDirectory, entry.device, listing->device, entry.isMountRoot)) {
            std::string where = Platform::pathInFolder(dir.get(), entry.name);
            if (!total.otherVolume || where < *total.otherVolume) total.otherVolume = std::move(where);
            continue;
        }
        if (entry.isDirectory) {
            // A folder met twice in one walk (a bind mount of the same file system
            // below itself) is walked once.
            if (!w.seen.claim(entry.device, entry.inode)) continue;
            subfolders.push_back({std::move(entry.name), entry.inode});
        } else if (!entry.isSymlink) {
            if (entry.linkCount > 1 && !w.seen.claim(entry.device, entry.inode)) continue;
            total.bytes += entry.allocatedSize;
            total.files += 1;
        }
    }
    const dev_t device = listing->device;
    listing.reset();

    if (!subfolders.empty() && fanOut >= 1 && subfolders.size() > 1) {
        std::mutex lock;
        concurrentPerform(subfolders.size(), [&](std::size_t i) {
            const Usage part = walkChild(w, dir.get(), path, subfolders[i], device, fanOut - 1, depth + 1, nullptr);
            std::lock_guard guard(lock);
            total.fold(part);
        });
    } else if (subfolders.size() == 1 && fanOut >= 1 && depth < keepOpenDepth) {
        // A lone subfolder keeps the fan-out: caches often nest their bulk a few single
        // folders down ("yarn/v6", "uv/archive-v0").
        total.fold(walkChild(w, dir.get(), path, subfolders.front(), device, fanOut, depth + 1, nullptr));
    } else if (depth < keepOpenDepth) {
        for (const Subfolder& sub : subfolders)
            total.fold(walkChild(w, dir.get(), path, sub, device, 0, depth + 1, nullptr));
    } else {
        struct stat self {};
        if (::fstat(dir.get(), &self) != 0) self = {};
        for (std::size_t i = 0; i < subfolders.size(); ++i) {
            int child = -1;
            const Opened opened = openChild(dir.get(), subfolders[i].name, child, Listed{device, subfolders[i].inode});
            if (opened == Opened::unreadable) total.unreadableFolders += 1;
            if (opened != Opened::ok) continue;
            dir.reset(-1);
            int back = -1;
            total.fold(walkOpen(w, child, w.childPath(path, subfolders[i].name), device, 0, depth + 1, &back));
            dir.reset(back);
            struct stat again {};
            if (back < 0 || ::fstat(back, &again) != 0 || again.st_dev != self.st_dev || again.st_ino != self.st_ino) {
                // The folder moved while its child was walked: its other subfolders
                // can no longer be reached from here.
                total.unreadableFolders += static_cast<std::int64_t>(subfolders.size() - i - 1);
                dir.reset(-1);
                break;
            }
        }
    }
    if (dir.get() >= 0) handBack();
    return total;
}

}  // namespace

FastDiskUsage::Usage measureTree(const std::filesystem::path& path, bool includeHidden, const CancelFlag& cancel,
                                 int fanOut, std::optional<dev_t> requiredDevice, const EntryVisitor* visitor) {
    if (cancel.isCancelled()) return Usage::zero();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        Usage u;
        if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP) u.unreadableFolders = 1;
        return u;
    }
    SeenFiles seen;
    struct stat own {};
    if (::fstat(fd, &own) == 0) seen.claim(own.st_dev, own.st_ino);
    return walkOpen(Walk{includeHidden, cancel, seen, visitor}, fd, visitor ? path.native() : std::string(),
                    requiredDevice, fanOut, 0, nullptr);
}

FastDiskUsage::Usage measureTreeAt(int parentFd, const std::string& name, bool includeHidden, const CancelFlag& cancel,
                                   int fanOut, std::optional<dev_t> requiredDevice, SeenFiles& seen,
                                   const Entry* listed) {
    if (cancel.isCancelled()) return Usage::zero();
    int fd = -1;
    const std::optional<Listed> identity =
        listed ? std::optional<Listed>(Listed{listed->device, listed->inode}) : std::nullopt;
    if (auto unopened = usageIfUnopened(parentFd, name, fd, identity)) return *unopened;
    struct stat own {};
    if (::fstat(fd, &own) == 0 && !seen.claim(own.st_dev, own.st_ino)) {
        ::close(fd);
        return Usage::zero();
    }
    return walkOpen(Walk{includeHidden, cancel, seen}, fd, std::string(), requiredDevice, fanOut, 0, nullptr);
}

}  // namespace DiskAnalyzerKit::BulkDirectoryWalker
