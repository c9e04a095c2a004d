// Shares ranges between the user's files through the kernel: the dedup engine's very job.
#include "SharedRanges.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DedupKit/FileSystem.hpp"

namespace DedupKit::detail {

std::optional<std::string> dedupeRange(int source, int target, std::uint64_t offset, std::uint64_t length,
                                       std::uint64_t* shared,
                                       const std::function<void(std::uint64_t at)>& beforeStep) {
    if (shared) *shared = 0;
    // btrfs compares and shares at most 16 MiB per call; larger requests come back short.
    constexpr std::uint64_t kStep = 16ull << 20;
    std::vector<char> buffer(sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info));
    auto* range = reinterpret_cast<file_dedupe_range*>(buffer.data());
    const std::uint64_t end = offset + length;
    // The kernel compares page by page and reads a missing page alone, one small
    // synchronous read at a time; asking for the next step ahead lets it arrive in
    // large reads while this step is compared.
    auto readAhead = [&](std::uint64_t at) {
        if (at >= end) return;
        const auto n = static_cast<off_t>(std::min(kStep, end - at));
        ::posix_fadvise(source, static_cast<off_t>(at), n, POSIX_FADV_WILLNEED);
        ::posix_fadvise(target, static_cast<off_t>(at), n, POSIX_FADV_WILLNEED);
    };
    readAhead(offset);
    for (std::uint64_t at = offset; at < end;) {
        readAhead(at + kStep);
        if (beforeStep) beforeStep(at);
        std::memset(buffer.data(), 0, buffer.size());
        range->src_offset = at;
        range->src_length = std::min(kStep, end - at);
        range->dest_count = 1;
        range->info[0].dest_fd = target;
        range->info[0].dest_offset = at;
        // The kernel's range sharing is this kit's very job; no other layer would use it.
        if (::ioctl(source, FIDEDUPERANGE, range) != 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT) return std::string("disk full");
            return "clone failed: " + std::string(std::strerror(errno));
        }
        const auto& info = range->info[0];
        if (info.status == FILE_DEDUPE_RANGE_DIFFERS) return std::string("contents differ");
        if (info.status == -ENOSPC || info.status == -EDQUOT) return std::string("disk full");
        if (info.status < 0) return "clone failed: " + std::string(std::strerror(-info.status));
        if (info.bytes_deduped == 0) return "clone failed: " + std::string(std::strerror(EINVAL));
        at += info.bytes_deduped;
        if (shared) *shared += info.bytes_deduped;
    }
    return std::nullopt;
}

std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> dataRanges(int fd, std::uint64_t size) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    off_t at = 0;
    const auto end = static_cast<off_t>(size);
    while (at < end) {
        off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // only a hole remains
            if (errno == EINVAL && at == 0) return decltype(out){{{0, size}}};
            return std::nullopt;
        }
        if (data >= end) break;
        off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole < 0) return std::nullopt;
        hole = std::min(hole, end);
        out.emplace_back(static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(hole - data));
        at = hole;
    }
    return out;
}

std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> holes(int fd, std::uint64_t size) {
    // Seeking tells cheaply that a file has no hole, as most have; where it finds one,
    // the extent map tells a true hole from space set aside, which seeking calls a hole.
    const auto data = dataRanges(fd, size);
    if (!data) return std::nullopt;
    std::uint64_t covered = 0;
    for (const auto& [offset, length] : *data) covered += length;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    if (covered == size) return out;
    const auto map = FileSystem::extentsOf(fd, static_cast<std::int64_t>(size), false);
    if (!map) return std::nullopt;
    std::uint64_t at = 0;
    for (const auto& e : *map) {
        if (e.logical >= size) break;
        if (e.logical > at) out.emplace_back(at, e.logical - at);
        at = std::max(at, e.logical + e.length);
    }
    if (at < size) out.emplace_back(at, size - at);
    return out;
}

}  // namespace DedupKit::detail
