/*
 * Lists a folder's direct entries as full paths; skipping dot names also drops "." and "..".
 */
#include "ScanSupport.hpp"

#include <dirent.h>

#include <memory>
#include <string_view>

namespace AICleanKit::ScanSupport {

namespace fs = std::filesystem;

std::vector<fs::path> visibleEntries(const fs::path& folder) {
    std::vector<fs::path> out;
    // The unique_ptr closes the directory on every way out and skips closedir for a null handle.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name.empty() || name.front() == '.') continue;
        out.push_back(folder / std::string(name));
    }
    return out;
}

}  // namespace AICleanKit::ScanSupport
