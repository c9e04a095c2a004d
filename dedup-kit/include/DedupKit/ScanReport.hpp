#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace DedupKit {

/// One set of byte-identical files. Each cluster is a set of paths that already
/// share their storage (or a single path); the first path of the first cluster is
/// the keeper the other clusters are folded into.
struct DuplicateGroup {
    DuplicateGroup() = default;
    DuplicateGroup(std::int64_t size, std::vector<std::vector<std::string>> clusters,
                   std::vector<std::int64_t> freed = {})
        : size(size), clusters(std::move(clusters)), freed(std::move(freed)) {}

    std::int64_t size = 0;
    std::vector<std::vector<std::string>> clusters;
    /// Per cluster, the bytes on disk that sharing it with the keeper frees (0 for the
    /// keeper's own cluster); empty when not known, and each cluster then counts `size`.
    std::vector<std::int64_t> freed;
    /// Some of `freed` rests on a stored size the kernel would not tell this user (a
    /// compressed extent without the privilege to read its size): an estimate, made low.
    bool estimated = false;
    /// Per cluster, alongside `freed`, whether that cluster's own figure is such an
    /// estimate; empty when not known, and each cluster then takes `estimated`.
    std::vector<bool> estimatedFreed;
    /// The scan left the group's pages cached for a share that follows at once
    /// (ScanOptions::keepsPagesForShare); the share drops them once the group is done.
    /// Not saved with the report.
    bool pagesCached = false;
    /// Of a group with `pagesCached`, the files that were wholly cached before the scan
    /// read them: their pages stay where they were when the others are let go. Not
    /// saved with the report.
    std::set<std::string> cachedBefore;

    std::vector<std::string> files() const;
    /// What sharing cluster `index` with the keeper frees.
    std::int64_t freedBy(std::size_t index) const;
    /// Whether `freedBy(index)` is an estimate.
    bool estimatedBy(std::size_t index) const;
    /// The first path of the first cluster; empty for a group without any path.
    std::string keeper() const;
    /// Bytes on disk that sharing every cluster with the keeper frees.
    std::int64_t reclaimableBytes() const;
    std::int64_t alreadySharedBytes() const;

    bool operator==(const DuplicateGroup&) const = default;
};

/// The result of one scan: the groups (most reclaimable bytes first) and its counts.
struct ScanReport {
    std::vector<DuplicateGroup> groups;
    std::int64_t filesScanned = 0;
    std::int64_t bytesScanned = 0;
    std::int64_t skipped = 0;
    /// Clusters of clones not offered because the kernel tells who else holds their
    /// storage only to an administrator: what sharing them frees is unknown.
    std::int64_t withheld = 0;
    double seconds = 0;

    /// The groups that can free space, largest first (stable).
    std::vector<DuplicateGroup> actionable() const;
    std::int64_t reclaimableBytes() const;
    std::int64_t alreadySharedBytes() const;

    /// Writes the report as compact JSON, atomically, creating missing folders;
    /// failures are silent.
    void save(const std::filesystem::path& to) const;
    /// The report in a file, or absent when it cannot be read or decoded.
    static std::optional<ScanReport> load(const std::filesystem::path& from);

    bool operator==(const ScanReport&) const = default;
};

void to_json(nlohmann::json& j, const DuplicateGroup& g);
void from_json(const nlohmann::json& j, DuplicateGroup& g);
void to_json(nlohmann::json& j, const ScanReport& r);
void from_json(const nlohmann::json& j, ScanReport& r);

}  // namespace DedupKit
