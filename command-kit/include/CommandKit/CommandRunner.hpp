#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CommandKit/CommandResult.hpp"

namespace CommandKit {

using Environment = std::map<std::string, std::string>;

/// Runs one external program to completion: never through a shell, never searching
/// PATH. The executable must be an absolute path; anything else is refused with a
/// launch error. The child gets /dev/null as standard input, its own process group,
/// and no descriptor of the caller besides its three standard streams.
namespace CommandRunner {

inline constexpr double defaultTimeout = 60.0;
inline constexpr std::int64_t defaultOutputLimit = 8'388'608;
inline constexpr double defaultDrainGrace = 0.5;

/// Blocks the calling thread until the run is over. Never throws. `timeout` counts
/// from the start (negative or NaN counts as 0); `outputLimit` is one byte budget for
/// both streams; `environment`, when given, is the child's whole environment;
/// `drainGrace` bounds reading after the program exited (negative or NaN counts as 0).
/// On a time-out or once output overflows the budget, the program's process group gets
/// SIGTERM, then SIGKILL 0.5 s later, and whatever is left of the group is killed when
/// the run returns; 3 s after the SIGTERM the runner gives up (exit code -1) and a
/// background reaper collects the child later. Descendants of a program that ended on
/// its own are left alone: reading just stops `drainGrace` after the exit.
CommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                  double timeout = defaultTimeout, std::int64_t outputLimit = defaultOutputLimit,
                  const std::optional<Environment>& environment = std::nullopt,
                  double drainGrace = defaultDrainGrace);

/// Runs on a thread of its own with a drain grace of 0.5 s, so it never waits behind
/// other work of the process (threads are bounded; past the bound runs queue). The
/// future becomes ready exactly once with the result. Cannot be cancelled.
std::future<CommandResult> runAsync(const std::string& executable, const std::vector<std::string>& arguments,
                                    double timeout = defaultTimeout,
                                    std::int64_t outputLimit = defaultOutputLimit,
                                    const std::optional<Environment>& environment = std::nullopt);

/// The same, calling `completion` with the result on the run's thread (on the
/// caller's thread, with a launch error, only when no thread could be started).
void runAsync(const std::string& executable, const std::vector<std::string>& arguments, double timeout,
              std::int64_t outputLimit, const std::optional<Environment>& environment,
              std::function<void(CommandResult)> completion);

}  // namespace CommandRunner
}  // namespace CommandKit
