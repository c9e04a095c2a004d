// Reads the kernel's extent map of a file: where each stretch of its data lies on disk.
#include "Platform/FileExtents.hpp"

#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cstring>

namespace Platform::FileExtents {

// fromKernel copies the flag bits unchanged, so the project's constants must equal the kernel's; a
// mismatch stops the build.
static_assert(lastFlag == FIEMAP_EXTENT_LAST && unknownFlag == FIEMAP_EXTENT_UNKNOWN &&
              delayedFlag == FIEMAP_EXTENT_DELALLOC && encodedFlag == FIEMAP_EXTENT_ENCODED &&
              encryptedFlag == FIEMAP_EXTENT_DATA_ENCRYPTED && notAlignedFlag == FIEMAP_EXTENT_NOT_ALIGNED &&
              inlineFlag == FIEMAP_EXTENT_DATA_INLINE && tailFlag == FIEMAP_EXTENT_DATA_TAIL &&
              unwrittenFlag == FIEMAP_EXTENT_UNWRITTEN && mergedFlag == FIEMAP_EXTENT_MERGED &&
              sharedFlag == FIEMAP_EXTENT_SHARED);

namespace {

MappedExtent fromKernel(const fiemap_extent& e) {
    return {e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags};
}

}  // namespace

// Walks the file in batches, each request starting where the last extent ended: after one at 8192
// of length 4096, the next starts at 12288. Requests are not cut at `end`, so the final batch may
// hold extents beyond it.
std::optional<std::vector<MappedExtent>> mapOf(int fd, std::uint64_t end) {
    constexpr unsigned kBatch = 256;
    std::vector<char> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::vector<MappedExtent> out;
    std::uint64_t start = 0;
    bool last = false;
    std::uint32_t syncFlag = FIEMAP_FLAG_SYNC;
    while (!last && start < end) {
        // The kernel writes its answer into the same buffer, so header and extents are cleared
        // before each request.
        std::memset(buffer.data(), 0, buffer.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = syncFlag;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        syncFlag = 0;  // the first call already flushed the whole file
        // Without an extent `start` would not advance and the loop would never end; nothing but a
        // hole can remain.
        if (map->fm_mapped_extents == 0) break;
        for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
            start = e.fe_logical + e.fe_length;
            out.push_back(fromKernel(e));
        }
    }
    return out;
}

// Makes a single request, so a file with more than `count` extents yields just the first ones.
std::optional<std::vector<MappedExtent>> firstExtentsOf(int fd, unsigned count) {
    std::vector<char> buffer(sizeof(fiemap) + count * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = count;
    if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
    std::vector<MappedExtent> out;
    // With a count of zero the kernel only reports how many extents exist, so the second bound
    // keeps the loop within the buffer.
    for (unsigned i = 0; i < map->fm_mapped_extents && i < count; ++i)
        out.push_back(fromKernel(map->fm_extents[i]));
    return out;
}

}  // namespace Platform::FileExtents
