#include "MonitorKit/ProcessScanner.hpp"

#include "Platform/ExecutableLink.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessRecord.hpp"

namespace MonitorKit {

namespace {

std::uint64_t ticksToNanos(std::uint64_t ticks) {
    const auto perSecond = static_cast<std::uint64_t>(Platform::clockTicksPerSecond());
    return ticks / perSecond * 1'000'000'000ULL + ticks % perSecond * 1'000'000'000ULL / perSecond;
}

}  // namespace

bool ProcessScanner::programChanged(const Known& known, const Platform::ProcessUsage& usage, std::uint64_t cpuNanos,
                                    std::uint64_t sequence, bool& fileChecked) const {
    // A kernel thread runs no file, and the kernel renames its workers as they
    // change queues: its facts never depend on its name.
    if (usage.kernelThread) return false;
    // An exec sets the short name to the new file's, and a rename sets it too: the
    // stat line, read every walk anyway, tells both at no cost.
    if (usage.comm != known.identity->comm) return true;
    // An exec of a file with the same short name (another python3, a launcher that
    // execs its own copy elsewhere) leaves the stat line as it was: the running
    // file is compared at every few walks, spread over the pids so that no walk
    // pays for all of them.
    if (!known.identity->executable ||
        (sequence + static_cast<std::uint64_t>(known.pid)) % executableCheckEvery != 0)
        return false;
    // An exec is work the process does: a CPU clock (exact to the nanosecond) that
    // stood still since the last comparison says it ran nothing, so ran no other
    // file. The stat line's ticks are too coarse to say so.
    if (m_reader.cpuClocksReadable() && cpuNanos == known.fileCheckedCpuNanos) return false;
    fileChecked = true;
    return Platform::readExecutableId(known.pid, m_roots) != known.identity->executable;
}

ProcessScanner::ProcessScanner(Platform::SystemRoots roots, std::function<Clock::time_point()> now)
    : m_roots(roots), m_now(std::move(now)), m_reader(std::move(roots)) {}

ProcessScanner& ProcessScanner::shared() {
    // Never destroyed: a monitor's loop thread may still be sampling through it when the
    // process leaves by exit() (Qt does when the display goes away), which runs the
    // destructors of statics under that thread.
    static auto* scanner = new ProcessScanner();
    return *scanner;
}

std::uint64_t ProcessScanner::walkCount() const {
    std::lock_guard lock(m_mutex);
    return m_walks;
}

std::shared_ptr<const ProcessScanner::Scan> ProcessScanner::scan(std::optional<std::uint64_t> afterSequence) {
    std::lock_guard lock(m_mutex);
    if (m_latest && (!afterSequence || m_latest->sequence > *afterSequence)) {
        const auto age = m_now() - m_latest->time;
        if (age >= Clock::duration::zero() && age <= sharingWindow) return m_latest;
    }
    m_latest = walkLocked();
    return m_latest;
}

std::shared_ptr<const ProcessScanner::Scan> ProcessScanner::walkLocked() {
    auto scan = std::make_shared<Scan>();
    scan->sequence = ++m_walks;
    scan->time = m_now();
    scan->wallNanos = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(scan->time.time_since_epoch()).count());

    const std::vector<pid_t>& pids = m_reader.listProcessIds();
    const std::vector<std::uint64_t>& inodes = m_reader.listedInodes();
    // An empty listing means /proc is unreadable: there is always at least this process.
    if (pids.empty()) return scan;
    scan->listed = true;
    scan->entries.reserve(pids.size());
    const bool clocks = m_reader.cpuClocksReadable();

