#include "Platform/FolderListing.hpp"

#include <dirent.h>

#include <memory>
#include <string_view>

namespace Platform {

namespace fs = std::filesystem;

std::optional<std::vector<std::string>> listFolderNames(const fs::path& folder, HiddenEntries hidden) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.empty() || name == "." || name == "..") continue;
        if (hidden == HiddenEntries::skip && name.front() == '.') continue;
        names.emplace_back(name);
    }
    return names;
}

std::vector<fs::path> listFolderEntries(const fs::path& folder, HiddenEntries hidden) {
    std::vector<fs::path> entries;
    if (const auto names = listFolderNames(folder, hidden))
        for (const std::string& name : *names) entries.push_back(folder / name);
    return entries;
}

}  // namespace Platform
