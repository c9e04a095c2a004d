#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// One open file descriptor of a process.
struct OpenFile {
    pid_t pid = 0;
    int fd = 0;
    std::string target;  ///< what <proc>/<pid>/fd/<fd> points at

    bool operator==(const OpenFile&) const = default;
};

/// Every descriptor, of every process this user may inspect, whose target starts
/// with `targetPrefix` (for example "/dev/dri/"), in pid then fd order. Processes
/// whose fd folder cannot be read are skipped silently.
std::vector<OpenFile> readOpenFilesUnder(std::string_view targetPrefix, const SystemRoots& roots = {});

/// The identity of a regular file that some process holds open for writing.
struct FileOpenForWriting {
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileOpenForWriting&) const = default;
};

/// Every regular file that some process this user may inspect holds open for writing
/// (the access mode in <proc>/<pid>/fdinfo/<fd> is write-only or read-write), once per
/// descriptor, unordered. Processes whose fd folder cannot be read are skipped.
std::vector<FileOpenForWriting> readFilesOpenForWriting(const SystemRoots& roots = {});

/// The short name of a process (the name field of its stat line); empty when unreadable.
std::string readProcessComm(pid_t pid, const SystemRoots& roots = {});

}  // namespace Platform
