/*
 * Holds a process by a pidfd, which keeps naming the same process even after its pid is reused,
 * and uses it to signal, wait for exit and read a lifetime number. The object owns the descriptor:
 * moving passes it on and destruction closes it. An object without one keeps the reason in
 * m_openError, and its operations fail without a system call. Thread counts are read by plain pid,
 * with no pin.
 */
#include "Platform/PinnedProcess.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <utility>

#include "Platform/AtomicFile.hpp"
#include "Platform/OwnProcess.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace Platform {

int openProcessHandle(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

// Returns 0 or an errno value, not -1, so callers need not look at errno afterwards.
int signalProcessHandle(int handle, int signal) {
#ifdef SYS_pidfd_send_signal
    return ::syscall(SYS_pidfd_send_signal, handle, signal, nullptr, 0) == 0 ? 0 : errno;
#else
    (void)handle;
    (void)signal;
    return ENOSYS;
#endif
}

PinnedProcess::PinnedProcess(pid_t pid) : m_fd(openProcessHandle(pid)) {
    if (m_fd < 0) m_openError = errno;
}

// Takes ownership of pidfd: the caller must not close it. A negative one is recorded as EBADF.
PinnedProcess PinnedProcess::adopt(int pidfd) {
    PinnedProcess handle;
    handle.m_fd = pidfd < 0 ? -1 : pidfd;
    handle.m_openError = pidfd < 0 ? EBADF : 0;
    return handle;
}

PinnedProcess::~PinnedProcess() {
    if (m_fd >= 0) ::close(m_fd);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
PinnedProcess::PinnedProcess(PinnedProcess&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_openError(other.m_openError) {}

PinnedProcess& PinnedProcess::operator=(PinnedProcess&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_openError = other.m_openError;
    }
    return *this;
}

int PinnedProcess::sendSignal(int signal) const {
    if (m_fd < 0) return EBADF;
    return signalProcessHandle(m_fd, signal);
}

// False covers a timeout, a failed poll and an object without a descriptor, so it does not prove
// the process still runs. A zero wait just tests the present state.
bool PinnedProcess::waitForExit(std::chrono::milliseconds within) const {
    if (m_fd < 0) return false;
    // A pidfd turns readable when its process exits.
    pollfd entry{m_fd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&entry, 1, static_cast<int>(within.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0 && (entry.revents & POLLIN);
}

std::optional<std::uint64_t> PinnedProcess::lifetime() const {
    if (m_fd < 0) return std::nullopt;
    // Only a pidfd of pidfs has an inode of its own per process; older kernels give
    // every pidfd the one anonymous inode.
    constexpr decltype(statfs::f_type) pidfsMagic = 0x50494446;
    struct statfs filesystem {};
    struct stat status {};
    if (::fstatfs(m_fd, &filesystem) != 0 || filesystem.f_type != pidfsMagic) return std::nullopt;
    if (::fstat(m_fd, &status) != 0) return std::nullopt;
    // The inode identifies one process lifetime, which a pid alone cannot.
    return static_cast<std::uint64_t>(status.st_ino);
}

std::optional<std::uint64_t> readProcessLifetime(pid_t pid, std::uint64_t startTicks, const SystemRoots& roots) {
    // The pidfd is opened by pid in our own namespace, while the start time comes from roots.proc.
    // With a foreign table the same number could mean two different processes.
    if (pid < 1 || startTicks == 0 || !processTableIsOwn(roots.proc)) return std::nullopt;
    PinnedProcess handle(pid);
    auto lifetime = handle.lifetime();
    // The start time read after the pin tells the pinned process is the one asked for.
    const auto now = readProcessStateAndStart(pid, roots);
    // If the pid was reused before the pin, the start time read now is the newcomer's and differs
    // from startTicks, so the newcomer's inode is not returned.
    if (!now || now->startTicks != startTicks) return std::nullopt;
    return lifetime;
}

std::optional<int> readThreadCount(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    const auto status = readFile(roots.proc / std::to_string(pid) / "status");
    if (!status) return std::nullopt;
    static constexpr std::string_view kKey = "Threads:";
    const std::string_view text(*status);
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        // Matching at the start of a line keeps a "Threads:" inside another field's value from
        // being taken.
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::nullopt;
        line.remove_prefix(start);
        int count = 0;
        if (std::from_chars(line.data(), line.data() + line.size(), count).ec != std::errc{} || count < 1)
            return std::nullopt;
        return count;
    }
    return std::nullopt;
}

}  // namespace Platform
