#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/Trash.hpp"

namespace DiskAnalyzerKit {

/// Moves many items to the user's freedesktop Trash at once (GIO): the home Trash on
/// the home folder's device, the volume's own Trash folder elsewhere. Nothing is ever
/// copied and deleted; an item on a volume without a usable Trash stays where it is.
/// A symbolic link goes as the link. An item that is or contains a mount point, or holds
/// another volume below it that the mount table does not list (a btrfs subvolume), is
/// refused (Platform::moveToTrash). Blocks the caller until every item is done; call it
/// off the GUI thread.
namespace BatchTrash {

/// One flag per input, in input order: true where the item went to the Trash.
/// Items are moved concurrently; each failed item that still exists is tried once
/// more, one after the other, in input order.
std::vector<bool> trash(const std::vector<std::filesystem::path>& paths);

/// The same run, reporting why each failed item stayed: absent where the item was
/// moved, otherwise why, as a sentence the interface translates.
std::vector<std::optional<BaseKit::Sentence>> trashReporting(const std::vector<std::filesystem::path>& paths);

/// The same for items listed with the identities given (by position; absent or missing
/// ones are not checked): an item put at a name in the moment before its move is put
/// back and stays, with that reason (Platform::moveToTrash).
std::vector<std::optional<BaseKit::Sentence>> trashReporting(
    const std::vector<std::filesystem::path>& paths,
    const std::vector<std::optional<Platform::FileIdentity>>& identities);

/// The same for what a cleaner moves: each item only where all of it can be read at the
/// moment it moves (Platform::MoveCondition::readableThroughout); one that cannot stays,
/// with the part that cannot be read named.
std::vector<std::optional<BaseKit::Sentence>> trashReadableReporting(
    const std::vector<std::filesystem::path>& paths,
    const std::vector<std::optional<Platform::FileIdentity>>& identities);

/// Whether nothing is at `path` any more (not even a dangling link): an item that
/// another screen or program removed since the scan is already gone, which is no
/// failure of the move.
inline bool alreadyGone(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace BatchTrash
}  // namespace DiskAnalyzerKit
