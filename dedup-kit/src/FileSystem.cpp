// Opens, reads and clones the user's files: that is the dedup engine's very job.
#include "DedupKit/FileSystem.hpp"

#include <endian.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <lzma.h>
#include <openssl/evp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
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
                STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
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
    s.mount = (sx->stx_mask & STATX_MNT_ID) ? detail::statxMountId(*sx) : 0;
    s.mountRoot = detail::statxIsMountRoot(*sx);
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

namespace {

constexpr std::uint64_t kBlock = 4096;
std::uint64_t roundedToBlocks(std::uint64_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}
bool encoded(const Extent& e) {
    return (e.flags & FIEMAP_EXTENT_ENCODED) != 0;
}

/// A set of byte ranges, merged.
class RangeSet {
  public:
    void add(std::uint64_t begin, std::uint64_t end) {
        auto it = m_ranges.upper_bound(begin);
        if (it != m_ranges.begin() && std::prev(it)->second >= begin) {
            --it;
            begin = it->first;
            end = std::max(end, it->second);
            it = m_ranges.erase(it);
        }
        while (it != m_ranges.end() && it->first <= end) {
            end = std::max(end, it->second);
            it = m_ranges.erase(it);
        }
        m_ranges.emplace(begin, end);
    }
    /// The parts of [begin, end) not in the set.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> missing(std::uint64_t begin,
                                                                 std::uint64_t end) const {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        auto it = m_ranges.upper_bound(begin);
        if (it != m_ranges.begin()) --it;
        std::uint64_t at = begin;
        for (; it != m_ranges.end() && it->first < end; ++it) {
            if (it->second <= at) continue;
            if (it->first > at) out.emplace_back(at, it->first);
            at = std::max(at, it->second);
        }
        if (at < end) out.emplace_back(at, end);
        return out;
    }

    const std::map<std::uint64_t, std::uint64_t>& ranges() const { return m_ranges; }

  private:
    std::map<std::uint64_t, std::uint64_t> m_ranges;
};

