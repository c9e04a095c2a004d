#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "Platform/Sentence.hpp"

namespace Platform {

/// Replaces `path` with `contents` so that a reader (or a crash) sees either the
/// old file or the whole new one: temporary file in the same folder, fsync, rename,
/// fsync of the folder. The file gets exactly `mode` (the umask does not apply).
/// Returns a sentence naming the path and the system's error on failure, in which case the old file is
/// untouched and no temporary file is left behind; the one exception is a failure to
/// flush the folder after the rename, which is reported although the new content is
/// already in place. Safe to call from any thread.
std::optional<Sentence> writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                                            mode_t mode = 0600);

/// Reads a whole file (to its end, so files of /proc and /sys work too); absent when
/// it cannot be opened or read, e.g. missing, unreadable or a folder.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace Platform
