/*
 * Finds the Flatpak installations of the machine and turns the applications deployed in them into
 * InstalledApp records. defaultFlatpakInstallations gathers the roots from the environment, the
 * built-in defaults and the configuration folder; readFlatpakApps then walks the "app" folder
 * under each root and fills a record from the metadata, desktop entry, AppStream file and links it
 * finds there. The text parsers in between keep no state and work on text already read.
 * parseKeyFile and localizedValue also serve the desktop entry readers of this library.
 */
#include "InstalledAppsKit/FlatpakReader.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/DesktopEntry.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/Xdg.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

namespace {

// A relative value is ignored like an unset one, so the result never depends on the working folder
// unless the fallback does.
fs::path absoluteFromEnvironment(const char* name, const fs::path& fallback) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return fallback;
    return fs::path(value);
}

// One spelling per folder, so "/var/lib/flatpak/" declared again is seen as the same one.
fs::path plainFolder(const fs::path& path) {
    // Normalizing keeps a trailing slash as an empty file name, which taking the parent removes;
    // "/" itself is left alone. Only the text changes: links are not resolved here.
    fs::path out = path.lexically_normal();
    if (!out.has_filename() && out.has_parent_path() && out != out.root_path()) out = out.parent_path();
    return out;
}

}  // namespace

fs::path flatpakConfigDir() {
    return absoluteFromEnvironment("FLATPAK_CONFIG_DIR", "/etc/flatpak");
}

std::vector<FlatpakInstallation> configuredFlatpakInstallations(const fs::path& configDir) {
    const fs::path folder = configDir / "installations.d";
    std::vector<std::string> files = Platform::listFolderNames(folder, Platform::HiddenEntries::include)
                                         .value_or(std::vector<std::string>{});
    // Sorting makes the order of the installations follow the file names, not the order the folder
    // happens to list them in.
    std::sort(files.begin(), files.end());
    std::vector<FlatpakInstallation> out;
    constexpr std::string_view prefix = "Installation \"";
    for (const std::string& file : files) {
        if (file.size() <= 5 || file.compare(file.size() - 5, 5, ".conf") != 0) continue;
        const auto text = readBoundedFile(folder / file, infoFileSizeLimit, Platform::LastLink::follow);
        const auto keys = text ? parseKeyFile(*text) : std::nullopt;
        if (!keys) continue;
        for (const auto& [group, values] : *keys) {
            // The size test asks for at least one character between the quotes. With the 14
            // characters of the prefix, the 20 characters of 'Installation "extra"' yield the 5
            // from position 14 on: "extra".
            if (group.size() <= prefix.size() + 1 || group.compare(0, prefix.size(), prefix) != 0 ||
                group.back() != '"')
                continue;
            const auto path = values.find("Path");
            // An installation without an absolute Path is passed over; the other groups of the
            // same file still count.
            if (path == values.end() || path->second.empty() || path->second.front() != '/') continue;
            out.push_back({plainFolder(path->second), AppSource::flatpakSystem,
                           group.substr(prefix.size(), group.size() - prefix.size() - 1)});
        }
    }
    return out;
}

// The user installation comes first, the system one second and the configured ones after them.
// That order decides which record survives when two name the same folder.
std::vector<FlatpakInstallation> defaultFlatpakInstallations(const fs::path& dataHome,
                                                             const fs::path& configDir) {
    std::vector<FlatpakInstallation> out = {
        {plainFolder(absoluteFromEnvironment("FLATPAK_USER_DIR", dataHome / "flatpak")),
         AppSource::flatpakUser,
         {}},
        {plainFolder(absoluteFromEnvironment("FLATPAK_SYSTEM_DIR", "/var/lib/flatpak")),
         AppSource::flatpakSystem,
         {}}};
    // Each extra is compared with everything kept so far, so two configuration files that name one
    // folder add it once. Where fs::equivalent can't examine the folders it reports false, and
    // only the spelling counts.
    for (FlatpakInstallation& extra : configuredFlatpakInstallations(configDir)) {
        // The same folder reached through a link is still one installation.
        const bool known = std::any_of(out.begin(), out.end(), [&](const auto& i) {
            std::error_code ec;
            return i.root == extra.root || fs::equivalent(i.root, extra.root, ec);
        });
        if (!known) out.push_back(std::move(extra));
    }
    return out;
}

std::vector<FlatpakInstallation> defaultFlatpakInstallations(const fs::path& dataHome) {
    return defaultFlatpakInstallations(dataHome, flatpakConfigDir());
}

std::vector<FlatpakInstallation> defaultFlatpakInstallations() {
    return defaultFlatpakInstallations(Platform::Xdg::dataHome());
}