// btrfs keeps a compressed extent's size on disk in the file's own extent records,
// which its tree search reads; the kernel lets only CAP_SYS_ADMIN ask. True when
// every compressed run got its measured size.
bool measureStoredSizes(int fd, std::vector<Extent>& runs) {
    struct statfs sf {};
    struct stat st {};
    if (::fstatfs(fd, &sf) != 0 || sf.f_type != BTRFS_SUPER_MAGIC || ::fstat(fd, &st) != 0) return false;
    std::unordered_map<std::uint64_t, std::uint64_t> stored;
    // Plain extents: the disk extent each piece lies in, and how much of it this file
    // still uses. btrfs frees a disk extent only whole, so a piece of a partly
    // overwritten one holds the rest as well.
    struct Disk {
        std::uint64_t bytes = 0;
        RangeSet used;
    };
    std::map<std::uint64_t, Disk> disks;
    constexpr std::size_t kBuffer = 64 * 1024;
    std::vector<std::uint64_t> memory((sizeof(btrfs_ioctl_search_args_v2) + kBuffer) / 8 + 1);
    auto* args = reinterpret_cast<btrfs_ioctl_search_args_v2*>(memory.data());
    std::uint64_t from = 0;
    for (;;) {
        std::memset(memory.data(), 0, memory.size() * 8);
        auto& key = args->key;
        key.tree_id = 0;  // the subvolume the file lies in
        key.min_objectid = key.max_objectid = st.st_ino;
        key.min_type = key.max_type = BTRFS_EXTENT_DATA_KEY;
        key.min_offset = from;
        key.max_offset = ~0ull;
        key.max_transid = ~0ull;
        key.nr_items = 4096;
        args->buf_size = kBuffer;
        // Kept beside the engine's FIEMAP and clone calls: the stored size is a fact of the
        // same extents, read nowhere else.
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, args) != 0) return false;
        if (key.nr_items == 0) break;
        const char* at = reinterpret_cast<const char*>(args->buf);
        const char* end = at + kBuffer;
        std::uint64_t last = from;
        for (std::uint32_t i = 0; i < key.nr_items && at + sizeof(btrfs_ioctl_search_header) <= end; ++i) {
            btrfs_ioctl_search_header header;
            std::memcpy(&header, at, sizeof header);
            at += sizeof header;
            if (at + header.len > end) break;
            btrfs_file_extent_item item{};
            constexpr std::size_t kNeeded = offsetof(btrfs_file_extent_item, disk_num_bytes) + 8;
            if (header.objectid == st.st_ino && header.type == BTRFS_EXTENT_DATA_KEY &&
                header.len >= kNeeded) {
                std::memcpy(&item, at, std::min<std::size_t>(header.len, sizeof item));
                const std::uint64_t disk = le64toh(item.disk_bytenr);
                if (item.type != BTRFS_FILE_EXTENT_INLINE && disk != 0) {
                    if (item.compression != 0) {
                        stored[disk] = le64toh(item.disk_num_bytes);
                    } else {  // written or preallocated, both hold the disk extent
                        auto& d = disks[disk];
                        d.bytes = le64toh(item.disk_num_bytes);
                        const std::uint64_t from = le64toh(item.offset);
                        d.used.add(from, from + le64toh(item.num_bytes));
                    }
                }
            }
            last = header.offset;
            at += header.len;
        }
        if (last == ~0ull) break;
        from = last + 1;
    }
    // What of each disk extent the file no longer uses goes to the first piece in it.
    for (auto& [start, disk] : disks) {
        std::uint64_t unused = 0;
        for (auto [b, x] : disk.used.missing(0, disk.bytes)) unused += x - b;
        if (unused == 0) continue;
        for (Extent& e : runs) {
            if (encoded(e) || e.physical < start || e.physical >= start + disk.bytes) continue;
            e.stored += unused;
            break;
        }
    }
    bool all = true;
    for (Extent& e : runs) {
        if (!encoded(e)) continue;
        auto it = stored.find(e.physical);
        if (it == stored.end()) {
            all = false;
            continue;
        }
        e.stored = it->second;
        e.storedMeasured = true;
    }
    return all;
}

