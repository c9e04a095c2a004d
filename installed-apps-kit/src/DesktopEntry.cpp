/*
 * Finds desktop entry files in a folder tree and turns one such file into a DesktopEntry. The two
 * steps are separate: listing pairs IDs with paths by name and file type without opening the
 * files, and reading parses a single file through parseKeyFile. An entry that is hidden or of
 * another type is still returned, with listed set to false, so the caller decides what to do with
 * it.
 */
#include "InstalledAppsKit/DesktopEntry.hpp"

#include <sys/stat.h>

#include <cctype>

#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "Platform/FolderListing.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".desktop";

// The suffix matches in either case, and a bare ".desktop" is refused because its ID would be
// empty.
bool endsWithSuffix(std::string_view name) {
    if (name.size() <= kSuffix.size()) return false;
    for (std::size_t i = 0; i < kSuffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - kSuffix.size() + i])) != kSuffix[i])
            return false;
    return true;
}

void collect(const fs::path& folder, const std::string& prefix, int depth,
             std::vector<std::pair<std::string, fs::path>>& out) {
    for (const std::string& name : Platform::listFolderNames(folder).value_or(std::vector<std::string>{})) {
        const fs::path path = folder / name;
        struct stat info {};
        // stat follows links, so a linked entry or folder counts as its target and a dangling link
        // is skipped.
        if (::stat(path.c_str(), &info) != 0) continue;
        if (S_ISREG(info.st_mode) && endsWithSuffix(name)) {
            out.emplace_back(prefix + name.substr(0, name.size() - kSuffix.size()), path);
        } else if (S_ISDIR(info.st_mode) && depth > 0) {
            // Folder names become part of the ID: "kde/foo.desktop" is "kde-foo". The falling
            // depth also ends the descent if links form a loop.
            collect(path, prefix + name + "-", depth - 1, out);
        }
    }
}

}  // namespace

std::optional<DesktopEntry> readDesktopEntry(const fs::path& file,
                                             const std::vector<std::string>& languages) {
    const auto text = readBoundedFile(file, infoFileSizeLimit, Platform::LastLink::follow);
    if (!text) return std::nullopt;
    const auto keys = parseKeyFile(*text);
    if (!keys) return std::nullopt;
    static const std::string group = "Desktop Entry";
    const auto entry = keys->find(group);
    if (entry == keys->end()) return std::nullopt;
    const auto value = [&](const char* key) {
        const auto found = entry->second.find(key);
        return found == entry->second.end() ? std::string() : found->second;
    };
    DesktopEntry result;
    result.name = localizedValue(*keys, group, "Name", languages).value_or(std::string());
    result.icon = value("Icon");
    result.exec = value("Exec");
    result.tryExec = value("TryExec");
    result.appImageName = value("X-AppImage-Name");
    const std::string type = value("Type");
    // An entry that states no Type counts as an application.
    result.listed =
        value("Hidden") != "true" && value("NoDisplay") != "true" && (type.empty() || type == "Application");
    return result;
}

std::vector<std::pair<std::string, fs::path>> listDesktopEntryFiles(const fs::path& folder, int depth) {
    std::vector<std::pair<std::string, fs::path>> out;
    collect(folder, std::string(), depth, out);
    return out;
}

}  // namespace InstalledAppsKit
