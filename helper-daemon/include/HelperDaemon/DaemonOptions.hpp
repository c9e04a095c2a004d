#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace HelperDaemon {

/// How the daemon was asked to run. systemd starts it without arguments; the
/// options exist for tests and for diagnosing a machine by hand (as root).
struct DaemonOptions {
    /// Listen on this path instead of the socket systemd passes.
    std::optional<std::filesystem::path> listenPath;
    std::filesystem::path stateDirectory = "/var/lib/zelkor-pro-helper";
    /// "sysfs:<root>" (default "sysfs:/sys") or "sim:<table file>".
    std::string smc = "sysfs:/sys";
    /// The executables a caller may run; by default the installed application.
    std::vector<std::filesystem::path> allowedExecutables;
    /// The group whose members may call besides root.
    std::string helperGroup = "zelkor-pro";
    /// Print the trusted executables, one a line, and exit (checks of an install).
    bool printTrustedPaths = false;
};

/// Parses the command line: --listen PATH, --state-dir DIR, --smc sim:FILE|sysfs:ROOT,
/// --allow-exe PATH (repeatable; replaces the default), --group NAME, --trusted-paths.
/// Without --allow-exe the daemon trusts `installedApplication`, the path the build
/// installs the application at. No value and `error` set for an unknown option or a
/// missing value.
std::optional<DaemonOptions> parseDaemonOptions(const std::vector<std::string>& arguments, std::string& error,
                                                const std::filesystem::path& installedApplication);

/// Runs the daemon until SIGTERM or SIGINT; returns the process exit status.
int runDaemon(const DaemonOptions& options);

}  // namespace HelperDaemon
