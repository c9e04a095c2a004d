#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DedupKit/ScanReport.hpp"

namespace DedupKit {

/// The kinds of copies the duplicate screen offers; the raw values are the English
/// display names.
enum class Kind { node, python, build, apps, images, video, audio, archives, documents, other };

const std::vector<Kind>& allKinds();
std::string rawValue(Kind kind);
std::optional<Kind> kindFromRaw(const std::string& raw);
/// The kind of a path from its folder names, then its extension.
Kind kindOf(const std::string& path);

/// One foldable copy: the first path of a cluster after a group's first.
struct Copy {
    Copy() = default;
    /// `freed` unknown counts the size.
    Copy(std::int64_t id, std::int64_t group, std::string path, std::int64_t size, Kind kind,
         std::optional<std::int64_t> freed = std::nullopt)
        : id(id), group(group), path(std::move(path)), size(size), kind(kind), freed(freed.value_or(size)) {}

    std::int64_t id = 0;
    std::int64_t group = 0;
    std::string path;
    std::int64_t size = 0;
    Kind kind = Kind::other;
    /// Bytes on disk that sharing this copy (its whole cluster) with the keeper frees.
    std::int64_t freed = 0;
    /// The files of its cluster: what sharing this copy folds.
    std::int64_t files = 1;
    /// `freed` is an estimate (DuplicateGroup::estimated).
    bool estimated = false;
    bool operator==(const Copy&) const = default;
};

/// One folder of the copies tree; chains of single folders of equal size are merged.
struct FolderNode {
    std::string path;
    std::string name;
    std::int64_t bytes = 0;
    std::int64_t copies = 0;
    std::vector<std::shared_ptr<FolderNode>> children;

    const std::vector<std::shared_ptr<FolderNode>>* childrenOrNil() const {
        return children.empty() ? nullptr : &children;
    }

private:
    friend struct Breakdown;
    std::map<std::string, std::shared_ptr<FolderNode>> index;
    void finish();
};

/// A scan report arranged for the screen: its copies relative to the scanned folder.
struct Breakdown {
    enum class Sort { saved, copies, name };

    std::vector<DuplicateGroup> groups;
    std::vector<Copy> copies;
    std::string root;

    Breakdown(const ScanReport& report, const std::string& root);

    static std::vector<std::pair<Kind, std::int64_t>> byKind(const std::vector<Copy>& copies);
    std::shared_ptr<FolderNode> tree(const std::vector<Copy>& copies) const;
    /// The selection turned back into groups: keeper cluster plus the selected clusters.
    std::vector<DuplicateGroup> groupsToFold(const std::vector<Copy>& selection) const;
    std::vector<std::int64_t> groupsIn(const std::string& folder,
                                       const std::optional<std::set<std::int64_t>>& visible) const;
    std::vector<std::int64_t> find(const std::string& text, const std::vector<std::int64_t>& among, Sort sort) const;
    std::vector<std::string> places(const DuplicateGroup& group) const;

    static std::string rawValue(Sort sort);
    /// File-name order as file managers show it: case-insensitive, digit runs by value.
    static bool naturalLess(const std::string& a, const std::string& b);

private:
    std::string relative(const std::string& path) const;
};

}  // namespace DedupKit
