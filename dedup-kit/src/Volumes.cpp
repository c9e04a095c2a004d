// The volumes the user's files lie on: mounts, free space, sharing support, open writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <set>

#include "BaseKit/PathContainment.hpp"
#include "DedupKit/FileSystem.hpp"
#include "PathAt.hpp"
#include "Platform/BtrfsStorage.hpp"
#include "Platform/FileHandles.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/ProcessOpenFiles.hpp"

namespace DedupKit::FileSystem {

// True for XFS alone. Btrfs, where a fold can leave preallocated extents shared, gets false, and
// so does a kind the lookup can't place.
bool unwrittenStaysPrivate(const std::string& path) {
    return Platform::fileSystemKindAt(path) == Platform::FileSystemKind::xfs;
}

// A caller that already knows the volume's id passes it in and saves the lookup; an id that can't
// be found is stored as 0, so 0 means unknown.
FileIdentity identityOf(int fd, const Platform::FileStatus& st, std::optional<std::uint64_t> volume) {
    // The volume's id is a help where the device number was renumbered; without it the
    // device number alone names the volume.
    if (!volume) volume = Platform::volumeIdOf(fd).value_or(0);
    FileIdentity id{static_cast<std::int64_t>(st.device), *volume, st.inode,
                    static_cast<std::int64_t>(st.changed.tv_sec), static_cast<std::int64_t>(st.changed.tv_nsec)};
    // Left unset when the status carries no birth time, so a missing one can't be mistaken for a
    // real date.
    if (st.born) id.born = std::pair<std::int64_t, std::int64_t>(st.born->tv_sec, st.born->tv_nsec);
    return id;
}

// Only a regular file has an identity here: a negative descriptor, a failed status call, a folder
// or a device gives nothing.
std::optional<FileIdentity> identityOf(int fd) {
    const auto st = fd >= 0 ? Platform::fileStatusOf(fd) : std::nullopt;
    if (!st || !S_ISREG(st->mode)) return std::nullopt;
    return identityOf(fd, *st);
}

// The path is opened once and then asked through its descriptor, so status and volume id describe
// one file even if the name passes to another meanwhile.
std::optional<FileIdentity> identity(const std::string& path) {
    const auto at = detail::openAt(path);
    if (!at) return std::nullopt;
    const detail::UniqueFd fd = detail::openRegularFileAt(*at);
    return fd ? identityOf(fd.get()) : std::nullopt;
}

// Bind mounts of one file system have the same device number, so the mount ids must agree too. An
// entry that is itself a mount root matches nothing, not even itself.
bool sameMount(const Stat& a, const Stat& b) {
    if (a.mountRoot || b.mountRoot || a.device != b.device) return false;
    // Kernels without mount ids report 0 for both; the device is all that is known then.
    return a.mount == b.mount;
}

// The longest mount point that holds the path wins: with /, /mnt and /mnt/data mounted,
// /mnt/data/x gives /mnt/data. Links are resolved first because the mount table names real
// folders. A path that can't be resolved, or an unreadable table, gives "/".
std::string mountPoint(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return "/";
    std::string target(resolved);
    std::free(resolved);
    auto mounts = Platform::readMounts();
    if (!mounts) return "/";
    std::string best = "/";
    for (const auto& m : *mounts) {
        const std::string& mp = m.mountPoint;
        // With >= the later of two equal entries wins, which matters when one mount is stacked on
        // another at the same point.
        if (BaseKit::isSameOrInside(target, mp) && mp.size() >= best.size()) best = mp;
    }
    return best;
}

// Counts the blocks reserved for root as well, which availableSpace leaves out. A failed call
// gives 0, which a caller can't tell from a full volume.
std::int64_t freeSpace(const std::string& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return 0;
    return static_cast<std::int64_t>(sv.f_bfree) * static_cast<std::int64_t>(sv.f_frsize);
}

std::int64_t availableSpace(const std::string& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return 0;
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

// Commits first, since a file system such as Btrfs may count freed extents as free only after its
// transaction is committed.
std::int64_t settledFreeSpace(const std::string& path) {
    Platform::commitVolume(path);
    return freeSpace(path);
}

namespace {

// One of the paths on each volume they lie on, in their order; paths that cannot be
// read are left out.
std::vector<std::string> onePerVolume(const std::vector<std::string>& paths) {
    // Keyed by device number: for /a and /b on device 1 and /c on device 2, the result is /a and
    // /c.
    std::set<std::uint64_t> volumes;
    std::vector<std::string> out;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && volumes.insert(static_cast<std::uint64_t>(st.st_dev)).second)
            out.push_back(path);
    }
    return out;
}

}  // namespace

std::int64_t settledFreeSpace(const std::vector<std::string>& paths) {
    std::int64_t sum = 0;
    for (const auto& path : onePerVolume(paths)) sum += settledFreeSpace(path);
    return sum;
}

// One volume that can't report makes the whole answer absent, since a partial sum would look like
// a smaller total. An empty list is absent too, not 0.
std::optional<std::int64_t> dataSpaceUsed(const std::vector<std::string>& paths) {
    const auto volumes = onePerVolume(paths);
    if (volumes.empty()) return std::nullopt;
    std::int64_t sum = 0;
    for (const auto& path : volumes) {
        const auto used = Platform::Btrfs::dataBytesUsed(path);
        if (!used) return std::nullopt;
        sum += static_cast<std::int64_t>(*used);
    }
    return sum;
}

bool supportsClones(const std::string& path) {
    switch (Platform::fileSystemKindAt(path)) {
        case Platform::FileSystemKind::btrfs:
            return true;
        case Platform::FileSystemKind::xfs:
            // On XFS sharing is a feature of how the volume was formatted, so the kind alone
            // doesn't settle it.
            return Platform::xfsHasReflink(path);
        default:
            return false;
    }
}

FileIDSet filesOpenForWriting(const std::filesystem::path& procRoot) {
    Platform::SystemRoots roots;
    roots.proc = procRoot;
    FileIDSet out;
    // A file that several processes hold open, or that has several names, ends up as one entry,
    // because the key is device and inode.
    for (const auto& file : Platform::readFilesOpenForWriting(roots))
        out.insert(FileID{static_cast<std::int64_t>(file.device), static_cast<std::uint64_t>(file.inode)});
    return out;
}

}  // namespace DedupKit::FileSystem
