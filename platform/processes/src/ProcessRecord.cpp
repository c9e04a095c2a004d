/*
 * Builds a record of a process from the small files in its proc folder, and lists processes, their
 * children and the names to show for them. The stat file decides whether there is a record at all;
 * the other parts stay unset where they cannot be read, as is usual for another user's process.
 * Those files are read one after another, not as one snapshot, so a process may change or end in
 * between. Pids below 1 are refused before a path is built from them.
 */
#include "Platform/ProcessRecord.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>

#include "Platform/AtomicFile.hpp"
#include "Platform/ExecutableLink.hpp"
#include "Platform/FolderListing.hpp"
#include "Platform/ProcessStatLine.hpp"

namespace Platform {

namespace {

// The whole text must be the number: "12a" fails, although from_chars alone would accept its 12.
// On failure out may already have been written.
template <class T>
bool parseNumber(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

std::filesystem::path pidFolder(const SystemRoots& roots, pid_t pid) {
    return roots.proc / std::to_string(pid);
}

std::optional<std::string> readLink(const std::filesystem::path& path) {
    // Read into the stack and copied at its length: a 4 KiB string cut to the link's
    // length would keep its whole capacity for as long as the path is kept, which is
    // a process's lifetime for every process of the machine.
    std::array<char, 4096> buffer;
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    // A full buffer may hold a cut path, which would name a different file, so it counts as
    // unreadable.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

std::optional<uid_t> parseRealUid(std::string_view status) {
    // The newline ties the key to the start of a line, so a "Uid:" elsewhere in the text does not
    // match. Stepping over it below lets both cases skip the same 4 characters of "Uid:".
    static constexpr std::string_view kKey = "\nUid:";
    auto at = status.find(kKey);
    if (at == std::string_view::npos) {
        if (!status.starts_with("Uid:")) return std::nullopt;
        at = 0;
    } else {
        at += 1;
    }
    auto rest = status.substr(at + 4);
    const auto start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(start);
    // The line lists the real, effective, saved and filesystem uid in that order; the first blank
    // ends the real one.
    const auto end = rest.find_first_of(" \t\n");
    uid_t uid = 0;
    if (!parseNumber(rest.substr(0, end), uid)) return std::nullopt;
    return uid;
}

}  // namespace

// Prefers comm, and replaces it with a longer name only where comm may have been cut. The comm
// "gnome-terminal-" has 15 characters, so an exePath of "/usr/libexec/gnome-terminal-server" gives
// "gnome-terminal-server".
std::string processName(pid_t pid, std::string_view comm, std::optional<std::string_view> exePath,
                        std::optional<std::string_view> argv0) {
    constexpr std::size_t commLength = 15;  // TASK_COMM_LEN - 1: longer names are cut
    // NAME_MAX: argv[0] is the process's own to write, up to 128 KiB, and one longer
    // than a file name can be is no program's name; every row, list and sentence
    // would carry it.
    constexpr std::size_t fileNameLength = 255;
    const auto baseName = [](std::string_view path) {
        const auto slash = path.rfind('/');
        return slash == std::string_view::npos ? path : path.substr(slash + 1);
    };
    if (comm.size() == commLength) {
        const std::string_view exe = exePath.value_or(std::string_view());
        for (std::string_view candidate : {baseName(exe), argv0 ? baseName(*argv0) : std::string_view()}) {
            // The longer name must begin with comm. A process that renamed itself, or runs under
            // an interpreter, thus keeps its comm instead of showing an unrelated file name.
            if (candidate.size() > comm.size() && candidate.size() <= fileNameLength && candidate.starts_with(comm))
                return std::string(candidate);
        }
    }
    if (comm.empty()) return "pid " + std::to_string(pid);
    return std::string(comm);
}

std::string processName(const ProcessRecord& record) {
    return processName(record.pid, record.stat.comm,
                       record.exePath ? std::optional<std::string_view>(*record.exePath) : std::nullopt,
                       record.argv0 ? std::optional<std::string_view>(*record.argv0) : std::nullopt);
}

std::optional<ProcessStat> parseProcessStat(std::string_view text) {
    const auto line = parseProcessStatLine(text);
    if (!line) return std::nullopt;
    // The numbers are the field positions of the stat line, counted from 1: parent pid, session
    // and start time. One missing field rejects the whole line.
    const auto ppid = line->number<pid_t>(4);
    const auto session = line->number<pid_t>(6);
    const auto start = line->number<std::uint64_t>(22);
    if (!ppid || !session || !start) return std::nullopt;
    return ProcessStat{std::string(line->comm()), *ppid, *session, *start};
}

std::optional<ProcessRecord> readProcessRecord(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    const auto folder = pidFolder(roots, pid);
    const auto statText = readFile(folder / "stat");
    if (!statText) return std::nullopt;
    auto stat = parseProcessStat(*statText);
    if (!stat) return std::nullopt;

    ProcessRecord record{pid, std::move(*stat), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    if (const auto status = readFile(folder / "status")) record.realUid = parseRealUid(*status);
    if (auto exe = readLink(folder / "exe")) {
        // Only the length of the unmarked view is used: the string is cut in place, which drops
        // the mark from the end.
        exe->resize(withoutDeletedMark(*exe).size());
        record.exePath = std::move(exe);
        record.executable = readExecutableId(pid, roots);
    }
    if (const auto cmdline = readFile(folder / "cmdline"); cmdline && !cmdline->empty()) {
        // Arguments are separated by NUL, so this is argv[0]. An empty one leaves argv0 unset, and
        // processName then falls back as if none were known.
        auto word = cmdline->substr(0, cmdline->find('\0'));
        if (!word.empty()) record.argv0 = std::move(word);
    }
    return record;
}

bool processExists(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return false;
    std::error_code error;
    if (std::filesystem::is_directory(pidFolder(roots, pid), error)) return true;
    // kill asks the running kernel, so it may answer only for the real /proc; for another root it
    // would report an unrelated live process with the same number.
    if (roots.proc != std::filesystem::path("/proc")) return false;
    // Signal 0 sends nothing and just checks the pid. EPERM means the process exists but belongs
    // to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::vector<pid_t> listProcessIds(const SystemRoots& roots) {
    std::vector<pid_t> pids;
    for (const std::string& name :
         listFolderNames(roots.proc, HiddenEntries::include).value_or(std::vector<std::string>{})) {
        pid_t pid = 0;
        // The folder also holds entries such as "self" and "meminfo", which fail the number test.
        // A folder that cannot be listed gives an empty result, the same as no processes.
        if (!name.empty() && name.front() != '-' && name.front() != '+' && parseNumber(name, pid) &&
            pid > 0) {
            pids.push_back(pid);
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// The kernel keeps a list of children for each thread, so those of all tasks are merged. An empty
// list means no children; nullopt means that no list could be read.
std::optional<std::vector<pid_t>> readChildProcessIds(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    const auto tasks = listFolderNames(roots.proc / std::to_string(pid) / "task", HiddenEntries::include);
    if (!tasks || tasks->empty()) return std::nullopt;
    std::vector<pid_t> children;
    bool anyRead = false;
    for (const std::string& task : *tasks) {
        // A thread that ended since the listing has no file: its children, if any,
        // went to another thread's list or to a reaper.
        const auto text = readFile(roots.proc / std::to_string(pid) / "task" / task / "children");
        if (!text) continue;
        anyRead = true;
        std::string_view rest(*text);
        while (!rest.empty()) {
            const auto space = rest.find_first_of(" \n");
            const std::string_view word = rest.substr(0, space);
            pid_t child = 0;
            if (!word.empty() && parseNumber(word, child) && child > 0) children.push_back(child);
            if (space == std::string_view::npos) break;
            rest.remove_prefix(space + 1);
        }
    }
    if (!anyRead) return std::nullopt;
    std::sort(children.begin(), children.end());
    // unique removes only neighbours, so the sort must come first. A child handed to another
    // thread during the loop can be read twice.
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

long clockTicksPerSecond() {
    // Asked once and kept, as the value is fixed while the process runs. 100 is used if sysconf
    // gives no positive answer, so callers can divide by the result.
    static const long ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? value : 100L;
    }();
    return ticks;
}

}  // namespace Platform
