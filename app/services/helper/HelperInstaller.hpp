#pragma once

#include <QString>
#include <optional>
#include <string>

#include "CommandKit/CommandResult.hpp"

namespace ZelkorPro::HelperInstaller {

/// Where the installed application finds the daemon's installer: next to the installed
/// daemon, as the build placed it (a CMake setting).
std::string defaultPath();

/// What to tell the user about one installer run (`program` is pkexec, or the installer
/// itself when the application runs as root); absent when it succeeded. Through pkexec,
/// pkexec's own exit codes get their meaning (126: the password prompt was dismissed or
/// refused; 127: no way to ask for it); otherwise the installer's last line of standard
/// error, or the runner's description.
std::optional<QString> describeFailure(const CommandKit::CommandResult& result, const std::string& program,
                                       bool throughPkexec = true);

}  // namespace ZelkorPro::HelperInstaller
