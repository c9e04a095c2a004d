#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform::FileExtents {

/// The kernel's flags on one stretch of a file's extent map, under names of our own;
/// the values are the kernel's, so a map read here compares with any other reading.
inline constexpr std::uint32_t lastFlag = 0x1;          ///< the map's final extent
inline constexpr std::uint32_t unknownFlag = 0x2;       ///< where the data lies is not known
inline constexpr std::uint32_t delayedFlag = 0x4;       ///< not allocated yet
inline constexpr std::uint32_t encodedFlag = 0x8;       ///< stored transformed (compressed)
inline constexpr std::uint32_t encryptedFlag = 0x80;    ///< stored encrypted
inline constexpr std::uint32_t notAlignedFlag = 0x100;  ///< not on block boundaries
inline constexpr std::uint32_t inlineFlag = 0x200;      ///< kept within the file system's own records
inline constexpr std::uint32_t tailFlag = 0x400;        ///< packed with other files' tails
inline constexpr std::uint32_t unwrittenFlag = 0x800;   ///< set aside, never written
inline constexpr std::uint32_t mergedFlag = 0x1000;     ///< the listing joined several
inline constexpr std::uint32_t sharedFlag = 0x2000;     ///< another file references it too

/// One stretch as the kernel lists it: where it lies in the file (`logical`), on the
/// device (`physical`), how long it is and its flags.
struct MappedExtent {
    std::uint64_t logical = 0, physical = 0, length = 0;
    std::uint32_t flags = 0;
};

/// The file's extent map from its start until the stretch flagged last or one that
/// reaches `end`, read in batches after one sync of the whole file. Absent when the
/// kernel will not map the file.
std::optional<std::vector<MappedExtent>> mapOf(int fd, std::uint64_t end);

/// At most `count` extents from the file's start, in one read after a sync; absent
/// when the kernel will not map the file.
std::optional<std::vector<MappedExtent>> firstExtentsOf(int fd, unsigned count);

}  // namespace Platform::FileExtents
