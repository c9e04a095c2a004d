#include "Relaunch.hpp"

#include "SingleInstance.hpp"

#include <Platform/AtomicFile.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

extern char** environ;

namespace ZelkorPro::Relaunch {

namespace {

struct Launch {
    std::string path;
    std::vector<std::string> arguments;
};

std::mutex g_mutex;
std::optional<Launch> g_launch;

std::string runningBinary() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "/proc/self/exe";
    std::string path(buffer, static_cast<std::size_t>(n));
    // Once the file has been replaced the link names the old one with this mark.
    constexpr std::string_view deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::vector<std::string> commandLine() {
    const auto text = Platform::readFile("/proc/self/cmdline");
    std::vector<std::string> arguments;
    if (!text) return arguments;
    std::size_t start = 0;
    while (start < text->size()) {
        const std::size_t end = text->find('\0', start);
        arguments.push_back(text->substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return arguments;
}

Launch current() {
    std::lock_guard lock(g_mutex);
    if (!g_launch) g_launch = Launch{runningBinary(), commandLine()};
    return *g_launch;
}

}  // namespace

void rememberLaunch(int argc, char** argv) {
    Launch launch{runningBinary(), {}};
    for (int i = 0; i < argc; ++i) launch.arguments.emplace_back(argv[i]);
    std::lock_guard lock(g_mutex);
    g_launch = std::move(launch);
}

std::string executablePath() { return current().path; }

std::vector<std::string> launchArguments() { return current().arguments; }

QString spawnDetached(const std::string& path, const std::vector<std::string>& argv) {
    if (argv.empty()) return QStringLiteral("No program name");
    std::vector<char*> pointers;
    for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Descriptors of ours that lack close-on-exec (sockets, locks) must not leak in.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    posix_spawnattr_setsigmask(&attributes, &nothingBlocked);
    // A session of its own: the new instance outlives this one and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // glibc reports a failed exec here, so success means the program runs.
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return QString::fromLocal8Bit(std::strerror(rc));
    return {};
}

QString start() {
    const Launch launch = current();
    std::vector<std::string> arguments = launch.arguments;
    if (arguments.empty()) arguments.push_back(launch.path);
    InstanceServer* server = InstanceServer::current();
    if (server) server->release();
    const QString failure = spawnDetached(launch.path, arguments);
    if (!failure.isEmpty() && server) server->reclaim();
    return failure;
}

}  // namespace ZelkorPro::Relaunch
