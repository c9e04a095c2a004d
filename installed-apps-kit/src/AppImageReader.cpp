/*
 * Recognises AppImages by their bytes, describes each as an InstalledApp and finds the desktop
 * integration files that belong to one. Candidates are gathered one folder deep, and each must
 * pass the ELF header check, which also yields the offset where its SquashFS image starts. That
 * offset lets unsquashfs print the embedded desktop entry. Name, identifier and version come from
 * the file name first and are replaced by what the entry states, so an image is still listed when
 * unsquashfs is absent or fails. Entries read once are kept in a process-wide cache behind a
 * mutex.
 */
#include "InstalledAppsKit/AppImageReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <compare>
#include <cstring>
#include <map>
#include <mutex>

#include "CommandKit/CommandRunner.hpp"
#include "InstalledAppsKit/BundleReader.hpp"
#include "InstalledAppsKit/FlatpakReader.hpp"
#include "InstalledAppsKit/InstalledCopies.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/UniqueFd.hpp"

namespace InstalledAppsKit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnsquashfs = "/usr/bin/unsquashfs";
// Applies to each unsquashfs run on its own: one image can use it for the listing and again for
// every entry tried.
constexpr double kListTimeout = 10.0;
constexpr std::int64_t kOutputLimit = 1 << 20;

// Takes the most significant byte first, whichever end it is stored at. Little-endian bytes 3E 00
// are read as 00, then 3E, giving 62. `size` may be at most 8, or the high bytes are shifted out.
std::uint64_t readUnsigned(const unsigned char* bytes, std::size_t size, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t at = bigEndian ? i : size - 1 - i;
        value = (value << 8) | bytes[at];
    }
    return value;
}

// One ELF program runs on one machine: any other than these two is named as the header
// names it, never taken for a build that runs everywhere.
std::string architectureOfMachine(std::uint64_t machine) {
    switch (machine) {
        case 3:   // EM_386
        case 62:  // EM_X86_64
            return "Intel";
        case 183:  // EM_AARCH64
            return "Apple Silicon";
        // Only the machine number is looked at, not the word size, so 32-bit and 64-bit programs
        // that share a number share a word: 243 is "riscv" for both.
        case 8: return "mips";
        case 20: return "ppc";
        case 21: return "ppc64";
        case 22: return "s390x";
        case 40: return "arm";
        case 43: return "sparc64";
        case 243: return "riscv";
        case 258: return "loongarch";
        default: return "ELF machine " + std::to_string(machine);
    }
}

// Only `text` is folded, so the suffix must be passed in lower case. Given a text as long as the
// suffix, this is a comparison of the whole, which appImageVersionFromName relies on.
bool endsWithFolded(std::string_view text, std::string_view lowerSuffix) {
    if (text.size() < lowerSuffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - lowerSuffix.size());
    return std::equal(tail.begin(), tail.end(), lowerSuffix.begin(), [](char c, char lower) {
        return std::tolower(static_cast<unsigned char>(c)) == lower;
    });
}

// One top-level entry of the image as `unsquashfs -ll` lists it:
// "lrwxrwxrwx root/root 37 2026-12-19 12:19 squashfs-root/x.desktop -> usr/share/.../x.desktop".
struct ListedEntry {
    // First character of the mode column: '-' for a regular file, 'l' for a link. Entries of other
    // types are dropped.
    char type = '?';
    std::string name;
    std::string linkTarget;
};

