#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FullCleanerKit/KeptUserData.hpp"

// The parts of the content rule that know the tools' cache layouts, shared by the walk
// and the split of an entry into the parts a cleaner offers. Blocking; any thread.
namespace FullCleanerKit::sweep {

/// The folder's entries (without hidden ones, or with them), as paths.
std::vector<std::filesystem::path> visibleChildren(const std::filesystem::path& folder);
std::vector<std::filesystem::path> allChildren(const std::filesystem::path& folder);
/// Whether `path` is a folder itself (a link to one is not).
bool isFolder(const std::filesystem::path& path);
/// A name a browser gives one of its cache folders.
bool isBrowserCacheName(std::string_view name);
/// Whether `root` is a browser's cache or lies inside one.
bool insideBrowserCache(const std::filesystem::path& root);
/// A layout's folder: one whose every entry is a unit, or a tool's cache root.
bool isLayoutFolder(const std::filesystem::path& folder);
/// A name a layout's folder may have: worth asking the layout about while walking.
bool mayNameLayoutFolder(std::string_view name);
/// Every entry of the layout's `folder` (hidden ones too) the layout does not name there.
void addLooseEntries(const std::string& folder, std::vector<Finding>& out);
/// Whether `path`, below `entry`, lies directly in a layout's folder and every folder from
/// `entry` down to it is one of the layout's.
bool isLooseInLayout(const std::string& entry, const std::string& path);
/// Whether `folder` is a layout's folder whose every entry is one the layout names.
bool isWholeLayoutContainer(const std::filesystem::path& folder);
/// Whether an entry `name` in `folder` is nothing a hash-named cache (pip, Go, the
/// browsers) makes there.
bool foreignToHashedLayout(std::string_view folder, std::string_view name, bool isDirectory);

}  // namespace FullCleanerKit::sweep
