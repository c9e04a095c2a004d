#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Platform/FileExtents.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/PathAt.hpp"
#include "Platform/SystemRoots.hpp"

namespace DedupKit {

/// Which file a fold acted on, as the kernel names it: its volume's device number and
/// the volume's own id (the device number is handed out anew at each mount of some file
/// systems and goes with the port a disk is attached at, the id does not, and a snapshot
/// has its own: `Platform::volumeIdOf`), its inode, its birth time where
/// the file system keeps one, and its change time once the fold was made. A file put at
/// the path since (moved in, copied over) differs in its inode, or, given a reused inode
/// number, in its birth time; where no birth time is kept, in its change time, which
/// also moves with every write, so that there an edited file reads as another one.
struct FileIdentity {
    std::int64_t device = 0;
    std::uint64_t volume = 0;
    std::uint64_t inode = 0;
    std::int64_t ctimeSeconds = 0;
    std::int64_t ctimeNanos = 0;
    std::optional<std::pair<std::int64_t, std::int64_t>> born{};  ///< seconds, nanoseconds
    bool operator==(const FileIdentity&) const = default;
    /// Whether `now` is this file: the same inode on the same volume (told by its device
    /// number or, where that was renumbered, by the volume's id), born at the same time,
    /// or, where either birth time is unknown, changed last at the same time.
    bool sameFile(const FileIdentity& now) const {
        if (inode != now.inode || !(device == now.device || (volume != 0 && volume == now.volume))) return false;
        if (born && now.born) return *born == *now.born;
        return ctimeSeconds == now.ctimeSeconds && ctimeNanos == now.ctimeNanos;
    }
};

}  // namespace DedupKit

namespace DedupKit::FileSystem {

/// The identity of one file: its volume's device number and its inode.
struct FileID {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileID&) const = default;
};

struct FileIDHash {
    std::size_t operator()(const FileID& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(id.device));
    }
};

using FileIDSet = std::unordered_set<FileID, FileIDHash>;

/// The status of one regular file. `flags` holds the inode attribute bits the kernel
/// reports with a file's status (immutable, append-only, compressed, encrypted, verity),
/// which share their values with the inode flag word's bits. Equality ignores `uid`, `blocks`,
/// `mount` and `mountRoot`.
struct Stat {
    std::int64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::uint32_t links = 0;
    std::uint32_t flags = 0;
    std::uint32_t uid = 0;
    std::int64_t blocks = 0;  ///< allocated 512-byte units (st_blocks); not part of equality
    std::uint64_t mount = 0;  ///< the mount it was reached through (the kernel's mount id); 0 when unknown
    bool mountRoot = false;   ///< the name is itself a mount point (a file bind-mounted over it)
    timespec mtime{};
    timespec ctime{};

