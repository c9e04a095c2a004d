#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

/// Whether a listing keeps the entries whose names begin with ".".
enum class HiddenEntries { skip, include };

/// The names of a folder's direct entries in the file system's order (raw bytes), never
/// "." or "..". A folder that is a symbolic link is listed through it, as a file manager
/// does. Absent when the folder cannot be opened, so a caller can tell an unreadable
/// folder from an empty one.
std::optional<std::vector<std::string>> listFolderNames(const std::filesystem::path& folder,
                                                        HiddenEntries hidden = HiddenEntries::skip);

/// The same entries as paths below `folder`; empty when the folder cannot be opened.
std::vector<std::filesystem::path> listFolderEntries(const std::filesystem::path& folder,
                                                     HiddenEntries hidden = HiddenEntries::skip);

}  // namespace Platform
