/*
 * Answers questions a process has about itself and starts other programs independent of it. The
 * functions that read procfs take its root from the caller, while the ids come straight from the
 * kernel, so the two agree only if that root shows this process's own pid namespace.
 */
#include "Platform/OwnProcess.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "Platform/AtomicFile.hpp"
#include "Platform/ExecutableLink.hpp"

extern char** environ;

namespace Platform {

std::filesystem::path ownProgramImage(const std::filesystem::path& procRoot) {
    return procRoot / "self" / "exe";
}

pid_t ownProcessId() { return ::getpid(); }

// The "self" link names the reader's pid as that procfs mount numbers it. Comparing it with
// getpid() tells whether pids listed there can be used in system calls; an unreadable link counts
// as no.
bool processTableIsOwn(const std::filesystem::path& procRoot) {
    char self[32];
    const ssize_t length = ::readlink((procRoot / "self").c_str(), self, sizeof self - 1);
    if (length <= 0) return false;
    return std::string_view(self, static_cast<std::size_t>(length)) == std::to_string(::getpid());
}

uid_t ownUserId() { return ::getuid(); }

uid_t ownEffectiveUserId() { return ::geteuid(); }

void keepOwnMemoryPrivate() {
    ::prctl(PR_SET_DUMPABLE, 0);
}

// The order of candidates is the preference. The error_code overload makes a missing or unreadable
// path a skipped candidate instead of an exception.
std::optional<std::filesystem::path> firstRunnable(const std::vector<std::filesystem::path>& candidates) {
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (candidate.empty() || !std::filesystem::is_regular_file(candidate, error)) continue;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::string readOwnExecutable(const std::filesystem::path& procRoot) {
    const std::string link = (procRoot / "self" / "exe").string();
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.c_str(), buffer, PATH_MAX);
    // Without a readable target the link's own path is returned, so the result is never empty.
    if (n <= 0) return link;
    return std::string(withoutDeletedMark(std::string_view(buffer, static_cast<std::size_t>(n))));
}

// Each NUL ends an argument, so "a\0\0b\0" gives "a", "" and "b": empty arguments are kept, and
// the last NUL adds none.
std::vector<std::string> parseCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\0', start);
        arguments.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return arguments;
}

std::vector<std::string> readOwnCommandLine(const std::filesystem::path& procRoot) {
    const auto text = readFile(procRoot / "self" / "cmdline");
    if (!text) return {};
    return parseCommandLine(*text);
}

std::optional<std::string> spawnDetached(const std::string& path, const std::vector<std::string>& argv) {
    std::vector<char*> pointers;
    for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Descriptors of ours that lack close-on-exec (sockets, locks) must not leak in.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A signal mask survives exec, so without this the new program would start with the caller's
    // blocked signals. The mask applies only with POSIX_SPAWN_SETSIGMASK set below.
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    posix_spawnattr_setsigmask(&attributes, &nothingBlocked);
    // A session of its own: the new program outlives this one and its terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // glibc reports a failed exec here, so success means the program runs.
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) return std::string(std::strerror(rc));
    return std::nullopt;
}

}  // namespace Platform