// Where the kernel will not say, a compressed extent's size on disk is taken as the
// distance to the next stored extent of the same file wherever that is no longer than
// its data (extents written one after another are stored so), the others at the
// ratio those show.
// A lower bound, near enough to be useful, on what the file system stored for a
// compressed extent: its data packed by LZMA, which packs tighter than any of btrfs's
// methods (zstd at its level 3, zlib at 3, lzo), less a margin, in whole blocks as
// btrfs stores it: below what btrfs packed, so no more blocks than it took. Absent
// when the data cannot be read.
std::optional<std::uint64_t> compressedAtMost(int fd, const Extent& e) {
    const std::uint64_t length = std::min<std::uint64_t>(e.length, 1 << 20);
    std::string data(length, '\0');
    std::uint64_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(fd, data.data() + got, length - got, static_cast<off_t>(e.logical + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    if (got == 0) return std::nullopt;
    std::string packed(lzma_stream_buffer_bound(got), '\0');
    std::size_t out = 0;
    if (lzma_easy_buffer_encode(
            1, LZMA_CHECK_NONE, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), got,
            reinterpret_cast<std::uint8_t*>(packed.data()), &out, packed.size()) != LZMA_OK)
        return std::nullopt;
    return std::max<std::uint64_t>(kBlock, roundedToBlocks(static_cast<std::uint64_t>(double(out) * 0.85)));
}

void estimateStoredSizes(std::vector<Extent>& runs, int fd = -1) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < runs.size(); ++i)
        if (!runs[i].storedMeasured || !encoded(runs[i])) order.push_back(i);
    std::vector<std::size_t> all(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) all[i] = i;
    std::sort(all.begin(), all.end(),
              [&](std::size_t a, std::size_t b) { return runs[a].physical < runs[b].physical; });
    std::uint64_t knownStored = 0, knownLogical = 0;
    std::vector<std::size_t> unknown;
    for (std::size_t k = 0; k < all.size(); ++k) {
        Extent& e = runs[all[k]];
        if (!encoded(e) || e.storedMeasured) continue;
        std::size_t next = k + 1;
        while (next < all.size() && runs[all[next]].physical == e.physical) ++next;
        const std::uint64_t gap = next < all.size() ? runs[all[next]].physical - e.physical : 0;
        if (gap > 0 && gap <= roundedToBlocks(e.length)) {
            e.stored = gap;
            knownStored += gap;
            knownLogical += e.length;
        } else {
            unknown.push_back(all[k]);
        }
    }
    const double ratio = knownLogical > 0 ? double(knownStored) / double(knownLogical) : 1.0;
    for (std::size_t i : unknown)
        runs[i].stored =
            std::max<std::uint64_t>(kBlock, roundedToBlocks(std::uint64_t(double(runs[i].length) * ratio)));
    // The distance to the next extent only bounds the size from above, and a far one
    // says little: where the data can be read, the estimate is held below what it
    // compresses to, so a promise made of estimates errs low.
    if (fd >= 0)
        for (Extent& e : runs)
            if (encoded(e) && !e.storedMeasured)
                if (auto low = compressedAtMost(fd, e)) e.stored = std::min(e.stored, *low);
    // Two logical pieces of one stored extent take its size once; they carry the same.
    std::unordered_map<std::uint64_t, std::uint64_t> byStart;
    for (const Extent& e : runs)
        if (encoded(e)) byStart.emplace(e.physical, e.stored);
    for (Extent& e : runs)
        if (encoded(e)) e.stored = byStart[e.physical];
}

// Physical spans: a plain extent covers [physical, physical + length); a compressed
// one is known only by where it starts (its logical length says nothing of the disk).
struct Span {
    std::uint64_t begin, end;
    std::size_t owner;
};
Span spanOf(const Extent& e, std::size_t owner) {
    return {e.physical, encoded(e) ? e.physical + 1 : e.physical + std::max<std::uint64_t>(e.length, 1),
            owner};
}

/// Spans sorted by start, with the longest one, so a lookup scans back only as far as
/// a span could reach.
struct SpanIndex {
    std::vector<Span> spans;
    std::uint64_t longest = 0;
    void add(const Extent& e, std::size_t owner) {
        spans.push_back(spanOf(e, owner));
        longest = std::max(longest, spans.back().end - spans.back().begin);
    }
    void finish() {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    }
    template <typename F>
    void overlapping(const Span& s, F&& each) const {
        auto it = std::lower_bound(spans.begin(), spans.end(), s.end,
                                   [](const Span& x, std::uint64_t at) { return x.begin < at; });
        while (it != spans.begin()) {
            --it;
            if (it->end > s.begin) each(*it);
            if (s.begin - std::min(s.begin, it->begin) > longest) break;
        }
    }
};

}  // namespace

std::optional<std::vector<Extent>> extents(const std::string& path, std::int64_t size) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    UniqueFd fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    return extentsOf(fd.get(), size);
}

