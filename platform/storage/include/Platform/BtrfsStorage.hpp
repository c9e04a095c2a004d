#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Btrfs {

/// One of a file's own extent records, as btrfs keeps it: the disk extent it points
/// into (`diskStart` 0 for a hole), that disk extent's size, and which part of it
/// (`offset`, `bytes`) the file uses.
struct FileExtentItem {
    std::uint64_t diskStart = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    bool compressed = false;
    bool inlineData = false;
};

/// Every extent record of the file open at `fd`, in file order. The kernel lets only
/// CAP_SYS_ADMIN read them; absent when it refuses or the file is not on btrfs.
std::optional<std::vector<FileExtentItem>> fileExtentItems(int fd);

/// The bytes the btrfs volume holding `path` keeps its files' data in (the used bytes of
/// its data block groups, as `btrfs filesystem df` shows them): unlike its free space, it
/// does not move with its own records. Absent on any other file system, where data and
/// records share their block groups, or when the kernel will not say.
std::optional<std::uint64_t> dataBytesUsed(const std::string& path);

/// The subvolume the file open at `fd` lies in; absent when the kernel will not say.
std::optional<std::uint64_t> subvolumeOf(int fd);

/// One file referencing a disk extent: its inode, the offset of the reference and the
/// subvolume it lies in.
struct ExtentHolder {
    std::uint64_t inode = 0;
    std::uint64_t offset = 0;
    std::uint64_t subvolume = 0;
};

/// What the kernel said of who references an extent.
struct ExtentHolders {
    enum class Answer : std::uint8_t {
        listed,   ///< every holder is in `holders`
        refused,  ///< the kernel asks for a privilege this process lacks
        unknown,  ///< any other failure, or a list that did not fit
    };
    Answer answer = Answer::unknown;
    std::vector<ExtentHolder> holders;
};

/// Every file on the volume of `fd` that references any part of the disk extent at
/// the logical address `logical`.
ExtentHolders holdersOf(int fd, std::uint64_t logical);

}  // namespace Platform::Btrfs
