/*
 * Finds the file for an icon name and size in the installed icon themes. A search walks the chosen
 * theme and the themes it inherits, loading each on first use by parsing its index and listing its
 * folders into a map from icon name to candidate files. The best candidate by size wins; when no
 * theme has the name, loose files in the fallback folders are tried. Loaded themes, loose files
 * and answers, misses included, are cached under one lock.
 */
#include "Platform/IconTheme.hpp"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>
#include <tuple>

#include "Platform/FolderListing.hpp"

namespace Platform {

namespace fs = std::filesystem;

namespace {

// The order is the preference: with folder and base equal, a .png beats a .svg, which beats a
// .xpm. Candidates store the position in this array.
constexpr const char* extensions[] = {".png", ".svg", ".xpm"};

// Strips the carriage return as well, so an index with Windows line ends parses the same.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Splits at commas and drops empty items: "a, ,b," gives "a" and "b".
std::vector<std::string> listOf(const std::string& value) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= value.size()) {
        const auto comma = value.find(',', at);
        std::string item =
            trimmed(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (!item.empty()) out.push_back(std::move(item));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// Accepts positive numbers only, and ignores text after the digits: "48px" gives 48, while "",
// "0", "-3" and a value too large for an int give the fallback.
int number(const std::string& text, int otherwise) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end != text.c_str() && value > 0 && value < INT_MAX ? static_cast<int>(value) : otherwise;
}

// stat follows symbolic links, so a link to a regular file counts as a file.
bool isFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

IconTheme::IconTheme(std::string theme, std::vector<fs::path> themeFolders,
                     std::vector<fs::path> fallbackFolders)
    : m_theme(std::move(theme)),
      m_themeFolders(std::move(themeFolders)),
      m_fallbackFolders(std::move(fallbackFolders)) {}

const IconTheme::Theme* IconTheme::theme(const std::string& name) const {
    // Called with m_lock held.
    if (const auto known = m_themes.find(name); known != m_themes.end())
        return known->second ? &*known->second : nullptr;
    // The empty entry is made before any check, so a bad or missing theme is remembered and later
    // calls return null without touching the disk. The caller keeps returned pointers while more
    // themes are added, so the container must not move its entries as it grows.
    std::optional<Theme>& slot = m_themes[name];
    // The name becomes one component of a path below each base folder, so it must not be able to
    // step elsewhere.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    for (const fs::path& base : m_themeFolders) {
        // The first index found describes the theme; its folders are looked for in
        // every base folder.
        std::ifstream index(base / name / "index.theme");
        if (!index) continue;
        Theme theme;
        std::map<std::string, std::map<std::string, std::string>> sections;
        std::string line, section;
        while (std::getline(index, line)) {
            line = trimmed(line);
            if (line.empty() || line.front() == '#') continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                continue;
            }
            const auto equals = line.find('=');
            if (equals == std::string::npos) continue;
            // Splits at the first equals sign, so a value may contain more of them. When a key is
            // repeated in a section, emplace keeps the first value.
            sections[section].emplace(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
        }
        const auto& head = sections["Icon Theme"];
        const auto value = [](const std::map<std::string, std::string>& keys, const char* key) {
            const auto it = keys.find(key);
            return it == keys.end() ? std::string() : it->second;
        };
        theme.parents = listOf(value(head, "Inherits"));
        for (const std::string& path : listOf(value(head, "Directories"))) {
            const auto it = sections.find(path);
            // A folder that is listed but has no section of its own is skipped, as its size is
            // unknown.
            if (it == sections.end()) continue;
            const auto& keys = it->second;
            // Only scale 1: the icons a list row draws at its own size.
            if (number(value(keys, "Scale"), 1) != 1) continue;
            Folder folder;
            folder.path = path;
            folder.size = number(value(keys, "Size"), 0);
            if (folder.size == 0) continue;
            const std::string type = value(keys, "Type");
            folder.type = type == "Fixed"      ? Folder::Type::fixed
                          : type == "Scalable" ? Folder::Type::scalable
                                               : Folder::Type::threshold;
            // The size serves as both limits when they are absent, so the distance below can use
            // them for each folder type that needs them.
            folder.minSize = number(value(keys, "MinSize"), folder.size);
            folder.maxSize = number(value(keys, "MaxSize"), folder.size);
            // With the default of 2, a 48 pixel folder serves sizes 46 to 50.
            folder.threshold = number(value(keys, "Threshold"), 2);
            theme.folders.push_back(std::move(folder));
        }
        // One listing per folder of the theme, in every base folder, instead of a look
        // per name, folder and extension.
        for (std::size_t f = 0; f < theme.folders.size(); ++f)
            for (std::size_t b = 0; b < m_themeFolders.size(); ++b) {
                const fs::path folder = m_themeFolders[b] / name / theme.folders[f].path;
                // Not every base folder holds every folder of the theme; a listing that yields
                // nothing counts as empty.
                for (const std::string& file :
                     listFolderNames(folder, HiddenEntries::include).value_or(std::vector<std::string>{}))
                    for (std::size_t e = 0; e < std::size(extensions); ++e) {
                        const std::string_view ext = extensions[e];
                        // The strict comparison leaves out a file named just ".png", which would
                        // give an empty icon name.
                        if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
                            theme.icons[file.substr(0, file.size() - ext.size())].push_back({f, b, e, folder / file});
                    }
            }
        slot = std::move(theme);
        return &*slot;
    }
    return nullptr;
}

// Picks one file among the theme's candidates for this name: the first in a folder that suits the
// size, else the first in the nearest folder. It gives nothing only when the theme lacks the name
// altogether.
std::optional<fs::path> IconTheme::lookup(const std::string& icon, int size, const Theme& theme) const {
    const auto found = theme.icons.find(icon);
    if (found == theme.icons.end()) return std::nullopt;
    const auto matches = [size](const Folder& f) {
        switch (f.type) {
            case Folder::Type::fixed: return f.size == size;
            case Folder::Type::scalable: return f.minSize <= size && size <= f.maxSize;
            case Folder::Type::threshold: return f.size - f.threshold <= size && size <= f.size + f.threshold;
        }
        return false;
    };
    // Pixels between the size asked and what the folder offers. A scalable folder from 16 to 64 is
    // 32 away from size 96.
    const auto distance = [size](const Folder& f) {
        switch (f.type) {
            case Folder::Type::fixed: return std::abs(f.size - size);
            case Folder::Type::scalable:
                return size < f.minSize ? f.minSize - size : size > f.maxSize ? size - f.maxSize : 0;
            case Folder::Type::threshold:
                return size < f.size - f.threshold   ? f.minSize - size
                       : size > f.size + f.threshold ? size - f.maxSize
                                                     : 0;
        }
        return INT_MAX;
    };
    // The rules' order: the theme's folders as its index lists them, each in every base
    // folder, each with every extension; a folder of the size asked first, else the
    // nearest (the first of equals).
    const auto before = [](const Candidate& a, const Candidate& b) {
        return std::tie(a.folder, a.base, a.extension) < std::tie(b.folder, b.base, b.extension);
    };
    const Candidate* exact = nullptr;
    const Candidate* closest = nullptr;
    int nearest = INT_MAX;
    for (const Candidate& c : found->second) {
        const Folder& folder = theme.folders[c.folder];
        if (matches(folder)) {
            // Candidates are stored in the order the listing gave the files, which need not follow
            // the extensions, so each is compared instead of taking the first.
            if (!exact || before(c, *exact)) exact = &c;
            continue;
        }
        // A threshold folder is measured from its limits, which need not equal its size, so the
        // result can be negative: size 48, minimum 16 and a request for 32 give -16, taken as 16.
        const int d = std::abs(distance(folder));
        // On a tie the earlier candidate wins: asked for 48, fixed folders of 32 and 64 are both
        // 16 away, and the one listed first in the index is used.
        if (d < nearest || (d == nearest && closest && before(c, *closest))) {
            closest = &c;
            nearest = d;
        }
    }
    if (exact) return exact->file;
    if (closest) return closest->file;
    return std::nullopt;
}

std::optional<fs::path> IconTheme::find(const std::string& name, int size) const {
    if (name.empty()) return std::nullopt;
    // An absolute path is checked on each call and not cached; the size plays no part.
    if (name.front() == '/') return isFile(name) ? std::optional<fs::path>(name) : std::nullopt;
    if (name.find('/') != std::string::npos) return std::nullopt;
    // Held to the end, disk reads included, because loading a theme, the loose files and the
    // answers all change shared caches.
    std::lock_guard guard(m_lock);
    const auto known = m_found.find({name, size});
    if (known != m_found.end()) return known->second;
    // Entered empty at once, so a search that finds nothing leaves a cached miss behind.
    std::optional<fs::path>& answer = m_found[{name, size}];
    // The theme, then what it inherits, depth first, each once; "hicolor" last.
    std::vector<std::string> order;
    std::set<std::string> seen;
    const auto visit = [&](const auto& self, const std::string& name) -> void {
        // Stops themes that inherit each other from recursing forever.
        if (!seen.insert(name).second) return;
        order.push_back(name);
        if (const Theme* t = theme(name))
            for (const std::string& parent : t->parents) self(self, parent);
    };
    visit(visit, m_theme);
    // Adds nothing when a theme on the way has already inherited it.
    visit(visit, "hicolor");
    // The first theme that has the name at all decides: its 16 pixel icon is taken for a request
    // of 48 even if a parent has an exact 48.
    for (const std::string& themeName : order)
        if (const Theme* t = theme(themeName))
            if ((answer = lookup(name, size, *t))) return answer;
    if (!m_loose) {
        // Listed once, at the first name that no theme has, then kept.
        m_loose.emplace();
        for (const fs::path& folder : m_fallbackFolders)
            for (const std::string& file :
                 listFolderNames(folder, HiddenEntries::include).value_or(std::vector<std::string>{}))
                for (const char* extension : extensions) {
                    const std::string_view ext = extension;
                    if (file.size() > ext.size() && file.compare(file.size() - ext.size(), ext.size(), ext) == 0)
                        m_loose->emplace(file.substr(0, file.size() - ext.size()), folder / file);
                }
    }
    if (const auto loose = m_loose->find(name); loose != m_loose->end()) answer = loose->second;
    return answer;
}

}  // namespace Platform
