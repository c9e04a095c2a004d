// Finds the very file a share's record names, wherever its folder now lists it.
#include "FoldedFile.hpp"

#include <vector>

#include "DedupKit/FileSystem.hpp"
#include "PathAt.hpp"
#include "Platform/FolderListing.hpp"

namespace DedupKit::detail {
namespace {

bool is(const std::string& name, const FileIdentity& identity) {
    const auto now = FileSystem::identity(name);
    return now && identity.sameFile(*now);
}

}  // namespace

// Both known names are tried before either folder is listed, so a file that has not moved costs no
// listing.
std::optional<std::string> FoldedFileFinder::find(const FoldResult& line) {
    if (!line.identity) return std::nullopt;
    std::vector<std::string> names{line.path};
    if (line.movedTo) names.push_back(*line.movedTo);
    for (const auto& name : names)
        if (is(name, *line.identity)) return name;
    for (const auto& name : names) {
        const auto& inFolder = listed(parentPath(name));
        // The inode only narrows the candidates: numbers are reused and repeat across file
        // systems, so `is` compares the identity as it stands now before a name is returned.
        const auto [from, to] = inFolder.equal_range(line.identity->inode);
        for (auto it = from; it != to; ++it)
            if (is(it->second, *line.identity)) return it->second;
    }
    return std::nullopt;
}

const std::multimap<std::uint64_t, std::string>& FoldedFileFinder::listed(const std::string& folder) {
    // The entry goes in before the listing, so a folder that cannot be read stays as an empty map
    // and is not tried again.
    auto [it, fresh] = m_folders.try_emplace(folder);
    if (!fresh) return it->second;
    const auto names = Platform::listFolderNames(folder, Platform::HiddenEntries::include);
    if (!names) return it->second;
    // "/a" becomes "/a/", while "/" stays as it is and gives no double slash.
    const std::string prefix = folder.size() > 1 && folder.back() != '/' ? folder + "/" : folder;
    for (const auto& name : *names)
        if (const auto st = FileSystem::stat(prefix + name)) it->second.emplace(st->inode, prefix + name);
    return it->second;
}

}  // namespace DedupKit::detail
