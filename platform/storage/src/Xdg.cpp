/*
 * Works out the user's base folders from the environment, with fallbacks below the home folder,
 * and the application's own folders inside them. Home comes from HOME, then from the password
 * database, then "/". Localized folders such as the desktop are read from user-dirs.dirs, where
 * the caller supplies both the home and the config folder. Nothing is cached, so each call sees
 * the environment as it is then. Computing a path creates nothing on disk; ensurePrivateDir is the
 * separate step for that.
 */
#include "Platform/Xdg.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace Platform::Xdg {

namespace {

constexpr const char* kAppFolder = "ZelkorPro";

// The base-directory rules say a relative value must be ignored as invalid, so
// only an absolute path counts as set.
std::filesystem::path absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return std::filesystem::path(value);
}

std::filesystem::path passwordHome() {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
    for (;;) {
        passwd entry{};
        passwd* result = nullptr;
        int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the record did not fit, so the lookup is repeated with twice the space,
        // until the buffer has reached 1 MiB.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] != '/') return {};
        // pw_dir points into the local buffer, so it must be copied into a path before returning.
        return std::filesystem::path(result->pw_dir);
    }
}

// An absolute value in the variable is taken as it stands; home is looked up only when the
// variable is unset, empty or relative.
std::filesystem::path baseDir(const char* variable, const char* fallbackBelowHome) {
    std::filesystem::path fromEnv = absoluteEnv(variable);
    if (!fromEnv.empty()) return fromEnv;
    return homeDir() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path homeDir() {
    std::filesystem::path home = absoluteEnv("HOME");
    if (!home.empty()) return home;
    home = passwordHome();
    if (!home.empty()) return home;
    // Last resort, so that callers always get a non-empty absolute path to append to.
    return "/";
}

std::filesystem::path dataHome() { return baseDir("XDG_DATA_HOME", ".local/share"); }
std::filesystem::path configHome() { return baseDir("XDG_CONFIG_HOME", ".config"); }
std::filesystem::path cacheHome() { return baseDir("XDG_CACHE_HOME", ".cache"); }
std::filesystem::path stateHome() { return baseDir("XDG_STATE_HOME", ".local/state"); }
// There is no fallback here: an empty path tells the caller that no usable runtime folder is set.
std::filesystem::path runtimeDir() { return absoluteEnv("XDG_RUNTIME_DIR"); }

std::vector<std::filesystem::path> dataDirs() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    // The defaults replace only an unset or empty variable. A list holding nothing but relative
    // entries gives an empty result.
    const std::string list = value != nullptr && *value != '\0' ? value : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = std::min(list.find(':', start), list.size());
        const std::string entry = list.substr(start, colon - start);
        if (!entry.empty() && entry.front() == '/') out.emplace_back(entry);
        // Steps past the colon. At the last entry colon equals list.size(), so start passes the
        // end and the loop stops. "/a::b:/c" gives "/a" and "/c".
        start = colon + 1;
    }
    return out;
}

// Finds the folder set for `name` in shell-style lines such as XDG_DESKTOP_DIR="$HOME/Desktop".
// The last valid line wins, and a malformed one leaves the earlier result alone. A folder equal to
// home counts as not set, so it clears what an earlier line gave.
std::optional<std::filesystem::path> parseUserDir(std::string_view text, std::string_view name,
                                                  const std::filesystem::path& home) {
    const std::string key = "XDG_" + std::string(name) + "_DIR";
    std::optional<std::filesystem::path> found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // The size test comes first because line[key.size()] needs a character after the key.
        // Requiring '=' there rejects longer names that merely begin with the key.
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string_view raw = line.substr(key.size() + 1);
        while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r'))
            raw.remove_suffix(1);
        std::string value;
        bool quoted = false, closed = false;
        std::size_t i = 0;
        if (!raw.empty() && raw.front() == '"') {
            quoted = true;
            i = 1;
        }
        for (; i < raw.size(); ++i) {
            const char c = raw[i];
            if (c == '\\' && i + 1 < raw.size()) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value.
                value.push_back(raw[++i]);
            } else if (quoted && c == '"') {
                // The closing quote must be the last character; anything after it, even a comment,
                // makes the line invalid.
                closed = i + 1 == raw.size();
                break;
            } else {
                value.push_back(c);
            }
        }
        if (quoted && !closed) continue;
        std::filesystem::path path;
        if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
            // Skips "$HOME/", which is 6 characters. For a bare "$HOME" the minimum keeps the
            // offset at 5, giving an empty rest instead of an out_of_range exception.
            const std::string rest = value.substr(std::min<std::size_t>(value.size(), 6));
            path = rest.empty() ? home : home / rest;
        } else if (!value.empty() && value.front() == '/') {
            path = value;
        } else {
            continue;
        }
        // Both sides are normalized and lose trailing slashes, so "$HOME/" and "$HOME/." still
        // compare equal to home.
        const auto bare = [](const std::filesystem::path& p) {
            std::string text = p.lexically_normal().native();
            while (text.size() > 1 && text.back() == '/') text.pop_back();
            return std::filesystem::path(text);
        };
        path = bare(path);
        if (path == bare(home))
            found.reset();
        else
            found = path;
    }
    return found;
}

std::optional<std::filesystem::path> userDir(std::string_view name, const std::filesystem::path& home,
                                             const std::filesystem::path& configHome) {
    std::ifstream in(configHome / "user-dirs.dirs", std::ios::binary);
    if (!in) return std::nullopt;
    // The file is a few hundred bytes; a larger one is not xdg-user-dirs' work.
    std::string text(64 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A short read sets the stream's fail state but is normal here; gcount gives the bytes that
    // arrived, and the zero padding is cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parseUserDir(text, name, home);
}

std::filesystem::path appDataDir() { return dataHome() / kAppFolder; }
std::filesystem::path appConfigDir() { return configHome() / kAppFolder; }
std::filesystem::path appCacheDir() { return cacheHome() / kAppFolder; }

// Returns true when the directory exists afterwards. Only a folder created here gets mode 0700;
// one already present keeps its permissions.
bool ensurePrivateDir(const std::filesystem::path& dir) {
    if (dir.empty()) return false;
    std::filesystem::path target = dir;
    // "a/b/" has an empty filename; mkdir would still work, but the parent must be "a".
    if (!target.has_filename()) target = target.parent_path();

    // Takes the error so that a failure does not throw. If the parent is still missing, mkdir
    // below fails and the result is false.
    std::error_code ec;
    const std::filesystem::path parent = target.parent_path();
    // Parents get the ordinary mode (umask applies): they may be shared folders
    // such as ~/.config, whose permissions are not ours to decide.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);

    if (::mkdir(target.c_str(), 0700) == 0) {
        // mkdir honours the umask; a strange umask must not leave the folder unusable
        // to us or open to others.
        ::chmod(target.c_str(), 0700);
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat info{};
    // stat follows links, so a link to a directory is accepted, while a plain file or a dangling
    // link gives false.
    return ::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace Platform::Xdg
