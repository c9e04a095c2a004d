#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/ExecutableLink.hpp"
#include "Platform/SystemRoots.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

/// What changes from one sampling pass to the next for one process.
struct ProcessUsage {
    std::string comm;             ///< the kernel's short name (at most 15 bytes), raw bytes
    std::uint64_t cpuTicks = 0;   ///< user + system CPU time (stat fields 14 and 15), clock ticks
    /// The scheduler's own run time in ns (schedstat), read for kernel threads in
    /// place of stat's ticks (cpuTicks then holds this figure in ticks); absent for
    /// every other process. A kernel thread is one task for its whole life, so this
    /// figure is the process's CPU time.
    std::optional<std::uint64_t> cpuNanos;
    bool kernelThread = false;    ///< PF_KTHREAD in stat's flags (field 9)
    std::uint64_t startTicks = 0; ///< start time after boot (stat field 22), clock ticks
    std::uint64_t residentBytes = 0;  ///< resident pages (stat field 24, statm) × page size
    /// The memory charged to the process alone: its anonymous resident pages
    /// (statm resident − shared, which is RssAnon) plus its swapped-out pages (VmSwap
    /// of status, read only while the machine has swap in use). File-backed and
    /// shared pages are left out: they can be dropped and read again. 0 for kernel
    /// threads.
    std::uint64_t footprintBytes = 0;

    bool operator==(const ProcessUsage&) const = default;
};

/// The static facts of one process lifetime.
struct ProcessIdentity {
    /// The process's name by the one naming rule (processName); raw bytes.
    std::string name;
    /// The executable's path without the kernel's " (deleted)" mark, raw bytes; absent
    /// when the exe link cannot be read (another user's process, a kernel thread).
    std::optional<std::string> path;
    /// The desktop application id of the process's systemd scope (see
    /// parseDesktopApplicationId), raw bytes; absent outside an application scope.
    std::optional<std::string> applicationId;
    /// The stat line's short name these facts were read under: a later stat line
    /// with another name means the process renamed itself or ran another program.
    std::string comm = {};
    /// The file the process ran when these facts were read; absent when unreadable.
    std::optional<ExecutableId> executable = std::nullopt;
    /// The process's lifetime number (readProcessLifetime); absent when unknown.
    std::optional<std::uint64_t> lifetime = std::nullopt;

    bool operator==(const ProcessIdentity&) const = default;
};

/// The name, CPU time, start time and resident size of a stat line; the name sits
/// in parentheses and may contain spaces and ")", so the fields are counted from the
/// last ")". Absent when the line is truncated or a field is malformed. The
/// footprint is 0.
std::optional<ProcessUsage> parseProcessUsageStat(std::string_view statText);

/// VmSwap of a status text, in bytes; 0 when it has none.
std::uint64_t parseStatusSwap(std::string_view statusText);

/// Whether a /proc/meminfo text shows swap in use (SwapFree below SwapTotal).
bool parseSwapInUse(std::string_view meminfoText);

/// The desktop application that a /proc/<pid>/cgroup text places the process in:
/// the innermost systemd unit named app[-<launcher>]-<id>[-<random>].scope,
/// app[-<launcher>]-<id>[@<random>].service or app[-<launcher>]-<id>.slice, with
/// the unit-name escapes (\x2d) undone ("app-gnome-org.gnome.Terminal-4242.scope"
/// gives "org.gnome.Terminal", "app-flatpak-org.mozilla.firefox-77.scope" gives
/// "org.mozilla.firefox"). Absent when there is none.
std::optional<std::string> parseDesktopApplicationId(std::string_view cgroupText);

/// Reads the usage of many processes in a row with as little work per process as
/// the kernel allows: /proc is opened once per pass and every file relative to it
/// (openat), read into one buffer kept across calls. On procfs the stat file of a
/// process stays open from one pass to the next and is read again in place, so a
/// steady-state read is one read without any path lookup (another file, status,
/// while the machine swaps). statm, which splits the resident pages into shared
/// and anonymous ones, is read only when the stat line shows that a page may have
/// come or gone (its fault counts, size or resident pages moved) and at least every
/// `splitReuses + 1`-th read; until then the last split stands. A kept file answers only for the
/// process it was opened for: once that process is gone it fails, and a new
/// process under the same pid is opened afresh. A kernel thread (most of the
/// process table of an idle machine) is read in full once; after that only its
/// schedstat, whose three numbers cost the kernel a fraction of a stat line: its
/// name, start and (absent) memory do not change. At most a quarter of the
/// descriptor limit (and at most 1024) stays open; processes beyond that are
/// opened for each read. Not thread-safe: one reader per caller.
class ProcessUsageReader {
  public:
    explicit ProcessUsageReader(SystemRoots roots = {});
    ~ProcessUsageReader();
    ProcessUsageReader(const ProcessUsageReader&) = delete;
    ProcessUsageReader& operator=(const ProcessUsageReader&) = delete;

