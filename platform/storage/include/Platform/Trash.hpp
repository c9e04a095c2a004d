#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BaseKit/Sentence.hpp"
#include "Platform/FolderBelow.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/Xdg.hpp"

namespace Platform {

/// Moves `path` (a file, a folder with its contents, or a symbolic link itself, never
/// its target) to the user's freedesktop Trash, where the file manager can restore it.
/// Never copies and deletes: an item on a volume without a usable Trash stays where
/// it is. An item that is a mount point or holds one is refused: the mounted volume's
/// files would go with it and be deleted when the Trash is emptied. So is a folder with
/// another volume anywhere below it that the mount table does not list (a btrfs
/// subvolume): the folder is walked right before its move (volumeBelowRefusal), whatever
/// a scan found earlier. Returns absent on
/// success, otherwise why it stayed, as a sentence whose parts (the path, GIO's own
/// message) are outside text. `path` must be absolute. Safe to call
/// from any thread; blocks while the item is moved.
std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path);

/// The same, judged against a mount table read once for many items (readMounts).
/// Absent `mounts` (the table could not be read) refuses every folder: whether one
/// holds a mount cannot be told.
std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts);

/// The same for an item that was listed with the identity `listed` and checked to be
/// it just before. The move goes by name, so an item put at the name in the moment
/// between that check and the move would go instead: after the move, what arrived in the
/// Trash is checked to be `listed` (device and inode, read from the kernel). Another
/// item is put back where it was (its Trash record removed) and the result says why
/// nothing moved. Absent `listed` checks nothing more.
std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts,
                                             const std::optional<FileIdentity>& listed);

/// What a move asks of the item besides its identity and its volume.
enum class MoveCondition {
    none,
    /// All of it can be read by this process at the moment it moves (a cleaner moves
    /// only what it could judge): checked by the walk right before the move, and again
    /// where it arrived in the Trash, so that a folder made unreadable in between goes
    /// back to its place (its Trash record removed) and the result says what stayed.
    readableThroughout,
};

/// The same, moving the item only where `condition` holds.
std::optional<BaseKit::Sentence> moveToTrash(const std::filesystem::path& path,
                                             const std::optional<std::vector<MountEntry>>& mounts,
                                             const std::optional<FileIdentity>& listed, MoveCondition condition);

/// Runs `hook` with the item's path right before each move to the Trash, after every
/// check: lets a test put another item at the name there. Empty: none (the default).
void setTrashMoveHookForTesting(std::function<void(const std::filesystem::path&)> hook);
/// Makes the check after a move work as where no inotify watch can be had.
void setTrashWatchUnavailableForTesting(bool unavailable);

/// Why `path` must not go to the Trash because of a mount: it is a mount point, or a
/// folder with one below it, or it is on another device than its folder (a volume of
/// its own). Absent when no mount is involved. `mounts` as above. Reads the table and
/// two status records only: a volume deeper below that the table does not list is
/// volumeBelowRefusal's to find.
std::optional<BaseKit::Sentence> mountRefusal(const std::filesystem::path& path,
                                              const std::optional<std::vector<MountEntry>>& mounts);

/// Why the folder `path` must not go to the Trash because of what is below it: an entry
/// on another volume (Platform::findVolumesBelow, walked now, bounded by the folder), or
/// a part that could not be opened for want of descriptors, so that nothing tells. Absent
/// for a file, a link, or a folder wholly on its own volume. Blocks while it walks.
std::optional<BaseKit::Sentence> volumeBelowRefusal(const std::filesystem::path& path);

/// The Trash folder that moving `item` there fills, chosen as GIO chooses it: the home
/// Trash (`<dataHome>/Trash`) when the item (a folder by its own device, anything else by
/// the device its folder leads to, links followed) is on the device of `home`, or its
/// volume cannot be told; else the Trash folder at the top of the item's volume, found
/// with its folders' links resolved (`.Trash/<uid>` in a sticky shared `.Trash`, else
/// `.Trash-<uid>`). Looks at the file system only; creates nothing.
std::filesystem::path trashFolderFor(const std::filesystem::path& item, const std::filesystem::path& dataHome,
                                     const std::filesystem::path& home);
/// The same with the home and data folder GIO itself moves by (GLib's own, read once
/// per process from $HOME and $XDG_DATA_HOME).
std::filesystem::path trashFolderFor(const std::filesystem::path& item);

/// The folders below `dataHome` that a move to the Trash writes besides the moved item:
/// the Trash itself, and GVfs's file-metadata store ("gvfs-metadata"), whose journal the
/// desktop's metadata daemon rewrites for every file GIO trashes, at a moment of its own
/// choosing (seconds after the move or later), and our own record of each move while it
/// runs ("ZelkorPro/trash-moves"). None holds anything a cleaner lists.
/// Also the settings backend's state ("dconf") that GIO writes in the session's runtime
/// folder, which GLib puts in `cacheHome` when no runtime folder is set.
std::vector<std::filesystem::path> trashBookkeepingFolders(
    const std::filesystem::path& dataHome = Xdg::dataHome(),
    const std::filesystem::path& cacheHome = Xdg::cacheHome());

}  // namespace Platform
