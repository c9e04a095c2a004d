/*
 * Splits the stat line that procfs gives for a process into numbered fields, and takes from it the
 * start time, last CPU, state, kernel-thread flag and parent. The parse functions work on text the
 * caller already holds; the read functions fetch the text first and then go through the same
 * splitter. A failed read, a malformed line or a missing field comes back as nullopt, except in
 * the zombie scan, which skips that process. The split fields are views into the text, so the text
 * must outlive them.
 */
#include "Platform/ProcessStatLine.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessRecord.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

namespace {

constexpr std::string_view kBlanks = " \t\n";

std::optional<std::string> readStatText(pid_t pid, const SystemRoots& roots) {
    if (pid < 1) return std::nullopt;
    return readFile(roots.proc / std::to_string(pid) / "stat");
}

}  // namespace

// Numbers count from 1 as in proc(5). Field 22 sits in slot 19 of the array, since the first field
// after the name is number 3. Zero, negative numbers and fields the parser did not reach give
// nullopt.
std::optional<std::string_view> ProcessStatLine::field(int number) const {
    if (number == 1) return m_pid;
    if (number == 2) return m_comm;
    const int index = number - kFirstAfterName;
    if (index < 0 || index >= m_afterNameCount) return std::nullopt;
    return m_afterName[static_cast<std::size_t>(index)];
}

std::optional<ProcessStatLine> parseProcessStatLine(std::string_view line, int lastField) {
    // A pid never holds "(", and the kernel writes no ")" after the name: the first
    // "(" and the last ")" enclose the name whatever it holds.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcessStatLine stat;
    // For "7 (a) (b) S 1" open is 2 and close is 8, so the name is the five characters "a) (b".
    stat.m_comm = line.substr(open + 1, close - open - 1);
    std::string_view pid = line.substr(0, open);
    const auto pidStart = pid.find_first_not_of(kBlanks);
    pid = pidStart == std::string_view::npos ? std::string_view{} : pid.substr(pidStart);
    // When nothing but blanks precedes the name, find_last_not_of gives npos, and adding 1 wraps
    // to 0: the pid is then empty, not out of range.
    stat.m_pid = pid.substr(0, pid.find_last_not_of(kBlanks) + 1);

    // A plain scan: find_first_of with a set of blanks costs a memchr per byte and
    // blank, and the sampler splits every process's line every pass.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    const char* at = line.data() + close + 1;
    const char* const end = line.data() + line.size();
    // A lastField of 4 asks for two fields, state and parent. The clamp keeps a larger number
    // inside the array and turns one below 3 into no fields at all.
    const int wanted = std::clamp(lastField - ProcessStatLine::kFirstAfterName + 1, 0,
                                  static_cast<int>(stat.m_afterName.size()));
    while (stat.m_afterNameCount < wanted) {
        while (at != end && blank(*at)) ++at;
        if (at == end) break;
        const char* const start = at;
        while (at != end && !blank(*at)) ++at;
        stat.m_afterName[static_cast<std::size_t>(stat.m_afterNameCount++)] =
            std::string_view(start, static_cast<std::size_t>(at - start));
    }
    return stat;
}

std::optional<std::uint64_t> parseProcessStartTicks(std::string_view line) {
    const auto stat = parseProcessStatLine(line);
    if (!stat) return std::nullopt;
    return stat->number<std::uint64_t>(22);
}

std::optional<int> parseProcessLastCpu(std::string_view line) {
    const auto stat = parseProcessStatLine(line);
    if (!stat) return std::nullopt;
    const auto cpu = stat->number<int>(39);
    if (!cpu || *cpu < 0) return std::nullopt;
    return cpu;
}

std::optional<std::uint64_t> readProcessStartTicks(pid_t pid, const SystemRoots& roots) {
    const auto text = readStatText(pid, roots);
    if (!text) return std::nullopt;
    return parseProcessStartTicks(*text);
}

// Resolves the path against an open procfs folder and reads into the stack, so no path or line is
// allocated.
std::optional<std::uint64_t> readProcessStartTicksAt(int procFd, pid_t pid) {
    char relative[32];
    auto [end, error] = std::to_chars(relative, relative + 16, pid);
    // Six bytes: the five of "/stat" and the terminator that openat needs.
    std::memcpy(end, "/stat", 6);
    const UniqueFd stat(::openat(procFd, relative, O_RDONLY | O_CLOEXEC));
    if (stat.get() < 0) return std::nullopt;
    char line[1024];
    ssize_t n;
    // One read is enough even if it cuts the line, as long as field 22 arrived whole.
    do n = ::read(stat.get(), line, sizeof line);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    return parseProcessStartTicks(std::string_view(line, static_cast<std::size_t>(n)));
}

std::optional<ProcessStateAndStart> readProcessStateAndStart(pid_t pid, const SystemRoots& roots) {
    const auto text = readStatText(pid, roots);
    if (!text) return std::nullopt;
    const auto line = parseProcessStatLine(*text);
    if (!line) return std::nullopt;
    const auto state = line->field(3);
    const auto start = line->number<std::uint64_t>(22);
    const auto flags = line->number<std::uint64_t>(9);
    // The size check also makes front() valid below.
    if (!state || state->size() != 1 || !start || !flags) return std::nullopt;
    constexpr std::uint64_t kernelThreadFlag = 0x00200000;  // PF_KTHREAD
    return ProcessStateAndStart{state->front(), *start, (*flags & kernelThreadFlag) != 0};
}

std::optional<int> readProcessLastCpu(pid_t pid, const SystemRoots& roots) {
    const auto text = readStatText(pid, roots);
    if (!text) return std::nullopt;
    return parseProcessLastCpu(*text);
}

std::vector<ZombieProcess> readZombieProcesses(const SystemRoots& roots) {
    std::vector<ZombieProcess> zombies;
    for (const pid_t pid : listProcessIds(roots)) {
        const auto text = readStatText(pid, roots);
        // A process may end between the listing and this read; it is then left out.
        const auto line = text ? parseProcessStatLine(*text, 4) : std::nullopt;
        if (!line) continue;
        const auto state = line->field(3);
        const auto ppid = line->number<pid_t>(4);
        if (state && *state == "Z" && ppid) zombies.push_back({pid, *ppid});
    }
    return zombies;
}

}  // namespace Platform
