#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "DedupKit/Journal.hpp"

namespace DedupKit::detail {

// Where the file a line names is now, found as the kernel names it (its identity): at
// the recorded name, at the name it had when its fold ended, or renamed within either
// one's folder. Each folder is listed once per finder, only for a file missing at its
// names. Absent for a line that names no file by its identity.
class FoldedFileFinder {
public:
    std::optional<std::string> find(const FoldResult& line);

private:
    const std::multimap<std::uint64_t, std::string>& listed(const std::string& folder);
    std::map<std::string, std::multimap<std::uint64_t, std::string>> m_folders;
};

}  // namespace DedupKit::detail
