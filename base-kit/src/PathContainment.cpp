#include "BaseKit/PathContainment.hpp"

namespace BaseKit {

namespace {

std::string_view withoutTrailingSlash(std::string_view text) {
    while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
    return text;
}

}  // namespace

std::string standardizedPath(const std::filesystem::path& path) {
    std::string out = path.lexically_normal().native();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool isInside(std::string_view path, std::string_view folder) {
    path = withoutTrailingSlash(path);
    folder = withoutTrailingSlash(folder);
    if (folder.empty() || path.size() <= folder.size() || !path.starts_with(folder)) return false;
    // A prefix only counts when it ends at a separator: "/home/ab" is no child of "/home/a".
    return folder == "/" || path[folder.size()] == '/';
}

bool isSameOrInside(std::string_view path, std::string_view folder) {
    if (!folder.empty() && withoutTrailingSlash(path) == withoutTrailingSlash(folder)) return true;
    return isInside(path, folder);
}

}  // namespace BaseKit