    /// Opens <proc> for this pass and lists its process ids, ascending; empty when
    /// it cannot be listed. The list stays valid until the next call. The files
    /// kept for processes no longer listed are closed.
    const std::vector<pid_t>& listProcessIds();
    /// The inode of each listed process's folder, in the order of the list. procfs
    /// gives a process's folder a new inode number when another process takes its
    /// pid (the old folder is dropped as its process ends), so the same pid under
    /// the same inode as a pass before is the same process. A folder the kernel
    /// evicted meanwhile comes back under another number: a change says "perhaps
    /// another process", never the other way round.
    const std::vector<std::uint64_t>& listedInodes() const { return m_inodes; }
    /// Whether processCpuNanos can answer: <proc> is a procfs mount of this
    /// process's own pid namespace (the CPU clocks are looked up by the pid as this
    /// process sees it).
    bool cpuClocksReadable() const { return m_cpuClocks; }
    /// The CPU time of the whole process (every thread, those ended included), in
    /// ns, from its CPU clock: the figure stat's user + system time is cut from, read
    /// without opening any file. Absent when no process has the pid now or
    /// cpuClocksReadable is false. The clock is looked up by pid: the caller makes sure
    /// the pid is still the process it means (see listedInodes).
    std::optional<std::uint64_t> processCpuNanos(pid_t pid) const;
    /// Whether the machine has swap in use now (sysinfo(2) on procfs, else
    /// <proc>/meminfo); a pass asks once.
    bool swapInUse();
    /// stat and statm of one process (statm only when stat shows resident pages),
    /// and with `withSwap` the VmSwap of status.
    /// Absent when stat cannot be read (the process is gone or the pid below 1); a
    /// missing statm or status counts as 0.
    std::optional<ProcessUsage> read(pid_t pid, bool withSwap);
    /// How many files the reader keeps open between passes now.
    std::size_t keptFileCount() const;
    /// How many times a statm was read so far.
    std::size_t statmReads() const;

    /// How many reads in a row may take a process's last statm split while its
    /// stat line stays the same.
    static constexpr int splitReuses = 7;

  private:
    /// The files of one process kept open between passes.
    struct Kept {
        pid_t pid = 0;
        int stat = -1;
        int schedstat = -1;  // kernel threads only: then stat is not read again
        std::string comm;    // of a kernel thread, from its one stat read
        std::uint64_t startTicks = 0;
    };

    /// What a stat line says of a process's mapped pages: minor and major faults,
    /// virtual size and resident pages. No page is mapped without a fault, and none
    /// unmapped without the size or the resident count moving; newer kernels give
    /// stat's resident count as a quick estimate, though, which a release of a few
    /// pages (madvise) may leave as it was: the bounded reuse takes those in.
    using MemoryMark = std::array<std::uint64_t, 4>;
    /// A process's last statm split, for as long as its mark stays.
    struct Split {
        pid_t pid = 0;
        std::uint64_t startTicks = 0;
        MemoryMark mark{};
        std::uint64_t residentBytes = 0;  // statm's, which newer kernels count exactly
        std::uint64_t anonymousBytes = 0;
        int reuses = 0;  // reads left before statm is read again anyway
    };

    bool fill(int fd, bool positional);
    Split* findSplit(pid_t pid);
    void keepSplit(pid_t pid, std::uint64_t startTicks, const MemoryMark& mark, std::uint64_t residentBytes,
                   std::uint64_t anonymousBytes);
    void dropSplit(pid_t pid);
    bool readAt(const char* relative, int* kept = nullptr);
    bool readKept(int fd);
    Kept* findKept(pid_t pid);
    Kept& addKept(pid_t pid, int statFd);
    std::optional<std::uint64_t> readSchedRunTime(const char* relative, Kept* kept);
    void dropKept(pid_t pid);
    void closeKept(Kept& kept);
    std::string_view text() const { return {m_storage.data(), m_length}; }

    SystemRoots m_roots;
    UniqueFd m_procFd;  // <proc> for the current pass; the base of every openat
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
    bool m_keepsFiles = false;  // <proc> is a procfs mount
    std::vector<char> m_dirents;  // getdents64 buffer, kept across passes
    std::vector<char> m_storage;  // grows to the largest file read, never shrinks
    std::size_t m_length = 0;
    std::vector<pid_t> m_pids;
    std::vector<std::uint64_t> m_inodes;  // of m_pids' folders, index for index
    std::vector<std::pair<pid_t, std::uint64_t>> m_listing;  // a pass's getdents, before sorting
    bool m_cpuClocks = false;
    std::vector<Kept> m_kept;  // ascending pid
    std::vector<Split> m_splits;  // ascending pid
    std::size_t m_statmReads = 0;
    std::size_t m_keptFiles = 0;
    std::size_t m_fileBudget = 0;
};

/// Reads the exe link and cgroup of <proc>/<pid>, given the short name from stat.
ProcessIdentity readProcessIdentity(pid_t pid, std::string_view comm, const SystemRoots& roots = {});

/// The desktop application <proc>/<pid>/cgroup places the process in now (as
/// ProcessIdentity::applicationId); the outer absence means the file could not be read.
/// A process is moved between scopes without running, so nothing else tells a move.
std::optional<std::optional<std::string>> readProcessApplicationId(pid_t pid, const SystemRoots& roots = {});

}  // namespace Platform