std::optional<std::vector<Extent>> extentsOf(int descriptor, std::int64_t size, bool storedSizes) {
    struct Borrowed {
        int value;
        int get() const { return value; }
    } fd{descriptor};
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
            // A shared piece stays apart from a private one beside it: XFS marks sharing
            // block by block, and what each frees differs.
            if (!runs.empty() && runs.back().logical + runs.back().length == e.fe_logical &&
                runs.back().physical + runs.back().length == e.fe_physical && runs.back().flags == flags &&
                !(kind & FIEMAP_EXTENT_ENCODED)) {
                runs.back().length += length;
            } else {
                runs.push_back({e.fe_logical, e.fe_physical, length, flags});
            }
        }
    }
    for (Extent& e : runs)
        if (!encoded(e)) e.stored = roundedToBlocks(e.length);
    if (!storedSizes) return runs;
    if (measureStoredSizes(fd.get(), runs)) return runs;
    if (std::any_of(runs.begin(), runs.end(), encoded)) estimateStoredSizes(runs, fd.get());
    struct statfs sf {};
    if (::fstatfs(fd.get(), &sf) == 0 && sf.f_type == BTRFS_SUPER_MAGIC) {
        const auto plain = [](const Extent& e) {
            return !encoded(e) && !(e.flags & FIEMAP_EXTENT_UNWRITTEN);
        };
        if (std::count_if(runs.begin(), runs.end(), plain) > 1)
            for (Extent& e : runs)
                if (plain(e)) e.wholeUnknown = true;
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

std::int64_t storedBytes(const std::vector<Extent>& extents) {
    std::vector<Extent> runs = extents;
    if (std::any_of(runs.begin(), runs.end(), [](const Extent& e) { return encoded(e) && e.stored == 0; }))
        estimateStoredSizes(runs);
    std::uint64_t total = 0;
    RangeSet plain;
    std::unordered_set<std::uint64_t> starts;
    for (const Extent& e : runs) {
        if (encoded(e)) {
            if (starts.insert(e.physical).second) total += e.stored;
            continue;
        }
        for (auto [b, x] : plain.missing(e.physical, e.physical + e.length)) total += roundedToBlocks(x - b);
        plain.add(e.physical, e.physical + e.length);
    }
    return static_cast<std::int64_t>(total);
}

std::vector<std::int64_t> freedByClusters(const std::vector<ClusterStorage>& clusters, std::int64_t,
                                          bool unwrittenStaysPrivate) {
    std::vector<std::int64_t> freed(clusters.size(), 0);
    if (clusters.empty()) return freed;
    SpanIndex keeper, copies;
    if (clusters[0].extents)
        for (const Extent& e : *clusters[0].extents) keeper.add(e, 0);
    for (std::size_t c = 1; c < clusters.size(); ++c)
        if (clusters[c].extents)
            for (const Extent& e : *clusters[c].extents) copies.add(e, c);
    keeper.finish();
    copies.finish();
    RangeSet counted;
    std::unordered_set<std::uint64_t> countedStarts;
    for (std::size_t c = 1; c < clusters.size(); ++c) {
        if (!clusters[c].extents) continue;
        std::uint64_t sum = 0;
        for (const Extent& e : *clusters[c].extents) {
            if (unwrittenStaysPrivate && (e.flags & FIEMAP_EXTENT_UNWRITTEN)) continue;
            const Span span = spanOf(e, c);
            bool withKeeper = false;
            keeper.overlapping(span, [&](const Span&) { withKeeper = true; });
            if (withKeeper && encoded(e)) continue;
            const bool shared = (e.flags & FIEMAP_EXTENT_SHARED) != 0;
            // Some file outside the fold (the keeper included) still references the
            // extent: it stays, whole, on a file system that frees extents whole.
            if (shared && e.holders == Holders::outside) continue;
            // The part of a shared range that files of the group reference too; the
            // rest is held outside it. The cluster's own files are clones of each other
            // and explain all of it, as do holders the kernel named.
            RangeSet explained;
            if (shared) {
                if (clusters[c].files > 1 || e.holders == Holders::foldOnly) {
                    explained.add(span.begin, span.end);
                } else {
                    const auto within = [&](const Span& other) {
                        if (other.owner != c)
                            explained.add(std::max(other.begin, span.begin), std::min(other.end, span.end));
                    };
                    copies.overlapping(span, within);
                    keeper.overlapping(span, within);
                }
                const auto unexplained = explained.missing(span.begin, span.end);
                if (unexplained.size() == 1 && unexplained.front() == std::pair{span.begin, span.end}) continue;
            }
            if (encoded(e)) {
                if (countedStarts.insert(e.physical).second) sum += e.stored;
                continue;
            }
            RangeSet taken;
            keeper.overlapping(span, [&](const Span& k) { taken.add(k.begin, k.end); });
            if (shared)
                for (auto [b, x] : explained.missing(span.begin, span.end)) taken.add(b, x);
            std::uint64_t own = 0;
            for (auto [b, x] : taken.missing(span.begin, span.end))
                for (auto [b2, x2] : counted.missing(b, x)) own += roundedToBlocks(x2 - b2);
            for (auto [b, x] : taken.missing(span.begin, span.end)) counted.add(b, x);
            sum += own;
            // The rest of a partly overwritten disk extent goes with its last piece.
            if (own == roundedToBlocks(e.length) && (!shared || e.holders == Holders::foldOnly) && e.stored > own)
                sum += e.stored - own;
        }
        freed[c] = static_cast<std::int64_t>(sum);
    }
    return freed;
}

bool markHolders(const std::vector<std::vector<Extent>*>& copies, const std::vector<std::string>& foldFiles) {
    // Each of the fold's files by its subvolume and inode, as the kernel names holders.
    std::set<std::pair<std::uint64_t, std::uint64_t>> fold;
    UniqueFd any;
    bool known = true;
    for (const auto& path : foldFiles) {
        auto at = openAt(path);
        UniqueFd fd = at ? openRegularFileAt(*at) : UniqueFd{};
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) {
            known = false;
            continue;
        }
        btrfs_ioctl_ino_lookup_args lookup{};
        lookup.objectid = BTRFS_FIRST_FREE_OBJECTID;
        // Kept beside the engine's FIEMAP calls: which subvolume a file lies in is a
        // fact of the same storage.
        if (::ioctl(fd.get(), BTRFS_IOC_INO_LOOKUP, &lookup) != 0) known = false;
        fold.emplace(lookup.treeid, st.st_ino);
        if (!any) any = std::move(fd);
    }
    if (!any) {
        known = false;
    } else {
        struct statfs sf {};
        if (::fstatfs(any.get(), &sf) != 0 || sf.f_type != BTRFS_SUPER_MAGIC) return true;
    }
    bool told = true;
    constexpr std::size_t kBuffer = 64 << 10;
    std::vector<std::uint64_t> buffer(kBuffer / sizeof(std::uint64_t));
    std::unordered_map<std::uint64_t, Holders> asked;
    for (std::vector<Extent>* list : copies) {
        if (!list) continue;
        for (Extent& e : *list) {
            if (!(e.flags & FIEMAP_EXTENT_SHARED)) continue;
            if (!known) {
                e.holders = Holders::outside;
                told = false;
                continue;
            }
            auto [it, fresh] = asked.emplace(e.physical, Holders::outside);
            if (fresh) {
                auto* container = reinterpret_cast<btrfs_data_container*>(buffer.data());
                std::fill(buffer.begin(), buffer.end(), 0);
                btrfs_ioctl_logical_ino_args args{};
                args.logical = e.physical;  // FIEMAP's address on btrfs is its logical one
                args.size = kBuffer;
                args.flags = BTRFS_LOGICAL_INO_ARGS_IGNORE_OFFSET;  // every user of the extent
                args.inodes = reinterpret_cast<std::uintptr_t>(container);
                // Kept with the engine's FIEMAP facts: who else holds an extent is the
                // same storage question, asked of the same file system.
                const int rc = ::ioctl(any.get(), BTRFS_IOC_LOGICAL_INO_V2, &args);
                const int why = rc == 0 ? 0 : errno;
                if (rc == 0 && container->elem_missed == 0 && container->bytes_missing == 0 &&
                    container->elem_cnt > 0) {
                    bool inFold = true;
                    // Triples of inode, offset and subvolume.
                    for (std::uint32_t i = 0; i + 2 < container->elem_cnt; i += 3)
                        inFold &= fold.count({container->val[i + 2], container->val[i]}) > 0;
                    it->second = inFold ? Holders::foldOnly : Holders::outside;
                } else if (why == EPERM || why == EACCES) {
                    told = false;
                }
            }
            e.holders = it->second;
        }
    }
    return told;
}

