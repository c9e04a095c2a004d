// Where a copy has no storage: what its undo must leave without storage again.
#include "Holes.hpp"

#include <algorithm>

#include "DedupKit/FileSystem.hpp"
#include "Platform/RangeSharing.hpp"

namespace DedupKit::detail {

std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> holes(int fd, std::uint64_t size) {
    // Seeking tells cheaply that a file has no hole, as most have; where it finds one,
    // the extent map tells a true hole from space set aside, which seeking calls a hole.
    const auto data = Platform::dataRanges(fd, size);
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
