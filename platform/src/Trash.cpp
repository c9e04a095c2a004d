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

}  // namespace

std::optional<std::string> mountRefusal(const std::filesystem::path& path,
                                        const std::optional<std::vector<MountEntry>>& mounts) {
    struct stat self {};
    if (::lstat(path.c_str(), &self) != 0) return std::nullopt;
    // Only a folder can be or hold a mount point the Trash would take along (a file
    // bind-mounted over another is a mount point too).
    const std::optional<std::string> item = physicalPath(path);
    if (!mounts || !item) {
        if (S_ISLNK(self.st_mode) || !S_ISDIR(self.st_mode)) return std::nullopt;
        return "Cannot tell whether " + path.string() + " holds a mounted volume; not moved to the Trash";
    }
    for (const MountEntry& mount : *mounts) {
        if (mount.mountPoint == *item)
            return "Is a mount point; not moved to the Trash, which would take the mounted volume's files along";
        if (isInside(mount.mountPoint, *item))
            return "Holds the mount point " + mount.mountPoint +
                   "; not moved to the Trash, which would take the mounted volume's files along";
    }
    // A volume on another device below the item that the table did not show (another
    // mount namespace wrote it): the item's own device tells for the item itself.
    struct stat parent {};
    if (!S_ISLNK(self.st_mode) && ::stat(path.lexically_normal().parent_path().c_str(), &parent) == 0 &&
        parent.st_dev != self.st_dev)
        return "Is a mount point; not moved to the Trash, which would take the mounted volume's files along";
    return std::nullopt;
}

std::optional<std::string> moveToTrash(const std::filesystem::path& path) {
    return moveToTrash(path, readMounts());
}

std::optional<std::string> moveToTrash(const std::filesystem::path& path,
                                       const std::optional<std::vector<MountEntry>>& mounts) {
    if (path.empty() || !path.is_absolute()) {
        return "Not an absolute path: " + path.string();
    }
    if (std::optional<std::string> refused = mountRefusal(path, mounts)) return refused;
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    const gboolean moved = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (moved) {
        return std::nullopt;
    }
    std::string message =
        error != nullptr && error->message != nullptr ? error->message : "Could not move to the Trash";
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

}  // namespace Platform