std::int64_t freedBySharing(const std::vector<Extent>& copy, const std::vector<Extent>& keeper,
                            bool unwrittenStaysPrivate) {
    return freedByClusters({{&keeper, 1}, {&copy, 1}}, 0, unwrittenStaysPrivate)[1];
}

Released released(const std::vector<Extent>& before, const std::vector<Extent>& after) {
    RangeSet still;
    std::unordered_set<std::uint64_t> stillStarts;
    for (const Extent& e : after) {
        if (encoded(e))
            stillStarts.insert(e.physical);
        else
            still.add(e.physical, e.physical + e.length);
    }
    Released out;
    RangeSet counted;
    std::unordered_set<std::uint64_t> countedStarts;
    for (const Extent& e : before) {
        // Another file (a snapshot, a clone, a copy not folded yet) still holds it.
        if (e.flags & FIEMAP_EXTENT_SHARED) continue;
        if (encoded(e)) {
            if (stillStarts.count(e.physical) || !countedStarts.insert(e.physical).second) continue;
            out.bytes += static_cast<std::int64_t>(e.stored);
            out.estimated |= !e.storedMeasured;
            continue;
        }
        std::uint64_t gone = 0;
        for (auto [b, x] : still.missing(e.physical, e.physical + e.length))
            for (auto [b2, x2] : counted.missing(b, x)) gone += roundedToBlocks(x2 - b2);
        out.estimated |= gone > 0 && e.wholeUnknown;
        for (auto [b, x] : still.missing(e.physical, e.physical + e.length)) counted.add(b, x);
        out.bytes += static_cast<std::int64_t>(gone);
        // The rest of a partly overwritten disk extent goes with its last piece.
        if (gone == roundedToBlocks(e.length) && e.stored > gone)
            out.bytes += static_cast<std::int64_t>(e.stored - gone);
    }
    return out;
}

