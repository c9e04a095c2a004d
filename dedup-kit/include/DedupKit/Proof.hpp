#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DedupKit {

/// Whether the members of a group still hold the same contents, and how many
/// separate stored copies they occupy.
struct GroupCheck {
    struct File {
        std::string path;
        bool exists = false;  ///< a regular file (not followed) of the expected size
        std::optional<std::string> sha256;
        std::optional<std::string> storage;
        bool operator==(const File&) const = default;
    };
    std::vector<File> files;

    bool allIdentical() const;
    std::int64_t missing() const;
    std::int64_t storedCopies() const;
};

namespace Proof {
/// Examines every path in parallel: status, whole-file SHA-256 and storage key; a
/// file whose size no longer matches is missing and is not read. Never fails.
GroupCheck check(const std::vector<std::string>& paths, std::int64_t size);
}

}  // namespace DedupKit
