#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "BaseKit/Sentence.hpp"

namespace Platform {

/// Whether an entry of a folder on `folderDevice` belongs to another volume than the
/// folder: a folder on another device (a btrfs subvolume, a mount the mount table does
/// not list), or anything mounted there (the kernel's mount-root attribute, which a bind
/// mount of the same device shows too). A rename of the folder takes such an entry
/// along, and emptying the Trash would then delete that volume's files. A file's own
/// device is no sign: overlay file systems report their layers' devices for files.
inline bool isOtherVolume(bool isDirectory, dev_t device, dev_t folderDevice, bool isMountRoot) {
    return isMountRoot || (isDirectory && device != folderDevice);
}

/// The path of `name` in the folder open at `folderFd`, the folder named as the kernel
/// knows it now; `name` alone when the kernel cannot tell. For telling where a walk met
/// something. Any thread.
std::string pathInFolder(int folderFd, const std::string& name);

/// What a walk of everything below a folder found of other volumes.
struct VolumesBelow {
    /// The first entry met that belongs to another volume (isOtherVolume), as a path.
    std::optional<std::string> otherVolume;
    /// A folder below could not be opened for want of descriptors: what it holds is unknown.
    bool undetermined = false;
    /// With the readability check: the first entry met that cannot be read (a folder
    /// that cannot be opened, listed to the end or searched, a file that cannot be
    /// opened for reading), as a path; the walk stops there.
    std::optional<std::string> unreadable;
};

/// What a walk below a folder checks besides other volumes.
enum class BelowCheck {
    volumesOnly,
    /// Also that everything below can be read by this process: a folder listed and
    /// searched, each regular file allowed to be read (asked of the kernel, nothing read).
    volumesAndReadable,
};

/// Walks everything below the folder `folder` (itself not followed when it is a link;
/// links below are never followed) and stops at the first entry on another volume than
/// `folder`'s own. Hidden entries count. A folder that cannot be read is passed over:
/// what the user cannot list, emptying the Trash cannot delete either. Only folders are
/// examined, one status call each; files cost nothing beyond the listing. With
/// `volumesAndReadable`, the first entry that cannot be read ends the walk instead, the
/// folder itself included, and each file costs one permission lookup. Blocks while it
/// walks; any thread. Nothing found for a file, a link or a missing path.
VolumesBelow findVolumesBelow(const std::filesystem::path& folder, BelowCheck check = BelowCheck::volumesOnly);

/// The reason for an item that holds `where`, an entry on another volume.
BaseKit::Sentence holdsOtherVolume(const std::string& where);

}  // namespace Platform
