#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "InstalledAppsKit/InstalledApp.hpp"
#include "Platform/BoundedFile.hpp"
#include "InstalledAppsKit/InfoPlist.hpp"

namespace InstalledAppsKit {

/// Largest property list or keyfile read; real ones are a few KiB.
inline constexpr std::size_t infoFileSizeLimit = 1 << 20;
/// Bytes of an executable's header looked at for its architectures.
inline constexpr std::size_t executableHeaderLimit = 4096;

inline constexpr std::uint32_t cpuTypeArm64 = 0x0100000C;
inline constexpr std::uint32_t cpuTypeX86_64 = 0x01000007;

using Platform::readBoundedFile;

/// The processor types of a Mach-O header (thin, fat or fat64, either byte order);
/// empty when the bytes are not one or are cut short.
std::vector<std::uint32_t> machOArchitectures(std::string_view header);

/// "Universal" for both arm64 and x86-64 or neither, "Apple Silicon" or "Intel" otherwise.
std::string architectureLabelFor(const std::vector<std::uint32_t>& cpuTypes);

/// The label of a bundle's main executable ("Contents/MacOS/<CFBundleExecutable>");
/// "Universal" when there is none.
std::string architectureLabel(const std::filesystem::path& bundle);

/// Whether a bundle belongs to the operating system: listed or resolved below
/// "/System", or an identifier beginning with "com.apple.".
bool isProtectedBundle(const std::filesystem::path& listed, const std::filesystem::path& resolved,
                       std::string_view bundleID);

/// The ".app" bundle at `path`, read from its Info.plist; absent when it is none.
std::optional<InstalledApp> readAppBundle(const std::filesystem::path& path);

/// Every ".app" directly inside `folders`, read from its Info.plist; sizes unknown.
/// Not sorted.
std::vector<InstalledApp> readAppBundles(const std::vector<std::filesystem::path>& folders);

/// Stable sort by name as people expect: case-insensitive, digit runs by value.
void sortByName(std::vector<InstalledApp>& apps);

}  // namespace InstalledAppsKit
