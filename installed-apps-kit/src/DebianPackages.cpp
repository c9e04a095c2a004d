#include "InstalledAppsKit/DebianPackages.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "CommandKit/CommandRunner.hpp"
#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/Xdg.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
constexpr double kQueryTimeout = 30.0;
// An argument list stays far below the kernel's limit however many entries there are.
constexpr std::size_t kPathsPerQuery = 200;

// What the facts query prints, one package a line, in parsePackageFacts' order.
constexpr const char* kFactsFormat =
    "${binary:Package}\\t${Version}\\t${Architecture}\\t${Installed-Size}\\t${Essential}\\t${Priority}\\t"
    "${db:Status-Status}\\n";

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(separator, start);
        fields.push_back(
            line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return fields;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// "libfoo:amd64" is the package "libfoo".
std::string packageName(std::string_view qualified) {
    return std::string(qualified.substr(0, qualified.find(':')));
}

// Task and environment packages whose dependencies make up a desktop.
bool isDesktopPackage(std::string_view name) {
    if (name.starts_with("task-") && name.ends_with("-desktop")) return true;
    for (std::string_view desktop :
         {"gnome", "gnome-core", "kde-plasma-desktop", "kde-standard", "kde-full", "xfce4", "lxde",
          "lxde-core", "lxqt", "lxqt-core", "mate-desktop-environment", "mate-desktop-environment-core",
          "cinnamon-desktop-environment", "cinnamon-core", "budgie-desktop"})
        if (name == desktop) return true;
    return false;
}

bool isTrue(const std::optional<std::string>& value) {
    return value && (*value == "true" || *value == "True" || *value == "1");
}

struct VisibleEntry {
    fs::path path;
    std::string id;
    std::string name;
    std::string icon;
    bool hidden = false;
};

// Desktop file IDs as the XDG menu forms them: "<sub>/<id>.desktop" is "<sub>-<id>".
void addVisibleEntries(const fs::path& folder, const std::string& prefix, int depth,
                       const std::vector<std::string>& languages, std::vector<VisibleEntry>& out) {
    std::vector<std::string> names = Platform::listFolderNames(folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path path = folder / name;
        std::error_code ec;
        if (depth > 0 && fs::is_directory(path, ec)) {
            addVisibleEntries(path, prefix + name + "-", depth - 1, languages, out);
            continue;
        }
        if (name.size() <= 8 || !name.ends_with(".desktop")) continue;
        const auto text = readBoundedFile(path, infoFileSizeLimit, Platform::LastLink::follow);
        if (!text) continue;
        const auto file = parseKeyFile(*text);
        if (!file) continue;
        const auto type = localizedValue(*file, "Desktop Entry", "Type", {});
        if (!type || *type != "Application") continue;
        VisibleEntry entry;
        entry.path = path;
        entry.id = prefix + name.substr(0, name.size() - 8);
        // A hidden entry is no application, but it still shadows the same ID in the
        // folders after it: that is how a user takes an entry off the menu.
        entry.hidden = isTrue(localizedValue(*file, "Desktop Entry", "NoDisplay", {})) ||
                       isTrue(localizedValue(*file, "Desktop Entry", "Hidden", {}));
        entry.name = localizedValue(*file, "Desktop Entry", "Name", languages).value_or(entry.id);
        entry.icon = localizedValue(*file, "Desktop Entry", "Icon", {}).value_or("");
        out.push_back(std::move(entry));
    }
}

std::optional<CommandKit::CommandResult> query(
    const std::vector<std::string>& arguments,
    std::int64_t outputLimit = CommandKit::CommandRunner::defaultOutputLimit) {
    if (::access(kDpkgQuery, X_OK) != 0) return std::nullopt;
    auto result = CommandKit::CommandRunner::run(kDpkgQuery, arguments, kQueryTimeout, outputLimit);
    // dpkg-query exits 1 when some of the names asked for match nothing, and still
    // answers for the others.
    if (result.launchError || result.timedOut || result.outputTruncated || result.terminationSignal ||
        (result.exitCode != 0 && result.exitCode != 1))
        return std::nullopt;
    return result;
}

// What the installed desktop task and environment packages depend on directly.
std::set<std::string> installedDesktopParts() {
    const auto all = query({"-W", "-f=${binary:Package}\\t${Depends}\\n"});
    if (!all) return {};
    std::string lines;
    // The package field carries its architecture; the desktop's own names have none.
    for (std::string_view line : splitLines(all->stdoutText)) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        lines += packageName(line.substr(0, tab));
        lines += line.substr(tab);
        lines += '\n';
    }
    return parseDesktopDependencies(lines);
}

}  // namespace

