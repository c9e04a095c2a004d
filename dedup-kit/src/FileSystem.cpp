// Opens, reads and clones the user's files: that is the dedup engine's very job.
#include "DedupKit/FileSystem.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/random.h>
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
#include "Platform/AtomicFile.hpp"
#include "Platform/Mounts.hpp"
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

bool copyXattrs(const std::string& source, const std::string& destination) {
    auto src = openAt(source);
    auto dst = openAt(destination);
    if (!src || !dst) return false;
    const std::string s = src->procPath(), d = dst->procPath();
    auto keep = [](const std::string& n) { return !ignoredXattrs().count(n) && !isAclName(n); };
    auto srcNames = namesOf(s);
    if (!srcNames) return false;
    auto dstNames = namesOf(d);
    if (!dstNames) return false;
    std::set<std::string> wanted;
    for (const auto& n : *srcNames)
        if (keep(n)) wanted.insert(n);
    for (const auto& n : *dstNames)
        if (keep(n) && !wanted.count(n)) ::lremovexattr(d.c_str(), n.c_str());
    for (const auto& n : *srcNames) {
        if (!keep(n)) continue;
        auto value = valueOf(s, n);
        if (!value) return false;
        auto existing = valueOf(d, n);
        if (existing && *existing == *value) continue;
        if (::lsetxattr(d.c_str(), n.c_str(), value->data(), value->size(), 0) != 0) return false;
    }
    return true;
}

bool copyAcl(const std::string& source, const std::string& destination) {
    auto src = openAt(source);
    auto dst = openAt(destination);
    if (!src || !dst) return false;
    const std::string d = dst->procPath();
    auto raw = valueOf(src->procPath(), kAclAccess);
    if (!raw) {
        if (errno != ENODATA && errno != ENOTSUP) return false;
        if (::lremovexattr(d.c_str(), kAclAccess) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
        return true;
    }
    return ::lsetxattr(d.c_str(), kAclAccess, raw->data(), raw->size(), 0) == 0;
}

std::optional<std::array<timespec, 4>> times(const std::string& path) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    auto sx = statxAt(*at);
    if (!sx) return std::nullopt;
    std::array<timespec, 4> t{};
    if (sx->stx_mask & STATX_BTIME) t[0] = {sx->stx_btime.tv_sec, sx->stx_btime.tv_nsec};
    t[1] = {sx->stx_mtime.tv_sec, sx->stx_mtime.tv_nsec};
    t[2] = {sx->stx_atime.tv_sec, sx->stx_atime.tv_nsec};
    return t;
}

