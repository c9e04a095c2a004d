#include "Platform/Trash.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "Platform/PathContainment.hpp"

namespace Platform {

namespace {

// The device of `path`, or of its nearest ancestor that exists.
std::optional<dev_t> deviceOf(std::filesystem::path path) {
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return info.st_dev;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The item's path as the mount table writes it: its folder resolved, its own name
// kept, so a symbolic link is judged as the link.
std::optional<std::string> physicalPath(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    const std::filesystem::path name = normal.filename();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(normal.parent_path().c_str(), resolved) == nullptr) return std::nullopt;
    std::string out(resolved);
    if (out.back() != '/') out += '/';
    out += name.native();
    return out;
}

Sentence mountPointRefusal() {
    return Platform::RunTimeText::marked(
        "Is a mount point; not moved to the Trash, which would take the mounted volume's files along");
}

}  // namespace

std::optional<Sentence> mountRefusal(const std::filesystem::path& path,
                                     const std::optional<std::vector<MountEntry>>& mounts) {
    struct stat self {};
    if (::lstat(path.c_str(), &self) != 0) return std::nullopt;
    // Only a folder can be or hold a mount point the Trash would take along (a file
    // bind-mounted over another is a mount point too).
    const std::optional<std::string> item = physicalPath(path);
    if (!mounts || !item) {
        if (S_ISLNK(self.st_mode) || !S_ISDIR(self.st_mode)) return std::nullopt;
        return Sentence{Platform::RunTimeText::marked(
                            "Cannot tell whether %1 holds a mounted volume; not moved to the Trash"),
                        {path.string()}};
    }
    for (const MountEntry& mount : *mounts) {
        if (mount.mountPoint == *item) return mountPointRefusal();
        if (isInside(mount.mountPoint, *item))
            return Sentence{Platform::RunTimeText::marked(
                                "Holds the mount point %1; not moved to the Trash, which would take "
                                "the mounted volume's files along"),
                            {mount.mountPoint}};
    }
    // A volume on another device below the item that the table did not show (another
    // mount namespace wrote it): the item's own device tells for the item itself.
    struct stat parent {};
    if (!S_ISLNK(self.st_mode) && ::stat(path.lexically_normal().parent_path().c_str(), &parent) == 0 &&
        parent.st_dev != self.st_dev)
        return mountPointRefusal();
    return std::nullopt;
}

std::optional<Sentence> moveToTrash(const std::filesystem::path& path) {
    return moveToTrash(path, readMounts());
}

std::optional<Sentence> moveToTrash(const std::filesystem::path& path,
                                    const std::optional<std::vector<MountEntry>>& mounts) {
    if (path.empty() || !path.is_absolute()) {
        return Sentence{Platform::RunTimeText::marked("Not an absolute path: %1"), {path.string()}};
    }
    if (std::optional<Sentence> refused = mountRefusal(path, mounts)) return refused;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) {
        return std::nullopt;
    }
    // GIO writes its message in its own words and language: it goes along as outside text.
    Sentence message =
        error != nullptr && error->message != nullptr
            ? Sentence{Platform::RunTimeText::marked("The Trash service reports: %1"), {error->message}}
            : Sentence{Platform::RunTimeText::marked("Could not move to the Trash")};
    if (error != nullptr) {
        g_error_free(error);
    }
    return message;
}

std::filesystem::path trashFolderFor(const std::filesystem::path& item, const std::filesystem::path& dataHome) {
    const auto itemDevice = deviceOf(item.parent_path());
    if (!itemDevice || itemDevice == deviceOf(dataHome)) return dataHome / "Trash";
    // The top of the item's volume holds that volume's Trash folder (freedesktop Trash).
    std::filesystem::path top = item.parent_path();
    while (top.has_relative_path() && deviceOf(top.parent_path()) == itemDevice) top = top.parent_path();
    return top / (".Trash-" + std::to_string(::getuid()));
}

std::vector<std::filesystem::path> trashBookkeepingFolders(const std::filesystem::path& dataHome) {
    return {dataHome / "Trash", dataHome / "gvfs-metadata"};
}

}  // namespace Platform
