#pragma once

#include <filesystem>

namespace Platform {

/// Opens the file that `fd` refers to once more, as an open description of its own
/// (its own offset and `flags`, O_DIRECT among them): through the descriptor, never
/// through a path that someone could have replaced meanwhile. -1 with errno set when
/// it cannot be opened so.
int reopenThroughDescriptor(int fd, int flags);

/// Whether the file system holding `fd`, or `path`, keeps its files in memory (tmpfs,
/// ramfs): nothing there reaches a disk, and a cache there is the file itself. False
/// when it cannot be told.
bool isMemoryFileSystem(int fd);
bool isMemoryFileSystem(const std::filesystem::path& path);

}  // namespace Platform
