#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DedupKit::detail {

/// The kernel's verdict on one shared range: absent when every byte was shared,
/// "contents differ" when it found other bytes, "disk full" when the volume had no
/// room for the new references, else "clone failed: <error>". The kernel shares a
/// range a step at a time, so a verdict may come after earlier steps were shared:
/// `shared`, when given, receives how many bytes were.
std::optional<std::string> dedupeRange(int source, int target, std::uint64_t offset, std::uint64_t length,
                                       std::uint64_t* shared = nullptr,
                                       const std::function<void(std::uint64_t at)>& beforeStep = {});

/// The ranges of the first `size` bytes that hold data (SEEK_DATA / SEEK_HOLE), in
/// order; a file system without hole reporting gives one range over everything.
/// Absent when the file cannot be asked.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> dataRanges(int fd, std::uint64_t size);

/// The ranges of the first `size` bytes with no storage at all, in order: neither
/// data nor space set aside for it (an unwritten extent is not a hole here). Absent
/// when the layout cannot be read.
std::optional<std::vector<std::pair<std::uint64_t, std::uint64_t>>> holes(int fd, std::uint64_t size);

}  // namespace DedupKit::detail