std::vector<std::string> protectedPackagesAmong(const std::vector<std::string>& names) {
    if (names.empty()) return {};
    std::vector<std::string> arguments{"-W", std::string("-f=") + kFactsFormat, "--"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const auto result = query(arguments);
    // Nothing can be told: none of them is taken for removable.
    if (!result) return names;
    const auto facts = parsePackageFacts(result->stdoutText);
    const std::set<std::string> desktopParts = installedDesktopParts();
    std::vector<std::string> out;
    for (const std::string& name : names) {
        const auto it = facts.find(name);
        if (it == facts.end()) continue;
        if (it->second.essential || it->second.priority == "required" || desktopParts.contains(name))
            out.push_back(name);
    }
    return out;
}

std::filesystem::path packageDatabaseFile() { return "/var/lib/dpkg/status"; }

std::optional<std::int64_t> packageFileBytes(const std::vector<std::string>& packages) {
    if (packages.empty()) return 0;
    // Names end the options: none of them is ever read as one.
    std::vector<std::string> arguments{"-L", "--"};
    arguments.insert(arguments.end(), packages.begin(), packages.end());
    // A package of many thousand files lists megabytes of paths.
    const auto result = query(arguments, std::int64_t{256} << 20);
    // One not installed (exit 1) lists nothing of its own: what it would free is not known.
    if (!result || result->exitCode != 0) return std::nullopt;
    std::int64_t bytes = 0;
    std::set<std::pair<dev_t, ino_t>> counted;
    for (std::string_view line : splitLines(result->stdoutText)) {
        // Diversion notes and the blank line between packages are no paths.
        if (line.empty() || line.front() != '/') continue;
        struct stat info {};
        if (::lstat(std::string(line).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
        // A folder is shared by the packages that put files into it; a hard link is one file.
        if (!counted.emplace(info.st_dev, info.st_ino).second) continue;
        bytes += static_cast<std::int64_t>(info.st_blocks) * 512;
    }
    return bytes;
}

std::map<std::string, std::string> parsePathOwners(std::string_view output) {
    std::map<std::string, std::string> owners;
    for (std::string_view line : splitLines(output)) {
        if (line.starts_with("diversion by ") || line.starts_with("dpkg-query:")) continue;
        const std::size_t colon = line.find(": /");
        if (colon == std::string_view::npos) continue;
        const std::string_view packages = line.substr(0, colon);
        const std::string first = packageName(trimmed(packages.substr(0, packages.find(','))));
        if (!first.empty()) owners.try_emplace(std::string(line.substr(colon + 2)), first);
    }
    return owners;
}

std::map<std::string, PackageFacts> parsePackageFacts(std::string_view output) {
    std::map<std::string, PackageFacts> facts;
    for (std::string_view line : splitLines(output)) {
        const auto fields = splitFields(line, '\t');
        if (fields.size() != 7 || fields[0].empty()) continue;
        // A package removed but not purged keeps its record; it is not installed.
        if (fields[6] != "installed") continue;
        PackageFacts package;
        package.name = packageName(fields[0]);
        package.version = std::string(fields[1]);
        package.architecture = std::string(fields[2]);
        std::int64_t kibibytes = 0;
        const auto size = fields[3];
        if (std::from_chars(size.data(), size.data() + size.size(), kibibytes).ec == std::errc{})
            package.installedBytes = kibibytes * 1024;
        package.essential = fields[4] == "yes";
        package.priority = std::string(fields[5]);
        facts.emplace(package.name, std::move(package));
    }
    return facts;
}

std::set<std::string> parseDesktopDependencies(std::string_view output) {
    std::set<std::string> parts;
    for (std::string_view line : splitLines(output)) {
        const auto fields = splitFields(line, '\t');
        if (fields.size() < 2 || !isDesktopPackage(fields[0])) continue;
        for (std::string_view alternatives : splitFields(fields[1], ','))
            for (std::string_view dependency : splitFields(alternatives, '|')) {
                dependency = trimmed(dependency);
                dependency = dependency.substr(0, dependency.find_first_of(" ("));
                if (!dependency.empty()) parts.insert(packageName(dependency));
            }
    }
    return parts;
}

std::string architectureOfPackage(std::string_view architecture) {
    if (architecture == "amd64" || architecture == "i386") return "Intel";
    if (architecture == "arm64") return "Apple Silicon";
    // "all" is one build for every machine, not a build of each: said as dpkg says it.
    return std::string(architecture);
}

std::vector<fs::path> systemDesktopEntryFolders() {
    std::vector<fs::path> folders;
    for (const fs::path& dir : Platform::Xdg::dataDirs()) folders.push_back(dir / "applications");
    return folders;
}

std::vector<InstalledApp> readPackagedApps(const std::vector<fs::path>& desktopFolders,
                                           const std::vector<std::string>& languages) {
    // The first folder that has an ID is the one the desktop shows; the same ID in the
    // folders after it is what that entry shadows (a menu editor's copy in the user's
    // folder shadows the package's entry, which still says the application is there).
    struct Shadowing {
        VisibleEntry shown;
        std::vector<fs::path> paths;
    };
    std::vector<Shadowing> entries;
    std::map<std::string, std::size_t> byId;
    std::set<std::string> hiddenIds;
    for (const fs::path& folder : desktopFolders) {
        std::vector<VisibleEntry> found;
        addVisibleEntries(folder, "", 1, languages, found);
        for (VisibleEntry& entry : found) {
            if (hiddenIds.contains(entry.id)) continue;
            if (const auto it = byId.find(entry.id); it != byId.end()) {
                entries[it->second].paths.push_back(entry.path);
                continue;
            }
            // One marked Hidden or NoDisplay takes the ID off the menu, and so off this list.
            if (entry.hidden) {
                hiddenIds.insert(entry.id);
                continue;
            }
            byId.emplace(entry.id, entries.size());
            fs::path path = entry.path;
            entries.push_back({std::move(entry), {std::move(path)}});
        }
    }
    if (entries.empty()) return {};

    std::vector<std::string> allPaths;
    for (const Shadowing& entry : entries)
        for (const fs::path& path : entry.paths) allPaths.push_back(path.string());
    std::map<std::string, std::string> owners;
    for (std::size_t start = 0; start < allPaths.size(); start += kPathsPerQuery) {
        std::vector<std::string> arguments{"-S"};
        for (std::size_t i = start; i < std::min(allPaths.size(), start + kPathsPerQuery); ++i)
            arguments.push_back(allPaths[i]);
        const auto result = query(arguments);
        if (!result) return {};
        owners.merge(parsePathOwners(result->stdoutText));
    }
    // The entry a package installed under each shown ID: the shown one, or the first it shadows.
    auto ownedPath = [&owners](const Shadowing& entry) -> std::optional<std::pair<fs::path, std::string>> {
        for (const fs::path& path : entry.paths)
            if (auto it = owners.find(path.string()); it != owners.end()) return std::pair{path, it->second};
        return std::nullopt;
    };
    std::set<std::string> packages;
    for (const Shadowing& entry : entries)
        if (auto owned = ownedPath(entry)) packages.insert(owned->second);
    if (packages.empty()) return {};

    std::vector<std::string> arguments{"-W", std::string("-f=") + kFactsFormat, "--"};
    arguments.insert(arguments.end(), packages.begin(), packages.end());
    const auto factsResult = query(arguments);
    if (!factsResult) return {};
    const auto facts = parsePackageFacts(factsResult->stdoutText);
    const std::set<std::string> desktopParts = installedDesktopParts();

    std::vector<InstalledApp> apps;
    for (const Shadowing& shadowing : entries) {
        const auto owned = ownedPath(shadowing);
        if (!owned) continue;
        const auto package = facts.find(owned->second);
        if (package == facts.end()) continue;
        const VisibleEntry& entry = shadowing.shown;
        InstalledApp app;
        app.source = AppSource::debianPackage;
        app.name = entry.name;
        app.bundleID = entry.id;
        // Listed at the package's own entry: what the package manager removes.
        app.bundleURL = owned->first;
        for (const fs::path& path : shadowing.paths) {
            if (path == owned->first) break;
            app.shadowingEntries.push_back(path);
        }
        app.packageName = package->second.name;
        app.version = package->second.version.empty() ? "--" : package->second.version;
        app.architecture = architectureOfPackage(package->second.architecture);
        // A package that states no installed size is measured by its files, never by its
        // desktop entry alone.
        app.sizeBytes = package->second.installedBytes > 0
                            ? package->second.installedBytes
                            : packageFileBytes({package->second.name}).value_or(0);
        app.isSizeCalculating = false;
        app.isProtected = package->second.essential || package->second.priority == "required" ||
                          desktopParts.contains(package->second.name);
        app.icon = entry.icon;
        app.sizePath = owned->first;
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace InstalledAppsKit
