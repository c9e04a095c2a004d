#include "InstalledAppsKit/InstalledCopies.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <cctype>
#include <memory>

#include "BaseKit/PathContainment.hpp"
#include "InstalledAppsKit/AppImageReader.hpp"
#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/DesktopEntry.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/Xdg.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

namespace {

bool endsWithFolded(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char lower, char c) { return std::tolower(static_cast<unsigned char>(c)) == lower; });
}

// Following links: a desktop entry or an AppImage reached through a link still counts,
// a dangling one does not.
bool isRegularFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

fs::path resolvedOrSelf(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

constexpr std::string_view kIntegrationPrefix = "appimagekit_";

// An entry an AppImage tool wrote when it integrated an AppImage into the desktop
// ("appimagekit_<hash>-<Name>.desktop"): the names that AppImage goes by, each known to
// come from the AppImage its command runs (where that can be found).
void addIntegrationNames(const fs::path& entry, std::string_view fileName, InstalledSet& set) {
    std::set<std::string> names;
    std::string_view rest = fileName.substr(kIntegrationPrefix.size());
    rest.remove_suffix(std::string_view(".desktop").size());
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        const std::string key = appImageNameKey(appImageName(rest.substr(dash + 1)));
        if (!key.empty()) names.insert(key);
    }
    fs::path owner;
    if (const auto desktop = readDesktopEntry(entry, {})) {
        for (const std::string& value : {desktop->name, desktop->appImageName})
            if (std::string folded = appImageNameKey(value); !folded.empty()) names.insert(std::move(folded));
        if (const std::string program = execProgram(desktop->exec); !program.empty()) {
            if (std::string folded = appImageName(fs::path(program).filename().string()); !folded.empty())
                names.insert(std::move(folded));
            std::error_code ec;
            if (fs::path resolved = fs::canonical(program, ec); !ec) owner = std::move(resolved);
        }
    }
    for (const std::string& name : names) {
        set.appImageNames.insert(name);
        set.appImageNameOwners[name].insert(owner);
    }
}

// An AppImage counts as the Apps screen lists it: by its header whatever its file is
// called, and by the desktop file ID it carries.
void addAppImage(const InstalledApp& app, InstalledCopy::Kind kind, InstalledSet& set) {
    set.names.insert(app.name);
    if (std::string key = appImageName(app.bundleURL.filename().string()); !key.empty()) {
        set.appImageNameOwners[key].insert(resolvedOrSelf(app.bundleURL));
        set.appImageNames.insert(std::move(key));
    }
    set.copies.push_back({app.bundleID, kind, app.bundleURL, resolvedOrSelf(app.bundleURL)});
}

void addDesktopEntries(const fs::path& folder, int depth, InstalledSet& set) {
    for (auto& [id, path] : listDesktopEntryFiles(folder, depth)) {
        const std::string name = path.filename().string();
        if (path.parent_path() == folder && name.rfind(kIntegrationPrefix, 0) == 0) {
            addIntegrationNames(path, name, set);
            continue;
        }
        set.copies.push_back({std::move(id), InstalledCopy::Kind::desktopEntry, path, resolvedOrSelf(path)});
    }
}

bool isMachineOrVersionPart(std::string_view part) {
    if (part.empty()) return true;
    if (std::isdigit(static_cast<unsigned char>(part.front()))) return true;
    if ((part.front() == 'v' || part.front() == 'V') && part.size() > 1 &&
        std::isdigit(static_cast<unsigned char>(part[1])))
        return true;
    std::string lower(part);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (std::string_view machine : {"x86", "x64", "amd64", "aarch64", "arm64", "armhf", "arm", "i386",
                                     "i686", "linux", "appimage", "release", "stable", "latest", "universal"})
        if (lower == machine) return true;
    return false;
}

}  // namespace

