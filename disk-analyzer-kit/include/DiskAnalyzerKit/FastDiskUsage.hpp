#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace DiskAnalyzerKit {

/// A point in wall-clock time with the file system's nanosecond resolution.
using FileDate = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

/// Sizes of paths as space on disk: allocated blocks × 512, never logical lengths.
/// Every call blocks its caller, never fails and may run on any thread.
namespace FastDiskUsage {

/// The total of one path.
struct Usage {
    /// Allocated bytes of every counted file; a file with several hard links counts
    /// once per walk.
    std::int64_t bytes = 0;
    /// Counted files: regular files and special files (FIFOs, sockets, devices; 0 bytes each).
    std::int64_t files = 0;
    /// Latest modification time seen below the path; absent when nothing was seen.
    std::optional<FileDate> newest;
    /// Folders below the path that could not be read (whole or in part): the totals
    /// leave out whatever they hold.
    std::int64_t unreadableFolders = 0;
    /// An entry below the path that belongs to another volume (Platform::isOtherVolume: a
    /// btrfs subvolume, a mount), as a path; the walk does not enter it, so nothing of it
    /// counts. Of several, the first by path. Absent when the walk met none.
    std::optional<std::string> otherVolume = std::nullopt;

    bool isComplete() const { return unreadableFolders == 0; }

    static Usage zero() { return {}; }
    /// Adds the sizes and keeps the later date and the first other volume.
    void fold(const Usage& other);
    bool operator==(const Usage&) const = default;
};

/// One file or folder, not following a symbolic link at `path` itself: a regular file
/// gives its allocation and 1 file; a folder is walked (hidden entries included,
/// staying on its own device, in parallel two levels deep when `parallel`); anything
/// else, and a path that cannot be examined, gives zero.
Usage measure(const std::filesystem::path& path, bool parallel);

/// One result per input, in input order. Inputs are measured concurrently; each walks
/// in parallel itself only when there are fewer inputs than online processors.
std::vector<Usage> measureAll(const std::vector<std::filesystem::path>& paths);

}  // namespace FastDiskUsage
}  // namespace DiskAnalyzerKit
