#include "MonitorKit/ProcessActions.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <thread>

#include "MonitorKit/ListeningPortScanner.hpp"
#include "MonitorKit/ProcessGrouping.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/ProcessUsage.hpp"
#include "Platform/OwnProcess.hpp"

namespace MonitorKit::ProcessActions {

namespace {

using Clock = std::chrono::steady_clock;

/// A process pinned and checked, ready for its signal.
struct Target {
    std::int32_t pid = 0;
    std::optional<Platform::PinnedProcess> handle;
    std::optional<std::uint64_t> start;
    std::optional<TerminationOutcome> outcome;  ///< set once decided
    std::string nowRuns;                        ///< the program it runs now, for otherProgram
};

Target pin(const ShownProcess& shown) {
    Target target;
    const std::int32_t pid = shown.pid;
    target.pid = pid;
    // Refused before any descriptor is opened: init, the idle task, process-group
    // forms of kill, and this application itself.
    if (pid <= 1 || pid == Platform::ownProcessId()) {
        target.outcome = TerminationOutcome::refused;
        return target;
    }
    if (shown.startTicks == 0) {
        target.outcome = TerminationOutcome::unpinned;
        return target;
    }
    // The pid came from the process table read here; where that table is another pid
    // namespace's, the same number pins another process of ours, or none, and nothing
    // ties the two together.
    if (!Platform::processTableIsOwn()) {
        target.outcome = TerminationOutcome::unpinned;
        return target;
    }
    Platform::PinnedProcess handle(pid);
    if (!handle.valid()) {
        target.outcome = handle.openError() == ESRCH ? TerminationOutcome::gone : TerminationOutcome::failed;
        return target;
    }
    // The descriptor now pins one process; the start time read after opening it
    // tells whether that process is still the one the caller saw. A pid whose
    // stat cannot be read any more was released between the two steps.
    const auto now = Platform::readProcessStateAndStart(pid);
    if (!now) {
        target.outcome = TerminationOutcome::gone;
        return target;
    }
    if (now->startTicks != shown.startTicks) {
        target.outcome = TerminationOutcome::changed;
        return target;
    }
    // A pid handed out again within the clock tick of the shown process's start has
    // its start time too; the lifetime number is the pinned process's own.
    if (shown.lifetime && handle.lifetime() != shown.lifetime) {
        target.outcome = TerminationOutcome::changed;
        return target;
    }
    // A kernel thread ignores the signal or, for a few, dies without anyone to start
    // it again: nothing the user can ask for.
    if (now->kernelThread) {
        target.outcome = TerminationOutcome::refused;
        return target;
    }
    // A row that showed neither a name nor a file does not tell which program it was.
    if (shown.name.empty() && !shown.executable) {
        target.outcome = TerminationOutcome::unpinned;
        return target;
    }
    // The same process may run another program than the one shown: an exec keeps
    // pid and start time. What it runs is read after the pin, as late as can be
    // before the signal.
    const auto record = Platform::readProcessRecord(pid);
    if (!record || record->stat.startTicks != shown.startTicks) {
        target.outcome = record ? TerminationOutcome::changed : TerminationOutcome::gone;
        return target;
    }
    const std::string nameNow = Platform::processName(*record);
    if (!sameProgram(shown, nameNow, record->executable)) {
        target.outcome = TerminationOutcome::otherProgram;
        target.nowRuns = nameNow;
        return target;
    }
    // Another process may move this one into another application's scope at any
    // time, with no exec and no rename.
    if (shown.application) {
        const auto application = Platform::readProcessApplicationId(pid);
        if (!application) {
            target.outcome = TerminationOutcome::gone;
            return target;
        }
        if (*application != shown.application) {
            target.outcome = TerminationOutcome::leftGroup;
            return target;
        }
    }
    target.start = now->startTicks;
    target.handle.emplace(std::move(handle));
    return target;
}

void signal(Target& target, bool force) {
    if (target.outcome) return;
    if (const int error = target.handle->sendSignal(force ? SIGKILL : SIGTERM); error != 0) {
        target.outcome = error == EPERM   ? TerminationOutcome::notPermitted
                         : error == ESRCH ? TerminationOutcome::gone
                                          : TerminationOutcome::failed;
    }
}

/// Whether the pinned process is an unreaped zombie; its stat entry stays until
/// the parent reaps it, and the start time keeps a later process out of it.
bool isZombie(const Target& target) {
    const auto stat = Platform::readProcessStateAndStart(target.pid);
    return stat && stat->startTicks == *target.start && stat->state == 'Z';
}

/// Waits for the exit until `deadline`. A pidfd turns readable when the process
/// exits, before its parent reaps it: a zombie gets the rest of the wait (at most
/// a moment) for its parent to do so.
void settle(Target& target, Clock::time_point deadline) {
    if (target.outcome) return;
    const auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
                        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    };
    // Only the pidfd tells an end: the stat line reads 'Z' as soon as the first
    // thread has ended, while the process lives on in its other threads. An exit
    // already there (an unreaped zombie) makes it readable at once.
    if (!target.handle->waitForExit(left())) {
        target.outcome = TerminationOutcome::stillRunning;
        return;
    }
    const auto reapDeadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(200));
    while (isZombie(target)) {
        if (Clock::now() >= reapDeadline) {
            target.outcome = TerminationOutcome::zombie;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    target.outcome = TerminationOutcome::exited;
}

}  // namespace

Termination terminate(const ShownProcess& shown, bool force, std::chrono::milliseconds confirmWithin) {
    const auto deadline = Clock::now() + confirmWithin;
    Target target = pin(shown);
    signal(target, force);
    settle(target, deadline);
    return {*target.outcome, std::move(target.nowRuns)};
}

namespace {

GroupTermination settleAll(std::vector<Target>& targets, bool force, std::chrono::milliseconds confirmWithin) {
    for (auto& target : targets) signal(target, force);
    const auto deadline = Clock::now() + confirmWithin;
    GroupTermination result;
    for (auto& target : targets) {
        settle(target, deadline);
        result.outcomes.emplace_back(target.pid, *target.outcome);
        if (*target.outcome == TerminationOutcome::otherProgram) result.nowRuns.emplace_back(target.pid, target.nowRuns);
    }
    return result;
}

}  // namespace

GroupTermination terminateGroup(const ProcessGroup& group, bool force, std::chrono::milliseconds confirmWithin) {
    std::vector<Target> targets;
    for (const auto& member : group.members) {
        if (member.pid <= 1) continue;
        if (member.kernelThread) {
            Target refused;
            refused.pid = member.pid;
            refused.outcome = TerminationOutcome::refused;
            targets.push_back(std::move(refused));
            continue;
        }
        targets.push_back(pin(ShownProcess::of(member)));
    }
    return settleAll(targets, force, confirmWithin);
}

std::vector<ListeningPortItem> scanListeningPorts(const Platform::SystemRoots& roots) {
    struct Known {
        std::string name;
        std::optional<std::string> bundlePath;
        std::uint64_t startTicks = 0;
        std::optional<Platform::ExecutableId> executable;
        std::optional<std::uint64_t> lifetime;
    };
    std::map<std::int32_t, Known> known;
    std::vector<ListeningPortItem> items;
    for (const auto& port : ListeningPortScanner::scan(roots)) {
        auto found = known.find(port.pid);
        if (found == known.end()) {
            Known facts;
            auto record = Platform::readProcessRecord(port.pid, roots);
            facts.name = record ? Platform::processName(*record) : "pid " + std::to_string(port.pid);
            facts.bundlePath = ProcessGrouping::bundlePath(record ? record->exePath : std::nullopt);
            if (record) {
                facts.startTicks = record->stat.startTicks;
                facts.executable = record->executable;
                facts.lifetime = Platform::readProcessLifetime(port.pid, facts.startTicks, roots);
            }
            found = known.emplace(port.pid, std::move(facts)).first;
        }
        ListeningPortItem item;
        item.pid = port.pid;
        item.command = found->second.name;
        item.localAddress = port.address;
        item.port = port.port;
        item.proto = std::string(port.proto == PortProtocol::tcp ? "TCP" : "UDP") + (port.isIPv6 ? "6" : "");
        item.bundlePath = found->second.bundlePath;
        item.startTicks = found->second.startTicks;
        item.executable = found->second.executable;
        item.lifetime = found->second.lifetime;
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace MonitorKit::ProcessActions

namespace MonitorKit {

ShownProcess ShownProcess::of(const ProcessReading& reading) {
    return {reading.pid, reading.startTicks, reading.name, reading.executable,
            ProcessGrouping::bundlePath(reading.path) ? std::nullopt : reading.applicationId, reading.lifetime};
}

bool sameProgram(const ShownProcess& shown, std::string_view nameNow,
                 const std::optional<Platform::ExecutableId>& executableNow) {
    if (shown.executable && executableNow) return *shown.executable == *executableNow;
    if (shown.name.empty()) return false;
    return shown.name == nameNow;
}

}  // namespace MonitorKit
