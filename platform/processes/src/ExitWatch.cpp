#include "Platform/ExitWatch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <thread>

extern char** environ;

namespace Platform {

namespace {

bool sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        // A helper that is gone must not take this process down with SIGPIPE.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

volatile sig_atomic_t g_terminated = 0;

void onTerminate(int) {
    g_terminated = 1;
}

}  // namespace

std::unique_ptr<ExitWatch> ExitWatch::start(const std::string& program) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Nothing else of ours (the instance lock, our end of this socket) may live on in it:
    // our end open there would hide our own end from it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t nothingBlocked;
    sigemptyset(&nothingBlocked);
    posix_spawnattr_setsigmask(&attributes, &nothingBlocked);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, number);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string name = program;
    std::array<char*, 2> argv{name.data(), nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (rc != 0) {
        ::close(ends[0]);
        return nullptr;
    }
    return std::unique_ptr<ExitWatch>(new ExitWatch(pid, ends[0]));
}

ExitWatch::~ExitWatch() {
    if (m_socket >= 0) ::close(m_socket);
    // Reaped if it is done already; otherwise it finishes on its own after we are gone.
    (void)reaped();
}

bool ExitWatch::reaped() {
    if (m_ended) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == m_pid) {
        m_ranToItsEnd = WIFEXITED(status);
        m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    m_ended = got == m_pid || (got < 0 && errno == ECHILD);
    return m_ended;
}

bool ExitWatch::hand(std::string_view payload) {
    if (m_socket < 0 || payload.size() > maximumPayload) return false;
    const auto size = static_cast<std::uint32_t>(payload.size());
    const char header[4] = {static_cast<char>(size & 0xff), static_cast<char>((size >> 8) & 0xff),
                            static_cast<char>((size >> 16) & 0xff), static_cast<char>((size >> 24) & 0xff)};
    return sendAll(m_socket, header, sizeof header) && sendAll(m_socket, payload.data(), payload.size());
}

std::optional<int> ExitWatch::ended() {
    if (!m_ended && m_socket >= 0) {
        // The helper never writes: its end readable or hung up means it has closed it, by
        // ending.
        pollfd state{m_socket, POLLIN, 0};
        if (::poll(&state, 1, 0) <= 0) return std::nullopt;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!reaped() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!reaped()) return std::nullopt;
    return m_exitStatus;
}

bool ExitWatch::finish(std::chrono::milliseconds limit) {
    const bool endedBefore = reaped();
    if (m_socket >= 0) ::close(m_socket);
    m_socket = -1;
    // One that ended on its own acted on what it held (a session's end, SIGTERM); any later
    // hand would have failed and started a new one.
    if (endedBefore) return m_ranToItsEnd;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!reaped() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

std::string awaitWatchedEnd(int fd) {
    // SIGTERM is taken only while waiting, so that it cannot slip in between a check and
    // the wait.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    sigset_t blocked;
    sigset_t waiting;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &blocked, &waiting);
    sigdelset(&waiting, SIGTERM);

    std::string held;
    std::string buffer;
    for (;;) {
        // Once told to end, what is already in the socket is still taken, without waiting.
        const timespec now{0, 0};
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::ppoll(&wait, 1, g_terminated != 0 ? &now : nullptr, &waiting);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) break;
        char block[4096];
        const ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        buffer.append(block, static_cast<std::size_t>(got));
        while (buffer.size() >= 4) {
            const std::uint32_t size =
                static_cast<unsigned char>(buffer[0]) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[1])) << 8 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[2])) << 16 |
                static_cast<std::uint32_t>(static_cast<unsigned char>(buffer[3])) << 24;
            // A length no sender of ours writes: the stream cannot be trusted past it.
            if (size > ExitWatch::maximumPayload) return held;
            if (buffer.size() < 4 + static_cast<std::size_t>(size)) break;
            held = buffer.substr(4, size);
            buffer.erase(0, 4 + static_cast<std::size_t>(size));
        }
    }
    return held;
}

}  // namespace Platform
