// CommandKit is where programs are spawned: descriptors, pipes and /dev/null are its job.
#include "ChildProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OrphanReaper.hpp"
#include "Platform/PinnedProcess.hpp"

extern char** environ;

namespace CommandKit {

namespace {

// strerror_r comes in a GNU and an XSI flavour; these overloads accept either.
[[maybe_unused]] std::string pickErrorText(const char* text, const char*) { return text; }
[[maybe_unused]] std::string pickErrorText(int failed, const char* buffer) {
    return failed == 0 ? std::string(buffer) : std::string("Unknown error");
}

std::string describeErrno(int error) {
    char buffer[256] = {};
    return pickErrorText(::strerror_r(error, buffer, sizeof buffer), buffer);
}

bool containsNul(const std::string& text) { return text.find('\0') != std::string::npos; }

std::optional<std::string> checkRequest(const std::string& executable, const std::vector<std::string>& arguments,
                                        const std::optional<Environment>& environment) {
    // Resolving a relative path against whatever the working folder happens to be
    // would let the caller's surroundings decide which program runs.
    if (executable.empty() || executable.front() != '/') return "Executable path must be absolute";
    // A NUL would silently cut a word short, so the program would get something else
    // than what the caller asked for.
    if (containsNul(executable)) return "Executable path contains a NUL byte";
    for (const auto& argument : arguments) {
        if (containsNul(argument)) return "Argument contains a NUL byte";
    }
    if (environment) {
        for (const auto& [name, value] : *environment) {
            if (name.empty() || name.find('=') != std::string::npos || containsNul(name)) {
                return "Invalid environment variable name";
            }
            if (containsNul(value)) return "Environment variable value contains a NUL byte";
        }
    }
    return std::nullopt;
}

// Keeps a pipe end off descriptors 0-2: if the caller runs with a standard stream
// closed, pipe2 may hand out 1 or 2 and the dup2 steps in the child would clobber it.
int moveAboveStandardStreams(int fd) {
    if (fd > 2) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return moved;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Returns 0 or the errno of the failure.
int makePipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return errno;
    pipe.read.reset(moveAboveStandardStreams(ends[0]));
    const int readError = errno;
    pipe.write.reset(moveAboveStandardStreams(ends[1]));
    if (!pipe.read.valid()) return readError;
    if (!pipe.write.valid()) return errno;
    return 0;
}

struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    bool actionsReady = false;
    bool attributesReady = false;
    ~SpawnSetup() {
        if (actionsReady) posix_spawn_file_actions_destroy(&actions);
        if (attributesReady) posix_spawnattr_destroy(&attributes);
    }
};

int prepare(SpawnSetup& setup, int stdoutWrite, int stderrWrite) {
    if (int rc = posix_spawn_file_actions_init(&setup.actions)) return rc;
    setup.actionsReady = true;
    if (int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0)) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, stdoutWrite, 1)) return rc;
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, stderrWrite, 2)) return rc;
    // O_CLOEXEC covers only our own descriptors; this also closes ones that other
    // code in the process opened without it.
    if (int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3)) return rc;

    if (int rc = posix_spawnattr_init(&setup.attributes)) return rc;
    setup.attributesReady = true;
    // Its own process group lets a stop reach everything the program started.
    if (int rc = posix_spawnattr_setpgroup(&setup.attributes, 0)) return rc;
    sigset_t signals;
    sigemptyset(&signals);
    if (int rc = posix_spawnattr_setsigmask(&setup.attributes, &signals)) return rc;
    // Dispositions the caller ignores (a daemon often ignores SIGPIPE) must not
    // carry over into the program.
    sigfillset(&signals);
    sigdelset(&signals, SIGKILL);
    sigdelset(&signals, SIGSTOP);
    if (int rc = posix_spawnattr_setsigdefault(&setup.attributes, &signals)) return rc;
    return posix_spawnattr_setflags(&setup.attributes,
                                    POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Without a handle (a kernel that has none) the child is reached by its pid, which
// stays ours until it is reaped.
UniqueFd openPidfd(pid_t pid) {
    const int fd = Platform::openProcessHandle(pid);
    return fd >= 0 ? UniqueFd(fd) : UniqueFd();
}

}  // namespace

