// Opens, reads and clones the user's files: that is the dedup engine's very job.
#include "DedupKit/FileSystem.hpp"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "PathAt.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/ProcessOpenFiles.hpp"
#include "Sha256.hpp"

namespace DedupKit::FileSystem {

using detail::openAt;
using detail::openRegularFileAt;
using detail::PathAt;
using detail::UniqueFd;

namespace {

constexpr const char* kAclAccess = "system.posix_acl_access";
constexpr const char* kAclDefault = "system.posix_acl_default";
constexpr std::uint64_t kStatxFlagMask = 0x4 | 0x10 | 0x20 | 0x40 | 0x800 | 0x100000;

// XFS shows its on-disk form of the same ACL to root as trusted attributes; they
// follow the ACL and are never copied on their own.
bool isAclName(const std::string& name) {
    return name == kAclAccess || name == kAclDefault || name == "trusted.SGI_ACL_FILE" ||
           name == "trusted.SGI_ACL_DEFAULT";
}

std::optional<struct statx> statxAt(const PathAt& at) {
    struct statx sx {};
    if (::statx(at.parent.get(), at.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    return sx;
}

std::optional<std::vector<std::string>> namesOf(const std::string& target) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t need = ::llistxattr(target.c_str(), nullptr, 0);
        if (need < 0) {
            // A file system without extended attributes simply has none.
            if (errno == ENOTSUP) return std::vector<std::string>{};
            return std::nullopt;
        }
        if (need == 0) return std::vector<std::string>{};
        std::string buffer(static_cast<std::size_t>(need), '\0');
        ssize_t got = ::llistxattr(target.c_str(), buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;  // grew between the two calls
        if (got != need) return std::nullopt;
        std::vector<std::string> names;
        std::size_t start = 0;
        for (std::size_t i = 0; i <= buffer.size(); ++i) {
            if (i == buffer.size() || buffer[i] == '\0') {
                if (i > start) names.emplace_back(buffer.substr(start, i - start));
                start = i + 1;
            }
        }
        return names;
    }
    return std::nullopt;
}

std::optional<std::string> valueOf(const std::string& target, const std::string& name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        ssize_t need = ::lgetxattr(target.c_str(), name.c_str(), nullptr, 0);
        if (need < 0) return std::nullopt;
        std::string buffer(static_cast<std::size_t>(need), '\0');
        if (need == 0) return buffer;
        ssize_t got = ::lgetxattr(target.c_str(), name.c_str(), buffer.data(), buffer.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got != need) return std::nullopt;
        return buffer;
    }
    return std::nullopt;
}

// The on-disk POSIX ACL: a 4-byte version (2) and 8-byte entries {tag, perm, id}.
std::optional<std::string> aclText(const std::string& raw) {
    if (raw.size() < 4 || (raw.size() - 4) % 8 != 0) return std::nullopt;
    std::string text;
    bool extended = false;
    for (std::size_t off = 4; off < raw.size(); off += 8) {
        std::uint16_t tag, perm;
        std::uint32_t id;
        std::memcpy(&tag, raw.data() + off, 2);
        std::memcpy(&perm, raw.data() + off + 2, 2);
        std::memcpy(&id, raw.data() + off + 4, 4);
        std::string entry;
        switch (tag) {
            case 0x01: entry = "user::"; break;
            case 0x02: entry = "user:" + std::to_string(id) + ":"; extended = true; break;
            case 0x04: entry = "group::"; break;
            case 0x08: entry = "group:" + std::to_string(id) + ":"; extended = true; break;
            case 0x10: entry = "mask::"; extended = true; break;
            case 0x20: entry = "other::"; break;
            default: return std::nullopt;
        }
        entry += (perm & 4) ? 'r' : '-';
        entry += (perm & 2) ? 'w' : '-';
        entry += (perm & 1) ? 'x' : '-';
        if (!text.empty()) text += ',';
        text += entry;
    }
    // An ACL of the three base entries says no more than the mode bits.
    if (!extended) return std::string{};
    return text;
}

std::uint32_t flagsOfFd(int fd) {
    unsigned int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return flags;
}

}  // namespace

const std::set<std::string>& ignoredXattrs() {
    static const std::set<std::string> names{"com.apple.provenance"};
    return names;
}

std::optional<Stat> stat(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto sx = statxAt(*at);
    if (!sx || !S_ISREG(sx->stx_mode)) return std::nullopt;
    Stat s;
    s.device = static_cast<std::int64_t>(makedev(sx->stx_dev_major, sx->stx_dev_minor));
    s.inode = sx->stx_ino;
    s.size = static_cast<std::int64_t>(sx->stx_size);
    s.links = sx->stx_nlink;
    s.flags = static_cast<std::uint32_t>(sx->stx_attributes & sx->stx_attributes_mask & kStatxFlagMask);
    s.uid = sx->stx_uid;
    s.blocks = static_cast<std::int64_t>(sx->stx_blocks);
    s.mtime = {sx->stx_mtime.tv_sec, sx->stx_mtime.tv_nsec};
    s.ctime = {sx->stx_ctime.tv_sec, sx->stx_ctime.tv_nsec};
    return s;
}

std::optional<std::uint32_t> inodeFlags(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    return flagsOfFd(fd.get());
}

std::optional<Metadata> metadata(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto sx = statxAt(*at);
    if (!sx) return std::nullopt;
    Metadata m;
    m.mode = sx->stx_mode;
    m.uid = sx->stx_uid;
    m.gid = sx->stx_gid;
    if (sx->stx_mask & STATX_BTIME) m.created = sx->stx_btime.tv_sec;
    m.modified = sx->stx_mtime.tv_sec;
    m.modifiedNanos = sx->stx_mtime.tv_nsec;
    if (S_ISREG(sx->stx_mode)) {
        auto fd = openRegularFileAt(*at);
        // Without read access the flags come from statx, which knows all but no-CoW.
        m.flags = fd ? flagsOfFd(fd.get())
                     : static_cast<std::uint32_t>(sx->stx_attributes & sx->stx_attributes_mask & kStatxFlagMask);
    }
    const std::string target = at->procPath();
    auto names = namesOf(target);
    if (!names) return std::nullopt;
    for (const auto& name : *names) {
        if (ignoredXattrs().count(name)) continue;
        if (isAclName(name)) {
            if (name != kAclAccess) continue;
            auto raw = valueOf(target, name);
            if (!raw) return std::nullopt;
            auto text = aclText(*raw);
            if (!text) return std::nullopt;
            if (!text->empty()) m.acl = *text;
            continue;
        }
        auto value = valueOf(target, name);
        if (!value) return std::nullopt;
        m.xattrs.emplace(name, std::move(*value));
    }
    return m;
}

std::string differences(const Metadata& a, const Metadata& b) {
    std::vector<std::string> parts;
    if (a.mode != b.mode) parts.emplace_back("permissions");
    if (a.uid != b.uid || a.gid != b.gid) parts.emplace_back("owner");
    if (a.flags != b.flags) parts.emplace_back("flags");
    if (a.modified != b.modified || a.modifiedNanos != b.modifiedNanos) parts.emplace_back("dates");
    if (a.added != b.added) parts.emplace_back("date added");
    if (a.acl != b.acl) parts.emplace_back("ACL");
    std::set<std::string> names;
    for (const auto& [k, v] : a.xattrs) names.insert(k);
    for (const auto& [k, v] : b.xattrs) names.insert(k);
    for (const auto& name : names) {
        auto ia = a.xattrs.find(name);
        auto ib = b.xattrs.find(name);
        if (ia == a.xattrs.end() || ib == b.xattrs.end() || ia->second != ib->second) parts.push_back(name);
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ", ";
        out += p;
    }
    return out;
}

std::optional<std::vector<std::string>> xattrNames(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    return namesOf(at->procPath());
}

std::optional<std::string> xattr(const std::string& path, const std::string& name) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    return valueOf(at->procPath(), name);
}

