/*
 * Serves JSON requests over a Unix stream socket, with one thread per connection. A listening
 * descriptor is handed to the server, which then owns it, and run() is called on a thread of its
 * own. run() accepts, applies the connection limits and the admit check, and starts a thread in
 * serve(), which turns bytes into frames, frames into requests and handler results into replies.
 * These threads share the connection list under m_mutex. To shut down, call stop(), wait for run()
 * to return and only then destroy the server.
 */
#include "Platform/HelperSocketServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/HelperWire.hpp"
#include "Platform/PeerCredentials.hpp"

namespace Platform {

namespace {

using Clock = std::chrono::steady_clock;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The timeout covers the whole of data, not each send, so a slow reader cannot stretch it. After
// false, part of the frame may already be out, so the stream cannot carry another one.
bool sendAll(int fd, const std::string& data, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < data.size()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        // MSG_DONTWAIT keeps a send from blocking past the deadline when the buffer has little
        // room; MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// Accepts exactly one descriptor, and it must be a listening Unix stream socket. On -1, passed
// tells the caller whether nothing was handed over (0, also when systemd reports an error) or
// something unsuitable was.
int inheritedListeningSocket(int* passed) {
    const int count = sd_listen_fds(1);
    if (passed) *passed = count > 0 ? count : 0;
    if (count == 1 && sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_STREAM, 1, nullptr, 0) > 0)
        return SD_LISTEN_FDS_START;
    return -1;
}

int listenOnUnixPath(const std::filesystem::path& path, mode_t mode, std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // The size must stay below that of sun_path because the terminating NUL is copied as well.
    if (text.empty() || text.size() >= sizeof(address.sun_path)) {
        setError(error, "socket path is empty or too long: " + text);
        return -1;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);

    struct stat existing{};
    // A leftover socket file would make bind fail, so it is removed first. lstat does not follow
    // links, so a symbolic link is refused like any other non-socket.
    if (::lstat(text.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            setError(error, text + " exists and is not a socket");
            return -1;
        }
        ::unlink(text.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(error, std::string("cannot create socket: ") + std::strerror(errno));
        return -1;
    }
    // Bind under a restrictive umask so the socket never exists with looser bits than asked for.
    mode_t old = ::umask(0777 & ~mode);
    int rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    int err = errno;
    ::umask(old);
    if (rc != 0 || ::chmod(text.c_str(), mode) != 0 || ::listen(fd, 16) != 0) {
        // bind worked, so errno belongs to chmod or listen; it is taken here because close may
        // overwrite it.
        if (rc == 0) err = errno;
        ::close(fd);
        setError(error, "cannot listen on " + text + ": " + std::strerror(err));
        return -1;
    }
    return fd;
}

HelperSocketServer::HelperSocketServer(int listenFd, Options options)
    : m_listenFd(listenFd), m_options(std::move(options)) {
    int pipeFds[2];
    // Non-blocking, so that stop() cannot hang on a full pipe. If no pipe can be made, run() still
    // notices a stop when its one-second poll ends.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_wakeRead = pipeFds[0];
        m_wakeWrite = pipeFds[1];
    }
}

HelperSocketServer::~HelperSocketServer() {
    stop();
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        // A connection's thread closes its descriptor and sets it to -1 under this same mutex, so
        // the shutdown cannot hit a number that has since been reused.
        for (auto& c : m_connections) {
            if (c->fd >= 0) ::shutdown(c->fd, SHUT_RDWR);
        }
        connections.swap(m_connections);
    }
    // Joined without the lock, because each thread takes m_mutex once more before it ends; holding
    // it here would deadlock.
    for (auto& c : connections) {
        if (c->thread.joinable()) c->thread.join();
    }
    if (m_listenFd >= 0) ::close(m_listenFd);
    if (m_wakeRead >= 0) ::close(m_wakeRead);
    if (m_wakeWrite >= 0) ::close(m_wakeWrite);
}

void HelperSocketServer::stop() {
    // The flag is set before the byte is written, so a loop woken by the pipe already sees it.
    // stop() does not wait for run() to return.
    m_stopping = true;
    if (m_wakeWrite >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t ignored = ::write(m_wakeWrite, &byte, 1);
    }
}

std::size_t HelperSocketServer::activeConnectionsOf(uid_t uid) const {
    std::lock_guard lock(m_mutex);
    std::size_t active = 0;
    // Finished entries stay in the list until they are reaped but no longer count, so a slot is
    // free as soon as its connection is closed.
    for (const auto& c : m_connections) active += !c->finished && c->uid == uid ? 1 : 0;
    return active;
}

std::size_t HelperSocketServer::activeConnections() const {
    std::lock_guard lock(m_mutex);
    std::size_t active = 0;
    for (const auto& c : m_connections) active += c->finished ? 0 : 1;
    return active;
}

void HelperSocketServer::reapFinished() {
    std::vector<std::unique_ptr<Connection>> done;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            if ((*it)->finished) {
                done.push_back(std::move(*it));
                it = m_connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : done) c->thread.join();
}

void HelperSocketServer::run() {
    auto lastTick = Clock::now();
    while (!m_stopping) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
        // The wake pipe is never read: its byte arrives only with m_stopping set, which ends the
        // loop. The one-second limit lets reaping and tick go on when nobody connects.
        int ready = ::poll(fds, m_wakeRead >= 0 ? 2 : 1, 1000);
        reapFinished();
        if (m_options.tick && Clock::now() - lastTick >= std::chrono::seconds(1)) {
            lastTick = Clock::now();
            m_options.tick();
        }
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0 || m_stopping) continue;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const auto peer = peerCredentials(fd);
        // Connections are added by this loop alone, so between these counts and the push below the
        // numbers can fall but not grow.
        if (!peer || activeConnections() >= m_options.maxConnections ||
            activeConnectionsOf(peer->uid) >= m_options.maxConnectionsPerUid) {
            ::close(fd);
            continue;
        }
        if (!m_options.admit || !m_options.admit(fd)) {
            ::close(fd);
            continue;
        }
        // Held until raw->thread is assigned. The new thread needs the lock to mark itself
        // finished, so reapFinished() cannot find a finished entry whose thread is not yet set.
        std::lock_guard lock(m_mutex);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->uid = peer->uid;
        Connection* raw = connection.get();
        m_connections.push_back(std::move(connection));
        raw->thread = std::thread([this, raw] {
            serve(raw->fd);
            std::lock_guard inner(m_mutex);
            ::close(raw->fd);
            raw->fd = -1;
            raw->finished = true;
        });
    }
    // Let connections finish the request in hand, then end them.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(m_mutex);
        for (auto& c : m_connections) {
            if (c->fd >= 0) ::shutdown(c->fd, SHUT_RD);
        }
        connections.swap(m_connections);
    }
    for (auto& c : connections) c->thread.join();
}

