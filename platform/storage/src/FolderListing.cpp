/*
 * Lists a folder's direct entries in the order readdir gives them, leaving out "." and ".." and,
 * on request, names that start with a dot. Callers can have bare names, names marked as folder or
 * not, or full paths built from the names.
 */
#include "Platform/FolderListing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

namespace Platform {

namespace fs = std::filesystem;

std::optional<std::vector<std::string>> listFolderNames(const fs::path& folder, HiddenEntries hidden) {
    // The pointer closes the directory on every way out.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name == "." || name == "..") continue;
        if (hidden == HiddenEntries::skip && name.front() == '.') continue;
        // Copied because the next readdir may overwrite the entry.
        names.emplace_back(name);
    }
    return names;
}

std::optional<FolderKinds> listFolderKinds(const fs::path& folder, HiddenEntries hidden) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    FolderKinds out;
    const int fd = ::dirfd(dir.get());
    // Reading names needs only read permission; reaching the entries needs search permission,
    // tested here for the effective user.
    out.searchable = ::faccessat(fd, ".", X_OK, AT_EACCESS) == 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name == "." || name == "..") continue;
        if (hidden == HiddenEntries::skip && name.front() == '.') continue;
        // The type in the entry saves a stat call; a link to a folder does not count as one.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        out.entries.push_back({std::string(name), isFolder});
    }
    return out;
}

// An unreadable folder gives an empty list here, the same as an empty one.
std::vector<fs::path> listFolderEntries(const fs::path& folder, HiddenEntries hidden) {
    std::vector<fs::path> entries;
    if (const auto names = listFolderNames(folder, hidden))
        for (const std::string& name : *names) entries.push_back(folder / name);
    return entries;
}

}  // namespace Platform