Released released(const std::vector<Extent>& before, const std::vector<Extent>& after,
                  const std::vector<std::pair<std::uint64_t, std::uint64_t>>& takenMeanwhile) {
    if (takenMeanwhile.empty()) return released(before, after);
    std::vector<Extent> marked = before;
    std::vector<std::size_t> order(marked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return marked[a].physical < marked[b].physical; });
    // Only storage the file held alone before counts: what was shared already is
    // not credited anyway.
    const auto overlaps = [](const auto& t, std::uint64_t b, std::uint64_t x) {
        return t.first < x && b < t.second;
    };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> fresh;
    for (const auto& t : takenMeanwhile)
        if (std::any_of(before.begin(), before.end(), [&](const Extent& e) {
                return !(e.flags & FIEMAP_EXTENT_SHARED) &&
                       overlaps(t, e.physical, e.physical + std::max<std::uint64_t>(e.length, 1));
            }))
            fresh.push_back(t);
    const auto taken = [&](std::uint64_t b, std::uint64_t x) {
        return std::any_of(fresh.begin(), fresh.end(), [&](const auto& t) { return overlaps(t, b, x); });
    };
    // Stretches lying end to end on disk may be one extent, freed only whole.
    for (std::size_t k = 0; k < order.size();) {
        std::size_t end = k + 1;
        std::uint64_t reach = marked[order[k]].physical + std::max<std::uint64_t>(marked[order[k]].length, 1);
        while (end < order.size() && marked[order[end]].physical <= reach) {
            reach = std::max(
                reach, marked[order[end]].physical + std::max<std::uint64_t>(marked[order[end]].length, 1));
            ++end;
        }
        if (taken(marked[order[k]].physical, reach))
            for (std::size_t i = k; i < end; ++i) marked[order[i]].flags |= FIEMAP_EXTENT_SHARED;
        k = end;
    }
    return released(marked, after);
}