void HelperSocketServer::serve(int fd) {
    HelperWire::FrameDecoder decoder;
    std::string payload;
    char buffer[16384];
    // Until a request is under way the connection waits for one: the first within
    // requestTimeout of the accept, later ones within idleTimeout of the last reply.
    // Once its first byte is in, a request must be complete within requestTimeout.
    bool firstRequest = true;
    auto waitStart = Clock::now();
    bool inFrame = false;
    Clock::time_point frameStart;
    for (;;) {
        // Buffered frames are used up before the socket is read again, since one recv can bring
        // several requests. They are handled one after another, which keeps replies in request
        // order.
        auto status = decoder.next(payload);
        if (status == HelperWire::FrameDecoder::Status::malformed) return;
        if (status == HelperWire::FrameDecoder::Status::frame) {
            auto request = HelperWire::parseMessage(payload);
            if (!request || !m_options.handle) return;
            // Asked for each request, because a kept connection can outlive the caller's
            // permission.
            if (m_options.recheck && !m_options.recheck(fd)) return;
            auto reply = m_options.handle(*request);
            if (!reply) return;
            // With the replace handler, invalid UTF-8 in a reply becomes a replacement character;
            // the default handler would throw.
            const std::string text = reply->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            auto frame = HelperWire::encodeFrame(text);
            if (!frame) {
                // The caller gets an answer it can read instead of waiting for one that never comes.
                const nlohmann::json tooLarge{
                    {HelperWire::errorMember, "the reply (" + std::to_string(text.size()) +
                                                  " bytes) is larger than a frame can carry"}};
                frame = HelperWire::encodeFrame(tooLarge.dump());
            }
            if (!frame || !sendAll(fd, *frame, m_options.requestTimeout)) return;
            firstRequest = false;
            // The start of the next request may already be buffered. Its time counts from now, so
            // the time spent on the previous request is not charged to it.
            inFrame = decoder.midFrame();
            frameStart = Clock::now();
            waitStart = Clock::now();
            continue;
        }
        const auto deadline = inFrame        ? frameStart + m_options.requestTimeout
                              : firstRequest ? waitStart + m_options.requestTimeout
                                             : waitStart + m_options.idleTimeout;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || m_stopping) return;
        pollfd p{fd, POLLIN, 0};
        // Waiting in slices of at most 500 ms lets the thread notice m_stopping long before a long
        // idle time-out runs out.
        int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 500)));
        if (ready < 0 && errno != EINTR) return;
        if (ready <= 0) continue;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return;
        // The first request is left out on purpose: its limit keeps running from the accept, so a
        // first byte after 1.5 s of a 2 s limit leaves 0.5 s for the rest.
        if (!inFrame && !firstRequest) {
            inFrame = true;
            frameStart = Clock::now();
        }
        decoder.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
}

}  // namespace Platform
