#include "Platform/ProcessUsage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <vector>

#include "Platform/ExecutableLink.hpp"
#include "Platform/ProcessCgroup.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace Platform {

namespace {

// One small procfs file; a pass reads a few hundred of these, so no 64 KiB buffer
// and no std::filesystem on the way.
bool readSmallFile(const std::string& path, std::string& out) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    std::array<char, 4096> buffer;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        out.append(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

std::uint64_t pageBytes() {
    static const std::uint64_t size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return static_cast<std::uint64_t>(value > 0 ? value : 4096L);
    }();
    return size;
}

// A kernel thread's schedstat time in the stat line's unit, so that either field
// stays one continuous counter.
std::uint64_t nanosToTicks(std::uint64_t nanos) {
    const auto perSecond = static_cast<std::uint64_t>(clockTicksPerSecond());
    return nanos / 1'000'000'000ULL * perSecond + nanos % 1'000'000'000ULL * perSecond / 1'000'000'000ULL;
}

template <class T>
bool parseNumber(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

std::optional<std::string> readLink(const std::string& path) {
    // Read into the stack and copied at its length: a 4 KiB string cut to the link's
    // length would keep its whole capacity for as long as the path is kept, which is
    // a process's lifetime for every process of the machine.
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::uint64_t kilobytesOf(std::string_view status, std::string_view key) {
    std::size_t at = 0;
    while ((at = status.find(key, at)) != std::string_view::npos) {
        if (at == 0 || status[at - 1] == '\n') break;
        at += key.size();
    }
    if (at == std::string_view::npos) return 0;
    std::string_view rest = status.substr(at + key.size());
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return 0;
    rest.remove_prefix(start);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (error != std::errc{}) return 0;
    return value * 1024;
}

// systemd escapes bytes outside [A-Za-z0-9:_.] in unit names as \xNN.
std::string unescapeUnitName(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            unsigned value = 0;
            auto [end, error] = std::from_chars(text.data() + i + 2, text.data() + i + 4, value, 16);
            if (error == std::errc{} && end == text.data() + i + 4) {
                out.push_back(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> applicationIdOfUnit(std::string_view unit) {
    if (!unit.starts_with("app-")) return std::nullopt;
    std::string_view body = unit.substr(4);
    if (body.ends_with(".scope")) {
        body.remove_suffix(6);
        // The random part is required for scopes: the id ends at the last '-'.
        const auto dash = body.rfind('-');
        if (dash == std::string_view::npos) return std::nullopt;
        body = body.substr(0, dash);
    } else if (body.ends_with(".service")) {
        body.remove_suffix(8);
        if (const auto at = body.find('@'); at != std::string_view::npos) body = body.substr(0, at);
    } else if (body.ends_with(".slice")) {
        body.remove_suffix(6);
    } else {
        return std::nullopt;
    }
    // The id itself has its dashes escaped, so a plain '-' left here separates the
    // launcher ("gnome", "kde", "flatpak") from the id.
    if (const auto dash = body.find('-'); dash != std::string_view::npos) body = body.substr(dash + 1);
    if (body.empty()) return std::nullopt;
    return unescapeUnitName(body);
}

}  // namespace

namespace {

// The stat line's usage and, when `mark` is given, the figures that move whenever a
// page is mapped or unmapped (see ProcessUsageReader::MemoryMark).
std::optional<ProcessUsage> parseUsage(std::string_view text, std::array<std::uint64_t, 4>* mark) {
    // Numbered as in proc(5): 10 minflt, 12 majflt, 14 utime, 15 stime, 22 starttime,
    // 23 vsize, 24 rss (resident pages).
    const auto line = parseProcessStatLine(text, 24);
    if (!line) return std::nullopt;
    const auto user = line->number<std::uint64_t>(14);
    const auto system = line->number<std::uint64_t>(15);
    const auto start = line->number<std::uint64_t>(22);
    const auto residentPages = line->number<std::uint64_t>(24);
    const auto flags = line->number<std::uint64_t>(9);
    if (!user || !system || !start || !residentPages || !flags) return std::nullopt;
    ProcessUsage usage;
    constexpr std::uint64_t kernelThreadFlag = 0x00200000;  // PF_KTHREAD
    usage.kernelThread = (*flags & kernelThreadFlag) != 0;
    usage.comm = std::string(line->comm());
    usage.cpuTicks = *user + *system;
    usage.startTicks = *start;
    usage.residentBytes = *residentPages * pageBytes();
    if (mark != nullptr) {
        // A field that does not parse makes a mark that matches no other.
        const auto minor = line->number<std::uint64_t>(10);
        const auto major = line->number<std::uint64_t>(12);
        const auto size = line->number<std::uint64_t>(23);
        if (minor && major && size) *mark = {*minor, *major, *size, *residentPages};
        else *mark = {~0ULL, ~0ULL, ~0ULL, ~0ULL};
    }
    return usage;
}

}  // namespace

std::optional<ProcessUsage> parseProcessUsageStat(std::string_view text) { return parseUsage(text, nullptr); }

std::uint64_t parseStatusSwap(std::string_view status) {
    return kilobytesOf(status, "VmSwap:");
}

bool parseSwapInUse(std::string_view meminfo) {
    return kilobytesOf(meminfo, "SwapFree:") < kilobytesOf(meminfo, "SwapTotal:");
}

std::optional<std::string> parseDesktopApplicationId(std::string_view cgroupText) {
    return parseSystemdCgroup(cgroupText).find([](const std::vector<std::string_view>& components) {
        // The innermost application unit wins (a terminal's child scope, for example).
        for (auto it = components.rbegin(); it != components.rend(); ++it)
            if (auto id = applicationIdOfUnit(*it)) return id;
        return std::optional<std::string>();
    });
}

namespace {

// How many files a reader may keep open between passes: a quarter of the
// process's descriptor limit, so that the rest of the program keeps the room it
// had, and never more than 1024 (each kept procfs file also holds a page of kernel
// memory for its text).
std::size_t keptFileBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 1024;
    return static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur / 4, 1024));
}

}  // namespace

ProcessUsageReader::ProcessUsageReader(SystemRoots roots)
    : m_roots(std::move(roots)), m_storage(4096), m_fileBudget(keptFileBudget()) {}

ProcessUsageReader::~ProcessUsageReader() {
    for (Kept& kept : m_kept) closeKept(kept);
}

const std::vector<pid_t>& ProcessUsageReader::listProcessIds() {
    // Opened anew for every pass: a descriptor kept from an earlier pass would go on
    // reading a folder that has since been replaced (another mount, a moved root).
    m_procFd.reset(::open(m_roots.proc.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    m_pids.clear();
    m_inodes.clear();
    struct stat folder {};
    if (!m_procFd.valid() || ::fstat(m_procFd.get(), &folder) != 0) return m_pids;
    if (folder.st_dev != m_folderDevice || folder.st_ino != m_folderInode) {
        m_folderDevice = folder.st_dev;
        m_folderInode = folder.st_ino;
        // Only procfs says "gone" through a file kept open: a fixture tree's files go
        // on reading whatever they held, so there every pass opens them again.
        struct statfs filesystem {};
        m_keepsFiles = ::fstatfs(m_procFd.get(), &filesystem) == 0 && filesystem.f_type == PROC_SUPER_MAGIC;
        // A procfs of another pid namespace numbers the processes otherwise than the
        // CPU clocks do: there "self" names this process under another number, or
        // nothing.
        std::array<char, 16> self{};
        const ssize_t length = ::readlinkat(m_procFd.get(), "self", self.data(), self.size() - 1);
        pid_t shown = 0;
        m_cpuClocks = m_keepsFiles && length > 0 &&
                      parseNumber(std::string_view(self.data(), static_cast<std::size_t>(length)), shown) &&
                      shown == ::getpid();
    }

    // Every pass lists the folder whole. Nothing cheaper tells for sure that no
    // process appeared: loadavg's last pid comes back to the same number when pids
    // are handed out again from a lower one (ns_last_pid, a checkpoint restored).
    if (m_dirents.empty()) m_dirents.resize(32768);
    m_listing.clear();
    for (;;) {
        const ssize_t n = ::getdents64(m_procFd.get(), m_dirents.data(), m_dirents.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(m_dirents.data() + at);
            at += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9') continue;
            pid_t pid = 0;
            if (parseNumber(std::string_view(name), pid) && pid > 0) m_listing.emplace_back(pid, entry->d_ino);
        }
    }
    // procfs lists in ascending pid already; a fixture tree lists in any order.
    if (!std::is_sorted(m_listing.begin(), m_listing.end())) std::sort(m_listing.begin(), m_listing.end());
    m_pids.reserve(m_listing.size());
    m_inodes.reserve(m_listing.size());
    for (const auto& [pid, inode] : m_listing) {
        m_pids.push_back(pid);
        m_inodes.push_back(inode);
    }

    // The files of processes no longer listed are closed: their processes are gone.
    auto listed = m_pids.begin();
    auto keep = m_kept.begin();
    for (Kept& kept : m_kept) {
        listed = std::lower_bound(listed, m_pids.end(), kept.pid);
        if (m_keepsFiles && listed != m_pids.end() && *listed == kept.pid) *keep++ = kept;
        else closeKept(kept);
    }
    m_kept.erase(keep, m_kept.end());
    listed = m_pids.begin();
    std::erase_if(m_splits, [&](const Split& split) {
        listed = std::lower_bound(listed, m_pids.end(), split.pid);
        return listed == m_pids.end() || *listed != split.pid;
    });
    return m_pids;
}

std::optional<std::uint64_t> ProcessUsageReader::processCpuNanos(pid_t pid) const {
    if (!m_cpuClocks || pid < 1) return std::nullopt;
    // The clock id of a process's CPU time as the kernel encodes it (the inverted pid
    // above three bits; 2 is the scheduler's run time): what clock_getcpuclockid
    // gives, without the clock_getres it makes to check the pid.
    constexpr clockid_t schedulerClock = 2;
    const auto clock = static_cast<clockid_t>((~static_cast<clockid_t>(pid) << 3) | schedulerClock);
    timespec time{};
    if (::clock_gettime(clock, &time) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(time.tv_nsec);
}

bool ProcessUsageReader::fill(int fd, bool positional) {
    m_length = 0;
    for (;;) {
        if (m_storage.size() - m_length < 1024) m_storage.resize(m_storage.size() * 2);
        const std::size_t room = m_storage.size() - m_length;
        const ssize_t n = positional ? ::pread(fd, m_storage.data() + m_length, room, static_cast<off_t>(m_length))
                                     : ::read(fd, m_storage.data() + m_length, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            m_length = 0;
            return false;
        }
        m_length += static_cast<std::size_t>(n);
        // These files are one seq_file record, generated whole and handed out as far
        // as the buffer reaches: a read that left room was the end, and the read that
        // would only say so is saved.
        if (n == 0 || static_cast<std::size_t>(n) < room) return true;
    }
}

bool ProcessUsageReader::readAt(const char* relative, int* kept) {
    m_length = 0;
    if (!m_procFd.valid()) return false;
    const int fd = ::openat(m_procFd.get(), relative, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const bool read = fill(fd, false);
    if (read && kept != nullptr && m_keptFiles < m_fileBudget) {
        *kept = fd;
        ++m_keptFiles;
    } else {
        ::close(fd);
    }
    return read;
}

bool ProcessUsageReader::readKept(int fd) {
    // A procfs file answers for the process it was opened for, not for its number:
    // once that process is gone it fails (ESRCH) even when the pid is taken again.
    return fill(fd, true);
}

ProcessUsageReader::Kept* ProcessUsageReader::findKept(pid_t pid) {
    auto at = std::lower_bound(m_kept.begin(), m_kept.end(), pid,
                               [](const Kept& kept, pid_t value) { return kept.pid < value; });
    return at != m_kept.end() && at->pid == pid ? &*at : nullptr;
}

ProcessUsageReader::Kept& ProcessUsageReader::addKept(pid_t pid, int statFd) {
    auto at = std::lower_bound(m_kept.begin(), m_kept.end(), pid,
                               [](const Kept& kept, pid_t value) { return kept.pid < value; });
    Kept kept;
    kept.pid = pid;
    kept.stat = statFd;
    return *m_kept.insert(at, std::move(kept));
}

std::optional<std::uint64_t> ProcessUsageReader::readSchedRunTime(const char* relative, Kept* kept) {
    bool read = false;
    if (kept != nullptr && kept->schedstat >= 0) read = readKept(kept->schedstat);
    else read = readAt(relative, kept != nullptr ? &kept->schedstat : nullptr);
    if (!read) return std::nullopt;
    // "run time (ns) wait time (ns) timeslices": only the first is wanted.
    const std::string_view line = text();
    std::uint64_t nanos = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), nanos);
    if (error != std::errc{} || end == line.data() || (end != line.data() + line.size() && *end != ' ')) {
        return std::nullopt;
    }
    return nanos;
}

void ProcessUsageReader::dropKept(pid_t pid) {
    auto at = std::lower_bound(m_kept.begin(), m_kept.end(), pid,
                               [](const Kept& kept, pid_t value) { return kept.pid < value; });
    if (at == m_kept.end() || at->pid != pid) return;
    closeKept(*at);
    m_kept.erase(at);
}

void ProcessUsageReader::closeKept(Kept& kept) {
    for (int* fd : {&kept.stat, &kept.schedstat}) {
        if (*fd < 0) continue;
        ::close(*fd);
        *fd = -1;
        --m_keptFiles;
    }
}

ProcessUsageReader::Split* ProcessUsageReader::findSplit(pid_t pid) {
    auto at = std::lower_bound(m_splits.begin(), m_splits.end(), pid,
                               [](const Split& split, pid_t value) { return split.pid < value; });
    return at != m_splits.end() && at->pid == pid ? &*at : nullptr;
}

void ProcessUsageReader::keepSplit(pid_t pid, std::uint64_t startTicks, const MemoryMark& mark,
                                   std::uint64_t residentBytes, std::uint64_t anonymousBytes) {
    auto at = std::lower_bound(m_splits.begin(), m_splits.end(), pid,
                               [](const Split& split, pid_t value) { return split.pid < value; });
    if (at == m_splits.end() || at->pid != pid) at = m_splits.insert(at, Split{});
    *at = {pid, startTicks, mark, residentBytes, anonymousBytes, splitReuses};
}

void ProcessUsageReader::dropSplit(pid_t pid) {
    if (Split* split = findSplit(pid)) m_splits.erase(m_splits.begin() + (split - m_splits.data()));
}

std::size_t ProcessUsageReader::keptFileCount() const { return m_keptFiles; }

std::size_t ProcessUsageReader::statmReads() const { return m_statmReads; }

bool ProcessUsageReader::swapInUse() {
    if (!m_procFd.valid()) listProcessIds();
    // Swap is the machine's, whatever namespace a procfs shows: sysinfo(2) gives the
    // same two figures as meminfo's SwapTotal and SwapFree without generating the
    // whole meminfo text every pass.
    struct sysinfo machine {};
    if (m_keepsFiles && ::sysinfo(&machine) == 0) return machine.freeswap < machine.totalswap;
    return readAt("meminfo") && parseSwapInUse(text());
}

std::optional<ProcessUsage> ProcessUsageReader::read(pid_t pid, bool withSwap) {
    if (pid < 1) return std::nullopt;
    if (!m_procFd.valid()) listProcessIds();
    // "<pid>/statm": a pid has at most 10 digits.
    char path[32];
    auto [end, error] = std::to_chars(path, path + 12, pid);
    if (error != std::errc{}) return std::nullopt;
    const auto setLeaf = [&](const char* leaf) {
        char* at = end;
        *at++ = '/';
        for (const char* c = leaf; *c != '\0'; ++c) *at++ = *c;
        *at = '\0';
        return path;
    };

    Kept* kept = m_keepsFiles ? findKept(pid) : nullptr;
    if (kept != nullptr && kept->schedstat >= 0) {
        if (auto nanos = readSchedRunTime(nullptr, kept)) {
            ProcessUsage usage;
            usage.comm = kept->comm;
            usage.startTicks = kept->startTicks;
            usage.kernelThread = true;
            usage.cpuNanos = nanos;
            usage.cpuTicks = nanosToTicks(*nanos);
            return usage;
        }
        dropKept(pid);
        kept = nullptr;
    }
    if (kept != nullptr && !readKept(kept->stat)) {
        // Its process ended; whatever holds the pid now is read afresh below.
        dropKept(pid);
        kept = nullptr;
    }
    if (kept == nullptr) {
        int statFd = -1;
        if (!readAt(setLeaf("stat"), m_keepsFiles ? &statFd : nullptr)) return std::nullopt;
        if (statFd >= 0) kept = &addKept(pid, statFd);
    }
    MemoryMark mark{};
    auto usage = parseUsage(text(), &mark);
    if (!usage) return std::nullopt;
    if (usage->kernelThread) {
        // Without schedstat (a kernel built without scheduler statistics) the stat
        // line's ticks stay the figure, read whole each pass.
        usage->cpuNanos = readSchedRunTime(setLeaf("schedstat"), kept);
        if (usage->cpuNanos) usage->cpuTicks = nanosToTicks(*usage->cpuNanos);
        if (kept != nullptr && kept->schedstat >= 0) {
            kept->comm = usage->comm;
            kept->startTicks = usage->startTicks;
            if (kept->stat >= 0) {
                ::close(kept->stat);
                kept->stat = -1;
                --m_keptFiles;
            }
        }
        return usage;
    }

    const std::uint64_t pageSize = pageBytes();
    // Without resident pages (kernel threads, zombies) there is no memory to split
    // into shared and private: statm would only say 0 again.
    if (usage->residentBytes == 0) {
        dropSplit(pid);
    } else if (Split* split = findSplit(pid);
               split != nullptr && split->startTicks == usage->startTicks && split->mark == mark && split->reuses > 0) {
        // No page came or went since statm was last read, so its split still holds:
        // an idle process costs its stat line alone.
        --split->reuses;
        usage->residentBytes = split->residentBytes;
        usage->footprintBytes = split->anonymousBytes;
    } else if (++m_statmReads, readAt(setLeaf("statm"))) {
        // size resident shared text lib data dt, in pages; shared is the file-backed
        // and shmem part of resident, so the rest is the anonymous memory.
        std::string_view statm = text();
        std::uint64_t fields[3] = {0, 0, 0};
        bool complete = true;
        for (auto& field : fields) {
            const auto start = statm.find_first_not_of(' ');
            if (start == std::string_view::npos) {
                complete = false;
                break;
            }
            statm.remove_prefix(start);
            auto [stop, failed] = std::from_chars(statm.data(), statm.data() + statm.size(), field);
            if (failed != std::errc{}) {
                complete = false;
                break;
            }
            statm.remove_prefix(static_cast<std::size_t>(stop - statm.data()));
        }
        if (complete) {
            usage->residentBytes = fields[1] * pageSize;
            usage->footprintBytes = fields[1] > fields[2] ? (fields[1] - fields[2]) * pageSize : 0;
            // Only where files answer for their process: a fixture tree's statm may
            // change under an unchanged stat line.
            if (m_keepsFiles) keepSplit(pid, usage->startTicks, mark, usage->residentBytes, usage->footprintBytes);
        } else {
            dropSplit(pid);
        }
    } else {
        dropSplit(pid);
    }
    if (withSwap && readAt(setLeaf("status"))) usage->footprintBytes += parseStatusSwap(text());
    return usage;
}

ProcessIdentity readProcessIdentity(pid_t pid, std::string_view comm, const SystemRoots& roots) {
    const std::string folder = roots.proc.native() + "/" + std::to_string(pid) + "/";
    ProcessIdentity identity;
    // Kept as the kernel gives them: the path is what groups a bundle's processes, and a
    // decoded path would fold two bundles a byte apart into one.
    if (auto exe = readLink(folder + "exe")) {
        exe->resize(withoutDeletedMark(*exe).size());
        identity.path = std::move(*exe);
        identity.executable = readExecutableId(pid, roots);
    }
    identity.comm = std::string(comm);
    std::optional<std::string> argv0;
    // Only a name the kernel cut is lengthened, and only then is argv[0] needed.
    if (comm.size() == 15) {
        std::string cmdline;
        if (readSmallFile(folder + "cmdline", cmdline) && !cmdline.empty())
            argv0 = cmdline.substr(0, cmdline.find('\0'));
    }
    identity.name =
        processName(pid, comm, identity.path ? std::optional<std::string_view>(*identity.path) : std::nullopt,
                    argv0 ? std::optional<std::string_view>(*argv0) : std::nullopt);
    std::string cgroup;
    if (readSmallFile(folder + "cgroup", cgroup)) identity.applicationId = parseDesktopApplicationId(cgroup);
    return identity;
}

std::optional<std::optional<std::string>> readProcessApplicationId(pid_t pid, const SystemRoots& roots) {
    std::string cgroup;
    if (!readSmallFile(roots.proc.native() + "/" + std::to_string(pid) + "/cgroup", cgroup)) return std::nullopt;
    return parseDesktopApplicationId(cgroup);
}

}  // namespace Platform
