/*
 * Keeps the path and arguments this process was started with and starts a detached copy from them.
 * The record is one optional value behind a mutex, filled by rememberLaunch or else by the first
 * read. A restart releases the instance socket, spawns, and reclaims the socket if the spawn
 * reports a failure.
 */
#include "Relaunch.hpp"

#include <QCoreApplication>

#include "SingleInstance.hpp"

#include <Platform/OwnProcess.hpp>

#include <mutex>
#include <optional>

namespace ZelkorPro::Relaunch {

namespace {

struct Launch {
    std::string path;
    std::vector<std::string> arguments;
};

std::mutex g_mutex;
std::optional<Launch> g_launch;

Launch current() {
    std::lock_guard lock(g_mutex);
    if (!g_launch) g_launch = Launch{Platform::readOwnExecutable(), Platform::readOwnCommandLine()};
    return *g_launch;
}

}  // namespace

void rememberLaunch(int argc, char** argv) {
    // The executable is read and the arguments are copied before locking, so the mutex covers only
    // the assignment.
    Launch launch{Platform::readOwnExecutable(), {}};
    for (int i = 0; i < argc; ++i) launch.arguments.emplace_back(argv[i]);
    std::lock_guard lock(g_mutex);
    g_launch = std::move(launch);
}

std::string executablePath() { return current().path; }

std::vector<std::string> launchArguments() { return current().arguments; }

QString spawnDetached(const std::string& path, const std::vector<std::string>& argv) {
    if (argv.empty()) return QCoreApplication::translate("GeneralSettingsModel", "没有可启动的程序名");
    if (const auto failure = Platform::spawnDetached(path, argv)) return QString::fromLocal8Bit(failure->c_str());
    return {};
}

QString start() {
    const Launch launch = current();
    std::vector<std::string> arguments = launch.arguments;
    // spawnDetached refuses an empty vector, so the path stands in as argv[0].
    if (arguments.empty()) arguments.push_back(launch.path);
    InstanceServer* server = InstanceServer::current();
    if (server) server->release();
    const QString failure = spawnDetached(launch.path, arguments);
    if (!failure.isEmpty() && server) server->reclaim();
    return failure;
}

}  // namespace ZelkorPro::Relaunch
