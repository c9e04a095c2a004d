#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace DiskAnalyzerKit {

/// Moves many items to the user's freedesktop Trash at once (GIO): the home Trash on
/// the home folder's device, the volume's own Trash folder elsewhere. Nothing is ever
/// copied and deleted; an item on a volume without a usable Trash stays where it is.
/// A symbolic link goes as the link. An item that is or contains a mount point is
/// refused. Blocks the caller until every item is done; call it off the GUI thread.
namespace BatchTrash {

/// One flag per input, in input order: true where the item went to the Trash.
/// Items are moved concurrently; each failed item that still exists is tried once
/// more, one after the other, in input order.
std::vector<bool> trash(const std::vector<std::filesystem::path>& paths);

/// The same run, reporting why each failed item stayed: absent where the item was
/// moved, otherwise a readable reason.
std::vector<std::optional<std::string>> trashReporting(const std::vector<std::filesystem::path>& paths);

}  // namespace BatchTrash
}  // namespace DiskAnalyzerKit