std::vector<ListedEntry> topLevelDesktopEntries(std::string_view listing) {
    constexpr std::string_view root = " squashfs-root/";
    std::vector<ListedEntry> out;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        const std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        // The leading space ties the match to the start of the path column. Lines without it, such
        // as the one for the root folder itself, are skipped.
        const std::size_t at = line.find(root);
        if (line.empty() || at == std::string_view::npos) continue;
        ListedEntry entry;
        entry.type = line.front();
        std::string_view rest = line.substr(at + root.size());
        // The target is split off before the tests below: its slashes would otherwise make a
        // top-level link look like a file in a subfolder.
        if (entry.type == 'l') {
            const std::size_t arrow = rest.find(" -> ");
            if (arrow == std::string_view::npos) continue;
            entry.linkTarget = std::string(rest.substr(arrow + 4));
            rest = rest.substr(0, arrow);
        }
        if (rest.find('/') != std::string_view::npos || !endsWithFolded(rest, ".desktop")) continue;
        entry.name = std::string(rest);
        if (entry.type == '-' || entry.type == 'l') out.push_back(std::move(entry));
    }
    // The caller takes the first entry it can read, so sorting makes that choice depend on the
    // names, not on the order of the listing.
    std::sort(out.begin(), out.end(),
              [](const ListedEntry& a, const ListedEntry& b) { return a.name < b.name; });
    return out;
}

// A link at the top of the image names a file inside it, absolute or relative to the
// top: either way a path from the image's root.
std::string insideImage(std::string target) {
    while (!target.empty() && target.front() == '/') target.erase(0, 1);
    while (target.rfind("./", 0) == 0) target.erase(0, 2);
    // "/usr/share/x.desktop" becomes "usr/share/x.desktop" and "./x.desktop" becomes "x.desktop".
    // A target of "/" ends up empty, which catInside refuses.
    return target;
}

// Prints one file of the image to standard output, so nothing is unpacked to disk. Empty output
// counts as a failure, which makes the caller go on to the next entry.
std::optional<std::string> catInside(const fs::path& file, std::uint64_t offset, const std::string& inside) {
    if (inside.empty()) return std::nullopt;
    const auto result = CommandKit::CommandRunner::run(
        kUnsquashfs, {"-o", std::to_string(offset), "-cat", file.string(), inside}, kListTimeout,
        kOutputLimit);
    if (!result.succeeded() || result.stdoutText.empty()) return std::nullopt;
    return result.stdoutText;
}

std::optional<FileDate> modificationDate(const fs::path& path) {
    struct stat st {};
    // stat follows links, so a linked AppImage gets the date of the file it leads to.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileDate(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

bool isVersionPart(std::string_view part) {
    if (part.empty()) return false;
    // Only the first character after an optional "v" is tested: "1.2", "v2" and "2beta" pass,
    // "vim" does not. A lone "v" is tested as it stands and fails.
    std::size_t from = (part.front() == 'v' || part.front() == 'V') && part.size() > 1 ? 1 : 0;
    return std::isdigit(static_cast<unsigned char>(part[from])) != 0;
}

// The file name's first part, as the user wrote it: "Joiner-1.0-x86_64" is "Joiner".
std::string displayNameFromFileName(std::string_view fileName) {
    std::string_view stem = fileName;
    if (endsWithFolded(stem, ".appimage")) stem.remove_suffix(9);
    const std::size_t cut = stem.find_first_of("-_ ");
    std::string name(stem.substr(0, cut));
    // A stem that starts with a separator, like "-tool", has an empty first part, so the whole
    // stem is used.
    return name.empty() ? std::string(stem) : name;
}

}  // namespace

// The program of an Exec line without its arguments: `"/opt/My App/run" %U` gives `/opt/My
// App/run`. Inside quotes a backslash takes the next character literally; without quotes the
// program ends at the first space. A quote that is never closed gives an empty string, which
// appImageIntegrationFiles treats as no match.
std::string execProgram(std::string_view exec) {
    while (!exec.empty() && exec.front() == ' ') exec.remove_prefix(1);
    if (exec.empty() || exec.front() != '"') return std::string(exec.substr(0, exec.find(' ')));
    std::string program;
    for (std::size_t i = 1; i < exec.size(); ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
            program.push_back(exec[++i]);
        } else if (exec[i] == '"') {
            return program;
        } else {
            program.push_back(exec[i]);
        }
    }
    return {};
}

