#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Platform/Xdg.hpp"

namespace Platform {

/// Moves `path` (a file, a folder with its contents, or a symbolic link itself, never
/// its target) to the user's freedesktop Trash, where the file manager can restore it.
/// Never copies and deletes: an item on a volume without a usable Trash stays where
/// it is. Returns absent on success, otherwise a readable error text. `path` must be
/// absolute. Safe to call from any thread; blocks while the item is moved.
std::optional<std::string> moveToTrash(const std::filesystem::path& path);

/// The Trash folder that moving `item` there fills: `<dataHome>/Trash` when the item
/// lives on the same volume as `dataHome` (or its volume cannot be told), else the
/// `.Trash-<uid>` folder at the top of the item's own volume. Looks at the file system
/// only (stat of the item's ancestors); creates nothing.
std::filesystem::path trashFolderFor(const std::filesystem::path& item,
                                     const std::filesystem::path& dataHome = Xdg::dataHome());

}  // namespace Platform
