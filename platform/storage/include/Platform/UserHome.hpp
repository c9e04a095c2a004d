#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace Platform {

/// The real user's home folder as the password database records it (not $HOME,
/// which any parent process can set). Absent when there is no entry or the entry
/// fails `acceptableHomeFolder`.
std::optional<std::filesystem::path> passwordDatabaseHome();

/// `text` as a home folder that paths may safely be built under: absolute, and not
/// the root folder once "." and ".." are resolved. Returns the lexically normal form
/// without a trailing separator; absent otherwise.
std::optional<std::filesystem::path> acceptableHomeFolder(std::string_view text);

}  // namespace Platform
