#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DiskAnalyzerKit/FastDiskUsage.hpp"
#include "Platform/BulkDirectoryWalker.hpp"

namespace DiskAnalyzerKit {

/// A one-way cancel signal shared by the thread that may cancel and every sizing
/// thread. Thread-safe.
class CancelFlag {
public:
    void cancel() { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

/// Tree sizing over the platform's whole-directory reads (`Platform::BulkDirectoryWalker`):
/// one large read per folder, then one status read per entry asking for type,
/// identity, size and modification time. A walk opens every folder relative to its
/// parent's descriptor, so no path length limits it; it never follows symbolic links,
/// never enters another device than required nor a mount point below its start, counts
/// each (device, inode) once (a file's hard links, a folder bind-mounted again below
/// itself), and counts the folders it could not read instead of hiding them. Names are
/// raw bytes throughout.
namespace BulkDirectoryWalker {

using Platform::BulkDirectoryWalker::bufferSize;
using Platform::BulkDirectoryWalker::Entry;
using Platform::BulkDirectoryWalker::Listing;
using Platform::BulkDirectoryWalker::readDirectory;
using Platform::BulkDirectoryWalker::readDirectoryAt;
using Platform::BulkDirectoryWalker::SeenFiles;

/// Sees every entry a walk lists (hidden ones as the walk includes them): the folder's
/// descriptor (open only for the call), the folder's path and the entry. Called from
/// the walk's threads, so it must be thread-safe; it must not close the descriptor.
using EntryVisitor = std::function<void(int folderFd, const std::string& folderPath, const Entry& entry)>;

/// Sums the tree below `path`: files' allocation, file count (regular and special
/// files; symbolic links and folders are not counted) and the latest modification
/// time of any entry below (not `path` itself). Each (device, inode) counts once, as
/// `du -s` counts it. `fanOut` levels are walked in parallel (only where a folder has
/// two or more subfolders); below that, in sequence. Every level stays on its parent's
/// device; an entry below on another volume is not entered, and the result names it
/// (`otherVolume`). A folder that cannot be opened or read to the end adds to
/// `unreadableFolders`. The flag is checked before each folder is read: after a
/// cancel, folders not yet read contribute nothing. With a visitor, every entry the
/// walk lists is shown to it as well, so one walk both sizes and looks.
FastDiskUsage::Usage measureTree(const std::filesystem::path& path, bool includeHidden, const CancelFlag& cancel,
                                 int fanOut, std::optional<dev_t> requiredDevice,
                                 const EntryVisitor* visitor = nullptr);

/// The same walk of the folder `name` inside the directory open at `parentFd`, sharing
/// `seen` with the rest of a larger walk. The folder itself is claimed in `seen`
/// first: one already counted gives zero. With `listed` (the folder as its parent's
/// listing showed it), a name that now leads elsewhere (a mount or another folder put
/// in its place) counts as one unreadable folder; a link is never followed.
FastDiskUsage::Usage measureTreeAt(int parentFd, const std::string& name, bool includeHidden, const CancelFlag& cancel,
                                   int fanOut, std::optional<dev_t> requiredDevice, SeenFiles& seen,
                                   const Entry* listed = nullptr);

}  // namespace BulkDirectoryWalker
}  // namespace DiskAnalyzerKit
