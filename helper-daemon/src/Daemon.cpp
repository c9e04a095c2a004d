/*
 * Runs the daemon from parsed options to its exit code. It opens the hardware transport and then
 * the listening socket, giving up with 1 if either fails, and builds the service and the caller
 * gate that the socket server calls back into. The server runs on the calling thread while a
 * second thread waits for a stop signal.
 */
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <thread>

#include "HelperDaemon/CallerGate.hpp"
#include "HelperDaemon/DaemonOptions.hpp"
#include "HelperDaemon/HelperService.hpp"
#include "HelperDaemon/RequestHandler.hpp"
#include "Platform/HelperSocketServer.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/SimulatedSmc.hpp"
#include "Platform/SysfsSmcBridge.hpp"
#include "PrivilegedHelperKit/HelperBuild.hpp"
#include "PrivilegedHelperKit/HelperIdentity.hpp"

namespace HelperDaemon {

namespace {

// The daemon's version as its embedded information reports it.
constexpr const char* daemonVersion = "1.0";

// Under systemd, standard error goes to the journal; one write per line keeps
// lines of concurrent connections whole.
void logLine(const std::string& line) {
    // One mutex for the whole process, since the service, the gate and this function all log
    // through here.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string text = line + "\n";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

std::unique_ptr<Platform::SmcTransport> makeTransport(const DaemonOptions& options, std::string& error) {
    if (options.smc.rfind("sim:", 0) == 0) {
        return Platform::SimulatedSmc::fromFile(options.smc.substr(4), /*persist=*/true, &error);
    }
    Platform::SysfsSmcBridge::Options bridge;
    // What does not start with "sim:" is taken to start with "sysfs:", six characters, so
    // "sysfs:/sys" gives "/sys". parseDaemonOptions() accepts only these two prefixes.
    bridge.sysRoot = options.smc.substr(6);
    bridge.automaticModeStore = options.stateDirectory / "fan-automatic-modes.json";
    return std::make_unique<Platform::SysfsSmcBridge>(bridge);
}

int takeListeningSocket(const DaemonOptions& options, std::string& error) {
    // A path given with --listen wins, and sockets passed by systemd are then not looked at.
    if (options.listenPath) return Platform::listenOnUnixPath(*options.listenPath, 0660, &error);
    int count = 0;
    if (const int fd = Platform::inheritedListeningSocket(&count); fd >= 0) return fd;
    error = count > 1 ? "systemd passed more than one socket"
                      : "no listening socket: start through zelkor-pro-helper.socket or pass --listen PATH";
    return -1;
}

}  // namespace

int runDaemon(const DaemonOptions& options) {
    // Signals are taken by one thread with sigwait; every other thread inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    // This must come before any thread starts: in a thread without the mask, SIGTERM would end the
    // process at once instead of reaching sigwait.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::string error;
    auto transport = makeTransport(options, error);
    if (!transport) {
        logLine("ZelkorProHelper: " + error);
        return 1;
    }
    int listenFd = takeListeningSocket(options, error);
    if (listenFd < 0) {
        logLine("ZelkorProHelper: " + error);
        return 1;
    }

    HelperService::Options serviceOptions;
    serviceOptions.stateDirectory = options.stateDirectory;
    serviceOptions.smc = std::move(transport);
    serviceOptions.version = daemonVersion;
    // Taken now: a later upgrade replaces the file, not the program this process runs.
    serviceOptions.executableDigest = PrivilegedHelperKit::HelperBuild::fileDigest(Platform::ownProgramImage()).value_or("");
    serviceOptions.log = logLine;
    HelperService service(std::move(serviceOptions));

    CallerGate gate(Platform::CallerPolicyFiles{options.allowedExecutables, options.helperGroup}, logLine);
    Platform::HelperSocketServer::Options serverOptions;
    // The callbacks hold references, so the service and the gate are declared before the server
    // and outlive it. Admission and recheck share one gate, and so the same log windows.
    serverOptions.admit = [&gate](int fd) { return gate.admit(fd); };
    serverOptions.recheck = [&gate](int fd) { return gate.admit(fd); };
    serverOptions.tick = [&gate] { gate.flushLog(); };
    serverOptions.handle = [&service](const nlohmann::json& request) { return handleRequest(service, request); };
    Platform::HelperSocketServer server(listenFd, std::move(serverOptions));

    // The thread uses the server by reference and must be joined before this function returns.
    std::thread signalWaiter([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.stop();
    });

    logLine("ZelkorProHelper: listening on " + std::string(PrivilegedHelperKit::HelperIdentity::machServiceName));
    server.run();
    // run() also returns when the listening socket fails; wake the waiter in every case.
    ::kill(Platform::ownProcessId(), SIGTERM);
    // If a signal already stopped the server, the extra SIGTERM stays blocked and pending and does
    // nothing.
    signalWaiter.join();
    return 0;
}

}  // namespace HelperDaemon
