#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "BaseKit/Sentence.hpp"

namespace Platform {

/// Replaces `path` with `contents` so that a reader (or a crash) sees either the
/// old file or the whole new one: temporary file in the same folder, fsync, rename,
/// fsync of the folder. The file gets exactly `mode` (the umask does not apply).
/// Returns a sentence naming the path and the system's error on failure, in which case the old file is
/// untouched and no temporary file is left behind; the one exception is a failure to
/// flush the folder after the rename, which is reported although the new content is
/// already in place. Safe to call from any thread.
std::optional<BaseKit::Sentence> writeFileAtomically(const std::filesystem::path& path,
                                                     std::string_view contents, mode_t mode = 0600);

/// Renames `from` to `to` only while nothing is at `to`, the check and the rename being
/// one step, so that nothing that took the name meanwhile is ever overwritten. False with
/// errno set when it did not happen (EEXIST: something is at `to`).
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

/// Flushes the names in a folder to disk, so that a rename or a new file in it survives
/// a crash. 0 when done or when the file system does not flush folders (EINVAL,
/// ENOTSUP: nothing to lose there); the error number otherwise, the folder's open
/// failing included.
int syncFolder(int folderFd);
int syncFolder(const std::filesystem::path& folder);

/// Reads a whole file (to its end, so files of /proc and /sys work too); absent when
/// it cannot be opened or read, e.g. missing, unreadable or a folder.
std::optional<std::string> readFile(const std::filesystem::path& path);

}  // namespace Platform
