#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>

#include "DedupKit/DedupContext.hpp"
#include "DedupKit/FileSystem.hpp"

namespace DedupKit {

/// Lists every regular file below one folder on many threads, through the platform's
/// bulk directory walk (whole-folder reads, one status read per entry). Stays on the
/// root's device (a btrfs subvolume or another mount below the root has a device of its
/// own and is not entered), never follows a symbolic link, never enters excluded
/// folders or media-library, bundle and backup folders, and never reports fold
/// temporaries or excluded files.
namespace Walker {

struct File {
    std::string path;
    FileSystem::Stat stat;
};

/// Called on walker threads, several at a time; the callee guards its own state.
using FileCallback = std::function<void(const File&)>;

/// Walks `root` (already resolved) with `workers` threads and returns when every
/// reachable folder has been read, or, after a cancel, when the folders in progress
/// are done. Unreadable folders and files with more links than fit are passed over
/// silently; names are bytes, UTF-8 or not.
void walk(const std::string& root, std::int64_t rootDevice, const std::unordered_set<std::string>& excluded,
          unsigned workers, const DedupCancellation* cancellation, const FileCallback& onFile);

/// Whether a folder named `name` (a full path ending in it) is a library or bundle
/// the walk never enters.
bool isOpaqueFolder(const std::string& path);

}  // namespace Walker
}  // namespace DedupKit
