#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace BaseKit {

/// A set of standardized paths (standardizedPath forms) kept sorted, so that asking
/// whether a path meets one of them costs a few binary searches (one per folder of the
/// path, plus one), not a pass over every entry. Immutable once built; any thread.
class PathIndex {
public:
    PathIndex() = default;
    explicit PathIndex(std::vector<std::string> paths);

    bool empty() const { return m_paths.empty(); }
    std::size_t size() const { return m_paths.size(); }

    /// An entry equals `path` or is one of its folders.
    bool coversPath(std::string_view path) const;
    /// An entry lies below `path`.
    bool holdsEntryBelow(std::string_view path) const;
    /// coversPath or holdsEntryBelow: removing `path` would touch an entry.
    bool touches(std::string_view path) const { return coversPath(path) || holdsEntryBelow(path); }

    bool operator==(const PathIndex&) const = default;

private:
    bool has(std::string_view path) const;
    std::vector<std::string> m_paths;
};

}  // namespace BaseKit