std::optional<std::vector<Extent>> extents(const std::string& path, std::int64_t size) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    UniqueFd fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    constexpr unsigned kBatch = 256;
    constexpr std::uint32_t kRefused = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                       FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                       FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
    // Flags that describe the listing rather than the storage.
    constexpr std::uint32_t kIgnored = FIEMAP_EXTENT_LAST | FIEMAP_EXTENT_MERGED;
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::vector<Extent> runs;
    std::uint64_t start = 0;
    const std::uint64_t end = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    bool last = false;
    std::uint32_t syncFlag = FIEMAP_FLAG_SYNC;
    while (!last && start < end) {
        std::memset(buffer.data(), 0, buffer.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = syncFlag;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        syncFlag = 0;  // the first call already flushed the whole file
        if (map->fm_mapped_extents == 0) break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            start = e.fe_logical + e.fe_length;
            if (e.fe_flags & kRefused) return std::nullopt;
            if (e.fe_logical >= end) continue;
            const std::uint32_t flags = e.fe_flags & ~kIgnored;
            const std::uint64_t length = std::min<std::uint64_t>(e.fe_length, end - e.fe_logical);
            // Listings may cut one contiguous run differently for two clones.
            const std::uint32_t kind = flags & ~FIEMAP_EXTENT_SHARED;
            if (!runs.empty() && runs.back().logical + runs.back().length == e.fe_logical &&
                runs.back().physical + runs.back().length == e.fe_physical &&
                (runs.back().flags & ~FIEMAP_EXTENT_SHARED) == kind && !(kind & FIEMAP_EXTENT_ENCODED)) {
                runs.back().length += length;
                runs.back().flags |= flags;
            } else {
                runs.push_back({e.fe_logical, e.fe_physical, length, flags});
            }
        }
    }
    return runs;
}

