#pragma once

#include <map>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// The KEY=value pairs of an os-release text. Values may be bare or quoted with
/// double or single quotes; inside double quotes a backslash escapes the next
/// character. Comments, blank lines and malformed lines are skipped.
std::map<std::string, std::string> parseOsRelease(std::string_view text);

/// The operating system's name and version texts.
struct OperatingSystemName {
    std::string name;
    std::string version;
};

/// From <etc>/os-release: NAME (else ID) and VERSION (else VERSION_ID, else
/// BUILD_ID). When the file cannot be read or gives no name, the kernel's uname
/// sysname and release ("Linux", "6.1.0-…"). Never fails.
OperatingSystemName readOperatingSystemName(const SystemRoots& roots = {});

}  // namespace Platform