ChildProcess::Launch ChildProcess::start(const std::string& executable, const std::vector<std::string>& arguments,
                                         const std::optional<Environment>& environment) {
    Launch launch;
    if (auto refusal = checkRequest(executable, arguments, environment)) {
        launch.error = std::move(*refusal);
        return launch;
    }

    Pipe output;
    Pipe error;
    int failure = makePipe(output);
    if (failure == 0) failure = makePipe(error);
    if (failure != 0) {
        launch.error = describeErrno(failure);
        return launch;
    }

    SpawnSetup setup;
    if (int rc = prepare(setup, output.write.get(), error.write.get())) {
        launch.error = describeErrno(rc);
        return launch;
    }

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> entries;
    std::vector<char*> envp;
    if (environment) {
        entries.reserve(environment->size());
        for (const auto& [name, value] : *environment) entries.push_back(name + "=" + value);
        for (auto& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }

    pid_t pid = -1;
    // glibc's posix_spawn waits for the exec, so a program that cannot be run shows
    // up here as an error code, never as a child that exits with 127.
    const int rc = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(),
                                 environment ? envp.data() : environ);
    if (rc != 0) {
        launch.error = describeErrno(rc);
        return launch;
    }

    launch.child.reset(new ChildProcess(pid, openPidfd(pid)));
    // From here on only the program and what it starts hold the write ends, so end
    // of file means all of them have closed their copies.
    output.write.reset();
    error.write.reset();
    for (UniqueFd* end : {&output.read, &error.read}) {
        const int flags = ::fcntl(end->get(), F_GETFL);
        if (flags >= 0) ::fcntl(end->get(), F_SETFL, flags | O_NONBLOCK);
    }
    launch.stdoutRead = std::move(output.read);
    launch.stderrRead = std::move(error.read);
    return launch;
}

ChildProcess::~ChildProcess() {
    if (m_released) return;
    if (!running()) {
        reap();
    } else {
        abandon();
    }
}

bool ChildProcess::running() {
    if (m_ended || m_lost || m_released) return false;
    for (;;) {
        siginfo_t info{};
        // WNOWAIT: look without reaping, so the pid stays ours until reap().
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            if (info.si_pid == 0) return true;
            m_ended = info;
            return false;
        }
        if (errno == EINTR) continue;
        // ECHILD: the process ignores SIGCHLD or someone else waited for our child.
        m_lost = true;
        return false;
    }
}

void ChildProcess::signalGroup(int signal) {
    if (m_lost || m_released) return;
    if (m_pidfd.valid()) {
        Platform::signalProcessHandle(m_pidfd.get(), signal);
    } else {
        ::kill(m_pid, signal);
    }
    // The group outlives its leader when descendants remain; its id cannot be
    // reused while the leader is our unreaped child.
    ::kill(-m_pid, signal);
}

void ChildProcess::reap() {
    if (m_released) return;
    m_released = true;
    if (m_lost) return;
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED) == 0) {
            m_ended = info;
            return;
        }
        if (errno != EINTR) {
            m_lost = true;
            return;
        }
    }
}

void ChildProcess::abandon() {
    if (m_released) return;
    m_released = true;
    m_ended.reset();
    if (m_lost) return;
    OrphanReaper::shared().adopt(m_pid, std::move(m_pidfd));
}

int ChildProcess::exitCode() const {
    if (!m_ended) return -1;
    // Like a terminationStatus: the exit status, or the number of the ending signal.
    return m_ended->si_status;
}

std::optional<int> ChildProcess::terminationSignal() const {
    if (!m_ended) return std::nullopt;
    if (m_ended->si_code == CLD_KILLED || m_ended->si_code == CLD_DUMPED) return m_ended->si_status;
    return std::nullopt;
}

}  // namespace CommandKit