std::optional<std::string> storageKey(const std::vector<Extent>& extents) {
    Sha256 hash;
    bool any = false;
    for (const Extent& e : extents) {
        // Space set aside but never written reads as zeros and holds no data; sharing
        // the rest may leave each file its own (XFS does), so it says nothing here.
        if (e.flags & FIEMAP_EXTENT_UNWRITTEN) continue;
        any = true;
        // A compressed extent's address is the stored extent, shared by clones whole;
        // a private one says nothing a clone could match.
        if ((e.flags & FIEMAP_EXTENT_ENCODED) && !(e.flags & FIEMAP_EXTENT_SHARED)) return std::nullopt;
        const std::uint64_t fields[4] = {e.logical, e.physical, e.length,
                                         e.flags & ~static_cast<std::uint32_t>(FIEMAP_EXTENT_SHARED)};
        hash.update(fields, sizeof fields);
    }
    if (!any) return std::nullopt;
    return hash.hexDigest();
}

std::optional<std::string> storageKey(const std::string& path, std::int64_t size) {
    auto found = extents(path, size);
    if (!found) return std::nullopt;
    return storageKey(*found);
}

namespace {

bool overlapsAny(const Extent& e, const std::vector<Extent>& sortedByPhysical) {
    // The last extent that starts before e ends is the only one that can reach into it
    // unless extents overlap each other, which clones of parts of a file can do.
    auto it = std::upper_bound(sortedByPhysical.begin(), sortedByPhysical.end(), e.physical + e.length - 1,
                               [](std::uint64_t at, const Extent& x) { return at < x.physical; });
    for (; it != sortedByPhysical.begin();) {
        --it;
        if (it->physical + it->length > e.physical) return true;
        if (e.physical - it->physical > (256ull << 20)) break;  // no extent is that long
    }
    return false;
}

std::vector<Extent> byPhysical(std::vector<Extent> extents) {
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.physical < b.physical; });
    return extents;
}

}  // namespace

