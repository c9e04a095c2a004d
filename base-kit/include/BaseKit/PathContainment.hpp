#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace BaseKit {

/// The form paths are compared and stored in: "." and ".." resolved lexically, no
/// trailing "/" except for the root itself. Touches no file system, so links are
/// not followed.
std::string standardizedPath(const std::filesystem::path& path);

/// Whether `path` lies below `folder`, compared by whole components: "/home/a/x"
/// is inside "/home/a", "/home/ab" and "/home/a" are not. Both are taken as given
/// (pass standardizedPath forms); a trailing "/" on either does not count. Every
/// other absolute path is inside "/"; nothing is inside an empty folder.
bool isInside(std::string_view path, std::string_view folder);

/// isInside, or the same path.
bool isSameOrInside(std::string_view path, std::string_view folder);

}  // namespace BaseKit
