#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {

/// Finds icons by name the way the freedesktop icon theme rules do, from the themes'
/// own index files on disk: the theme named, the themes it inherits, then "hicolor",
/// then loose icons in the fallback folders; within a theme the folder whose size
/// matches, else the nearest one. Each theme's index and each icon folder's names are
/// read once and kept. Thread-safe: unlike a toolkit's icon loader it may be asked from
/// any worker.
class IconTheme {
public:
    /// `themeFolders`: where themes live, in search order (a theme folder of the same
    /// name in several of them is one theme); `fallbackFolders`: folders of loose icons.
    IconTheme(std::string theme, std::vector<std::filesystem::path> themeFolders,
              std::vector<std::filesystem::path> fallbackFolders);

    /// The file of the icon `name` nearest to `size` pixels (scale 1), PNG, SVG or XPM;
    /// an absolute `name` is that file when it is one. Absent when nothing draws it.
    std::optional<std::filesystem::path> find(const std::string& name, int size) const;

private:
    struct Folder {
        std::string path;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
        int size = 0, minSize = 0, maxSize = 0, threshold = 2;
    };
    /// One file of an icon: in the theme's folder `folder`, of the base folder `base`,
    /// with the extension `extension` (an index of the preferred order).
    struct Candidate {
        std::size_t folder = 0, base = 0, extension = 0;
        std::filesystem::path file;
    };
    struct Theme {
        std::vector<Folder> folders;
        std::vector<std::string> parents;
        /// Every icon of the theme by name, read once from all its folders.
        std::unordered_map<std::string, std::vector<Candidate>> icons;
    };
    const Theme* theme(const std::string& name) const;
    std::optional<std::filesystem::path> lookup(const std::string& icon, int size, const Theme& theme) const;

    std::string m_theme;
    std::vector<std::filesystem::path> m_themeFolders;
    std::vector<std::filesystem::path> m_fallbackFolders;
    mutable std::mutex m_lock;
    mutable std::map<std::string, std::optional<Theme>> m_themes;
    /// Loose icons of the fallback folders by name, in folder order; read on first use.
    mutable std::optional<std::unordered_map<std::string, std::filesystem::path>> m_loose;
    /// Answers given, by name and size.
    mutable std::map<std::pair<std::string, int>, std::optional<std::filesystem::path>> m_found;
};

}  // namespace Platform
