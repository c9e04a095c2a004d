/*
 * Finds the desktop entry file set as default for a MIME type by reading the mimeapps.list files
 * in the configuration folders, then in the data folders. defaultEntryFor builds the ordered
 * folders and file names, passes each file's text to parseDefault, and returns the first named
 * entry that exists on disk. No state is kept between calls.
 */
#include "Platform/DefaultApplications.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "Platform/Xdg.hpp"

namespace Platform::DefaultApplications {

namespace fs = std::filesystem;

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Empty parts are dropped, so "a::b" gives a and b, and a null or empty value gives an empty list.
std::vector<std::string> splitted(const char* value, char separator) {
    std::vector<std::string> out;
    if (!value) return out;
    std::string_view rest(value);
    while (!rest.empty()) {
        const auto end = rest.find(separator);
        const std::string_view part = rest.substr(0, end);
        if (!part.empty()) out.emplace_back(part);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

std::optional<std::string> readSmall(const fs::path& file) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(256 * 1024);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer ends the read early, and gcount still tells how much arrived;
    // a longer one is cut at 256 KiB.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

std::optional<std::string> parseDefault(std::string_view text, std::string_view mimeType) {
    bool inDefaults = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The last line may lack a newline; npos + 1 would wrap to 0 and read the same text
        // forever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inDefaults = line == "[Default Applications]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inDefaults || equals == std::string_view::npos || trimmed(line.substr(0, equals)) != mimeType) continue;
        std::string_view values = trimmed(line.substr(equals + 1));
        while (!values.empty()) {
            const auto semicolon = values.find(';');
            const std::string_view id = trimmed(values.substr(0, semicolon));
            // Leading empty entries are passed over: "text/html=;a.desktop;b.desktop" gives
            // a.desktop.
            if (!id.empty()) return std::string(id);
            if (semicolon == std::string_view::npos) break;
            values.remove_prefix(semicolon + 1);
        }
    }
    return std::nullopt;
}

std::optional<fs::path> defaultEntryFor(std::string_view mimeType) {
    std::vector<fs::path> folders{Xdg::configHome()};
    const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
    std::vector<std::string> dirs = splitted(configDirs, ':');
    // Unset, empty or made only of colons: the fallback applies in each case.
    if (dirs.empty()) dirs = {"/etc/xdg"};
    for (const std::string& dir : dirs)
        if (fs::path(dir).is_absolute()) folders.emplace_back(dir);
    std::vector<fs::path> applications{Xdg::dataHome() / "applications"};
    for (const fs::path& dir : Xdg::dataDirs()) applications.push_back(dir / "applications");
    // The applications folders serve twice: last in line for lists here, and as the places where
    // an entry is looked up below.
    folders.insert(folders.end(), applications.begin(), applications.end());
    std::vector<std::string> names;
    // "ubuntu:GNOME" gives ubuntu-mimeapps.list, then gnome-mimeapps.list, both ahead of the plain
    // name within each folder.
    for (std::string desktop : splitted(std::getenv("XDG_CURRENT_DESKTOP"), ':')) {
        for (char& c : desktop) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(desktop + "-mimeapps.list");
    }
    names.push_back("mimeapps.list");
    for (const fs::path& folder : folders)
        for (const std::string& name : names) {
            const auto text = readSmall(folder / name);
            if (!text) continue;
            const auto id = parseDefault(*text, mimeType);
            if (!id) continue;
            for (const fs::path& place : applications) {
                std::error_code ec;
                // An id with no file in these folders does not end the search; the next list is
                // tried. With the error code, an unreadable folder counts as no match instead of
                // throwing.
                if (fs::is_regular_file(place / *id, ec)) return place / *id;
            }
        }
    return std::nullopt;
}

}  // namespace Platform::DefaultApplications
