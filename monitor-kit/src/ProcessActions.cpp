#include "MonitorKit/ProcessActions.hpp"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <map>
#include <sstream>

#include "Platform/ProcessRecord.hpp"
#include "Platform/Utf8Sanitize.hpp"
#include "MonitorKit/ListeningPortScanner.hpp"
#include "MonitorKit/ProcessGrouping.hpp"

namespace MonitorKit::ProcessActions {

namespace {

class PidFd {
  public:
    explicit PidFd(pid_t pid) : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~PidFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    PidFd(const PidFd&) = delete;
    PidFd& operator=(const PidFd&) = delete;
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

bool waitForExit(int pidfd, std::chrono::milliseconds within) {
    pollfd entry{pidfd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, static_cast<int>(within.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & POLLIN);
}

}  // namespace

std::optional<std::uint64_t> startTicks(std::int32_t pid, const Platform::SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    std::ifstream file(roots.proc / std::to_string(pid) / "stat");
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    auto stat = Platform::parseProcessStat(text.str());
    if (!stat) return std::nullopt;
    return stat->startTicks;
}

TerminationOutcome terminate(std::int32_t pid, std::optional<std::uint64_t> expectedStart, bool force,
                             std::chrono::milliseconds confirmWithin) {
    // Refused before any descriptor is opened: init, the idle task, process-group
    // forms of kill, and this application itself.
    if (pid <= 1 || pid == ::getpid()) return TerminationOutcome::refused;
    PidFd handle(pid);
    if (handle.fd() < 0) return errno == ESRCH ? TerminationOutcome::changed : TerminationOutcome::failed;
    // The descriptor now pins one process; the start time read after opening it
    // tells whether that process is still the one the caller saw.
    if (expectedStart) {
        const auto now = startTicks(pid);
        if (!now || *now != *expectedStart) return TerminationOutcome::changed;
    }
    const int signal = force ? SIGKILL : SIGTERM;
    if (::syscall(SYS_pidfd_send_signal, handle.fd(), signal, nullptr, 0) != 0) {
        if (errno == EPERM) return TerminationOutcome::notPermitted;
        if (errno == ESRCH) return TerminationOutcome::changed;
        return TerminationOutcome::failed;
    }
    if (confirmWithin.count() > 0 && waitForExit(handle.fd(), confirmWithin)) return TerminationOutcome::exited;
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

std::optional<int> threadCount(std::int32_t pid, const Platform::SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    std::ifstream file(roots.proc / std::to_string(pid) / "status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("Threads:", 0) != 0) continue;
        try {
            const int count = std::stoi(line.substr(8));
            if (count >= 1) return count;
        } catch (...) {
        }
        return std::nullopt;
    }
    return std::nullopt;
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
