#include "DiskAnalyzerKit/BatchTrash.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "DiskAnalyzerKit/ConcurrentPerform.hpp"
#include "Platform/Mounts.hpp"
#include "Platform/PathContainment.hpp"
#include "Platform/Trash.hpp"

namespace DiskAnalyzerKit::BatchTrash {

namespace {

namespace fs = std::filesystem;

bool itemExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The item's path as the mount table writes it: its folder resolved, its own name
// kept, so a symbolic link is judged as the link.
std::optional<std::string> physicalPath(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    fs::path parent = normal.parent_path();
    const fs::path name = normal.filename();
    if (name.empty()) return std::nullopt;
    char resolved[PATH_MAX];
    if (::realpath(parent.c_str(), resolved) == nullptr) return std::nullopt;
    std::string out(resolved);
    if (out.back() != '/') out += '/';
    out += name.native();
    return out;
}

// Moving a folder with a mount inside would either fail halfway or leave the mounted
// volume's files reachable from the Trash, so such items are refused up front.
std::optional<std::string> mountInside(const fs::path& path, const std::vector<Platform::MountEntry>& mounts) {
    const std::optional<std::string> item = physicalPath(path);
    if (!item) return std::nullopt;
    for (const Platform::MountEntry& mount : mounts) {
        if (Platform::isSameOrInside(mount.mountPoint, *item))
            return "Contains the mount point " + mount.mountPoint + "; not moved to the Trash";
    }
    return std::nullopt;
}

std::optional<std::string> trashItem(const fs::path& path, const std::vector<Platform::MountEntry>& mounts) {
    if (!path.is_absolute()) return "Not an absolute path: " + path.string();
    if (!itemExists(path)) return "No such item: " + path.string();
    if (std::optional<std::string> refused = mountInside(path, mounts)) return refused;
    return Platform::moveToTrash(path);
}

}  // namespace

std::vector<std::optional<std::string>> trashReporting(const std::vector<fs::path>& paths) {
    if (paths.empty()) return {};
    const std::vector<Platform::MountEntry> mounts = Platform::readMounts().value_or(std::vector<Platform::MountEntry>{});
    std::vector<std::optional<std::string>> results(paths.size(), std::string("Not moved"));
    std::mutex lock;
    concurrentPerform(paths.size(), [&](std::size_t i) {
        std::optional<std::string> outcome = trashItem(paths[i], mounts);
        std::lock_guard guard(lock);
        results[i] = std::move(outcome);
    });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (results[i] && itemExists(paths[i])) results[i] = trashItem(paths[i], mounts);
    }
    return results;
}

std::vector<bool> trash(const std::vector<fs::path>& paths) {
    const std::vector<std::optional<std::string>> reasons = trashReporting(paths);
    std::vector<bool> moved(reasons.size());
    for (std::size_t i = 0; i < reasons.size(); ++i) moved[i] = !reasons[i].has_value();
    return moved;
}

}  // namespace DiskAnalyzerKit::BatchTrash
