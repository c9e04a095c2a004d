#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

/// Moves `path` (a file, a folder with its contents, or a symbolic link itself, never
/// its target) to the user's freedesktop Trash, where the file manager can restore it.
/// Never copies and deletes: an item on a volume without a usable Trash stays where
/// it is. Returns absent on success, otherwise a readable error text. `path` must be
/// absolute. Safe to call from any thread; blocks while the item is moved.
std::optional<std::string> moveToTrash(const std::filesystem::path& path);

}  // namespace Platform
