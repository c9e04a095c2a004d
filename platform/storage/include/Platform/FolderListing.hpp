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

/// One entry of a folder: its name (raw bytes) and whether it is a folder itself (a link
/// to one is not).
struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

/// What one listing of a folder tells: its entries with their kinds (from the listing's
/// own record of each type, one status read where the file system records none), and
/// whether the entries can be looked up too (a folder one may list but not search
/// shows its names and nothing else of them).
struct FolderKinds {
    std::vector<FolderEntry> entries;
    bool searchable = false;
};

/// The folder's entries with their kinds, hidden ones as asked, in the file system's
/// order; absent when the folder cannot be opened. A link at `folder` is followed.
std::optional<FolderKinds> listFolderKinds(const std::filesystem::path& folder,
                                           HiddenEntries hidden = HiddenEntries::skip);

/// The same entries as paths below `folder`; empty when the folder cannot be opened.
std::vector<std::filesystem::path> listFolderEntries(const std::filesystem::path& folder,
                                                     HiddenEntries hidden = HiddenEntries::skip);

}  // namespace Platform