    // Swapped-out memory is only in status, a third file per process: read it only
    // while the machine swaps at all.
    const bool swapping = m_reader.swapInUse();
    m_nextIdentities.clear();
    m_nextIdentities.reserve(pids.size());
    auto known = m_identities.cbegin();
    for (std::size_t index = 0; index < pids.size(); ++index) {
        const pid_t pid = pids[index];
        const std::uint64_t inode = inodes[index];
        while (known != m_identities.cend() && known->pid < pid) ++known;
        const bool wasKnown = known != m_identities.cend() && known->pid == pid;
        const std::uint64_t turn = scan->sequence + static_cast<std::uint64_t>(pid);
        // Still listed, so still that thread: a kernel thread's pid is free again only
        // once it has ended, and a listing without it drops it here.
        if (wasKnown && known->kernelThread && known->unchangedReads >= idleAfterReads && turn % idleReadEvery != 0) {
            scan->entries.push_back(
                {pid, known->startTicks, known->cpuNanos, 0, 0, known->identity, true, known->readNanos});
            m_nextIdentities.push_back(*known);
            m_nextIdentities.back().inode = inode;
            continue;
        }
        std::optional<std::uint64_t> clock;
        if (clocks) {
            clock = m_reader.processCpuNanos(pid);
            if (!clock) continue;  // no process holds the pid since the listing
        }
        // The same folder is the same process; a CPU time to the nanosecond as the
        // walk before found it is a process that did not run since. Its turn to have
        // its running file compared is kept unless it ran nothing since the last one.
        if (wasKnown && !known->kernelThread && known->inode == inode && clock && *clock == known->cpuNanos &&
            turn % idleFullReadEvery != 0 &&
            (turn % executableCheckEvery != 0 || *clock == known->fileCheckedCpuNanos)) {
            scan->entries.push_back({pid, known->startTicks, *clock, known->residentBytes, known->footprintBytes,
                                     known->identity, false, scan->wallNanos});
            m_nextIdentities.push_back(*known);
            m_nextIdentities.back().readNanos = scan->wallNanos;
            ++m_nextIdentities.back().unchangedReads;
            continue;
        }
        auto usage = m_reader.read(pid, swapping);
        if (!usage) continue;  // exited since the listing, or not inspectable
        // One source per process for every walk, so that its rate never compares a
        // clock with ticks cut from it.
        const std::uint64_t cpuNanos =
            clock ? *clock : usage->cpuNanos ? *usage->cpuNanos : ticksToNanos(usage->cpuTicks);
        Entry entry{pid,        usage->startTicks,       cpuNanos, usage->residentBytes, usage->footprintBytes, {},
                    usage->kernelThread, scan->wallNanos};
        const bool sameLifetime = wasKnown && known->startTicks == usage->startTicks;
        bool fileChecked = false;
        if (sameLifetime && !programChanged(*known, *usage, cpuNanos, scan->sequence, fileChecked)) {
            entry.identity = known->identity;
            // A process is moved into another application's scope by someone else, at no
            // cost of its own time: its scope is read again on its turn of the rotation.
            if (!usage->kernelThread && turn % scopeCheckEvery == 0) {
                auto application = Platform::readProcessApplicationId(pid, m_roots);
                if (application && *application != entry.identity->applicationId) {
                    auto moved = std::make_shared<Platform::ProcessIdentity>(*entry.identity);
                    moved->applicationId = std::move(*application);
                    entry.identity = std::move(moved);
                }
            }
        } else {
            auto identity = Platform::readProcessIdentity(pid, usage->comm, m_roots);
            // Read once per lifetime (and again at an exec, which keeps it): what tells
            // this process from a newcomer under its pid within the same clock tick.
            if (!usage->kernelThread) identity.lifetime = Platform::readProcessLifetime(pid, usage->startTicks, m_roots);
            entry.identity = std::make_shared<const Platform::ProcessIdentity>(std::move(identity));
            fileChecked = true;
        }
        const int unchanged = sameLifetime && known->cpuNanos == cpuNanos ? known->unchangedReads + 1 : 0;
        m_nextIdentities.push_back({pid, usage->startTicks, entry.identity, usage->kernelThread, cpuNanos,
                                    scan->wallNanos, unchanged, inode, usage->residentBytes, usage->footprintBytes,
                                    fileChecked || !sameLifetime ? cpuNanos : known->fileCheckedCpuNanos});
        scan->entries.push_back(std::move(entry));
    }
    m_identities.swap(m_nextIdentities);
    m_nextIdentities.clear();
    return scan;
}

}  // namespace MonitorKit
