#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace FullCleanerKit {

/// Largest Info.plist read; real ones are a few KiB.
inline constexpr std::size_t infoPlistSizeLimit = 1 << 20;

/// The "CFBundleIdentifier" string of an XML or binary property list at `path`.
/// The file must be a regular file no larger than the limit; it is opened without
/// blocking (a FIFO planted in a bundle cannot stall the scan). Absent on any doubt.
std::optional<std::string> readBundleIdentifier(const std::filesystem::path& path);

}  // namespace FullCleanerKit