std::optional<AppImageHeader> readAppImageHeader(const fs::path& file) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The type is then checked on the open descriptor,
    // so it describes the very file that is read.
    const Platform::UniqueFd handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!handle.valid()) return std::nullopt;
    struct stat st {};
    if (::fstat(handle.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // The length of a 64-bit ELF header. Shorter files are refused, and every field read below
    // lies within these bytes for both word sizes.
    std::array<unsigned char, 64> header{};
    if (::pread(handle.get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return std::nullopt;
    if (std::memcmp(header.data(),
                    "\x7f"
                    "ELF",
                    4) != 0)
        return std::nullopt;
    // The AppImage mark of the format's second type sits in the ELF identification's padding.
    if (header[8] != 'A' || header[9] != 'I' || header[10] != 0x02) return std::nullopt;
    // Byte 4 is the word size (1 for 32-bit, 2 for 64-bit) and byte 5 the byte order (1 little, 2
    // big). Both must be known before any later field is read: they decide its place, width and
    // order.
    const bool is64 = header[4] == 2;
    if (!is64 && header[4] != 1) return std::nullopt;
    const bool bigEndian = header[5] == 2;
    if (!bigEndian && header[5] != 1) return std::nullopt;
    const std::uint64_t machine = readUnsigned(&header[18], 2, bigEndian);
    const std::uint64_t sectionTable =
        is64 ? readUnsigned(&header[0x28], 8, bigEndian) : readUnsigned(&header[0x20], 4, bigEndian);
    const std::uint64_t entrySize = readUnsigned(&header[is64 ? 0x3A : 0x2E], 2, bigEndian);
    const std::uint64_t entries = readUnsigned(&header[is64 ? 0x3C : 0x30], 2, bigEndian);
    // The image is expected right after the section header table, which ends the ELF part. A table
    // at 190000 with 30 entries of 64 bytes puts it at 190000 + 1920 = 191920.
    const std::uint64_t offset = sectionTable + entrySize * entries;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The table's start is compared first because a huge 64-bit value could wrap the sum. Once it
    // lies within the file, the product of two 16-bit numbers cannot overflow it.
    if (sectionTable > size || offset + 4 > size) return std::nullopt;
    std::array<char, 4> magic{};
    if (::pread(handle.get(), magic.data(), magic.size(), static_cast<off_t>(offset)) != 4)
        return std::nullopt;
    // The mark a little-endian SquashFS image starts with. It confirms the computed offset before
    // that is handed to unsquashfs.
    if (std::memcmp(magic.data(), "hsqs", 4) != 0) return std::nullopt;
    return AppImageHeader{architectureOfMachine(machine), offset};
}

namespace {

// What one image holds, read once: every reading of what is installed (each app the
// user selects, each cleaner scan) asks again, and each answer costs two runs of
// unsquashfs. An image is known by its identity, size and change time, so a file
// rewritten in place or put at the name is read anew.
struct ImageKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t changedSeconds = 0;
    long changedNanoseconds = 0;
    std::uint64_t offset = 0;
    // Every field takes part in the map's ordering, so two images share a cached entry only when
    // all of them agree.
    auto operator<=>(const ImageKey&) const = default;
};
struct EmbeddedEntry {
    std::optional<std::string> text;
    // The name at the top of the image; for a link it is the link's own name, not its target's.
    std::string fileName;
};
// Reaching this many images empties the whole cache; there is no eviction of single entries.
constexpr std::size_t kEmbeddedCacheLimit = 512;

std::optional<std::string> readEmbeddedDesktopEntryUncached(const fs::path& file, std::uint64_t squashfsOffset,
                                                            std::string* desktopFileName);

}  // namespace

std::optional<std::string> readEmbeddedDesktopEntry(const fs::path& file, std::uint64_t squashfsOffset,
                                                    std::string* desktopFileName) {
    static std::mutex lock;
    static std::map<ImageKey, EmbeddedEntry> known;
    struct stat st {};
    // Taken before the image is read: if the file changes meanwhile, the text is stored under the
    // old size and time, and the next call looks under a new key. A link and its target share one
    // key because stat follows links.
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    const ImageKey key{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, squashfsOffset};
    {
        std::lock_guard guard(lock);
        if (auto it = known.find(key); it != known.end()) {
            if (desktopFileName) *desktopFileName = it->second.fileName;
            return it->second.text;
        }
    }
    // The lock is not held while unsquashfs runs, so a slow image does not block lookups of
    // others. Two threads that miss together may both read the image; the later store replaces the
    // earlier.
    std::string fileName;
    std::optional<std::string> text = readEmbeddedDesktopEntryUncached(file, squashfsOffset, &fileName);
    // Only what was read is kept: a listing that failed (timed out on a busy machine) is
    // tried again next time.
    if (text) {
        std::lock_guard guard(lock);
        if (known.size() >= kEmbeddedCacheLimit) known.clear();
        known[key] = {text, fileName};
    }
    // On failure the caller's string is left untouched.
    if (desktopFileName && text) *desktopFileName = fileName;
    return text;
}

namespace {

std::optional<std::string> readEmbeddedDesktopEntryUncached(const fs::path& file, std::uint64_t squashfsOffset,
                                                            std::string* desktopFileName) {
    if (::access(kUnsquashfs, X_OK) != 0) return std::nullopt;
    // Only the top of the image is listed: a large application holds tens of thousands
    // of files below it.
    const auto listing = CommandKit::CommandRunner::run(
        kUnsquashfs, {"-o", std::to_string(squashfsOffset), "-ll", file.string(), "*.desktop"}, kListTimeout,
        kOutputLimit);
    if (!listing.succeeded()) return std::nullopt;
    // The first entry that yields text wins. A link is read through the path it names but reported
    // under its own name, from which readAppImage derives the identifier.
    for (const ListedEntry& entry : topLevelDesktopEntries(listing.stdoutText)) {
        auto text =
            catInside(file, squashfsOffset, entry.type == 'l' ? insideImage(entry.linkTarget) : entry.name);
        if (!text) continue;
        if (desktopFileName) *desktopFileName = entry.name;
        return text;
    }
    return std::nullopt;
}

}  // namespace

std::string appImageVersionFromName(std::string_view fileName) {
    std::string_view named = fileName;
    if (endsWithFolded(named, ".appimage")) named.remove_suffix(9);
    // Machine names hold digits and separators of their own ("x86_64"): they are no version.
    std::string kept;
    // Each machine name becomes a single "-", so its neighbours stay separate parts.
    // "Tool-x86_64-v2.0.AppImage" turns into "Tool---v2.0"; the empty parts are passed over and
    // "2.0" is returned.
    for (std::size_t at = 0; at < named.size();) {
        bool machine = false;
        for (std::string_view name : {"x86_64", "x86-64", "aarch64", "arm64", "amd64", "i686", "i386"})
            if (endsWithFolded(named.substr(at, name.size()), name)) {
                kept.push_back('-');
                at += name.size();
                machine = true;
                break;
            }
        if (!machine) kept.push_back(named[at++]);
    }
    const std::string_view stem = kept;
    // The search begins after the first separator, so digits in the leading name are not taken for
    // a version: "3tool-1.4" gives "1.4".
    std::size_t start = stem.find_first_of("-_ ");
    while (start != std::string_view::npos && start < stem.size()) {
        std::size_t end = stem.find_first_of("-_ ", start + 1);
        if (end == std::string_view::npos) end = stem.size();
        const std::string_view part = stem.substr(start + 1, end - start - 1);
        if (isVersionPart(part))
            return std::string(part.front() == 'v' || part.front() == 'V' ? part.substr(1) : part);
        start = end;
    }
    return {};
}

std::optional<InstalledApp> readAppImage(const fs::path& file) {
    const auto header = readAppImageHeader(file);
    if (!header) return std::nullopt;
    const std::string fileName = file.filename().string();
    InstalledApp app;
    app.source = AppSource::appImage;
    app.bundleURL = file;
    // Identity of the item at the listed path, while the size and date below are those of the file
    // a link leads to.
    app.listedIdentity = Platform::identityOf(file);
    app.architecture = header->architecture;
    app.name = displayNameFromFileName(fileName);
    // The folded file name serves as identifier until an embedded entry supplies a better one.
    app.bundleID = appImageName(fileName);
    if (const std::string version = appImageVersionFromName(fileName); !version.empty())
        app.version = version;
    std::string desktopName;
    if (const auto text = readEmbeddedDesktopEntry(file, header->squashfsOffset, &desktopName))
        if (const auto entry = parseKeyFile(*text)) {
            const auto languages = interfaceLanguages();
            if (auto name = localizedValue(*entry, "Desktop Entry", "Name", languages);
                name && !name->empty())
                app.name = *name;
            if (auto version = localizedValue(*entry, "Desktop Entry", "X-AppImage-Version", {});
                version && !version->empty())
                app.version = *version;
            // Read without languages, unlike the displayed name, since files on disk do not follow
            // the interface language. A StartupWMClass equal to the Name is kept once.
            for (const char* key : {"StartupWMClass", "Name"})
                if (auto own = localizedValue(*entry, "Desktop Entry", key, {});
                    own && !own->empty() &&
                    std::find(app.ownNames.begin(), app.ownNames.end(), *own) == app.ownNames.end())
                    app.ownNames.push_back(*own);
            // Drops the 8 characters of ".desktop": "org.example.Tool.desktop" gives
            // "org.example.Tool". The subtraction cannot wrap, because the name is set whenever
            // text is returned and only names with that ending are listed.
            std::string id = desktopName.substr(0, desktopName.size() - 8);
            if (!id.empty()) app.bundleID = std::move(id);
        }
    // Folding can leave nothing of a file name made up of version and machine parts; the full file
    // name then keeps the identifier from being empty.
    if (app.bundleID.empty()) app.bundleID = fileName;
    std::error_code ec;
    const fs::path resolved = fs::canonical(file, ec);
    app.sizePath = ec ? file : resolved;
    // What removing a linked listing frees: the link's own blocks, not the AppImage's.
    if (struct stat link {}; ::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        app.isSymlink = true;
        // st_blocks counts units of 512 bytes, so 8 blocks are 4096 bytes.
        app.linkSizeBytes = static_cast<std::int64_t>(link.st_blocks) * 512;
    }
    app.lastModified = modificationDate(file);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        // One stat gives the whole size, so no later sizing is awaited. If it fails, the record
        // stays marked as calculating.
        app.sizeBytes = static_cast<std::int64_t>(st.st_size);
        app.isSizeCalculating = false;
    }
    return app;
}

// Works in two steps: desktop entries whose program is this very file are accepted, then the
// hashes in their names lead to the icons and MIME packages, which do not name the program
// themselves.
std::vector<fs::path> appImageIntegrationFiles(const fs::path& appImage, const fs::path& dataHome) {
    constexpr std::string_view prefix = "appimagekit_";
    std::error_code ec;
    // A link is not the AppImage: what desktop integration made belongs to the file it
    // leads to, which stays.
    if (fs::is_symlink(fs::symlink_status(appImage, ec))) return {};
    const fs::path self = fs::canonical(appImage, ec);
    if (ec) return {};
    // Both sides are resolved, so an entry that starts the AppImage through a link still matches.
    // A bare command name is not looked up in PATH, and a program that no longer exists does not
    // match.
    auto sameFile = [&](std::string program) {
        if (program.empty()) return false;
        std::error_code error;
        return fs::canonical(program, error) == self && !error;
    };
    std::vector<fs::path> files;
    std::vector<std::string> hashes;
    const fs::path applications = dataHome / "applications";
    for (const std::string& name :
         Platform::listFolderNames(applications).value_or(std::vector<std::string>{})) {
        if (!name.starts_with(prefix) || !endsWithFolded(name, ".desktop")) continue;
        const auto text = readBoundedFile(applications / name, infoFileSizeLimit, Platform::LastLink::follow);
        const auto entry = text ? parseKeyFile(*text) : std::nullopt;
        if (!entry) continue;
        const std::string exec = localizedValue(*entry, "Desktop Entry", "Exec", {}).value_or("");
        const std::string tryExec = localizedValue(*entry, "Desktop Entry", "TryExec", {}).value_or("");
        // Either key is enough. TryExec is compared whole, as it holds a path without arguments.
        if (!sameFile(execProgram(exec)) && !sameFile(tryExec)) continue;
        files.push_back(applications / name);
        // "appimagekit_3f9a-Tool.desktop" gives the hash "3f9a". An entry without a separator
        // after the prefix is still returned but contributes no hash.
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        const std::size_t end = rest.find_first_of("-_");
        if (end != std::string_view::npos && end > 0) hashes.emplace_back(rest.substr(0, end));
    }
    // Without a hash nothing ties an icon to this AppImage, so the folders are not walked.
    if (hashes.empty()) return files;
    for (const fs::path& folder : {dataHome / "icons", dataHome / "mime/packages"}) {
        std::error_code walkError;
        // A missing or unreadable folder ends only its own walk; what was found before is kept.
        // Linked folders are not entered.
        for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::none, walkError);
             !walkError && it != fs::recursive_directory_iterator(); it.increment(walkError)) {
            // Depth 0 is directly inside `folder`; anything deeper than 6 is neither matched nor
            // entered.
            if (it.depth() > 6) {
                it.disable_recursion_pending();
                continue;
            }
            const std::string name = it->path().filename().string();
            if (!name.starts_with(prefix) || !it->is_regular_file(walkError)) continue;
            // The hash must be followed by a separator, so "3f9a" does not claim
            // "appimagekit_3f9ab_tool.png", another AppImage's icon. Stopping at the first match
            // lists a file once.
            for (const std::string& hash : hashes)
                if (name.compare(prefix.size(), hash.size(), hash) == 0 &&
                    name.size() > prefix.size() + hash.size() &&
                    (name[prefix.size() + hash.size()] == '_' || name[prefix.size() + hash.size()] == '-')) {
                    files.push_back(it->path());
                    break;
                }
        }
    }
    return files;
}

