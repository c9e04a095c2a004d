#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

/// This process's id.
pid_t ownProcessId();

/// Whether the pids of <procRoot> are this process's own: its "self" names this
/// process. A process table of another pid namespace (a host's /proc seen from a
/// container) lists its processes under numbers that name other processes here, or
/// none: a pid read from it cannot be acted on.
bool processTableIsOwn(const std::filesystem::path& procRoot = "/proc");
/// The user this process runs for (its real user id).
uid_t ownUserId();
/// The user whose rights this process has (its effective user id); 0 for root.
uid_t ownEffectiveUserId();

/// Keeps this process out of core files and out of reach of a debugger of the same
/// user, for one that holds a secret in memory.
void keepOwnMemoryPrivate();

/// The file of the running binary, from <proc>/self/exe, without the " (deleted)" mark
/// the kernel adds once the file has been replaced; the link's own path when it cannot
/// be read.
std::string readOwnExecutable(const std::filesystem::path& procRoot = "/proc");

/// The first of `candidates` that is a regular file this process may run; none when no
/// candidate is (a relocated install that left a helper program behind).
std::optional<std::filesystem::path> firstRunnable(const std::vector<std::filesystem::path>& candidates);

/// The running program's own file as the kernel holds it (<proc>/self/exe): it reads
/// the program this process started from even after an upgrade replaced the file on disk.
std::filesystem::path ownProgramImage(const std::filesystem::path& procRoot = "/proc");

/// The argument vector this process was started with, from <proc>/self/cmdline; empty
/// when unreadable.
std::vector<std::string> readOwnCommandLine(const std::filesystem::path& procRoot = "/proc");

/// Splits a cmdline file's NUL-separated words; a last word without its NUL counts.
std::vector<std::string> parseCommandLine(std::string_view text);

/// Starts `path` with `argv` (argv[0] passed as given) and this environment, in a
/// session of its own, with no signal blocked and no descriptor beyond the standard
/// streams. Returns once the program has been executed: absent on success, else the
/// system's text for why it failed. `argv` must not be empty.
std::optional<std::string> spawnDetached(const std::string& path, const std::vector<std::string>& argv);

}  // namespace Platform