    bool operator==(const Stat& o) const {
        return device == o.device && inode == o.inode && size == o.size && links == o.links && flags == o.flags &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

/// Everything of a file that a fold must keep. Linux cannot set a creation time, so
/// `created` is read for display but takes no part in equality; `added` has no Linux
/// counterpart and stays 0. `flags` are the inode flag word's bits (0 where the file
/// system has none); `acl` is the POSIX access ACL in its short text form, absent when
/// the file has no entries beyond its mode bits. The ACL's own attribute is not in
/// `xattrs`.
struct Metadata {
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint32_t flags = 0;
    std::int64_t created = 0;
    std::int64_t modified = 0;
    std::int64_t modifiedNanos = 0;
    std::int64_t added = 0;
    std::map<std::string, std::string> xattrs;
    std::optional<std::string> acl;

    bool operator==(const Metadata& o) const {
        return mode == o.mode && uid == o.uid && gid == o.gid && flags == o.flags && modified == o.modified &&
               modifiedNanos == o.modifiedNanos && added == o.added && xattrs == o.xattrs && acl == o.acl;
    }
};

/// Name prefix of the hidden temporaries earlier versions made next to a file they
/// replaced; the walker never reports such a file.
inline constexpr std::string_view foldTempPrefix = ".zelkor-fold-";
/// The same prefix from before the product's rename; what a crash left under it is
/// still found and cleaned (`Safety::cleanUpInterrupted`).
inline constexpr std::string_view formerFoldTempPrefix = ".vexlan-fold-";
/// Whether a file name is a fold temporary's, under either prefix.
inline bool isFoldTemporary(std::string_view name) {
    return name.starts_with(foldTempPrefix) || name.starts_with(formerFoldTempPrefix);
}
/// Deletes `path` only when its name is a fold temporary's, clearing flags that keep
/// it; a temporary already gone is no error.
void removeFoldTemp(const std::string& path);

/// Inode flags that make a file protected: immutable, append-only, compressed,
/// encrypted, verity, no-copy-on-write. The same bits in the status attributes and in
/// the inode flag word (no-CoW only in the latter).
inline constexpr std::uint32_t protectedFlags = 0x10 | 0x20 | 0x4 | 0x800 | 0x100000 | 0x800000;
/// The status attribute bits `Stat::flags` keeps: compressed, immutable, append-only,
/// no-dump, encrypted, verity.
inline constexpr std::uint64_t statusFlagBits = 0x4 | 0x10 | 0x20 | 0x40 | 0x800 | 0x100000;

/// Extended attributes that are never read into Metadata, copied or removed.
const std::set<std::string>& ignoredXattrs();

/// Status of a regular file, never following a symbolic link; absent for anything else.
std::optional<Stat> stat(const std::string& path);
/// `stat` of the name `at` holds in its open folder: one lookup of the folder serves
/// every read a fold makes of the file.
std::optional<Stat> statAt(const Platform::PathAt& at);
/// `Stat` of a status the kernel gave; absent for anything but a regular file.
std::optional<Stat> statOf(const Platform::FileStatus& status);
/// The inode flag word of a regular file (0 where the file system has none);
/// absent when the file cannot be opened.
std::optional<std::uint32_t> inodeFlags(const std::string& path);
/// Metadata of the object at `path` (not followed); absent when any part cannot be read.
std::optional<Metadata> metadata(const std::string& path);
/// `metadata` of the regular file whose status `status` and inode flag word `flags` were
/// read through its descriptor, its extended attributes through the name `at` holds
/// (which the caller has checked names that file): what a fold reads of the file it
/// already holds open, without opening it again.
std::optional<Metadata> metadataOf(const Platform::FileStatus& status, std::uint32_t flags,
                                   const Platform::PathAt& at);
/// The parts in which two records differ, comma-separated, in a fixed order; empty when equal.
std::string differences(const Metadata& a, const Metadata& b);

std::optional<std::vector<std::string>> xattrNames(const std::string& path);
std::optional<std::string> xattr(const std::string& path, const std::string& name);
/// One stretch of a file's data on disk, as the kernel's extent map reports it: `flags`
/// are the `Platform::FileExtents` flag bits less last and merged. For a compressed (ENCODED) extent
/// `physical` is where the stored extent starts, `length` its uncompressed size and
/// `stored` the bytes it takes on disk: measured from the file system's own record
/// where it lets this process read it (btrfs, with CAP_SYS_ADMIN), else estimated from
/// where the file's next stored extent starts (`storedMeasured` false).
/// Who references a shared extent, as `markHolders` found out: not asked (the shared
/// flag is all that is known), only files of the fold, or some other file as well (or
/// the kernel would not say).
enum class Holders : std::uint8_t { unasked, foldOnly, outside };

struct Extent {
    std::uint64_t logical = 0, physical = 0, length = 0;
    std::uint32_t flags = 0;
    std::uint64_t stored = 0;
    bool storedMeasured = false;
    Holders holders = Holders::unasked;
    /// A plain piece that may be part of a larger extent this process cannot see (btrfs
    /// frees an extent only whole and shows its records only to CAP_SYS_ADMIN): set
    /// where the file's map shows a sign of one, as a partly overwritten or partly
    /// cloned extent leaves it (two runs at the same distance between file and disk,
    /// private runs mixed with shared, compressed or preallocated ones). What its
    /// release frees is then known only from below.
    bool wholeUnknown = false;
    bool operator==(const Extent&) const = default;
};

/// The extents of the first `size` bytes, in file order, after a sync; preallocated
/// space never written carries the unwritten flag. Absent when the map cannot be
/// read or an extent is unknown, delayed, inline, not aligned or encrypted.
std::optional<std::vector<Extent>> extents(const std::string& path, std::int64_t size);
/// `extents` of a file already open; without `storedSizes` compressed extents are
/// left at `stored` 0 (only where they lie is wanted).
std::optional<std::vector<Extent>> extentsOf(int fd, std::int64_t size, bool storedSizes = true);
/// Identity of the storage behind a file: a hash of where its data lies, unwritten
/// extents left out (they hold no data, and sharing a file may leave each its own).
/// Equal keys mean every byte of data lies at the same device offsets (clones of one
/// another). Absent without data, or when a compressed extent is private (its
/// address could only ever match a clone's if it were shared).
std::optional<std::string> storageKey(const std::vector<Extent>& extents);
std::optional<std::string> storageKey(const std::string& path, std::int64_t size);
/// Bytes the extents take on disk, each stored extent once: whole blocks, a compressed
/// extent at its `stored` size (estimated as `extents` does where it is 0).
std::int64_t storedBytes(const std::vector<Extent>& extents);
/// `storedBytes` where a compressed extent's stored size the kernel did not tell is
/// estimated from where the file's stored extents lie alone (the distance to the next
/// one, else the ratio those show), without the low bound that keeps a credit from
/// promising too much: the nearer estimate of what writing the data again takes.
std::int64_t storedBytesNear(const std::vector<Extent>& extents);
/// One cluster of a duplicate group for `freedByClusters`: the extents its files share
/// (absent when unreadable) and how many files it has.
struct ClusterStorage {
    const std::vector<Extent>* extents = nullptr;
    std::size_t files = 1;
};
/// What folding each cluster into the first (the keeper's) frees, by the kernel's
/// facts: an extent the keeper already uses frees nothing; of a range the extent map flags as
/// shared only the part another file of the group also references can free anything,
/// the rest is held by a file outside the group (a snapshot, a reflinked copy
/// elsewhere); an extent whose `holders` include a file outside the fold frees nothing
/// at all, one held by the fold's files only frees whole; every physical
/// extent counts once across the group, to the first cluster holding it, a compressed
/// one by where it starts. Unwritten extents are left out where the file system keeps
/// them per file (`unwrittenStaysPrivate`). A cluster with unreadable extents (inline
/// data among them) counts 0: nothing tells what it would free. The keeper's counts 0.
std::vector<std::int64_t> freedByClusters(const std::vector<ClusterStorage>& clusters, std::int64_t size,
                                          bool unwrittenStaysPrivate);
/// Where the file system frees an extent only when no file references any part of it
/// (btrfs), asks the kernel which files reference each shared extent of `copies` and
/// sets its `holders`: `foldOnly` when every one is among `foldFiles` (the copies to be
/// folded, the keeper's files left out, as they keep theirs), else `outside`, also when
/// the kernel will not say (it asks for CAP_SYS_ADMIN). Elsewhere (XFS) the shared flag
/// is exact for each block and the holders are left unasked.
/// False when the kernel would not name the holders of some shared extent (so those
/// were taken as held outside): what folding them frees is then unknown, not none.
bool markHolders(const std::vector<std::vector<Extent>*>& copies, const std::vector<std::string>& foldFiles);
/// `freedByClusters` for one copy and its keeper.
std::int64_t freedBySharing(const std::vector<Extent>& copy, const std::vector<Extent>& keeper,
                            bool unwrittenStaysPrivate);
/// What one file gave back to its volume when its storage went from `before` to
/// `after` (both read of the file itself, around a change of it): the storage it held
/// alone before (no shared flag) and no longer uses, whole blocks, a compressed extent
/// at its stored size. `estimated` when a stored size counted had to be estimated
/// because the kernel would not tell this process (see `extents`).
struct Released {
    std::int64_t bytes = 0;
    bool estimated = false;
    bool operator==(const Released&) const = default;
};
Released released(const std::vector<Extent>& before, const std::vector<Extent>& after);
/// `released` where some of `before`'s private storage came to be shared while the file
/// changed (another program cloned it meanwhile): `takenMeanwhile` are the physical
/// ranges seen shared. A file system may free an extent only whole, and where one
/// begins is not known to every user, so every stretch of `before` lying contiguously
/// on disk with such a range counts as still held: the figure errs low.
Released released(const std::vector<Extent>& before, const std::vector<Extent>& after,
                  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& takenMeanwhile);
/// The extents of `before`, or with `piecesFreed` (a file system that frees any part
/// of an extent no file uses) their pieces, whose stretch of the file `after` holds in
/// shared storage alone. Of a file that changed while it was shared, only the storage it
/// let go where it now shares is the share's doing: where the change wrote, cut or
/// punched the file, what went is that change's.
std::vector<Extent> nowShared(const std::vector<Extent>& before, const std::vector<Extent>& after,
                              bool piecesFreed);
/// Whether some of the file's data is stored inline, within the file system's own
/// records (btrfs keeps small files so): it has no extent of its own that sharing could
/// release.
bool holdsInlineData(int fd);
/// Whether sharing a file's range leaves each file its own unwritten extents there:
/// XFS does; btrfs shares preallocated extents like any other.
bool unwrittenStaysPrivate(const std::string& path);
/// Whether any extent of `a` lies where one of `b`'s does; compressed extents are the
/// same storage only when they start at the same place.
bool sharesStorage(const std::vector<Extent>& a, const std::vector<Extent>& b);
/// The byte ranges (logical offset, length) at which `a` and `b` use the same storage
/// for the same offset of their data, merged and in order.
std::vector<std::pair<std::uint64_t, std::uint64_t>> sameStorageRanges(const std::vector<Extent>& a,
                                                                       const std::vector<Extent>& b);

/// The identity of the file open as `fd` (see FileIdentity); absent when it cannot be read.
std::optional<FileIdentity> identityOf(int fd);
/// The identity of the file open as `fd` from its status just read, `volume` being its
/// volume's id where the caller knows it (a descriptor's volume never changes): the
/// volume is asked only when it is absent.
FileIdentity identityOf(int fd, const Platform::FileStatus& status, std::optional<std::uint64_t> volume = std::nullopt);
/// The identity of the regular file at `path`, not following a symbolic link.
std::optional<FileIdentity> identity(const std::string& path);

/// Whether two files lie on one mount (not merely one volume: a bind mount of the
/// volume's own folders is another mount). False when either cannot be asked.
bool sameMount(const Stat& a, const Stat& b);

/// Mount point of the volume that holds `path`; "/" when it cannot be determined.
std::string mountPoint(const std::string& path);
/// Bytes no file uses on the volume holding `path` (f_bfree), whose change is what a
/// fold freed: the reserve kept from ordinary users moves with it, so what is
/// available to them would not tell; 0 when unknown.
std::int64_t freeSpace(const std::string& path);
/// Bytes an ordinary user may still write on the volume holding `path` (f_bavail),
/// for asking whether there is room; 0 when unknown.
std::int64_t availableSpace(const std::string& path);
/// `freeSpace` once the volume has committed what was written and freed (syncfs), as
/// df shows it afterwards.
std::int64_t settledFreeSpace(const std::string& path);
/// `settledFreeSpace` summed over the volumes the paths lie on, each volume once; a path
/// that cannot be reached is left out.
std::int64_t settledFreeSpace(const std::vector<std::string>& paths);
/// The bytes of file data held on the volumes the paths lie on, each volume once, where
/// every one of them keeps data apart from its own records (btrfs): read after
/// `settledFreeSpace`, its change over a share is what the files' data freed, which the
/// free space is not (the records of many extents go with them). Absent otherwise.
std::optional<std::int64_t> dataSpaceUsed(const std::vector<std::string>& paths);
/// Whether the volume holding `path` can share storage between files: btrfs always,
/// XFS when its reflink feature is on.
bool supportsClones(const std::string& path);

/// Regular files that some process this user may inspect holds open for writing,
/// from <proc>/<pid>/fd and fdinfo.
FileIDSet filesOpenForWriting(const std::filesystem::path& procRoot = Platform::SystemRoots{}.proc);

}  // namespace DedupKit::FileSystem
