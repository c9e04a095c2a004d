#pragma once

#include <filesystem>
#include <vector>

namespace BaseKit {

/// Canonical forms of never-clean entries: symbolic links and "."/".." resolved as far
/// as the path exists; relative entries are dropped, and an entry that cannot be
/// resolved is kept in its lexically normal form.
std::vector<std::filesystem::path> canonicalWhitelistEntries(const std::vector<std::filesystem::path>& entries);

/// Whether removing `item` would touch something on the never-clean list: the item
/// equals an entry, lies below one, or holds one below it. `item` is resolved now (a
/// rename or a link since it was listed is seen); `entries` come from
/// canonicalWhitelistEntries. Every cleaner asks this same question before it lists or
/// removes an item.
bool isProtectedByWhitelist(const std::filesystem::path& item, const std::vector<std::filesystem::path>& entries);

}  // namespace BaseKit
