#include "MonitorKit/ProcessActions.hpp"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <map>

#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/Utf8Sanitize.hpp"
#include "MonitorKit/ListeningPortScanner.hpp"
#include "MonitorKit/ProcessGrouping.hpp"

namespace MonitorKit::ProcessActions {

TerminationOutcome terminate(std::int32_t pid, std::optional<std::uint64_t> expectedStart, bool force,
                             std::chrono::milliseconds confirmWithin) {
    // Refused before any descriptor is opened: init, the idle task, process-group
    // forms of kill, and this application itself.
    if (pid <= 1 || pid == ::getpid()) return TerminationOutcome::refused;
    const Platform::PinnedProcess handle(pid);
    if (!handle.valid()) return handle.openError() == ESRCH ? TerminationOutcome::changed : TerminationOutcome::failed;
    // The descriptor now pins one process; the start time read after opening it
    // tells whether that process is still the one the caller saw.
    if (expectedStart) {
        const auto now = Platform::readProcessStartTicks(pid);
        if (!now || *now != *expectedStart) return TerminationOutcome::changed;
    }
    const int signal = force ? SIGKILL : SIGTERM;
    if (const int error = handle.sendSignal(signal); error != 0) {
        if (error == EPERM) return TerminationOutcome::notPermitted;
        if (error == ESRCH) return TerminationOutcome::changed;
        return TerminationOutcome::failed;
    }
    if (confirmWithin.count() > 0 && handle.waitForExit(confirmWithin)) return TerminationOutcome::exited;
    return TerminationOutcome::requested;
}

bool terminateGroup(const ProcessGroup& group, bool force) {
    bool any = false;
    for (const auto& member : group.members) {
        if (member.pid <= 1) continue;
        if (accepted(terminate(member.pid, std::nullopt, force))) any = true;
    }
    return any;
}

std::vector<ListeningPortItem> scanListeningPorts(const Platform::SystemRoots& roots) {
    struct Known {
        std::string name;
        std::optional<std::string> bundlePath;
    };
    std::map<std::int32_t, Known> known;
    std::vector<ListeningPortItem> items;
    for (const auto& port : ListeningPortScanner::scan(roots)) {
        auto found = known.find(port.pid);
        if (found == known.end()) {
            Known facts;
            auto record = Platform::readProcessRecord(port.pid, roots);
            facts.name = record && !record->stat.comm.empty() ? Platform::sanitizeUtf8(record->stat.comm)
                                                              : "pid " + std::to_string(port.pid);
            std::optional<std::string> exe;
            if (record && record->exePath) exe = Platform::sanitizeUtf8(*record->exePath);
            facts.bundlePath = ProcessGrouping::bundlePath(exe);
            found = known.emplace(port.pid, std::move(facts)).first;
        }
        ListeningPortItem item;
        item.pid = port.pid;
        item.command = found->second.name;
        item.localAddress = port.address;
        item.port = port.port;
        item.proto = std::string(port.proto == PortProtocol::tcp ? "TCP" : "UDP") + (port.isIPv6 ? "6" : "");
        item.bundlePath = found->second.bundlePath;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace MonitorKit::ProcessActions
