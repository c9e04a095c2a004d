#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>

#include "BaseKit/Sentence.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

/// What the kernel knows an item by: the same pair under another name is the same item.
struct FileIdentity {
    dev_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of `path` itself (a link as the link); absent when it cannot be read.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

/// Opens the folder `relative` below the open folder `parent` ("." is `parent` itself)
/// without following any symbolic link or crossing into another mount, bind mounts of
/// the same volume included: a link on the way fails with ELOOP, a mount with EXDEV.
/// One openat2 call where the kernel has it, else a step at a time. Returns -1 with
/// `error` set when it cannot be opened. Any thread.
int openFolderAt(int parent, const std::filesystem::path& relative, int& error);

/// Opens the folder `path`, which is `root` or lies below it. `root` is resolved as it
/// is named (a home reached through a link lists what it leads to); nothing below it is
/// followed: a component that is a symbolic link fails with ELOOP, one that is another
/// mount (something mounted on a listed folder since) with EXDEV. Below "/", the first
/// component may be another volume: each top folder stands for its own. Invalid, with
/// the reason's errno in `error`, when it cannot be opened. Any thread.
UniqueFd openFolderBelow(const std::filesystem::path& root, const std::filesystem::path& path, int* error = nullptr);

/// Why `item`, listed below the folder `root` with identity `listed` (when known), must
/// not be acted on by its name any more: a folder on its way became a symbolic link or
/// another volume, or the name now leads to another item than the one listed. Absent
/// when the name still leads to what was listed, or the item is gone (the action says
/// so itself). Any thread.
std::optional<BaseKit::Sentence> swapRefusal(const std::filesystem::path& root,
                                             const std::filesystem::path& item,
                                             const std::optional<FileIdentity>& listed);

}  // namespace Platform
