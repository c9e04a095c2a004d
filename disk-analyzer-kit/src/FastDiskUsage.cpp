/*
 * Measures the disk space that files and folders take. A regular file is sized from its own lstat
 * result, a folder is handed to the directory walker, and anything else counts as zero. A list of
 * paths is measured concurrently, with results in the order of the paths.
 */
#include "DiskAnalyzerKit/FastDiskUsage.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "DiskAnalyzerKit/BulkDirectoryWalker.hpp"
#include "DiskAnalyzerKit/ConcurrentPerform.hpp"

namespace DiskAnalyzerKit::FastDiskUsage {

void Usage::fold(const Usage& other) {
    bytes += other.bytes;
    files += other.files;
    unreadableFolders += other.unreadableFolders;
    // An absent date never replaces a known one.
    if (other.newest && (!newest || *other.newest > *newest)) newest = other.newest;
    // Parallel parts arrive in any order: the first by path is the same every time.
    if (other.otherVolume && (!otherVolume || *other.otherVolume < *otherVolume))
        otherVolume = other.otherVolume;
}

Usage measure(const std::filesystem::path& path, bool parallel) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link ends at the final zero, like a socket or
    // device.
    if (::lstat(path.c_str(), &info) != 0) return Usage::zero();
    if (S_ISREG(info.st_mode)) {
        Usage usage;
        // st_blocks counts units of 512 bytes on Linux, so 8 blocks give 4096 bytes, and a sparse
        // file counts less than its length.
        usage.bytes = static_cast<std::int64_t>(info.st_blocks) * 512;
        usage.files = 1;
        usage.newest = FileDate(std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec));
        return usage;
    }
    if (S_ISDIR(info.st_mode)) {
        const CancelFlag neverCancelled;
        return BulkDirectoryWalker::measureTree(path, true, neverCancelled, parallel ? 2 : 0, info.st_dev);
    }
    return Usage::zero();
}

std::vector<Usage> measureAll(const std::vector<std::filesystem::path>& paths) {
    if (paths.empty()) return {};
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    // Folder walks run in parallel only when paths are fewer than processors: on 8 processors, 3
    // paths give true and 8 give false. A failed sysconf counts as one processor.
    const bool parallel = static_cast<long>(paths.size()) < (online > 0 ? online : 1);
    std::vector<Usage> results(paths.size());
    std::mutex lock;
    concurrentPerform(paths.size(), [&](std::size_t i) {
        Usage usage = measure(paths[i], parallel);
        // The lock covers just the store, so measurements still overlap.
        std::lock_guard guard(lock);
        results[i] = std::move(usage);
    });
    return results;
}

}  // namespace DiskAnalyzerKit::FastDiskUsage
