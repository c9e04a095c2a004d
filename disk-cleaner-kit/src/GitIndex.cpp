// Reads the index file of the user's git repositories: the cleaner's very job.

#include "DiskCleanerKit/GitIndex.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "BaseKit/Utf8Sanitize.hpp"
#include "Platform/BoundedFile.hpp"

namespace DiskCleanerKit {

namespace {

namespace fs = std::filesystem;

// Counts the bytes of an entry before its object hash. The hash and two flag bytes follow, so with
// a 20-byte hash the flags start at byte 60 of the entry and the path at byte 62.
constexpr std::size_t kEntryFixedBytes = 40;

// Each byte goes through uint8_t first, because a plain char of 0x80 or more could be
// sign-extended and spoil the higher bits. There is no bounds check: the caller must know that at
// + 4 bytes exist.
std::uint32_t be32(std::string_view b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

std::uint16_t be16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>((std::uint16_t(std::uint8_t(b[at])) << 8) | std::uint8_t(b[at + 1]));
}

std::string trimmed(std::string_view text) {
    const char* ws = " \t\r\n";
    const auto begin = text.find_first_not_of(ws);
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(ws);
    return std::string(text.substr(begin, end - begin + 1));
}

// Uses lstat, so a dangling link counts as present. A path that cannot be examined counts as
// absent.
bool entryExists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

// All or nothing: one doubtful entry gives nullopt instead of a shorter list, since a tracked file
// missing from the list would look untracked. The caller supplies hashLength because the parser
// derives every offset from it.
std::optional<std::vector<std::string>> readIndexPaths(std::string_view bytes, std::size_t hashLength) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "DIRC") return std::nullopt;
    const std::uint32_t version = be32(bytes, 4);
    if (version < 2 || version > 4) return std::nullopt;
    const std::uint32_t count = be32(bytes, 8);
    // Each entry needs at least its fixed part, the name and flags and one NUL: a count
    // the file cannot hold is a damaged header, refused before anything is allocated.
    const std::size_t minimumEntry = kEntryFixedBytes + hashLength + 2 + 1;
    // Dividing avoids the overflow that multiplying count could cause. With a 20-byte hash an
    // entry needs at least 63 bytes, so a 200-byte file can hold (200 - 12) / 63 = 2 entries and a
    // count of 3 is refused.
    if (count > (bytes.size() - 12) / minimumEntry) return std::nullopt;

    std::vector<std::string> paths;
    std::string previous;
    std::size_t pos = 12;
    for (std::uint32_t n = 0; n < count; ++n) {
        const std::size_t entryStart = pos;
        const std::size_t flagsAt = pos + kEntryFixedBytes + hashLength;
        if (flagsAt + 2 > bytes.size()) return std::nullopt;
        const std::uint16_t flags = be16(bytes, flagsAt);
        std::size_t pathAt = flagsAt + 2;
        // From version 3 on, this bit announces two more flag bytes before the path. Without the
        // step they would be read as the start of the name.
        if (version >= 3 && (flags & 0x4000)) pathAt += 2;
        if (pathAt > bytes.size()) return std::nullopt;
        std::string path;
        std::size_t nul = 0;
        // Version 4 stores how many bytes to drop from the end of the previous path, then the new
        // ending. After "src/a.cpp", a strip of 5 and the ending "b.cpp" give "src/b.cpp".
        if (version == 4) {
            std::size_t at = pathAt;
            if (at >= bytes.size()) return std::nullopt;
            auto byte = static_cast<unsigned char>(bytes[at++]);
            std::uint64_t strip = byte & 0x7F;
            while (byte & 0x80) {
                if (at >= bytes.size()) return std::nullopt;
                // Checked before the shift: strip + 1 must still fit in 64 bits once it has moved
                // up by seven.
                if (strip > (UINT64_MAX >> 7) - 1) return std::nullopt;
                byte = static_cast<unsigned char>(bytes[at++]);
                // The added 1 makes longer encodings start where shorter ones end. One byte
                // reaches 127, and the bytes 0x80 0x00 give (0 + 1) << 7 = 128.
                strip = ((strip + 1) << 7) | (byte & 0x7F);
            }
            if (strip > previous.size()) return std::nullopt;
            nul = bytes.find('\0', at);
            if (nul == std::string_view::npos) return std::nullopt;
            path = previous.substr(0, previous.size() - strip);
            path.append(bytes.substr(at, nul - at));
            // Version 4 entries have no padding, so the next one starts right after the NUL.
            pos = nul + 1;
        } else {
            nul = bytes.find('\0', pathAt);
            if (nul == std::string_view::npos) return std::nullopt;
            path.assign(bytes.substr(pathAt, nul - pathAt));
            // Older versions pad an entry with one to eight NULs to a multiple of 8. With a
            // 20-byte hash, a 9-byte path puts the first NUL at offset 71 and the next entry at
            // 72; a 10-byte path puts them at 72 and 80.
            const std::size_t next = entryStart + ((nul - entryStart + 8) / 8) * 8;
            if (next > bytes.size()) return std::nullopt;
            pos = next;
        }
        const std::size_t nameLength = flags & 0x0FFF;
        // The length field has 12 bits and stays at 0xFFF for longer names, so a path of 5000
        // bytes can only be checked to be at least 4095 long. A wrong hash length tends to show up
        // here too.
        if (nameLength < 0x0FFF ? path.size() != nameLength : path.size() < 0x0FFF) return std::nullopt;
        if (path.empty() || !BaseKit::isValidUtf8(path)) return std::nullopt;
        // Must be copied before the move below, as the next version 4 entry is built from it.
        previous = path;
        paths.push_back(std::move(path));
    }