bool holdsInlineData(int fd) {
    std::vector<char> buffer(sizeof(fiemap) + 32 * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = 32;
    // The engine's own extent reads stay beside its clone calls until they move into platform/ together.
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (map->fm_extents[i].fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL)) return true;
    return false;
}

bool unwrittenStaysPrivate(const std::string& path) {
    struct statfs sf {};
    return ::statfs(path.c_str(), &sf) == 0 && sf.f_type == XFS_SUPER_MAGIC;
}

bool sharesStorage(const std::vector<Extent>& a, const std::vector<Extent>& b) {
    SpanIndex theirs;
    for (const Extent& e : b) theirs.add(e, 0);
    theirs.finish();
    return std::any_of(a.begin(), a.end(), [&](const Extent& e) {
        bool hit = false;
        theirs.overlapping(spanOf(e, 1), [&](const Span&) { hit = true; });
        return hit;
    });
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> sameStorageRanges(const std::vector<Extent>& a,
                                                                       const std::vector<Extent>& b) {
    RangeSet same;
    for (const Extent& x : a) {
        if (x.flags & FIEMAP_EXTENT_UNWRITTEN) continue;
        for (const Extent& y : b) {
            if (y.flags & FIEMAP_EXTENT_UNWRITTEN) continue;
            if (encoded(x) || encoded(y)) {
                if (encoded(x) && encoded(y) && x.physical == y.physical && x.logical == y.logical)
                    same.add(x.logical, x.logical + std::min(x.length, y.length));
                continue;
            }
            // The same offset of the data at the same address: x.physical - x.logical equal.
            if (x.physical - x.logical != y.physical - y.logical) continue;
            const std::uint64_t begin = std::max(x.logical, y.logical);
            const std::uint64_t end = std::min(x.logical + x.length, y.logical + y.length);
            if (begin < end) same.add(begin, end);
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (const auto& [begin, end] : same.ranges()) out.emplace_back(begin, end - begin);
    return out;
}

bool sameMount(const Stat& a, const Stat& b) {
    if (a.mountRoot || b.mountRoot || a.device != b.device) return false;
    // Kernels without mount ids report 0 for both; the device is all that is known then.
    return a.mount == b.mount;
}

void removeFoldTemp(const std::string& path) {
    if (!isFoldTemporary(detail::lastComponent(path))) return;
    auto at = openAt(path);
    if (!at) return;
    if (::unlinkat(at->parent.get(), at->name.c_str(), 0) == 0 || errno == ENOENT) return;
    // An immutable or append-only temporary: its flags go, then the file.
    if (UniqueFd fd = openRegularFileAt(*at)) {
        unsigned int none = 0;
        // Only ever on the engine's own fold temporary (checked by name above), beside the
        // clone calls that made it.
        ::ioctl(fd.get(), FS_IOC_SETFLAGS, &none);
    }
    ::unlinkat(at->parent.get(), at->name.c_str(), 0);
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
    return static_cast<std::int64_t>(sv.f_bfree) * static_cast<std::int64_t>(sv.f_frsize);
}

std::int64_t availableSpace(const std::string& path) {
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0) return 0;
    return static_cast<std::int64_t>(sv.f_bavail) * static_cast<std::int64_t>(sv.f_frsize);
}

std::int64_t settledFreeSpace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    return freeSpace(path);
}

std::int64_t settledFreeSpace(const std::vector<std::string>& paths) {
    std::set<std::uint64_t> volumes;
    std::int64_t sum = 0;
    for (const auto& path : paths) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !volumes.insert(static_cast<std::uint64_t>(st.st_dev)).second)
            continue;
        sum += settledFreeSpace(path);
    }
    return sum;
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
