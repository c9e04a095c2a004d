#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

/// A helper process that acts on what this process leaves behind, however this process
/// ends: a normal exit, _exit(), a crash or SIGKILL all close this end of the socket the
/// two share, and the helper acts on the last payload it was handed. The payload goes
/// over the socket only (never the helper's arguments or environment).
class ExitWatch {
public:
    /// Starts `program` in a session of its own (a terminal's Ctrl-C reaches this process
    /// only), its standard input the helper's end of the socket, its output and errors on
    /// /dev/null, no other descriptor of ours. Null when it cannot be started.
    static std::unique_ptr<ExitWatch> start(const std::string& program);
    /// Closes this end without waiting: the helper acts.
    ~ExitWatch();
    ExitWatch(const ExitWatch&) = delete;
    ExitWatch& operator=(const ExitWatch&) = delete;

    /// Replaces what the helper holds; an empty payload leaves it holding nothing. False
    /// when the helper is gone or the payload is longer than `maximumPayload`.
    bool hand(std::string_view payload);
    /// Closes this end, so that the helper acts now, and waits at most `limit` for it to
    /// end. False when it had been killed before: nothing acted for us.
    bool finish(std::chrono::milliseconds limit);
    /// None while the helper runs (its end of the socket is open); once it has ended, its
    /// exit status, -1 when a signal killed it. Waits only for a helper already closing.
    std::optional<int> ended();
    pid_t pid() const { return m_pid; }
    /// This end of the socket: readable (hung up) the moment the helper ends, so that a
    /// caller can wait for it in its event loop. -1 once finished.
    int descriptor() const { return m_socket; }

    static constexpr std::size_t maximumPayload = 64 * 1024;

private:
    ExitWatch(pid_t pid, int socket) : m_pid(pid), m_socket(socket) {}
    bool reaped();

    pid_t m_pid;
    int m_socket;
    bool m_ended = false;
    bool m_ranToItsEnd = false;
    int m_exitStatus = -1;
};

/// The helper's side: reads what the watched process hands over on `fd` until its end
/// closes, or until this process gets SIGTERM (the session is ending: act at once).
/// Gives the last complete payload, empty when none is held.
std::string awaitWatchedEnd(int fd);

}  // namespace Platform
