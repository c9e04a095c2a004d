#pragma once

#include <sys/types.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Platform/SystemRoots.hpp"

namespace Platform {

/// A /proc/<pid>/stat line split into its fields, numbered as proc(5) numbers them
/// (1 pid, 2 comm, 3 state, 4 ppid, 22 starttime, 39 processor, ...). The name sits
/// in parentheses and may itself hold blanks, ") ", parentheses and newlines, so it
/// runs from the first "(" to the last ")" and the other fields are counted after
/// that. The views point into the parsed text, which must outlive this value.
class ProcessStatLine {
  public:
    /// The name between the parentheses, raw bytes (at most 15 from the kernel).
    std::string_view comm() const { return m_comm; }
    /// The text of field `number`; absent when the line ends before it.
    std::optional<std::string_view> field(int number) const;
    /// Field `number` as a whole decimal number of type T; absent when it is
    /// missing, malformed or out of T's range.
    template <class T>
    std::optional<T> number(int number) const {
        const auto text = field(number);
        if (!text || text->empty()) return std::nullopt;
        T value{};
        auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (error != std::errc{} || end != text->data() + text->size()) return std::nullopt;
        return value;
    }

  private:
    friend std::optional<ProcessStatLine> parseProcessStatLine(std::string_view line, int lastField);
    static constexpr int kFirstAfterName = 3;
    std::string_view m_pid;
    std::string_view m_comm;
    std::array<std::string_view, 50> m_afterName{};  // fields 3 to 52; later ones are ignored
    int m_afterNameCount = 0;
};

/// Splits one stat line; absent when it has no "(" followed by a ")". Fields after
/// `lastField` are left unsplit and read as absent (a caller that needs only the
/// first few spares the rest of the line).
std::optional<ProcessStatLine> parseProcessStatLine(std::string_view line, int lastField = 52);

/// The start time (field 22, clock ticks after boot) of a stat line; absent when
/// the line is truncated before it or the field is malformed.
std::optional<std::uint64_t> parseProcessStartTicks(std::string_view line);

/// The CPU the process last ran on (field 39) of a stat line; absent when the line
/// is truncated before it or the field is not a CPU number.
std::optional<int> parseProcessLastCpu(std::string_view line);

/// The start time of <proc>/<pid>/stat: with the pid, what tells one process
/// lifetime from a later one that reuses the pid. Absent when the process is gone,
/// the pid below 1 or the line unreadable.
std::optional<std::uint64_t> readProcessStartTicks(pid_t pid, const SystemRoots& roots = {});
/// The same through `procFd`, an open <proc> folder, for a caller that walks one;
/// absent too when that folder is no procfs.
std::optional<std::uint64_t> readProcessStartTicksAt(int procFd, pid_t pid);

/// The state letter (field 3: 'R', 'S', 'Z', ...), start time and whether it is
/// one of the kernel's own threads (PF_KTHREAD in the flags, field 9) of
/// <proc>/<pid>/stat, read together so that all describe one process lifetime;
/// absent when the process is gone or the line unreadable.
struct ProcessStateAndStart {
    char state = '?';
    std::uint64_t startTicks = 0;
    bool kernelThread = false;
};
std::optional<ProcessStateAndStart> readProcessStateAndStart(pid_t pid, const SystemRoots& roots = {});

/// parseProcessLastCpu of <proc>/<pid>/stat; absent when unreadable.
std::optional<int> readProcessLastCpu(pid_t pid, const SystemRoots& roots = {});

/// A process that has exited but whose parent has not collected it (state 'Z').
struct ZombieProcess {
    pid_t pid = 0;
    pid_t ppid = 0;
    bool operator==(const ZombieProcess&) const = default;
};
/// Every zombie in <proc>, by ascending pid; unreadable stat lines are skipped.
std::vector<ZombieProcess> readZombieProcesses(const SystemRoots& roots = {});

}  // namespace Platform
