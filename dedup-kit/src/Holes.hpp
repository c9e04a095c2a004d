#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace DedupKit::detail {

/// The ranges of the first `size` bytes with no storage at all, in order: neither
/// data nor space set aside for it (an unwritten extent is not a hole here). Absent
/// when the layout cannot be read.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> holes(int fd, std::uint64_t size);

}  // namespace DedupKit::detail
