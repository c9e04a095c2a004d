#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Platform {

/// Replaces `path` with `contents` so that a reader (or a crash) sees either the
/// old file or the whole new one: temporary file in the same folder, fsync, rename,
/// fsync of the folder. The file gets `mode`. Returns an error text on failure, in
/// which case the old file is untouched and no temporary file is left behind.
std::optional<std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                               mode_t mode = 0600);

/// Reads a whole file; absent when it cannot be opened or read.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace Platform
