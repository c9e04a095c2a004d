#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Platform {

/// The names of the extended attributes of `path` itself (a link as the link), in the
/// file system's order; none on a file system without them. Absent when they cannot
/// be read, or kept changing while read.
std::optional<std::vector<std::string>> extendedAttributeNames(const std::string& path);

/// The value of the extended attribute `name` of `path` itself; absent when it has no
/// such attribute or it cannot be read.
std::optional<std::string> extendedAttribute(const std::string& path, const std::string& name);

}  // namespace Platform