// One malformed line rejects the whole text: a broken group header, a line without "=", or a key
// before the first group. Empty text is valid and gives no groups.
std::optional<KeyFile> parseKeyFile(std::string_view text) {
    KeyFile out;
    std::string group;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        // The last line may lack a newline. end then equals the text size, and this test, like the
        // one at the loop's end, stops the loop there.
        if (line.empty() || line.front() == '#') {
            if (end == text.size()) break;
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) return std::nullopt;
            group = std::string(line.substr(1, line.size() - 2));
            // Creates the group even if no key follows, so that a later lookup can tell an empty
            // group from an absent one.
            out[group];
        } else {
            // Only the first "=" splits the line: "Exec=env A=b" has the value "env A=b".
            const std::size_t eq = line.find('=');
            if (eq == std::string_view::npos || group.empty()) return std::nullopt;
            std::string_view key = line.substr(0, eq);
            while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
            std::string_view value = line.substr(eq + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            out[group].emplace(std::string(key), std::string(value));
        }
        if (end == text.size()) break;
    }
    return out;
}

// Lists language tags by preference, each followed by its bare language: "de_DE.UTF-8" gives
// "de_DE", then "de". Duplicates are dropped, and the tags match the bracketed part of keys such
// as "Name[de]".
std::vector<std::string> interfaceLanguages() {
    std::vector<std::string> out;
    auto add = [&](std::string tag) {
        if (const auto dot = tag.find_first_of(".@"); dot != std::string::npos) tag.resize(dot);
        if (tag.empty() || tag == "C" || tag == "POSIX") return;
        if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(tag);
        if (const auto us = tag.find('_'); us != std::string::npos) {
            const std::string language = tag.substr(0, us);
            if (std::find(out.begin(), out.end(), language) == out.end()) out.push_back(language);
        }
    };
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        std::string list = value;
        std::size_t at = 0;
        while (at <= list.size()) {
            const std::size_t colon = std::min(list.find(':', at), list.size());
            add(list.substr(at, colon - at));
            at = colon + 1;
        }
        // The first variable that yields a language settles the list. One that holds only "C" or
        // "POSIX" adds nothing, so the next is asked.
        if (!out.empty()) break;
    }
    return out;
}

// The first language that has a translation wins, then the plain key. An empty language list thus
// asks for the plain key alone, and nullopt means that neither the translations asked for nor the
// plain key exist.
std::optional<std::string> localizedValue(const KeyFile& file, const std::string& group, const std::string& key,
                                          const std::vector<std::string>& languages) {
    const auto g = file.find(group);
    if (g == file.end()) return std::nullopt;
    for (const std::string& language : languages)
        if (auto it = g->second.find(key + "[" + language + "]"); it != g->second.end()) return it->second;
    if (auto it = g->second.find(key); it != g->second.end()) return it->second;
    return std::nullopt;
}

// Scans the text for tags instead of parsing XML and returns the version of the first release that
// states one, in document order; versions are not compared.
std::optional<std::string> appStreamVersion(std::string_view xml) {
    std::size_t at = 0;
    while ((at = xml.find("<release", at)) != std::string_view::npos) {
        const std::size_t close = xml.find('>', at);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view tag = xml.substr(at, close - at);
        // Moving past the tag before any "continue" guarantees that the search advances.
        at = close;
        if (tag.size() > 8 && tag[8] != ' ' && tag[8] != '\t' && tag[8] != '\n') continue;  // <releases>
        for (const char quote : {'"', '\''}) {
            const std::string attr = std::string("version=") + quote;
            if (const auto v = tag.find(attr); v != std::string_view::npos) {
                const std::size_t from = v + attr.size();
                const std::size_t to = tag.find(quote, from);
                // An empty version, or one whose closing quote is not found within the tag, ends
                // the search with no answer; later releases are not tried.
                if (to == std::string_view::npos || to == from) return std::nullopt;
                return std::string(tag.substr(from, to - from));
            }
        }
    }
    return std::nullopt;
}

// Asks for three or more parts split by dots, such as "org.gnome.Maps", none empty or starting
// with a digit. readFlatpakApps uses the ID as a folder name, and neither ".." nor a name with a
// slash can pass.
bool isValidFlatpakID(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    int parts = 0;
    std::size_t start = 0;
    // The bound includes the size itself so that a trailing dot is noticed: "org.gnome." has 10
    // characters, and the last round starts at 10 with an empty part, which is refused.
    while (start <= id.size()) {
        const std::size_t dot = std::min(id.find('.', start), id.size());
        const std::string_view part = id.substr(start, dot - start);
        if (part.empty() || (part.front() >= '0' && part.front() <= '9')) return false;
        for (char c : part)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
                return false;
        ++parts;
        start = dot + 1;
    }
    return parts >= 3;
}

