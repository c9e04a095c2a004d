#include "PrivilegedHelperKit/CatalogTaskExecutor.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "Platform/DefaultRoute.hpp"
#include "Platform/DropCaches.hpp"

namespace PrivilegedHelperKit::CatalogTaskExecutor {

namespace {

// Interface names come from the kernel, but they end up as a program argument of
// a root process: accept only what an interface name can be, and never anything
// that could read as an option.
bool isPlainInterfaceName(const std::string& name) {
    if (name.empty() || name.size() > 15 || name == "." || name == ".." || name.front() == '-') return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                  c == '_' || c == '-' || c == '@' || c == ':';
        if (!ok) return false;
    }
    return true;
}

std::optional<Failure> dropCaches(const std::string& taskID, const std::filesystem::path& procRoot) {
    Platform::SystemRoots roots;
    roots.proc = procRoot;
    if (auto why = Platform::dropPageCaches(roots)) return Failure{taskID, std::move(*why)};
    return std::nullopt;
}

}  // namespace

CommandKit::Environment taskEnvironment() { return {{"PATH", "/usr/sbin:/usr/bin"}, {"LC_ALL", "C"}}; }

std::optional<Failure> run(const PrivilegedTask& task, double timeout) {
    if (task.argv.empty()) return Failure{task.id, "empty argv"};
    std::vector<std::string> arguments(task.argv.begin() + 1, task.argv.end());
    CommandKit::CommandResult result =
        CommandKit::CommandRunner::run(task.argv.front(), arguments, timeout, outputLimit, taskEnvironment(), drainGrace);
    if (result.launchError) {
        // The bare reason ("No such file or directory") does not say what was missing.
        return Failure{task.id, std::filesystem::path(task.argv.front()).filename().string() + ": " + *result.launchError};
    }
    if (auto failure = result.failureDescription()) return Failure{task.id, *failure};
    return std::nullopt;
}

std::optional<Failure> runOnThisPlatform(const PrivilegedTask& task, double timeout, const PlatformOptions& options) {
    if (task.id == "renew-dhcp") {
        auto iface = defaultRouteInterface(options.procRoot);
        if (!iface) return Failure{task.id, "no default route to renew"};
        PrivilegedTask completed = task;
        completed.argv.push_back(*iface);
        return run(completed, timeout);
    }
    if (auto failure = run(task, timeout)) return failure;
    if (task.id == "purge-memory") return dropCaches(task.id, options.procRoot);
    return std::nullopt;
}

std::optional<std::string> defaultRouteInterface(const std::filesystem::path& procRoot) {
    auto iface = Platform::readDefaultRouteInterface(procRoot);
    if (!iface || !isPlainInterfaceName(*iface)) return std::nullopt;
    return iface;
}

}  // namespace PrivilegedHelperKit::CatalogTaskExecutor
