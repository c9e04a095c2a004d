#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace Platform {

/// Whether a careful read may follow a symbolic link at the last component.
enum class LastLink { follow, refuse };

/// Reads a small file of the user's the careful way: a regular file only, opened
/// without blocking (a FIFO cannot stall a scan), at most `limit` bytes, and with
/// `LastLink::refuse` never through a link at the last component. Absent otherwise,
/// also when the file shrank while it was read.
std::optional<std::string> readBoundedFile(const std::filesystem::path& path, std::size_t limit,
                                           LastLink lastLink = LastLink::follow);

}  // namespace Platform
