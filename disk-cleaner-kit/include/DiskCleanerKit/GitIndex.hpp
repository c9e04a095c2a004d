#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace DiskCleanerKit {

/// What a scan keeps of one repository's index: every recorded path (relative to the
/// repository root, "/"-separated) together with all of its ancestor folders.
struct GitIndex {
    std::unordered_set<std::string> covered;
    std::size_t entryCount = 0;
};

/// Largest index file read; larger ones make the repository's index unusable.
inline constexpr std::size_t gitIndexSizeLimit = 256u << 20;
/// Largest small repository file (".git" link file, "commondir", "config") read.
inline constexpr std::size_t gitSmallFileLimit = 1u << 20;

/// The paths of a git index file (versions 2, 3 and 4) in file order, or absent when
/// the data is not an index this reader fully understands: wrong signature or version,
/// any truncation, a name length that disagrees with the path, a malformed prefix
/// length, a path that is not UTF-8, a split index ("link") or any other extension
/// git marks as required (first byte not an upper-case letter). `hashLength` is 20
/// (SHA-1) or 32 (SHA-256). Never sizes memory from the header's entry count.
std::optional<std::vector<std::string>> readIndexPaths(std::string_view bytes, std::size_t hashLength);

/// Every path and every ancestor folder of it (one trailing "/" dropped).
std::unordered_set<std::string> coveredPaths(const std::vector<std::string>& paths);

/// Reads a file inside a repository the safe way: not through a symbolic link at the
/// last component, without blocking (a FIFO cannot stall the scan), regular files only,
/// at most `limit` bytes. Absent otherwise.
std::optional<std::string> readRepositoryFile(const std::filesystem::path& path, std::size_t limit);

/// The git directory a ".git" entry stands for: the folder itself, or the target of a
/// "gitdir:" line in a ".git" file (worktrees, submodules), relative targets resolved
/// from the folder holding the file.
std::optional<std::filesystem::path> resolveGitDirectory(const std::filesystem::path& dotGit);

/// Whether the repository stores SHA-256 object names: "objectformat = sha256" in the
/// [extensions] section of the config in the common git directory ("commondir").
bool usesSHA256ObjectFormat(const std::filesystem::path& gitDir);

/// The repository's index: absent when it cannot be used; an empty index when the
/// repository has a HEAD but no index yet.
std::optional<GitIndex> loadGitIndex(const std::filesystem::path& gitDir);

}  // namespace DiskCleanerKit
