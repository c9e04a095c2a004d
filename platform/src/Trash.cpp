#include "Platform/Trash.hpp"

#include <gio/gio.h>

namespace Platform {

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

}  // namespace Platform