// Returns everything that is not a folder, whatever its name; telling AppImages apart is left to
// the header check. Names are sorted for a steady order, with a folder's own files ahead of those
// in its subfolders. An unreadable folder adds nothing.
std::vector<fs::path> appImageCandidateFiles(const std::vector<fs::path>& folders) {
    std::vector<fs::path> out;
    for (const fs::path& folder : folders) {
        std::vector<std::string> names =
            Platform::listFolderNames(folder).value_or(std::vector<std::string>{});
        std::sort(names.begin(), names.end());
        std::vector<fs::path> below;
        for (const std::string& name : names) {
            const fs::path path = folder / name;
            struct stat info {};
            if (::lstat(path.c_str(), &info) != 0) continue;
            // One folder deep: an AppImage kept in a folder of its own with its files.
            // A linked folder is not walked (it may lead anywhere, or back up).
            if (S_ISDIR(info.st_mode)) {
                below.push_back(path);
                continue;
            }
            // Links land here too, even those to folders: a linked AppImage must be listed, and
            // readAppImageHeader refuses what is not a regular file.
            out.push_back(path);
        }
        for (const fs::path& sub : below) {
            std::vector<std::string> inner =
                Platform::listFolderNames(sub).value_or(std::vector<std::string>{});
            std::sort(inner.begin(), inner.end());
            for (const std::string& name : inner) {
                struct stat info {};
                // Folders at this level are dropped, which ends the descent.
                if (::lstat((sub / name).c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
                    out.push_back(sub / name);
            }
        }
    }
    return out;
}

// Keeps the order of the candidates and does not merge duplicates: a file and a link to it give
// two records. Files that are not AppImages cost only the header read, as unsquashfs runs after
// that check.
std::vector<InstalledApp> readAppImages(const std::vector<fs::path>& folders) {
    std::vector<InstalledApp> out;
    // Known by its header only: ~/.local/bin holds AppImages renamed to a command.
    for (const fs::path& file : appImageCandidateFiles(folders))
        if (auto app = readAppImage(file)) out.push_back(std::move(*app));
    return out;
}

}  // namespace InstalledAppsKit