InstalledPlaces InstalledPlaces::forLayout(const Platform::HomeLayout& layout, std::vector<fs::path> applicationFolders,
                                           std::vector<FlatpakInstallation> installations,
                                           const std::optional<std::vector<fs::path>>& desktopEntryFolders,
                                           const std::optional<std::vector<fs::path>>& appImageFolders) {
    const fs::path& home = layout.home();
    const bool ownHome = home == Platform::Xdg::homeDir();
    InstalledPlaces places;
    places.applicationFolders = std::move(applicationFolders);
    places.flatpakInstallations = std::move(installations);
    if (desktopEntryFolders) {
        places.desktopEntryFolders = *desktopEntryFolders;
    } else {
        places.desktopEntryFolders.push_back(layout.bases().dataHome / "applications");
        if (ownHome)
            for (const fs::path& dir : Platform::Xdg::dataDirs()) places.desktopEntryFolders.push_back(dir / "applications");
        // A Flatpak's desktop entries are exported here; desktops add these folders to
        // $XDG_DATA_DIRS, but a session started otherwise may lack them.
        for (const FlatpakInstallation& installation : places.flatpakInstallations)
            places.desktopEntryFolders.push_back(installation.root / "exports/share/applications");
    }
    if (appImageFolders) {
        places.appImageFolders = *appImageFolders;
    } else {
        for (const char* folder :
             {"Applications", "AppImages", "Apps", "Downloads", "Desktop", "bin", ".local/bin"})
            places.appImageFolders.push_back(home / folder);
        // Where the user's own download and desktop folders are, in the desktop's
        // language ("~/下载"): AppImages are mostly kept where they were downloaded.
        for (const char* name : {"DOWNLOAD", "DESKTOP"})
            if (auto dir = Platform::Xdg::userDir(name, home, layout.bases().configHome);
                dir && std::find(places.appImageFolders.begin(), places.appImageFolders.end(), *dir) ==
                           places.appImageFolders.end())
                places.appImageFolders.push_back(*dir);
        if (ownHome) {
            places.appImageFolders.push_back("/opt");
            places.appImageFolders.push_back("/usr/local/bin");
        }
    }
    // Wherever else in the home an AppImage is kept, its settings are not an orphan's.
    places.appImageSearchHomes = {home};
    return places;
}

std::vector<fs::path> appImagesBelow(const std::vector<fs::path>& homes, int depth, std::size_t budget,
                                     bool& incomplete, fs::path* stoppedIn) {
    std::vector<fs::path> found;
    std::size_t read = 0;
    // Level by level: where the bound is reached, every shallower folder was read, and
    // those are where people keep what they download (~/opt/Far), not the depths of a
    // checkout that comes first in its folder.
    std::deque<std::pair<fs::path, int>> folders;
    for (const fs::path& home : homes) folders.emplace_back(home, 0);
    while (!folders.empty()) {
        const auto [folder, level] = std::move(folders.front());
        folders.pop_front();
        std::error_code ec;
        fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            if (++read > budget) {
                incomplete = true;
                if (stoppedIn) *stoppedIn = folder;
                return found;
            }
            const fs::directory_entry& entry = *it;
            const std::string name = entry.path().filename().string();
            std::error_code typeError;
            // Links are not followed: what they lead to is counted where it lies.
            const bool isLink = entry.is_symlink(typeError);
            if (!isLink && entry.is_directory(typeError)) {
                if (!name.empty() && name.front() != '.' && level + 1 < depth) folders.emplace_back(entry.path(), level + 1);
                continue;
            }
            if (!isLink && endsWithFolded(name, ".appimage") && entry.is_regular_file(typeError))
                found.push_back(entry.path());
        }
    }
    return found;
}

std::string appImageNameKey(std::string_view name) {
    std::string out;
    for (unsigned char c : name)
        if (std::isalnum(c)) out.push_back(static_cast<char>(std::tolower(c)));
    return out;
}

std::string appImageName(std::string_view fileName) {
    std::string_view stem = fileName;
    if (endsWithFolded(stem, ".appimage")) stem.remove_suffix(9);
    std::string kept;
    std::size_t start = 0;
    bool first = true;
    while (start <= stem.size()) {
        std::size_t end = stem.find_first_of("-_. ", start);
        if (end == std::string_view::npos) end = stem.size();
        const std::string_view part = stem.substr(start, end - start);
        // "Tool-2.1-x86_64": the name ends where the version or the machine begins. A
        // name that begins with a digit keeps its first part.
        if (!part.empty()) {
            if (!first && isMachineOrVersionPart(part)) break;
            kept += part;
            first = false;
        }
        start = end + 1;
    }
    return appImageNameKey(kept);
}

std::string appImageNameAsWritten(std::string_view fileName) {
    std::string_view stem = fileName;
    if (endsWithFolded(stem, ".appimage")) stem.remove_suffix(9);
    std::size_t start = 0, kept = 0;
    bool first = true;
    while (start <= stem.size()) {
        std::size_t end = stem.find_first_of("-_. ", start);
        if (end == std::string_view::npos) end = stem.size();
        const std::string_view part = stem.substr(start, end - start);
        if (!part.empty()) {
            if (!first && isMachineOrVersionPart(part)) break;
            kept = end;
            first = false;
        }
        start = end + 1;
    }
    return std::string(stem.substr(0, kept));
}

std::set<std::string> InstalledSet::ids() const {
    std::set<std::string> out;
    for (const InstalledCopy& copy : copies) out.insert(copy.id);
    return out;
}

