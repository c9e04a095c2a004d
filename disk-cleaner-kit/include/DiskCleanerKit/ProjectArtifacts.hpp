#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "DiskCleanerKit/CleanModel.hpp"
#include "DiskCleanerKit/GitIndex.hpp"

namespace DiskCleanerKit {

/// Indexes read during one scan, by repository root; absent = the index is unusable.
using IndexCache = std::map<std::string, std::optional<GitIndex>>;

/// Where and how the project-artifact walk looks. Defaults are this machine's.
struct ArtifactEnvironment {
    /// git, for asking whether a folder inside a repository is ignored; absent or
    /// missing means no folder inside a repository is recommended.
    std::optional<std::string> gitExecutable = std::string("/usr/bin/git");
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
};

inline constexpr int artifactMaxDepth = 5;
inline constexpr std::size_t artifactEntryLimit = 200'000;

/// Build and dependency output folders below the project roots of `home`, largest
/// first. A folder is offered only when moving it cannot lose work (see
/// `isProtectedArtifact`) and recommended only when the build tool's own file says it
/// is its output (isBuildToolOutput), nothing in it changed for a week and, inside a
/// repository, git would ignore it.
std::vector<CleanItem> scanProjectArtifacts(const std::filesystem::path& home, const ArtifactEnvironment& environment = {});

std::vector<CleanItem> walkProjectRoot(const std::filesystem::path& root, int maxDepth,
                                       const std::filesystem::path& home, IndexCache& cache,
                                       const ArtifactEnvironment& environment);

/// True when the folder must not be offered: an ambiguous name ("vendor", "bin")
/// without its project kind, a nested repository or key file inside, or a place git
/// records or cannot tell about.
bool isProtectedArtifact(const std::filesystem::path& candidate, IndexCache& cache);

/// True when no repository encloses the path or its index does not cover it; false
/// when covered; absent when the enclosing repository's index cannot be used.
/// `repositoryRoot`, when given, receives the enclosing repository's folder.
std::optional<bool> isUntrackedByGit(const std::string& path, IndexCache& cache,
                                     std::string* repositoryRoot = nullptr);

bool isDotNetBuildOutput(const std::string& path, const std::string& parent);
/// Whether the folder at `path` is a build tool's output by that tool's own file: its
/// project file beside it ("Cargo.toml" beside "target", "package.json" beside "dist",
/// "Podfile" beside "Pods") or its mark inside ("pyvenv.cfg" in a virtual environment).
/// A folder merely named like one may hold anything.
bool isBuildToolOutput(const std::string& path);
/// True for a ".git" entry or a "*-keypair.json" file anywhere inside, more than
/// `limit` entries, or any folder inside that cannot be read.
bool containsRepositoryOrKeyFile(const std::string& folder, std::size_t limit);

/// Allocated bytes of the regular files below `url`, hidden entries skipped; absent
/// when nothing exists there.
std::optional<std::int64_t> folderSize(const std::filesystem::path& url);
std::optional<FileDate> modificationDate(const std::filesystem::path& url);
/// Latest modification time of the folder and everything in it; absent past `limit`
/// entries or when the folder cannot be read.
std::optional<FileDate> newestModificationDate(const std::filesystem::path& folder, std::size_t limit);
/// Largest first; equal sizes keep their order.
void sortBySize(std::vector<CleanItem>& items);

}  // namespace DiskCleanerKit
