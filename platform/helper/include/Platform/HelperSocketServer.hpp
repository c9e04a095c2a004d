#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Platform {

/// Creates a listening Unix stream socket at `path` (replacing a stale socket
/// file, never any other kind of file) with the given permission bits.
/// Returns the descriptor, or -1 with `error` set.
int listenOnUnixPath(const std::filesystem::path& path, mode_t mode, std::string* error = nullptr);

/// The listening Unix stream socket the service manager opened for this process, when
/// it passed exactly that one; else -1, with `passed` (when given) set to how many
/// descriptors it passed (0 when none, or not started by it).
int inheritedListeningSocket(int* passed = nullptr);

/// Serves the daemon socket (see HelperWire): accepts connections, lets `admit`
/// decide about each caller, then reads requests and writes exactly one reply per
/// request, in order, before reading the next. Each connection has its own thread,
/// so requests of different connections can run at the same time.
///
/// Limits: at most `maxConnections` connections are served at once, and at most
/// `maxConnectionsPerUid` of them for one user, so one user cannot hold every slot
/// (more are closed at once). A new connection must deliver a complete request
/// within `requestTimeout`, and every later request must be complete within
/// `requestTimeout` of its first byte; a connection idle for `idleTimeout` between
/// requests is closed. A malformed frame, invalid UTF-8, a payload that is not a
/// JSON object, a request `handle` declines, or a caller that `recheck` no longer
/// accepts closes the connection without a reply. A reply too large for a frame
/// is replaced by {"error": ...}, which always fits.
class HelperSocketServer {
public:
    struct Options {
        std::size_t maxConnections = 8;
        std::size_t maxConnectionsPerUid = 4;
        std::chrono::milliseconds requestTimeout{5'000};
        std::chrono::milliseconds idleTimeout{60'000};
        /// Decides whether the connected peer on `fd` is served; runs on the accept thread.
        std::function<bool(int fd)> admit;
        /// Asked again before each request is handled (the peer may have become another
        /// program since it connected); false closes the connection. Absent: not asked.
        /// Runs on the connection's thread.
        std::function<bool(int fd)> recheck;
        /// Called on the accept thread about once a second (to flush rate-limited logs).
        std::function<void()> tick;
        /// Answers one request; no value closes the connection. Runs on the connection's thread.
        std::function<std::optional<nlohmann::json>(const nlohmann::json& request)> handle;
    };

    /// Takes ownership of `listenFd`, a listening stream socket.
    HelperSocketServer(int listenFd, Options options);
    /// Stops and waits for every connection thread.
    ~HelperSocketServer();
    HelperSocketServer(const HelperSocketServer&) = delete;
    HelperSocketServer& operator=(const HelperSocketServer&) = delete;

    /// Accepts and serves until stop(); returns after every connection ended.
    void run();
    /// Asks run() to return; connections in a request finish it first. Thread-safe.
    void stop();
    std::size_t activeConnections() const;

private:
    void serve(int fd);
    void reapFinished();

    int m_listenFd;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    Options m_options;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    struct Connection {
        std::thread thread;
        int fd;
        uid_t uid = 0;
        bool finished = false;
    };
    std::size_t activeConnectionsOf(uid_t uid) const;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace Platform
