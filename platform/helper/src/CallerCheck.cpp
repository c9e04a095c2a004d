/*
 * Decides whether the process behind a connected Unix socket may use the daemon. checkCaller takes
 * the peer's pid and uid from the socket, notes the process's start time, pins it with a pidfd,
 * then judges its executable and its user. The executable is looked up by pid number, which the
 * kernel can hand to another process, so the start time is read again and the pidfd tested at the
 * end. Nothing is cached here between calls.
 */
#include "Platform/CallerCheck.hpp"

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "Platform/AtomicFile.hpp"
#include "Platform/PeerCredentials.hpp"
#include "Platform/PinnedProcess.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "Platform/UniqueFd.hpp"

#ifndef SO_PEERPIDFD
#define SO_PEERPIDFD 77
#endif

namespace Platform {

namespace {

int openPidfd(int socketFd, pid_t pid) {
    int pidfd = -1;
    socklen_t length = sizeof pidfd;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERPIDFD, &pidfd, &length) == 0 && pidfd >= 0) return pidfd;
    // Older kernels: pin whatever holds the pid now; the start-time comparison
    // below catches a pid that changed hands around this call.
    return openProcessHandle(pid);
}

// The pid a pidfd refers to, from its fdinfo; -1 once that process has been reaped.
std::optional<pid_t> pidOfPidfd(int pidfd) {
    auto info = readFile("/proc/self/fdinfo/" + std::to_string(pidfd));
    if (!info) return std::nullopt;
    std::istringstream lines(*info);
    std::string line;
    while (std::getline(lines, line)) {
        // For a line such as "Pid:", a tab and 1234, substr(4) cuts the label and stol skips the
        // tab. A reaped process yields -1, which never equals the pid being checked, so
        // checkCaller refuses it.
        if (line.rfind("Pid:", 0) == 0) return static_cast<pid_t>(std::stol(line.substr(4)));
    }
    return std::nullopt;
}

// Signal 0 delivers nothing; it just tests whether the process can still be signalled. An error
// counts as not alive.
bool pidfdAlive(int pidfd) {
    return signalProcessHandle(pidfd, 0) == 0;
}

bool isHelperGroupMember(uid_t uid, const std::string& groupName) {
    if (groupName.empty()) return false;
    std::vector<char> buffer(16384);
    group grp{};
    group* grpResult = nullptr;
    if (::getgrnam_r(groupName.c_str(), &grp, buffer.data(), buffer.size(), &grpResult) != 0 || !grpResult) {
        return false;
    }
    const gid_t helperGid = grp.gr_gid;
    std::vector<char> pwBuffer(16384);
    passwd pw{};
    passwd* pwResult = nullptr;
    if (::getpwuid_r(uid, &pw, pwBuffer.data(), pwBuffer.size(), &pwResult) != 0 || !pwResult) return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
        // The failed call has stored the needed number in count: for a user in 70 groups the 64
        // slots are too few, count becomes 70 and the second call fits.
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) return false;
    }
    // Cuts the unused slots, whose zeros would otherwise read as membership of gid 0.
    groups.resize(static_cast<std::size_t>(count));
    for (gid_t g : groups) {
        if (g == helperGid) return true;
    }
    return false;
}

CallerVerdict refuse(pid_t pid, std::string reason) { return CallerVerdict{false, pid, std::move(reason)}; }

}  // namespace

std::optional<std::string> trustedExecutableProblem(const std::filesystem::path& file) {
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return file.string() + ": " + std::strerror(errno);
    if (!S_ISREG(st.st_mode)) return file.string() + " is not a regular file";
    if (st.st_uid != 0) return file.string() + " is not owned by root";
    if (st.st_mode & (S_IWGRP | S_IWOTH)) return file.string() + " is writable by group or others";
    return std::nullopt;
}

CallerVerdict checkCaller(int fd, const CallerPolicyFiles& policy) {
    const auto credentials = peerCredentials(fd);
    if (!credentials || credentials->pid <= 0) return refuse(-1, "no peer credentials");
    const pid_t pid = credentials->pid;

    auto startBefore = readProcessStartTicks(pid);
    if (!startBefore) return refuse(pid, "process gone before the check");
    UniqueFd pidfd(openPidfd(fd, pid));
    if (pidfd.get() < 0) return refuse(pid, "cannot pin the process");
    // Kernels that do not show the pid in a pidfd's fdinfo still get the start-time check below.
    if (auto pinned = pidOfPidfd(pidfd.get()); pinned && *pinned != pid) return refuse(pid, "process identity changed");

    struct stat exe{};
    // stat follows the link to the file the process is really running, even if its path has since
    // been replaced. A process started before an upgrade that swapped the file thus has another
    // inode and is refused.
    if (::stat(("/proc/" + std::to_string(pid) + "/exe").c_str(), &exe) != 0) {
        return refuse(pid, "cannot read the caller's executable");
    }
    bool executableAllowed = false;
    for (const auto& allowed : policy.allowedExecutables) {
        struct stat st{};
        // An unusable entry is skipped rather than ending the check, so the other entries can
        // still match.
        if (trustedExecutableProblem(allowed) || ::stat(allowed.c_str(), &st) != 0) continue;
        if (st.st_dev == exe.st_dev && st.st_ino == exe.st_ino) {
            executableAllowed = true;
            break;
        }
    }
    if (!executableAllowed) return refuse(pid, "not an installed application executable");

    if (credentials->uid != 0 && !isHelperGroupMember(credentials->uid, policy.helperGroup)) {
        return refuse(pid, "user is not in the helper group");
    }

    // Must come after the lookups above, since it vouches for what they read by pid.
    auto startAfter = readProcessStartTicks(pid);
    if (!startAfter || *startAfter != *startBefore || !pidfdAlive(pidfd.get())) {
        return refuse(pid, "process changed during the check");
    }
    return CallerVerdict{true, pid, {}};
}

}  // namespace Platform
