/*
 * Finds the desktop entry, with its name and icon, that belongs to an application id or to an
 * executable. The first lookup walks all the folders and fills two maps, one from id to entry and
 * one from program name to id; later lookups only read them. Both lookups take the mutex before
 * loading, so concurrent first calls build the index once. Folder order is precedence, since the
 * first entry stored under an id or a program name stays.
 */
#include "AppDesktopIndex.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AppManagerKit/FlatpakReader.hpp"
#include "Platform/Xdg.hpp"

namespace ZelkorPro {

namespace fs = std::filesystem;

namespace {

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// The program of an Exec line: its first word, unquoted, past any "env VAR=value".
std::string programOf(std::string_view exec) {
    // Quotes keep spaces inside a word and are dropped themselves. For `env A=1 "/opt/My App/run"
    // %U` the words are env, A=1, /opt/My App/run and %U; the first two are skipped and the result
    // is "run".
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (char c : exec) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    std::size_t i = 0;
    if (i < words.size() && baseName(words[i]) == "env") {
        ++i;
        while (i < words.size() && words[i].find('=') != std::string::npos) ++i;
    }
    return i < words.size() ? baseName(words[i]) : std::string();
}

}  // namespace

AppDesktopIndex::AppDesktopIndex(std::vector<fs::path> applicationFolders, std::vector<std::string> languages)
    : m_folders(std::move(applicationFolders)), m_languages(std::move(languages)) {}

std::vector<fs::path> AppDesktopIndex::defaultFolders() {
    // The user's own folder comes first, so its entries win over system ones with the same id.
    std::vector<fs::path> folders{Platform::Xdg::dataHome() / "applications"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable is treated like an unset one.
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::stringstream stream(list);
    for (std::string dir; std::getline(stream, dir, ':');) {
        // Empty and relative parts are dropped: "/a::b:/c" adds only the folders under /a and /c.
        if (!dir.empty() && dir.front() == '/') folders.push_back(fs::path(dir) / "applications");
    }
    folders.push_back(Platform::Xdg::dataHome() / "flatpak/exports/share/applications");
    folders.push_back("/var/lib/flatpak/exports/share/applications");
    return folders;
}

AppDesktopIndex& AppDesktopIndex::shared() {
    static auto* index = new AppDesktopIndex(defaultFolders(), AppManagerKit::interfaceLanguages());
    return *index;
}

// The caller has to hold m_mutex. The index is built once per object, so entries installed later
// don't appear in it.
void AppDesktopIndex::loadLocked() {
    if (m_loaded) return;
    m_loaded = true;
    for (const auto& folder : m_folders) {
        std::error_code error;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
        // A folder that doesn't exist sets the error at once and the loop body never runs; the
        // next folder is still tried.
        for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const auto& path = it->path();
            if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // The id of applications/kde/foo.desktop is "kde-foo".
            auto relative = fs::relative(path, folder, error).string();
            relative.resize(relative.size() - std::string(".desktop").size());
            std::replace(relative.begin(), relative.end(), '/', '-');
            // Tested before the file is read, so an id already taken costs no parsing, even when
            // the same folder is listed twice.
            if (m_byId.contains(relative)) continue;
            std::ifstream file(path, std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            const auto keys = AppManagerKit::parseKeyFile(text.str());
            if (!keys) continue;
            const std::string group = "Desktop Entry";
            auto entry = keys->find(group);
            if (entry == keys->end()) continue;
            auto value = [&](const char* key) -> std::string {
                auto found = entry->second.find(key);
                return found == entry->second.end() ? std::string() : found->second;
            };
            // A missing Type is tolerated; only one that names something else, such as a link,
            // excludes the entry.
            if (value("Hidden") == "true" || (!value("Type").empty() && value("Type") != "Application")) continue;
            const auto name = AppManagerKit::localizedValue(*keys, group, "Name", m_languages);
            if (!name || name->empty()) continue;
            m_byId.emplace(relative, DesktopAppInfo{relative, *name, value("Icon")});
            for (const auto& program : {programOf(value("TryExec")), programOf(value("Exec"))}) {
                // Launchers that run something else by id say nothing about the executable.
                if (program.empty() || program == "flatpak" || program == "sh" || program == "bash") continue;
                // emplace keeps an existing mapping, so the first entry to claim a program name
                // holds it. TryExec and Exec often name the same program, and the second insert
                // then does nothing.
                m_idByExecutable.emplace(program, relative);
            }
        }
    }
}

// Expects the id without the ".desktop" ending and compares it exactly, including case.
std::optional<DesktopAppInfo> AppDesktopIndex::forApplicationId(const std::string& applicationId) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (auto found = m_byId.find(applicationId); found != m_byId.end()) return found->second;
    return std::nullopt;
}

std::optional<DesktopAppInfo> AppDesktopIndex::forExecutable(const std::string& executablePath) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    // Only the file name counts, not the directory: /usr/bin/foo and /opt/foo/foo find the same
    // entry.
    auto id = m_idByExecutable.find(baseName(executablePath));
    if (id == m_idByExecutable.end()) return std::nullopt;
    if (auto found = m_byId.find(id->second); found != m_byId.end()) return found->second;
    return std::nullopt;
}

}  // namespace ZelkorPro
