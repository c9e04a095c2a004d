#pragma once

#include <optional>
#include <string>

#include "Platform/UniqueFd.hpp"

namespace Platform {

/// A path split into an opened parent folder and a leaf name. Every action on a
/// user's file goes through the parent descriptor with the leaf not followed, so a
/// component swapped for a symbolic link cannot redirect it.
struct PathAt {
    UniqueFd parent;
    std::string name;

    /// The leaf named through the held parent descriptor, for the calls that take only
    /// a path (the l*xattr family): intermediate components resolve through it.
    std::string procPath() const;
};

/// Opens the parent folder of an absolute path without following any symbolic link
/// on the way (one resolving call that refuses links where the kernel has it). Absent
/// for a relative path, a path ending in "/", "." or "..", or a parent that cannot be
/// opened.
std::optional<PathAt> openAt(const std::string& path);

/// Opens a regular file read-only through its parent, never following the leaf;
/// an invalid descriptor when it is missing, unreadable or not a regular file.
UniqueFd openRegularFile(const std::string& path);
UniqueFd openRegularFileAt(const PathAt& at, int extraFlags = 0);
/// As openRegularFile, for reading a file's bytes without marking it as read: its
/// access time stays as it was where the kernel lets the caller ask so (the file's
/// owner, or a process that may change any file's times); otherwise it opens as
/// openRegularFile does.
UniqueFd openRegularFileUnnoticed(const std::string& path);

/// Opens a folder only to look names up in: one that may be searched but not listed
/// still serves. Links on the way are followed; an invalid descriptor on failure.
UniqueFd openFolderForLookup(const std::string& path);

/// The folder part of a path ("/" for "/x").
std::string parentPath(const std::string& path);
/// The last component of a path.
std::string lastComponent(const std::string& path);

}  // namespace Platform
