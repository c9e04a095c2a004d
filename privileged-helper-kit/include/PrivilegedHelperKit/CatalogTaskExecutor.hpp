#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/SystemRoots.hpp"
#include "PrivilegedHelperKit/PrivilegedTask.hpp"

namespace PrivilegedHelperKit::CatalogTaskExecutor {

inline constexpr double defaultTimeout = 300.0;
inline constexpr std::int64_t outputLimit = 262'144;
inline constexpr double drainGrace = 0.5;

/// Why a task did not succeed.
struct Failure {
    std::string taskID;
    std::string reason;

    /// "task <taskID> failed: <reason>".
    std::string description() const { return "task " + taskID + " failed: " + reason; }
    bool operator==(const Failure&) const = default;
};

/// The whole environment of every task program: PATH=/usr/sbin:/usr/bin and
/// LC_ALL=C, so nothing of the daemon's own environment leaks into a root program.
CommandKit::Environment taskEnvironment();

/// Runs `task.argv` through the command runner (absolute path, no shell, no
/// inherited descriptors) with the task environment, the output limit and the
/// drain grace above. No value on success; otherwise the failure with the
/// runner's failure description ("empty argv" for an empty vector, nothing started);
/// a program that could not be started is named by its file name
/// ("resolvectl: No such file or directory").
/// Blocks the calling thread for the whole run.
std::optional<Failure> run(const PrivilegedTask& task, double timeout = defaultTimeout);

/// Where the Linux completions look: the kernel's own tree by default; tests point it
/// at a fixture tree.
struct PlatformOptions {
    std::filesystem::path procRoot = Platform::SystemRoots{}.proc;
};

/// Runs a task of PrivilegedTaskCatalog::all() the way this platform does it:
/// "purge-memory" also writes 3 to <proc>/sys/vm/drop_caches after its program;
/// "renew-dhcp" appends the interface of the kernel's default route (never
/// anything from the caller). Other tasks run exactly as run().
std::optional<Failure> runOnThisPlatform(const PrivilegedTask& task, double timeout = defaultTimeout,
                                         const PlatformOptions& options = {});

/// The interface of the default route with the lowest metric (IPv4 first, then
/// IPv6) read from <proc>/net/route and <proc>/net/ipv6_route; no value when there
/// is none or its name is not a plain interface name.
std::optional<std::string> defaultRouteInterface(
    const std::filesystem::path& procRoot = Platform::SystemRoots{}.proc);

}  // namespace PrivilegedHelperKit::CatalogTaskExecutor
