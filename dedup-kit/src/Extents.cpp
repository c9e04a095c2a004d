// Where a file's data lies on disk and what it takes there: the facts the engine's credit is made of.
#include <fcntl.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "DedupKit/FileSystem.hpp"
#include "ExtentSpans.hpp"
#include "PathAt.hpp"
#include "Platform/BtrfsStorage.hpp"
#include "Platform/FileExtents.hpp"
#include "Platform/FileStatus.hpp"
#include "Platform/PageCache.hpp"
#include "Sha256.hpp"

namespace DedupKit::FileSystem {

using namespace Spans;
using DedupKit::detail::openAt;
using DedupKit::detail::openRegularFileAt;
using DedupKit::detail::UniqueFd;

namespace {

// btrfs keeps a compressed extent's size on disk in the file's own extent records,
// which the kernel lets only CAP_SYS_ADMIN read. True when every compressed run got
// its measured size.
bool measureStoredSizes(int fd, std::vector<Extent>& runs) {
    const auto items = Platform::Btrfs::fileExtentItems(fd);
    if (!items) return false;
    std::unordered_map<std::uint64_t, std::uint64_t> stored;
    // Plain extents: the disk extent each piece lies in, and how much of it this file
    // still uses. btrfs frees a disk extent only whole, so a piece of a partly
    // overwritten one holds the rest as well.
    struct Disk {
        std::uint64_t bytes = 0;
        RangeSet used;
    };
    std::map<std::uint64_t, Disk> disks;
    for (const auto& item : *items) {
        if (item.inlineData || item.diskStart == 0) continue;
        if (item.compressed) {
            stored[item.diskStart] = item.diskBytes;
        } else {  // written or preallocated, both hold the disk extent
            auto& d = disks[item.diskStart];
            d.bytes = item.diskBytes;
            d.used.add(item.offset, item.offset + item.bytes);
        }
    }
    // A map lists disk extents that lie end to end as one run (writeback under load
    // cuts a file's data into several), yet each is freed on its own, may be held by
    // other files and may have a rest no file uses: runs are cut where a disk extent
    // begins or ends, so that each piece lies in one.
    std::vector<Extent> pieces;
    pieces.reserve(runs.size());
    for (const Extent& e : runs) {
        if (encoded(e) || disks.empty()) {
            pieces.push_back(e);
            continue;
        }
        const std::uint64_t end = e.physical + e.length;
        std::vector<std::uint64_t> cuts;
        auto it = disks.upper_bound(e.physical);
        if (it != disks.begin()) --it;
        for (; it != disks.end() && it->first < end; ++it)
            for (std::uint64_t at : {it->first, it->first + it->second.bytes})
                if (at > e.physical && at < end) cuts.push_back(at);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::uint64_t from = e.physical;
        cuts.push_back(end);
        for (std::uint64_t to : cuts) {
            Extent piece = e;
            piece.logical = e.logical + (from - e.physical);
            piece.physical = from;
            piece.length = to - from;
            piece.stored = roundedToBlocks(piece.length);
            pieces.push_back(piece);
            from = to;
        }
    }
    runs = std::move(pieces);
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
// btrfs stores it: below what btrfs packed, so no more blocks than it took.
//
// What LZMA packs bytes to depends on those bytes alone, and LZMA is by far the dearest
// part of reading a compressed file's map (tens of MB a second, against the digest's
// GB): each map read (the scan, the offer, the fold, the undo) estimates every extent
// again, and a copy's extents hold its keeper's very bytes. So the bound is remembered
// by the digest of the bytes it was packed from, and packed once per process.
std::optional<std::uint64_t> packedAtMost(const std::string& data) {
    static std::mutex lock;
    static std::unordered_map<std::string, std::uint64_t> known;  // digest, length: bound
    Sha256 hash;
    hash.update(data.data(), data.size());
    std::string key = hash.hexDigest() + ":" + std::to_string(data.size());
    {
        std::lock_guard<std::mutex> hold(lock);
        if (const auto it = known.find(key); it != known.end()) return it->second;
    }
    std::string packed(lzma_stream_buffer_bound(data.size()), '\0');
    std::size_t out = 0;
    if (lzma_easy_buffer_encode(
            1, LZMA_CHECK_NONE, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
            reinterpret_cast<std::uint8_t*>(packed.data()), &out, packed.size()) != LZMA_OK)
        return std::nullopt;
    const std::uint64_t bound =
        std::max<std::uint64_t>(kBlock, roundedToBlocks(static_cast<std::uint64_t>(double(out) * 0.85)));
    std::lock_guard<std::mutex> hold(lock);
    // Some MB at most: a long-running session starts over rather than grow without end.
    if (known.size() >= 65536) known.clear();
    known.emplace(std::move(key), bound);
    return bound;
}

// The bound for one compressed extent, from its data read through the file (its first
// MiB where it is longer). Absent when the data cannot be read.
std::optional<std::uint64_t> compressedAtMost(int fd, const Extent& e) {
    const std::uint64_t length = std::min<std::uint64_t>(e.length, 1 << 20);
    std::string data(length, '\0');
    std::uint64_t got = 0;
    // Read only to estimate: pages that were not cached go again, as the scan's do.
    const bool cached = Platform::fullyCached(fd, static_cast<std::int64_t>(e.logical + length));
    while (got < length) {
        const ssize_t n = ::pread(fd, data.data() + got, length - got, static_cast<off_t>(e.logical + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::uint64_t>(n);
    }
    if (!cached) ::posix_fadvise(fd, static_cast<off_t>(e.logical), static_cast<off_t>(length), POSIX_FADV_DONTNEED);
    if (got == 0) return std::nullopt;
    data.resize(got);
    return packedAtMost(data);
}

// Whether the file's data, in more than one run, shows no sign of a disk extent it uses
// only in part: plain extents only, private to it, and no two runs at the same distance
// between their place in the file and on disk. A part of an extent rewritten since (or
// a range cloned over it) leaves the rest of it used by the runs around it at that same
// distance, a hole punched there too. Where the runs lie on disk relative to each other
// tells nothing: a file written in one go takes whatever free space the allocator hands
// each stretch of its writeback, and on a busy or used volume later stretches often land
// before earlier ones, just as a rewritten head or tail whose new extent went elsewhere
// does. Such a file reads as whole extents, and what its fold frees errs low by an unused
// rest, whose size the kernel tells only CAP_SYS_ADMIN.
bool laidOutInOneGo(const std::vector<Extent>& runs) {
    std::unordered_set<std::uint64_t> offsets;  // physical - logical of each run, mod 2^64
    for (const Extent& e : runs) {
        if (encoded(e) || (e.flags & (unwrittenFlag | sharedFlag))) return false;
        if (!offsets.insert(e.physical - e.logical).second) return false;
    }
    return true;
}

}  // namespace

namespace Spans {

void estimateStoredSizes(std::vector<Extent>& runs, int fd) {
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

}  // namespace Spans

std::optional<std::vector<Extent>> extents(const std::string& path, std::int64_t size) {
    auto at = openAt(path);
    if (!at) return std::nullopt;
    UniqueFd fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    return extentsOf(fd.get(), size);
}

std::optional<std::vector<Extent>> extentsOf(int fd, std::int64_t size, bool storedSizes) {
    namespace Map = Platform::FileExtents;
    constexpr std::uint32_t kRefused = Map::unknownFlag | Map::delayedFlag | Map::encryptedFlag |
                                       Map::notAlignedFlag | Map::inlineFlag | Map::tailFlag;
    // Flags that describe the listing rather than the storage.
    constexpr std::uint32_t kIgnored = Map::lastFlag | Map::mergedFlag;
    const std::uint64_t end = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    const auto map = Map::mapOf(fd, end);
    if (!map) return std::nullopt;
    std::vector<Extent> runs;
    for (const Map::MappedExtent& e : *map) {
        if (e.flags & kRefused) return std::nullopt;
        if (e.logical >= end) continue;
        const std::uint32_t flags = e.flags & ~kIgnored;
        const std::uint64_t length = std::min<std::uint64_t>(e.length, end - e.logical);
        // Listings may cut one contiguous run differently for two clones.
        const std::uint32_t kind = flags & ~sharedFlag;
        // A shared piece stays apart from a private one beside it: XFS marks sharing
        // block by block, and what each frees differs.
        // A compressed extent's address is where it is stored: two references to it end
        // to end in the file, as a share made a step at a time leaves where a step ended
        // inside it, read as the one reference its clone has.
        const bool sameStored = (kind & encodedFlag) && !runs.empty() && runs.back().physical == e.physical;
        if (!runs.empty() && runs.back().logical + runs.back().length == e.logical && runs.back().flags == flags &&
            ((runs.back().physical + runs.back().length == e.physical && !(kind & encodedFlag)) || sameStored)) {
            runs.back().length += length;
        } else {
            runs.push_back({e.logical, e.physical, length, flags});
        }
    }
    for (Extent& e : runs)
        if (!encoded(e)) e.stored = roundedToBlocks(e.length);
    if (!storedSizes) return runs;
    if (measureStoredSizes(fd, runs)) return runs;
    if (std::any_of(runs.begin(), runs.end(), encoded)) estimateStoredSizes(runs, fd);
    if (Platform::fileSystemKindOf(fd) == Platform::FileSystemKind::btrfs) {
        const auto plain = [](const Extent& e) { return !encoded(e) && !(e.flags & unwrittenFlag); };
        if (std::count_if(runs.begin(), runs.end(), plain) > 1 && !laidOutInOneGo(runs))
            for (Extent& e : runs)
                if (plain(e)) e.wholeUnknown = true;
    }
    return runs;
}

std::optional<std::string> storageKey(const std::vector<Extent>& extents) {
    // Where the data lies, however the runs were cut: pieces end to end in the file and
    // on disk read as one, so a map cut at disk extents names what an uncut one does.
    std::vector<Extent> runs;
    for (const Extent& e : extents) {
        if (!runs.empty() && !encoded(e) && !encoded(runs.back()) &&
            runs.back().logical + runs.back().length == e.logical &&
            runs.back().physical + runs.back().length == e.physical &&
            (runs.back().flags & ~sharedFlag) == (e.flags & ~sharedFlag)) {
            runs.back().length += e.length;
            continue;
        }
        runs.push_back(e);
    }
    Sha256 hash;
    bool any = false;
    for (const Extent& e : runs) {
        // Space set aside but never written reads as zeros and holds no data; sharing
        // the rest may leave each file its own (XFS does), so it says nothing here.
        if (e.flags & unwrittenFlag) continue;
        any = true;
        // A compressed extent's address is the stored extent, shared by clones whole;
        // a private one says nothing a clone could match.
        if ((e.flags & encodedFlag) && !(e.flags & sharedFlag)) return std::nullopt;
        const std::uint64_t fields[4] = {e.logical, e.physical, e.length,
                                         e.flags & ~static_cast<std::uint32_t>(sharedFlag)};
        hash.update(fields, sizeof fields);
    }
    if (!any) return std::nullopt;
    return hash.hexDigest();
}

std::optional<std::string> storageKey(const std::string& path, std::int64_t size) {
    // The key names where the data lies, never its size on disk: no need to ask for that.
    auto at = openAt(path);
    if (!at) return std::nullopt;
    UniqueFd fd = openRegularFileAt(*at);
    if (!fd) return std::nullopt;
    auto found = extentsOf(fd.get(), size, false);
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

std::int64_t storedBytesNear(const std::vector<Extent>& extents) {
    // The distances between the file's stored extents alone: the low bound a credit is
    // held to would make a cost look smaller than it is.
    std::vector<Extent> runs = extents;
    for (Extent& e : runs)
        if (encoded(e) && !e.storedMeasured) e.stored = 0;
    estimateStoredSizes(runs);
    return storedBytes(runs);
}

bool markHolders(const std::vector<std::vector<Extent>*>& copies, const std::vector<std::string>& foldFiles) {
    // Only shared storage has other holders to ask about: a fold of private copies
    // needs neither the fold's own names nor the kernel's lists.
    const bool anyShared = std::any_of(copies.begin(), copies.end(), [](const std::vector<Extent>* list) {
        return list && std::any_of(list->begin(), list->end(),
                                   [](const Extent& e) { return (e.flags & sharedFlag) != 0; });
    });
    if (!anyShared) return true;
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
        const auto subvolume = Platform::Btrfs::subvolumeOf(fd.get());
        if (!subvolume) known = false;
        fold.emplace(subvolume.value_or(0), st.st_ino);
        if (!any) any = std::move(fd);
    }
    if (!any) {
        known = false;
    } else if (Platform::fileSystemKindOf(any.get()) != Platform::FileSystemKind::btrfs) {
        return true;
    }
    bool told = true;
    std::unordered_map<std::uint64_t, Holders> asked;
    for (std::vector<Extent>* list : copies) {
        if (!list) continue;
        for (Extent& e : *list) {
            if (!(e.flags & sharedFlag)) continue;
            if (!known) {
                e.holders = Holders::outside;
                told = false;
                continue;
            }
            auto [it, fresh] = asked.emplace(e.physical, Holders::outside);
            if (fresh) {
                // The extent map's address on btrfs is its logical one.
                const auto answer = Platform::Btrfs::holdersOf(any.get(), e.physical);
                using Answer = Platform::Btrfs::ExtentHolders::Answer;
                if (answer.answer == Answer::listed) {
                    bool inFold = true;
                    for (const auto& holder : answer.holders)
                        inFold &= fold.count({holder.subvolume, holder.inode}) > 0;
                    it->second = inFold ? Holders::foldOnly : Holders::outside;
                } else if (answer.answer == Answer::refused) {
                    told = false;
                }
            }
            e.holders = it->second;
        }
    }
    return told;
}

bool holdsInlineData(int fd) {
    const auto first = Platform::FileExtents::firstExtentsOf(fd, 32);
    if (!first) return false;
    return std::any_of(first->begin(), first->end(), [](const Platform::FileExtents::MappedExtent& e) {
        return (e.flags & (Platform::FileExtents::inlineFlag | Platform::FileExtents::tailFlag)) != 0;
    });
}

}  // namespace DedupKit::FileSystem