namespace {

// Returns the path of an icon file, or the bare name when no share folder has one. A name with a
// slash or ".." gives an empty string, since it is joined into a path below.
std::string iconFor(const std::string& icon, const std::vector<fs::path>& shareFolders) {
    if (icon.empty()) return {};
    if (icon.front() == '/' || icon.find("..") != std::string::npos || icon.find('/') != std::string::npos)
        return {};
    static constexpr const char* sizes[] = {"scalable", "512x512", "256x256", "128x128", "96x96", "64x64", "48x48"};
    // The share folder outranks the size, and the size outranks the format: any hit in the first
    // folder beats a larger icon in the second.
    for (const fs::path& share : shareFolders)
        for (const char* size : sizes)
            for (const char* ext : {".svg", ".png"}) {
                const fs::path candidate = share / "icons/hicolor" / size / "apps" / (icon + ext);
                struct stat st {};
                if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate.string();
            }
    return icon;
}

std::string architectureOf(const fs::path& current) {
    std::error_code ec;
    // Reads the link's own text, so the target need not exist: "x86_64/stable" has the first part
    // "x86_64" and gives "Intel".
    const fs::path target = fs::read_symlink(current, ec);
    // "current" leads to "<arch>/<branch>": the architecture is the one the installation
    // names, as it names it; nothing when the link says none.
    const std::string arch = ec || target.empty() ? std::string() : target.begin()->string();
    if (arch == "x86_64" || arch == "i386") return "Intel";
    if (arch == "aarch64") return "Apple Silicon";
    // These first parts come from a relative or absolute path that does not start with an
    // architecture.
    if (arch == "." || arch == ".." || arch == "/") return {};
    return arch;
}

}  // namespace

std::vector<InstalledApp> readFlatpakApps(const std::vector<FlatpakInstallation>& installations,
                                          const std::vector<std::string>& languages) {
    std::vector<InstalledApp> out;
    for (const FlatpakInstallation& installation : installations) {
        const fs::path apps = installation.root / "app";
        for (const std::string& id :
             Platform::listFolderNames(apps, Platform::HiddenEntries::include).value_or(std::vector<std::string>{})) {
            if (!isValidFlatpakID(id)) continue;
            const fs::path deploy = apps / id / "current/active";
            const auto metadataText = readBoundedFile(deploy / "metadata", infoFileSizeLimit, Platform::LastLink::refuse);
            if (!metadataText) continue;
            const auto metadata = parseKeyFile(*metadataText);
            // Runtimes and extensions carry a [Runtime] group instead: they are not applications.
            if (!metadata || !metadata->count("Application")) continue;

            InstalledApp app;
            app.bundleID = id;
            app.bundleURL = apps / id;
            app.source = installation.source;
            app.installation = installation.root;
            app.installationName = installation.name;
            // The ID serves as the name until a desktop entry supplies one.
            app.name = id;
            // The deployment's own export is tried before the installation's shared one. The first
            // entry that can be read ends the search, even if it has no name or icon.
            const std::vector<fs::path> shares = {deploy / "export/share", installation.root / "exports/share"};
            for (const fs::path& share : shares) {
                const auto desktop = readDesktopEntry(share / "applications" / (id + ".desktop"), languages);
                if (!desktop) continue;
                if (!desktop->name.empty()) app.name = desktop->name;
                if (!desktop->icon.empty()) app.icon = iconFor(desktop->icon, shares);
                break;
            }
            // The first of these files that can be read decides. If it states no version,
            // app.version keeps its initial value and the others are not opened.
            for (const fs::path& meta : {deploy / "files/share/metainfo" / (id + ".metainfo.xml"),
                                         deploy / "files/share/metainfo" / (id + ".appdata.xml"),
                                         deploy / "files/share/appdata" / (id + ".appdata.xml")}) {
                if (const auto xml = readBoundedFile(meta, infoFileSizeLimit, Platform::LastLink::follow)) {
                    if (auto v = appStreamVersion(*xml)) app.version = *v;
                    break;
                }
            }
            app.architecture = architectureOf(apps / id / "current");
            std::error_code ec;
            // Resolves the links to the deployment folder in use now, whose date becomes
            // lastModified. If that fails, the date stays unset and sizePath goes through the
            // links instead.
            const fs::path active = fs::canonical(deploy, ec);
            struct stat st {};
            if (!ec && ::stat(active.c_str(), &st) == 0)
                app.lastModified =
                    FileDate(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
            app.sizePath = ec ? deploy / "files" : active / "files";
            out.push_back(std::move(app));
        }
    }
    return out;
}

}  // namespace InstalledAppsKit
