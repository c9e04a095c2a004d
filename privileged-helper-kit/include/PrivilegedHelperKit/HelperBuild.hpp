#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace PrivilegedHelperKit::HelperBuild {

/// The SHA-256 of a file's content in lower-case hexadecimal; no value when it
/// cannot be read. The daemon reports the digest of the program it started from (the
/// file as the kernel holds it, not whatever now lies at its path), so that the application can tell whether the daemon that
/// answers is the program it ships. Blocking: reads the whole file.
std::optional<std::string> fileDigest(const std::filesystem::path& file);

/// Whether the running daemon is the one the application ships: false when the
/// daemon reports no digest (an older daemon that predates the check), or when both
/// digests are known and differ; true when they match or the shipped program
/// cannot be read (nothing to offer in its place).
bool daemonIsCurrent(const std::optional<std::string>& reportedDigest, const std::optional<std::string>& shippedDigest);

}  // namespace PrivilegedHelperKit::HelperBuild
