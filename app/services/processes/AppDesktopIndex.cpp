#include "AppDesktopIndex.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <sstream>

#include "InstalledAppsKit/DesktopEntry.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "Platform/Xdg.hpp"

namespace ZelkorPro {

namespace fs = std::filesystem;

namespace {

// Desktops look two folders down at most ("applications/kde/foo.desktop" is "kde-foo");
// a deeper tree (a link loop among them) is not walked.
constexpr int entryFolderDepth = 2;

std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

/// The program word of an Exec line as written: its first word, unquoted, past any
/// "env VAR=value".
std::string programWordOf(std::string_view exec) {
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
    return i < words.size() ? words[i] : std::string();
}

/// The file a program word runs: an absolute path as is, a bare name from the first
/// program folder that has it, with every symbolic link resolved (an alternatives
/// link reaches the real executable). Empty when it cannot be found.
std::string realProgram(const std::string& word, const std::vector<fs::path>& folders) {
    if (word.empty()) return {};
    std::error_code error;
    const auto resolve = [&](const fs::path& path) -> std::string {
        if (!fs::is_regular_file(path, error)) return {};
        const auto real = fs::canonical(path, error);
        return error ? std::string() : real.string();
    };
    if (word.front() == '/') return resolve(word);
    if (word.find('/') != std::string::npos) return {};
    for (const auto& folder : folders)
        if (auto found = resolve(folder / word); !found.empty()) return found;
    return {};
}

std::vector<fs::path> pathFolders() {
    std::vector<fs::path> folders;
    const char* path = std::getenv("PATH");
    std::stringstream stream(path && *path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(stream, dir, ':');)
        if (!dir.empty() && dir.front() == '/') folders.emplace_back(dir);
    return folders;
}

/// Whether `program` runs something else: a script interpreter or a shell (with or
/// without a version in its name, "python3.11", "lua5.4") or a launcher. A desktop entry
/// whose Exec starts one of these says what it runs, not what the interpreter is: a
/// python3 process is not "Python (v3.11)" and not every application written in Python.
bool runsSomethingElse(std::string_view program) {
    static constexpr std::string_view generic[] = {
        // shells
        "sh", "bash", "dash", "zsh", "ksh", "mksh", "csh", "tcsh", "fish", "busybox",
        // interpreters and runtimes
        "python", "pypy", "perl", "ruby", "jruby", "node", "nodejs", "deno", "bun", "java", "lua", "luajit", "php",
        "tclsh", "wish", "gjs", "cjs", "mono", "dotnet", "electron", "wine", "Rscript", "guile", "racket", "sbcl",
        // launchers
        "env", "flatpak", "snap", "pkexec", "sudo", "xdg-open", "gio", "exo-open", "kioclient"};
    std::string_view stem = program;
    while (!stem.empty() && (std::isdigit(static_cast<unsigned char>(stem.back())) || stem.back() == '.' ||
                             stem.back() == '-' || stem.back() == '_'))
        stem.remove_suffix(1);
    return std::find(std::begin(generic), std::end(generic), stem) != std::end(generic);
}

}  // namespace

AppDesktopIndex::AppDesktopIndex(std::vector<fs::path> applicationFolders, std::vector<std::string> languages,
                                 std::optional<std::vector<fs::path>> programFolders)
    : m_folders(std::move(applicationFolders)),
      m_languages(std::move(languages)),
      m_programFolders(programFolders ? std::move(*programFolders) : pathFolders()) {}

std::vector<fs::path> AppDesktopIndex::defaultFolders() {
    std::vector<fs::path> folders{Platform::Xdg::dataHome() / "applications"};
    for (const fs::path& dir : Platform::Xdg::dataDirs()) folders.push_back(dir / "applications");
    for (const auto& installation : InstalledAppsKit::defaultFlatpakInstallations())
        folders.push_back(installation.root / "exports/share/applications");
    return folders;
}

AppDesktopIndex& AppDesktopIndex::shared() {
    static auto* index = new AppDesktopIndex(defaultFolders(), InstalledAppsKit::interfaceLanguages());
    return *index;
}

std::vector<std::optional<fs::file_time_type>> AppDesktopIndex::folderStamps() const {
    std::vector<std::optional<fs::file_time_type>> stamps;
    stamps.reserve(m_folders.size());
    for (const auto& folder : m_folders) {
        std::error_code error;
        const auto stamp = fs::last_write_time(folder, error);
        stamps.push_back(error ? std::nullopt : std::optional(stamp));
    }
    return stamps;
}

void AppDesktopIndex::loadLocked() {
    // An application installed or removed since the last read adds or drops a file
    // in one of the folders, which changes that folder's time.
    auto stamps = folderStamps();
    if (m_loaded && stamps == m_stamps) return;
    m_loaded = true;
    m_stamps = std::move(stamps);
    m_byId.clear();
    m_idByExecutable.clear();
    m_idByRealPath.clear();
    for (const auto& folder : m_folders) {
        for (auto& [id, path] : InstalledAppsKit::listDesktopEntryFiles(folder, entryFolderDepth)) {
            if (m_byId.contains(id)) continue;
            const auto entry = InstalledAppsKit::readDesktopEntry(path, m_languages);
            // A hidden entry is a deleted one; a NoDisplay entry is a helper or handler (an
            // interpreter's own entry among them) that the menu does not show either.
            if (!entry || !entry->listed || entry->name.empty()) continue;
            m_byId.emplace(id, DesktopAppInfo{id, entry->name, entry->icon});
            for (const auto& word : {programWordOf(entry->tryExec), programWordOf(entry->exec)}) {
                const auto program = baseName(word);
                // An interpreter or launcher says nothing about the processes that run it.
                if (program.empty() || runsSomethingElse(program)) continue;
                m_idByExecutable.emplace(program, id);
                // A link may lead to an interpreter too ("app" to python3.11).
                if (auto real = realProgram(word, m_programFolders); !real.empty() && !runsSomethingElse(baseName(real)))
                    m_idByRealPath.emplace(std::move(real), id);
            }
        }
    }
}

std::optional<DesktopAppInfo> AppDesktopIndex::forApplicationId(const std::string& applicationId) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (auto found = m_byId.find(applicationId); found != m_byId.end()) return found->second;
    return std::nullopt;
}

std::optional<DesktopAppInfo> AppDesktopIndex::forExecutable(const std::string& executablePath) {
    std::lock_guard lock(m_mutex);
    loadLocked();
    // The kernel gives a process's executable with its links resolved; an entry
    // reaching that file through links (alternatives, a /usr/bin link to /opt) is
    // matched by it before any entry that merely shares the file's name.
    std::error_code error;
    const auto real = fs::canonical(executablePath, error);
    const std::string* id = nullptr;
    for (const auto& key : {error ? std::string() : real.string(), executablePath})
        if (auto found = m_idByRealPath.find(key); !id && !key.empty() && found != m_idByRealPath.end())
            id = &found->second;
    if (!id)
        if (auto found = m_idByExecutable.find(baseName(executablePath)); found != m_idByExecutable.end())
            id = &found->second;
    if (!id) return std::nullopt;
    if (auto found = m_byId.find(*id); found != m_byId.end()) return found->second;
    return std::nullopt;
}

}  // namespace ZelkorPro
