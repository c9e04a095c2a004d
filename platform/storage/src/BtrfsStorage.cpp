// Asks btrfs about the storage behind a file: its extent records, its subvolume, and who shares an extent.
#include "Platform/BtrfsStorage.hpp"

#include <endian.h>
#include <fcntl.h>
#include <linux/btrfs.h>
#include <linux/btrfs_tree.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>

namespace Platform::Btrfs {

std::optional<std::vector<FileExtentItem>> fileExtentItems(int fd) {
    struct statfs sf {};
    struct stat st {};
    if (::fstatfs(fd, &sf) != 0 || sf.f_type != BTRFS_SUPER_MAGIC || ::fstat(fd, &st) != 0)
        return std::nullopt;
    std::vector<FileExtentItem> out;
    constexpr std::size_t kBuffer = 64 * 1024;
    // Most files have a handful of records: the kernel writes only what it found, so
    // only the request itself is cleared, not the whole answer buffer, on every ask.
    const auto memory = std::make_unique_for_overwrite<std::uint64_t[]>(
        (sizeof(btrfs_ioctl_search_args_v2) + kBuffer) / 8 + 1);
    auto* args = reinterpret_cast<btrfs_ioctl_search_args_v2*>(memory.get());
    std::uint64_t from = 0;
    for (;;) {
        std::memset(args, 0, sizeof(btrfs_ioctl_search_args_v2));
        auto& key = args->key;
        key.tree_id = 0;  // the subvolume the file lies in
        key.min_objectid = key.max_objectid = st.st_ino;
        key.min_type = key.max_type = BTRFS_EXTENT_DATA_KEY;
        key.min_offset = from;
        key.max_offset = ~0ull;
        key.max_transid = ~0ull;
        key.nr_items = 4096;
        args->buf_size = kBuffer;
        if (::ioctl(fd, BTRFS_IOC_TREE_SEARCH_V2, args) != 0) return std::nullopt;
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
                FileExtentItem found;
                found.diskStart = le64toh(item.disk_bytenr);
                found.diskBytes = le64toh(item.disk_num_bytes);
                found.offset = le64toh(item.offset);
                found.bytes = le64toh(item.num_bytes);
                found.compressed = item.compression != 0;
                found.inlineData = item.type == BTRFS_FILE_EXTENT_INLINE;
                out.push_back(found);
            }
            last = header.offset;
            at += header.len;
        }
        if (last == ~0ull) break;
        // The kernel stops short only at the count asked for or where the next record
        // would not fit. Every record after a file's first is a regular extent's, of one
        // size (data kept inline is a file's only record): with room left for one, the
        // answer reached the end of the file's records, and asking again finds none.
        const auto used = static_cast<std::size_t>(at - reinterpret_cast<const char*>(args->buf));
        if (key.nr_items < 4096 &&
            kBuffer - used >= sizeof(btrfs_ioctl_search_header) + sizeof(btrfs_file_extent_item))
            break;
        from = last + 1;
    }
    return out;
}

std::optional<std::uint64_t> dataBytesUsed(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct statfs sf {};
    if (::fstatfs(fd, &sf) != 0 || sf.f_type != BTRFS_SUPER_MAGIC) return std::nullopt;
    // Asked once for the number of kinds of block group, then for them all, with room
    // for kinds made in between (a conversion to another profile): an answer that fills
    // the room may have left one out.
    btrfs_ioctl_space_args count{};
    if (::ioctl(fd, BTRFS_IOC_SPACE_INFO, &count) != 0 || count.total_spaces == 0) return std::nullopt;
    const std::uint64_t slots = count.total_spaces + 4;
    std::vector<std::uint64_t> memory(
        (sizeof(btrfs_ioctl_space_args) + slots * sizeof(btrfs_ioctl_space_info)) / sizeof(std::uint64_t) + 1);
    auto* args = reinterpret_cast<btrfs_ioctl_space_args*>(memory.data());
    args->space_slots = slots;
    if (::ioctl(fd, BTRFS_IOC_SPACE_INFO, args) != 0 || args->total_spaces >= slots) return std::nullopt;
    std::uint64_t used = 0;
    bool found = false;
    for (std::uint64_t i = 0; i < args->total_spaces; ++i) {
        const auto& space = args->spaces[i];
        if (space.flags & BTRFS_SPACE_INFO_GLOBAL_RSV) continue;
        if (!(space.flags & BTRFS_BLOCK_GROUP_DATA)) continue;
        // A small volume may keep data and records in the same block groups.
        if (space.flags & BTRFS_BLOCK_GROUP_METADATA) return std::nullopt;
        used += space.used_bytes;
        found = true;
    }
    return found ? std::optional<std::uint64_t>(used) : std::nullopt;
}

std::optional<std::uint64_t> subvolumeOf(int fd) {
    btrfs_ioctl_ino_lookup_args lookup{};
    lookup.objectid = BTRFS_FIRST_FREE_OBJECTID;
    if (::ioctl(fd, BTRFS_IOC_INO_LOOKUP, &lookup) != 0) return std::nullopt;
    return lookup.treeid;
}

ExtentHolders holdersOf(int fd, std::uint64_t logical) {
    constexpr std::size_t kBuffer = 64 << 10;
    std::vector<std::uint64_t> buffer(kBuffer / sizeof(std::uint64_t));
    auto* container = reinterpret_cast<btrfs_data_container*>(buffer.data());
    btrfs_ioctl_logical_ino_args args{};
    args.logical = logical;
    args.size = kBuffer;
    args.flags = BTRFS_LOGICAL_INO_ARGS_IGNORE_OFFSET;  // every user of the extent
    args.inodes = reinterpret_cast<std::uintptr_t>(container);
    const int rc = ::ioctl(fd, BTRFS_IOC_LOGICAL_INO_V2, &args);
    const int why = rc == 0 ? 0 : errno;
    ExtentHolders out;
    if (rc == 0 && container->elem_missed == 0 && container->bytes_missing == 0 && container->elem_cnt > 0) {
        out.answer = ExtentHolders::Answer::listed;
        // Triples of inode, offset and subvolume.
        for (std::uint32_t i = 0; i + 2 < container->elem_cnt; i += 3)
            out.holders.push_back({container->val[i], container->val[i + 1], container->val[i + 2]});
    } else if (why == EPERM || why == EACCES) {
        out.answer = ExtentHolders::Answer::refused;
    }
    return out;
}

}  // namespace Platform::Btrfs