std::int64_t storedBytes(const std::vector<Extent>& extents) {
    constexpr std::uint64_t kBlock = 4096;
    auto rounded = [](std::uint64_t n) { return (n + kBlock - 1) / kBlock * kBlock; };
    // FIEMAP gives a compressed extent's logical length only. Extents written one after
    // another are stored one after another, so the distance to the next stored extent
    // is this one's stored size wherever it is no longer than the data; the others are
    // taken at the ratio those show.
    const auto sorted = byPhysical(extents);
    std::uint64_t plain = 0, knownStored = 0, knownLogical = 0, unknownLogical = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const Extent& e = sorted[i];
        if (!(e.flags & FIEMAP_EXTENT_ENCODED)) {
            plain += rounded(e.length);
            continue;
        }
        std::size_t next = i + 1;
        while (next < sorted.size() && sorted[next].physical == e.physical) ++next;
        const std::uint64_t gap = next < sorted.size() ? sorted[next].physical - e.physical : 0;
        if (gap > 0 && gap <= rounded(e.length)) {
            knownStored += gap;
            knownLogical += e.length;
        } else {
            unknownLogical += e.length;
        }
        while (i + 1 < next) ++i;  // clones of one stored extent are stored once
    }
    const double ratio = knownLogical > 0 ? double(knownStored) / double(knownLogical) : 1.0;
    return static_cast<std::int64_t>(plain + knownStored + rounded(static_cast<std::uint64_t>(double(unknownLogical) * ratio)));
}

std::int64_t freedBySharing(const std::vector<Extent>& copy, const std::vector<Extent>& keeper,
                            bool unwrittenStaysPrivate) {
    const auto theirs = byPhysical(keeper);
    std::vector<Extent> own;
    for (const Extent& e : copy)
        if (!(unwrittenStaysPrivate && (e.flags & FIEMAP_EXTENT_UNWRITTEN)) && !overlapsAny(e, theirs))
            own.push_back(e);
    return storedBytes(own);
}

bool unwrittenStaysPrivate(const std::string& path) {
    struct statfs sf {};
    return ::statfs(path.c_str(), &sf) == 0 && sf.f_type == XFS_SUPER_MAGIC;
}

bool sharesStorage(const std::vector<Extent>& a, const std::vector<Extent>& b) {
    const auto theirs = byPhysical(b);
    return std::any_of(a.begin(), a.end(), [&](const Extent& e) { return overlapsAny(e, theirs); });
}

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
        if (Platform::isSameOrInside(target, mp) && mp.size() >= best.size()) best = mp;
    }
    return best;
}

std::int64_t freeSpace(const std::string& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return 0;
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

bool supportsClones(const std::string& path) {
    struct statfs sf {};
    if (::statfs(path.c_str(), &sf) != 0) return false;
    if (sf.f_type == BTRFS_SUPER_MAGIC) return true;
    if (sf.f_type != XFS_SUPER_MAGIC) return false;
    // XFS_IOC_FSGEOMETRY (v5): the geometry's flag word sits at byte 92 and holds
    // XFS_FSOP_GEOM_FLAGS_REFLINK when the file system was made with reflink=1.
    struct Geometry {
        unsigned char bytes[256];
    } geometry{};
    constexpr unsigned long kFsGeometry = _IOR('X', 126, Geometry);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int rc = ::ioctl(fd, kFsGeometry, &geometry);
    ::close(fd);
    if (rc != 0) return false;
    std::uint32_t flags;
    std::memcpy(&flags, geometry.bytes + 92, sizeof flags);
    return (flags & 0x100000) != 0;
}

bool hasDenyACL(const std::string&) { return false; }

FileIDSet filesOpenForWriting(const std::filesystem::path& procRoot) {
    Platform::SystemRoots roots;
    roots.proc = procRoot;
    FileIDSet out;
    for (const auto& file : Platform::readFilesOpenForWriting(roots))
        out.insert(FileID{static_cast<std::int64_t>(file.device), static_cast<std::uint64_t>(file.inode)});
    return out;
}

}  // namespace DedupKit::FileSystem