std::optional<fs::path> InstalledSet::otherCopyOf(const InstalledApp& app) const {
    const fs::path listed = app.bundleURL.lexically_normal();
    // Removing a linked listing removes the link: where it leads is another copy.
    const std::string self =
        BaseKit::standardizedPath(app.isSymlink ? listed : resolvedOrSelf(app.bundleURL));
    for (const InstalledCopy& copy : copies) {
        if (copy.id != app.bundleID || copy.location.lexically_normal() == listed) continue;
        // The user's menu copy of a packaged application's entry is that application.
        if (std::find(app.shadowingEntries.begin(), app.shadowingEntries.end(), copy.location) !=
            app.shadowingEntries.end())
            continue;
        // The application itself, and what it exports (a Flatpak's desktop entry).
        if (BaseKit::isSameOrInside(BaseKit::standardizedPath(copy.resolved), self)) continue;
        return copy.location;
    }
    return std::nullopt;
}

bool InstalledSet::appImageMayOwn(std::string_view leftoverName) const {
    if (appImageNames.empty()) return false;
    const std::string whole = appImageNameKey(leftoverName);
    const auto dot = leftoverName.rfind('.');
    const std::string last =
        appImageNameKey(dot == std::string_view::npos ? leftoverName : leftoverName.substr(dot + 1));
    for (const std::string& key : {whole, last})
        if (key.size() >= 3 && appImageNames.count(key)) return true;
    return false;
}

bool InstalledSet::appImageOtherThanMayOwn(std::string_view leftoverName, const fs::path& self) const {
    if (appImageNames.empty()) return false;
    const auto dot = leftoverName.rfind('.');
    const fs::path own = resolvedOrSelf(self);
    for (const std::string& key :
         {appImageNameKey(leftoverName),
          appImageNameKey(dot == std::string_view::npos ? leftoverName : leftoverName.substr(dot + 1))}) {
        if (key.size() < 3 || !appImageNames.count(key)) continue;
        const auto owners = appImageNameOwners.find(key);
        // A name of unknown origin may be anyone's.
        if (owners == appImageNameOwners.end()) return true;
        for (const fs::path& owner : owners->second)
            if (owner != own) return true;
    }
    return false;
}

InstalledSet readInstalledSet(const InstalledPlaces& places) {
    InstalledSet set;
    for (const InstalledApp& app : readAppBundles(places.applicationFolders)) {
        set.names.insert(app.name);
        set.copies.push_back(
            {app.bundleID, InstalledCopy::Kind::bundle, app.bundleURL, resolvedOrSelf(app.bundleURL)});
    }
    for (const fs::path& target : places.linkTargets) {
        if (auto app = readAppBundle(target))
            set.copies.push_back(
                {app->bundleID, InstalledCopy::Kind::linkTarget, target, resolvedOrSelf(target)});
        else if (auto image = readAppImage(target))
            addAppImage(*image, InstalledCopy::Kind::linkTarget, set);
    }
    for (const InstalledApp& app : readFlatpakApps(places.flatpakInstallations, {})) {
        set.names.insert(app.name);
        set.copies.push_back(
            {app.bundleID, InstalledCopy::Kind::flatpak, app.bundleURL, resolvedOrSelf(app.bundleURL)});
    }
    std::set<fs::path> seenFolders;
    for (const fs::path& folder : places.desktopEntryFolders)
        if (seenFolders.insert(resolvedOrSelf(folder)).second) addDesktopEntries(folder, 2, set);
    for (const InstalledApp& app : readAppImages(places.appImageFolders))
        addAppImage(app, InstalledCopy::Kind::appImage, set);
    // A download its header does not show to be an AppImage (cut short, another type)
    // may still be the program the user runs: its name alone keeps files "possibly in use".
    for (const fs::path& file : appImageCandidateFiles(places.appImageFolders))
        if (const std::string name = file.filename().string();
            endsWithFolded(name, ".appimage") && isRegularFile(file))
            if (std::string key = appImageName(name); !key.empty()) {
                set.appImageNameOwners[key].insert(resolvedOrSelf(file));
                set.appImageNames.insert(std::move(key));
            }
    // One kept deeper in the home (~/Applications/Vendor/Deep, ~/opt/Far) is as much an
    // application: by its header its identity is another's, by its name alone what
    // goes by that name may be its.
    std::set<fs::path> known;
    for (const InstalledCopy& copy : set.copies) known.insert(copy.resolved);
    for (const auto& [key, owners] : set.appImageNameOwners) known.insert(owners.begin(), owners.end());
    set.appImageSearchBudget = places.appImageSearchBudget;
    for (const fs::path& file : appImagesBelow(places.appImageSearchHomes, places.appImageSearchDepth,
                                               places.appImageSearchBudget, set.appImageSearchIncomplete,
                                               &set.appImageSearchStoppedIn)) {
        const fs::path resolved = resolvedOrSelf(file);
        if (!known.insert(resolved).second) continue;
        if (auto app = readAppImage(file)) {
            addAppImage(*app, InstalledCopy::Kind::appImage, set);
        } else if (std::string key = appImageName(file.filename().string()); !key.empty()) {
            set.appImageNameOwners[key].insert(resolved);
            set.appImageNames.insert(std::move(key));
        }
    }
    return set;
}

}  // namespace InstalledAppsKit
