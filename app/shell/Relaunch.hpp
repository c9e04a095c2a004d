#pragma once

#include <QString>

#include <string>
#include <vector>

namespace ZelkorPro::Relaunch {

/// Remembers how this process was started: the file of the running binary, resolved
/// now (so a later relaunch starts whatever is installed at that path, and never a
/// deleted old binary), and the whole argument vector with the program name as it was
/// given. Call from main() before QApplication removes the options it consumes.
void rememberLaunch(int argc, char** argv);

/// The resolved path of the running binary and the original argument vector (program
/// name first); read from /proc/self when rememberLaunch() was not called.
std::string executablePath();
std::vector<std::string> launchArguments();

/// Starts `path` with `argv` (argv[0] passed as given, so process lists show the
/// program's own name) in a session of its own, with the standard streams and no
/// other descriptor of ours. Returns once the program has been executed: empty on
/// success, else why it failed.
QString spawnDetached(const std::string& path, const std::vector<std::string>& argv);

/// Starts a new instance the way this one was started. The instance socket is handed
/// over first, so the new instance runs instead of handing its launch back to this
/// one; when the start fails it is taken back. Returns why the start failed, or empty.
QString start();

}  // namespace ZelkorPro::Relaunch
