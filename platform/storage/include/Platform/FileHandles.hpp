#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

#include "Platform/FileStatus.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

/// Opens the file that `fd` refers to once more, as an open description of its own
/// (its own offset and `flags`, O_DIRECT among them): through the descriptor, never
/// through a path that someone could have replaced meanwhile. -1 with errno set when
/// it cannot be opened so.
int reopenThroughDescriptor(int fd, int flags);
/// reopenThroughDescriptor with the page cache bypassed: reads and writes go straight
/// to the device, in whole blocks at aligned offsets. -1 with errno set where the
/// file system refuses that (EINVAL).
int reopenUncached(int fd, int flags);

/// Whether the file system holding `fd`, or `path`, keeps its files in memory (tmpfs,
/// ramfs): nothing there reaches a disk, and a cache there is the file itself. False
/// when it cannot be told.
bool isMemoryFileSystem(int fd);
bool isMemoryFileSystem(const std::filesystem::path& path);

/// A file with no name in the folder `name` below `folderFd` (AT_FDCWD for a plain
/// path), open for reading and writing, mode 0600: the file system frees it with its
/// last descriptor, so a crash at any moment leaves nothing behind. Invalid, errno
/// set, where the file system has no such files or the folder refuses one.
UniqueFd openUnnamedFile(int folderFd, const char* name);

/// The status of the file or folder open as `fd`, read through the descriptor; absent
/// when it cannot be read.
std::optional<FileStatus> fileStatusOf(int fd);

/// The name the file open as `fd` has now, as the kernel keeps it for the descriptor (a
/// rename since it was opened included), checked to name that very file still (device
/// and inode); absent when the file has no name any more, the name now holds another
/// file or it cannot be read.
std::optional<std::filesystem::path> currentNameOf(int fd);

/// Commits everything written and freed on the volume that holds `path` (its free
/// count then shows what was released); false when the volume could not be reached.
bool commitVolume(const std::filesystem::path& path);

/// Sets space aside in `fd` for the bytes from `offset` on, `length` long, without
/// writing them. 0, or the error number.
int reserveSpace(int fd, off_t offset, off_t length);

}  // namespace Platform
