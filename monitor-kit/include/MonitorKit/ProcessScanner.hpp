#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ProcessUsage.hpp"
#include "Platform/SystemRoots.hpp"

namespace MonitorKit {

/// One walk over every process of the machine, shared by all process samplers of
/// the process: samplers whose ticks fall close together get the same walk
/// instead of each reading /proc again. Each sampler still computes its own
/// rates against its own previous pass.
///
/// The static facts of a process (name, path, application) are read once per
/// lifetime, that is per (pid, start time), and again whenever the process's short
/// name in its stat line changes (a rename, or an exec) or the file it runs does
/// (checked every `executableCheckEvery` walks, for a process that ran since its
/// last check); they are forgotten when the pid is gone. The application alone is
/// read again at each process's `scopeCheckEvery`-th walk, idle or not: another
/// process can move it into another scope while it sleeps. Per walk a process costs
/// its stat and statm (and status while the machine swaps), read through one
/// ProcessUsageReader, with one exception: a process that did not run since the
/// last walk. Its CPU time is read every walk from its CPU clock (no file opened),
/// and when it stood still, under the same pid and /proc folder, the stat line is
/// left unread and the rest carried: without running, a process can neither rename
/// itself (the kernel lets only the process's own threads write its name) nor exec
/// nor start a thread. What may still change meanwhile is its resident and swapped
/// memory (reclaim, another process's pages): such a process is read whole at every
/// `idleFullReadEvery`-th walk, spread over the pids, so its memory figures are at
/// most `idleFullReadEvery - 1` walks old (its application `scopeCheckEvery - 1`)
/// and everything else is this walk's. A
/// kernel thread whose run time stood still over its last reads is read only at
/// every fourth walk, its counters carried meanwhile (Entry::readNanos tells when
/// they were read): an idle machine's table is mostly such threads, and one that
/// wakes is read again within a few walks.
///
/// Thread-safe: a walk holds the scanner's lock, so a caller that arrives during
/// a walk waits and then shares its result.
class ProcessScanner {
public:
    using Clock = std::chrono::steady_clock;

    /// One process of a walk. CPU time and the walk's wall time are nanoseconds.
    struct Entry {
        std::int32_t pid = 0;
        std::uint64_t startTicks = 0;  ///< identifies one lifetime of the pid
        std::uint64_t cpuNanos = 0;    ///< user + system CPU time
        /// Of a process that did not run since the last walk, the figures of its last
        /// whole read, at most `idleFullReadEvery - 1` walks ago.
        std::uint64_t residentBytes = 0;
        std::uint64_t footprintBytes = 0;  ///< 0 when the kernel reports none; as residentBytes
        std::shared_ptr<const Platform::ProcessIdentity> identity;
        bool kernelThread = false;
        /// The monotonic time, ns, of the walk that read these counters: this walk's
        /// `wallNanos`, or an earlier walk's for counters carried over.
        std::uint64_t readNanos = 0;
    };

    struct Scan {
        std::uint64_t sequence = 0;   ///< increases with every walk of this scanner
        Clock::time_point time;       ///< when the walk began
        std::uint64_t wallNanos = 0;  ///< the same moment in nanoseconds of the monotonic clock
        bool listed = false;          ///< false: /proc could not be listed; `entries` is empty
        std::vector<Entry> entries;   ///< in ascending pid order
    };

    /// A scanner over `roots.proc`; `now` lets tests drive the clock.
    explicit ProcessScanner(Platform::SystemRoots roots = {}, std::function<Clock::time_point()> now = Clock::now);

    /// The scanner of this machine's /proc, created on first use and never destroyed.
    static ProcessScanner& shared();

    /// A walk newer than the caller's last one (`afterSequence`): the latest walk
    /// when it began at most `sharingWindow` ago, else a new walk.
    std::shared_ptr<const Scan> scan(std::optional<std::uint64_t> afterSequence = std::nullopt);

    /// How many walks this scanner has made.
    std::uint64_t walkCount() const;

    const Platform::SystemRoots& roots() const { return m_roots; }

    static constexpr std::chrono::milliseconds sharingWindow{250};
    /// A process's running file is compared with its known facts at every this
    /// many walks.
    static constexpr std::uint64_t executableCheckEvery = 4;
    /// A process that did not run since the last walk is read whole at every this
    /// many walks (see above); at the others only its CPU clock is read.
    static constexpr std::uint64_t idleFullReadEvery = 4;
    /// How often a process's scope is read again, in walks, spread over the pids; a
    /// multiple of `idleFullReadEvery`, so its turn falls on a whole read. A cgroup
    /// file is dear to make (one line per hierarchy, each path built under the
    /// kernel's cgroup lock): read at every whole read it cost a third more per walk
    /// of 20,000 idle processes, for moves that come seldom; an end checks the scope
    /// at the moment of acting whatever the rows show.
    static constexpr std::uint64_t scopeCheckEvery = 16;
    static_assert(scopeCheckEvery % idleFullReadEvery == 0);

private:
    struct Known {
        std::int32_t pid = 0;
        std::uint64_t startTicks = 0;
        std::shared_ptr<const Platform::ProcessIdentity> identity;
        bool kernelThread = false;
        std::uint64_t cpuNanos = 0;
        std::uint64_t readNanos = 0;
        int unchangedReads = 0;  // reads in a row that found the same CPU time
        std::uint64_t inode = 0;  // of the process's /proc folder at the last walk
        std::uint64_t residentBytes = 0;  // as its last whole read gave them
        std::uint64_t footprintBytes = 0;
        // The CPU time when the running file was last known: a process whose CPU time
        // is still that has run nothing since, so no exec.
        std::uint64_t fileCheckedCpuNanos = 0;
    };

    // A kernel thread idle over this many reads in a row is read at every
    // `idleReadEvery`-th walk only.
    static constexpr int idleAfterReads = 2;
    static constexpr std::uint64_t idleReadEvery = 4;

    std::shared_ptr<const Scan> walkLocked();
    /// Whether a process of the same lifetime now goes by facts other than `known`'s.
    bool programChanged(const Known& known, const Platform::ProcessUsage& usage, std::uint64_t cpuNanos,
                        std::uint64_t sequence, bool& fileChecked) const;

    Platform::SystemRoots m_roots;
    std::function<Clock::time_point()> m_now;
    mutable std::mutex m_mutex;
    Platform::ProcessUsageReader m_reader;
    std::shared_ptr<const Scan> m_latest;
    // Ascending pid, as the walk meets them: matched against the next walk in one
    // sweep, and the two vectors swap roles so a walk allocates nothing for them.
    std::vector<Known> m_identities;
    std::vector<Known> m_nextIdentities;
    std::uint64_t m_walks = 0;
};

}  // namespace MonitorKit
