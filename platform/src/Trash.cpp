#include "Platform/Trash.hpp"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace

std::optional<std::string> moveToTrash(const std::filesystem::path& path) {
    if (path.empty() || !path.is_absolute()) {
        return "Not an absolute path: " + path.string();
    }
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