    // Extensions, then the trailing checksum. Optional ones (upper-case first letter)
    // are skipped; a split index or any required extension we do not know changes
    // what the entries mean, so the index is not used at all.
    if (bytes.size() - pos < hashLength) return std::nullopt;
    const std::size_t end = bytes.size() - hashLength;
    while (pos < end) {
        if (end - pos < 8) return std::nullopt;
        const char first = bytes[pos];
        const std::uint32_t length = be32(bytes, pos + 4);
        // Compared by subtraction, so a huge length cannot wrap around. The check above guarantees
        // that the 8-byte extension header fits.
        if (length > end - pos - 8) return std::nullopt;
        if (first < 'A' || first > 'Z') return std::nullopt;
        pos += 8 + length;
    }
    return paths;
}

// Adds each path together with its parent folders: "a/b/c.txt" gives "a/b/c.txt", "a/b" and "a".
// One lookup then tells whether a folder holds anything tracked.
std::unordered_set<std::string> coveredPaths(const std::vector<std::string>& paths) {
    std::unordered_set<std::string> covered;
    for (std::string path : paths) {
        // A folder entry may end in a slash, while lookups use the bare name.
        if (!path.empty() && path.back() == '/') path.pop_back();
        covered.insert(path);
        for (;;) {
            const auto slash = path.rfind('/');
            if (slash == std::string::npos) break;
            path.resize(slash);
            // A parent already in the set had its own parents added when it went in, so the climb
            // can stop.
            if (!covered.insert(path).second) break;
        }
    }
    return covered;
}

std::optional<std::string> readRepositoryFile(const fs::path& path, std::size_t limit) {
    return Platform::readBoundedFile(path, limit, Platform::LastLink::refuse);
}

// In a linked worktree or a submodule, .git is a small text file that names the real directory. A
// link is not a directory to lstat, so it goes on to the file read.
std::optional<fs::path> resolveGitDirectory(const fs::path& dotGit) {
    struct stat info {};
    if (::lstat(dotGit.c_str(), &info) != 0) return std::nullopt;
    if (S_ISDIR(info.st_mode)) return dotGit;
    const auto text = readRepositoryFile(dotGit, gitSmallFileLimit);
    if (!text || !BaseKit::isValidUtf8(*text)) return std::nullopt;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string_view line(text->data() + start, end - start);
        if (line.rfind("gitdir:", 0) == 0) {
            const std::string value = trimmed(line.substr(7));
            if (value.empty()) return std::nullopt;
            fs::path target(value);
            // A relative target counts from the folder that holds .git: "../.git/modules/sub" read
            // from /p/sub/.git gives /p/.git/modules/sub.
            if (!target.is_absolute()) target = dotGit.parent_path() / target;
            return target.lexically_normal();
        }
        start = end + 1;
    }
    return std::nullopt;
}

bool usesSHA256ObjectFormat(const fs::path& gitDir) {
    fs::path common = gitDir;
    // A linked worktree keeps its config in the shared directory that commondir names. From
    // /p/.git/worktrees/w, the value "../.." leads to /p/.git.
    if (const auto commondir = readRepositoryFile(gitDir / "commondir", gitSmallFileLimit)) {
        const std::string value = trimmed(*commondir);
        if (!value.empty()) common = value.front() == '/' ? fs::path(value) : (gitDir / value).lexically_normal();
    }
    const auto config = readRepositoryFile(common / "config", gitSmallFileLimit);
    if (!config) return false;
    // Only the [extensions] section decides; the same words elsewhere (a comment, a
    // value in another section) must not switch the name length.
    bool inExtensions = false;
    std::size_t start = 0;
    while (start < config->size()) {
        std::size_t end = config->find('\n', start);
        if (end == std::string::npos) end = config->size();
        std::string line = trimmed(std::string_view(*config).substr(start, end - start));
        // Moves on before the tests below, so that each continue reaches the next line instead of
        // looping on this one.
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        std::string lower(line);
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.front() == '[') {
            const auto close = lower.find(']');
            std::string section = trimmed(lower.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inExtensions = section == "extensions";
            continue;
        }
        if (!inExtensions) continue;
        const auto eq = lower.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trimmed(std::string_view(lower).substr(0, eq));
        std::string value = trimmed(std::string_view(lower).substr(eq + 1));
        // The comment goes before the quotes do; otherwise a quoted value followed by a note would
        // not end in a quote and would keep its marks.
        if (const auto comment = value.find_first_of("#;"); comment != std::string::npos) value = trimmed(value.substr(0, comment));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (key == "objectformat") return value == "sha256";
    }
    return false;
}

// The result nullopt means "unknown" and an empty GitIndex means "nothing tracked". An index that
// exists but cannot be read must give the first, or its tracked files would pass as untracked.
std::optional<GitIndex> loadGitIndex(const fs::path& gitDir) {
    if (entryExists(gitDir / "index")) {
        const auto bytes = readRepositoryFile(gitDir / "index", gitIndexSizeLimit);
        if (!bytes) return std::nullopt;
        auto paths = readIndexPaths(*bytes, usesSHA256ObjectFormat(gitDir) ? 32 : 20);
        if (!paths) return std::nullopt;
        GitIndex index;
        index.entryCount = paths->size();
        index.covered = coveredPaths(*paths);
        return index;
    }
    // A repository without an index but with a HEAD has nothing staged or committed through an
    // index yet, as after git init.
    if (entryExists(gitDir / "HEAD")) return GitIndex{};
    return std::nullopt;
}

}  // namespace DiskCleanerKit
