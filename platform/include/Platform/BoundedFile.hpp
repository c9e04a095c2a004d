#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

/// Reads a small file the careful way: a regular file (not through a link at the last
/// component when `noFollow`), opened without blocking so a FIFO planted in its place
/// cannot stall the caller, at most `limit` bytes. Absent otherwise, and when the file
/// changed size while it was read.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit, bool noFollow);

}  // namespace Platform