bool copyTimes(const std::string& source, const std::string& destination) {
    auto t = times(source);
    if (!t) return false;
    auto dst = openAt(destination);
    if (!dst) return false;
    const timespec both[2] = {(*t)[2], (*t)[1]};
    return ::utimensat(dst->parent.get(), dst->name.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0;
}

bool sameContents(const std::string& a, const std::string& b) {
    auto atA = openAt(a);
    auto atB = openAt(b);
    if (!atA || !atB) return false;
    UniqueFd fa = openRegularFileAt(*atA);
    UniqueFd fb = openRegularFileAt(*atB);
    if (!fa || !fb) return false;
    ::posix_fadvise(fa.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(fb.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    constexpr std::size_t kBlock = 1 << 20;
    std::unique_ptr<char[]> bufA(new char[kBlock]), bufB(new char[kBlock]);
    auto fill = [&](int fd, char* buf) -> ssize_t {
        std::size_t have = 0;
        while (have < kBlock) {
            ssize_t n = ::read(fd, buf + have, kBlock - have);
            if (n < 0) {
                if (errno == EINTR) continue;
                return -1;
            }
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
        }
        return static_cast<ssize_t>(have);
    };
    off_t offset = 0;
    for (;;) {
        ssize_t na = fill(fa.get(), bufA.get());
        ssize_t nb = fill(fb.get(), bufB.get());
        if (na < 0 || nb < 0 || na != nb) return false;
        if (na == 0) return true;
        if (std::memcmp(bufA.get(), bufB.get(), static_cast<std::size_t>(na)) != 0) return false;
        // Read once and dropped: comparing a large tree must not evict the user's cache.
        ::posix_fadvise(fa.get(), offset, na, POSIX_FADV_DONTNEED);
        ::posix_fadvise(fb.get(), offset, na, POSIX_FADV_DONTNEED);
        offset += na;
    }
}

std::optional<std::string> storageKey(const std::string& path, std::int64_t size) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    UniqueFd fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    constexpr unsigned kBatch = 256;
    constexpr std::uint32_t kRefused = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC |
                                       FIEMAP_EXTENT_DATA_ENCRYPTED | FIEMAP_EXTENT_NOT_ALIGNED |
                                       FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
    // Flags that describe the sharing or the listing rather than the location.
    constexpr std::uint32_t kIgnored = FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_LAST | FIEMAP_EXTENT_MERGED;
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    struct Run {
        std::uint64_t logical, physical, length;
        std::uint32_t flags;
    };
    std::vector<Run> runs;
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
            if (e.fe_flags & kRefused) return std::nullopt;
            // A compressed extent's address is the stored extent, shared by clones
            // whole; a private one says nothing a clone could match.
            if ((e.fe_flags & FIEMAP_EXTENT_ENCODED) && !(e.fe_flags & FIEMAP_EXTENT_SHARED)) return std::nullopt;
            const std::uint32_t flags = e.fe_flags & ~kIgnored;
            // Listings may cut one contiguous run differently for two clones.
            if (!runs.empty() && runs.back().logical + runs.back().length == e.fe_logical &&
                runs.back().physical + runs.back().length == e.fe_physical && runs.back().flags == flags)
                runs.back().length += e.fe_length;
            else
                runs.push_back({e.fe_logical, e.fe_physical, e.fe_length, flags});
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            start = e.fe_logical + e.fe_length;
        }
    }
    if (runs.empty()) return std::nullopt;
    Sha256 hash;
    for (const Run& r : runs) {
        // The part past the file's end (a partly used last block) is not the file's.
        std::uint64_t length = r.logical >= end ? 0 : std::min(r.length, end - r.logical);
        if (length == 0) continue;
        const std::uint64_t fields[4] = {r.logical, r.physical, length, r.flags};
        hash.update(fields, sizeof fields);
    }
    return hash.hexDigest();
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
        bool under = target == mp || mp == "/" ||
                     (target.size() > mp.size() && target.compare(0, mp.size(), mp) == 0 && target[mp.size()] == '/');
        if (under && mp.size() >= best.size()) best = mp;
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

void removeFoldTemp(const std::string& path) {
    if (detail::lastComponent(path).rfind(foldTempPrefix, 0) != 0) return;
    auto at = openAt(path);
    if (!at) return;
    if (::unlinkat(at->parent.get(), at->name.c_str(), 0) == 0 || errno == ENOENT) return;
    UniqueFd fd(::openat(at->parent.get(), at->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd) {
        unsigned int none = 0;
        ::ioctl(fd.get(), FS_IOC_SETFLAGS, &none);
    }
    ::lremovexattr(at->procPath().c_str(), kAclAccess);
    ::unlinkat(at->parent.get(), at->name.c_str(), 0);
}

std::string makeFoldTempPath(const std::string& path) {
    unsigned char random[4] = {};
    if (::getrandom(random, sizeof random, 0) != sizeof random) {
        // getrandom only fails before the pool is ready; the clock still makes a fresh name.
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::memcpy(random, &now.tv_nsec, sizeof random);
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string suffix;
    for (unsigned char b : random) {
        suffix += kHex[b >> 4];
        suffix += kHex[b & 15];
    }
    std::string dir = detail::parentPath(path);
    return (dir == "/" ? std::string{} : dir) + "/" + std::string(foldTempPrefix) + suffix;
}

FileIDSet filesOpenForWriting(const std::filesystem::path& procRoot) {
    FileIDSet out;
    DIR* proc = ::opendir(procRoot.c_str());
    if (!proc) return out;
    while (dirent* pe = ::readdir(proc)) {
        const char* pid = pe->d_name;
        if (*pid < '1' || *pid > '9') continue;
        const std::string base = procRoot.string() + "/" + pid;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (!fds) continue;  // another user's process, or gone
        while (dirent* fe = ::readdir(fds)) {
            if (fe->d_name[0] < '0' || fe->d_name[0] > '9') continue;
            auto info = Platform::readFile(base + "/fdinfo/" + fe->d_name);
            if (!info) continue;
            auto at = info->find("flags:");
            if (at == std::string::npos) continue;
            unsigned long flags = std::strtoul(info->c_str() + at + 6, nullptr, 8);
            if ((flags & O_ACCMODE) != O_WRONLY && (flags & O_ACCMODE) != O_RDWR) continue;
            struct stat st {};
            if (::stat((base + "/fd/" + fe->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            out.insert(FileID{static_cast<std::int64_t>(st.st_dev), st.st_ino});
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return out;
}

}  // namespace DedupKit::FileSystem
