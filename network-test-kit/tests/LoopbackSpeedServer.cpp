/*
 * Runs small HTTP servers on the loopback interface for tests, each on a port chosen by the system
 * and each able to describe itself as a SpeedtestServer. The first is built on httplib, records
 * requests, counts bytes and can be told to delay, shorten, stall, slow down or reset transfers.
 * The second works on raw sockets and answers an upload before reading its body; the third listens
 * but accepts nothing. The first two use threads, whose waits keep checking a stop flag that the
 * destructor sets before joining.
 */
#include "LoopbackSpeedServer.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace NetworkTestKit::Testing {

namespace {

// One shared block of 256 KiB supplies the download bodies, and its size is also the largest piece
// written at once.
const std::string& filler() {
    static const std::string block(256 * 1024, 'x');
    return block;
}

// Returns the port in host byte order. The -1 for other address families equals no real port, so
// such sockets do not match in resetConnection.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// The server library does not hand its handlers the socket, so the connection is
// found by its two ports and replaced by an unconnected socket: the last close of
// the real one with a zero linger time makes the kernel send a reset.
void resetConnection(const httplib::Request& request) {
    // Starts after the three standard streams. Descriptors that are not sockets, and sockets
    // without a peer such as the listener, fail getpeername and are passed over.
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_storage peer{};
        sockaddr_storage own{};
        socklen_t peerLength = sizeof peer;
        socklen_t ownLength = sizeof own;
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) != 0) continue;
        // Both ports are compared in their roles. If the client lives in the same process, its end
        // of the connection has the two ports swapped and is therefore not hit.
        if (portOf(peer) != request.remote_port || portOf(own) != request.local_port) continue;
        // Lingering switched on with a time of zero is what turns the close into a reset in place
        // of an orderly end.
        linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        // dup2 closes the connection and puts the spare socket under the same number in one step.
        // The server library still closes that number later, and without the spare it could hit a
        // descriptor opened by someone else in the meantime.
        const int spare = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::dup2(spare, fd);
        ::close(spare);
        return;
    }
}

std::map<std::string, std::string> paramsOf(const httplib::Request& request) {
    std::map<std::string, std::string> params;
    // A key that occurs more than once keeps its last value.
    for (const auto& [key, value] : request.params) params[key] = value;
    return params;
}

// Repeated headers are all kept, but names in the copy compare by exact case.
std::multimap<std::string, std::string> headersOf(const httplib::Request& request) {
    std::multimap<std::string, std::string> headers;
    for (const auto& [key, value] : request.headers) headers.emplace(key, value);
    return headers;
}

// The fallback covers a missing parameter, text that is not a number and a value out of range, as
// std::stoll throws for the last two.
std::int64_t numberParam(const httplib::Request& request, const char* key, std::int64_t fallback) {
    if (!request.has_param(key)) return fallback;
    try {
        return std::stoll(request.get_param_value(key));
    } catch (...) {
        return fallback;
    }
}

}  // namespace

// The handlers capture this object, so it has to stay at its address and outlive the server
// thread. A receiveBuffer of zero leaves the socket options of the library alone.
LoopbackSpeedServer::LoopbackSpeedServer(std::int64_t fixedFileSize, int receiveBuffer)
    : m_server(std::make_unique<httplib::Server>()), m_fixedFileSize(fixedFileSize) {
    httplib::Server& server = *m_server;
    if (receiveBuffer > 0) {
        // Accepted sockets inherit the listener's buffer size on Linux.
        server.set_socket_options([receiveBuffer](int socket) {
            // Installing a callback replaces the library's default one, so address reuse has to be
            // set here as well.
            int yes = 1;
            ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        });
    }

    // Shared by all download routes. The request is recorded before any delay, so a test can see
    // it while the answer is still held back.
    auto serveBytes = [this](const httplib::Request& request, httplib::Response& response, std::int64_t size) {
        record(request.method, request.path, paramsOf(request), headersOf(request));
        // One copy of the settings serves the whole request; a later updateFaults reaches only
        // requests that have not got this far.
        const Faults faults = currentFaults();
        if (faults.downloadDelayMs > 0 && request.method == "GET") std::this_thread::sleep_for(std::chrono::milliseconds(faults.downloadDelayMs));
        response.status = faults.downloadStatus;
        // This shortens the announced length too, so the client gets a complete but smaller body.
        // truncateDownloadAt instead announces the full length and breaks off midway.
        if (faults.shortDownloadAt >= 0) size = std::min(size, faults.shortDownloadAt);
        const std::int64_t cutAt = faults.truncateDownloadAt;
        const std::int64_t stallAt = faults.stallDownloadAfter;
        const std::int64_t rate = faults.rateLimit;
        // Paced against the start of the body, so a late wake-up is made up for.
        const auto started = std::chrono::steady_clock::now();
        // The library calls the provider again with a growing offset until the announced size is
        // written; returning false ends the transfer early.
        response.set_content_provider(
            static_cast<std::size_t>(size), "application/octet-stream",
            [this, cutAt, stallAt, rate, started](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                if (cutAt >= 0 && static_cast<std::int64_t>(offset) >= cutAt) return false;
                // Keeps the connection open without sending, so the client sees silence and no
                // error. The short sleeps let the destructor end the wait.
                if (stallAt >= 0 && static_cast<std::int64_t>(offset) >= stallAt) {
                    while (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    return false;
                }
                std::size_t chunk = std::min(length, filler().size());
                // Ends the body exactly at the chosen byte: with a cut at 300'000 the pieces are
                // at most 262'144 and then 37'856. The subtraction cannot go below zero because an
                // offset at or past the cut has returned above.
                if (cutAt >= 0) chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(cutAt) - offset);
                if (stallAt >= 0) chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(stallAt) - offset);
                if (m_stopping) return false;
                if (rate > 0) {
                    // A piece covers at most a twentieth of a second, and at least one byte so
                    // that tiny rates still advance. At 1'000'000 bytes per second that is 50'000
                    // bytes, and the first piece is sent 50 ms after the start.
                    chunk = std::min<std::size_t>(chunk, static_cast<std::size_t>(std::max<std::int64_t>(rate / 20, 1)));
                    std::this_thread::sleep_until(
                        started + std::chrono::nanoseconds(static_cast<std::int64_t>(offset + chunk) *
                                                           1'000'000'000LL / rate));
                }
                if (!sink.write(filler().data(), chunk)) return false;
                // Added only after the write succeeded, so a failed piece does not count.
                m_downloadBytes += static_cast<std::int64_t>(chunk);
                return true;
            });
    };
    auto serveEmpty = [this](const httplib::Request& request, httplib::Response& response) {
        record(request.method, request.path, paramsOf(request), headersOf(request));
        const Faults faults = currentFaults();
        if (faults.pingDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.pingDelayMs));
        response.status = faults.pingStatus;
    };
    // Shared by all upload routes. It takes the body piece by piece through the reader, so the
    // faults can act in the middle of an upload.
    auto receive = [this](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) {
        record(request.method, request.path, paramsOf(request), headersOf(request));
        const Faults faults = currentFaults();
        std::int64_t received = 0;
        bool reset = false;
        const auto started = std::chrono::steady_clock::now();
        // Leaves the body untouched, so the client can send only what the socket buffers hold and
        // then blocks until the server stops.
        if (faults.neverReadUpload) {
            while (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        reader([&](const char*, std::size_t length) {
            received += static_cast<std::int64_t>(length);
            m_uploadBytes += static_cast<std::int64_t>(length);
            // Overwritten with each piece, so what remains is the time from the start to the
            // latest data received, without the answer delay.
            m_uploadReadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // Pieces arrive in varying sizes, so the limit may be passed and not met exactly.
            if (faults.resetUploadAfter >= 0 && received >= faults.resetUploadAfter) {
                resetConnection(request);
                reset = true;
                return false;
            }
            if (m_stopping) return false;
            // Slow reading lets the receive buffer fill, which holds the sender back. The wait is
            // measured from the start: 500'000 bytes at 1'000'000 per second are due after half a
            // second.
            if (faults.rateLimit > 0) {
                std::this_thread::sleep_until(started + std::chrono::nanoseconds(received * 1'000'000'000LL /
                                                                                 faults.rateLimit));
            }
            return true;
        });
        // Counts reads that finished, were stopped or were reset alike, but not uploads left
        // unread, which returned earlier.
        ++m_uploadReadsEnded;
        const auto answerAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(faults.uploadAnswerDelayMs);
        // Waits in short steps so that shutdown is not held up, and skips the delay after a reset,
        // when no client is left to answer.
        while (!reset && !m_stopping && std::chrono::steady_clock::now() < answerAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        response.status = reset ? 500 : faults.uploadStatus;
    };

    // Without a bytes parameter the answer has an empty body.
    server.Get("/__down", [serveBytes](const httplib::Request& request, httplib::Response& response) {
        serveBytes(request, response, numberParam(request, "bytes", 0));
    });
    server.Post("/__up", receive);
    server.Get("/meta", [this](const httplib::Request& request, httplib::Response& response) {
        record(request.method, request.path, paramsOf(request), headersOf(request));
        const Faults faults = currentFaults();
        response.status = faults.metaStatus;
        response.set_content(faults.metaBody, "application/json");
    });
    // Registers the scripts both under "/backend" and at the root, the two layouts the catalogue
    // uses.
    for (const std::string prefix : {"/backend", ""}) {
        server.Get(prefix + "/garbage.php", [serveBytes](const httplib::Request& request, httplib::Response& response) {
            // ckSize counts units of 1'048'576 bytes, so ckSize=3 serves 3'145'728 bytes.
            serveBytes(request, response, numberParam(request, "ckSize", 0) * 1'048'576);
        });
        server.Get(prefix + "/empty.php", serveEmpty);
        server.Post(prefix + "/empty.php", receive);
    }
    server.Get("/100mb.test", [this, serveBytes](const httplib::Request& request, httplib::Response& response) {
        serveBytes(request, response, m_fixedFileSize);
    });

    // Binding happens before the thread starts, so the port is known and usable in baseURL once
    // the constructor returns.
    m_port = server.bind_to_any_port("127.0.0.1");
    m_thread = ZelkorTest::serveOnThread(server);
}

// The flag has to be set first: handlers that stall or hold an upload leave their loops only when
// they see it, and the join would otherwise wait for them forever.
LoopbackSpeedServer::~LoopbackSpeedServer() {
    m_stopping = true;
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string LoopbackSpeedServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

// Has the same paths and size parameter as the catalogue's api row, but over plain HTTP to this
// server.
SpeedtestServer LoopbackSpeedServer::apiServer(const std::string& name) const {
    return SpeedtestServer(Uuid::random(), name, "Loopback", "ZZ", "Test", "Global", baseURL(), "/__down", "/__up",
                           "/meta", std::nullopt, "bytes", 1, std::nullopt);
}

// Advertises the size that the file route really serves, with no upload, ping or metadata path.
SpeedtestServer LoopbackSpeedServer::fileServer(const std::string& name) const {
    return SpeedtestServer(Uuid::random(), name, "Loopback", "ZZ", "Test", "Global", baseURL(), "/100mb.test",
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, 1, m_fixedFileSize);
}

// Mirrors the catalogue's "/backend" layout, including one script for both uploads and pings.
SpeedtestServer LoopbackSpeedServer::libreSpeedServer(const std::string& name) const {
    return SpeedtestServer(Uuid::random(), name, "Loopback", "ZZ", "Test", "Europe", baseURL(),
                           "/backend/garbage.php", "/backend/empty.php", std::nullopt, "/backend/empty.php",
                           "ckSize", 1'048'576, std::nullopt);
}

void LoopbackSpeedServer::record(const std::string& method, const std::string& path,
                                 const std::map<std::string, std::string>& params,
                                 const std::multimap<std::string, std::string>& headers) {
    // Handlers run on the library's worker threads while the test reads the list, hence the lock.
    std::lock_guard lock(m_mutex);
    m_requests.push_back({method, path, params, headers});
}

// The change runs under the lock, so several fields set in one call become visible together. Keep
// it short, as each new request waits for it.
void LoopbackSpeedServer::updateFaults(const std::function<void(Faults&)>& change) {
    std::lock_guard lock(m_mutex);
    change(m_faults);
}

// Returns a copy so that a handler can sleep or transfer data without holding the lock.
Faults LoopbackSpeedServer::currentFaults() const {
    std::lock_guard lock(m_mutex);
    return m_faults;
}

// A snapshot: requests arriving later do not appear in it.
std::vector<LoopbackSpeedServer::Seen> LoopbackSpeedServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

namespace {

// `receiveBuffer` > 0 pins the kernel's receive buffer of the connections it accepts.
int listenOnLoopback(int& port, int receiveBuffer = 0) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before listening, so that the connections accepted later inherit the size.
    if (receiveBuffer > 0) ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    // The port stays zero, which asks the system for a free one; getsockname then reads back which
    // it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::listen(socket, 64) == 0 && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    // The caller owns the socket and closes it. The descriptor is returned even if binding failed,
    // in which case the port is left unchanged.
    return socket;
}

// Waits up to 50 ms for `socket` to become readable; false when it did not.
bool readable(int socket) {
    // The short limit bounds how long a loop goes without looking at its stop flag. A connection
    // closed by the peer also counts as readable, and the following recv then reports the end.
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 50) > 0;
}

// Repeats until all is sent, as one call may take only part of the data. True means everything was
// handed to the kernel; an error or a stop with bytes left gives false.
bool sendAll(int socket, const char* data, std::size_t size, const std::atomic<bool>& stopping) {
    while (size > 0 && !stopping) {
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and could end the whole test process.
        const ssize_t sent = ::send(socket, data, size, MSG_NOSIGNAL);
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return size == 0;
}

}  // namespace

EarlyAnswerServer::EarlyAnswerServer(Then then) : m_then(then) {
    // A small window: what the server's kernel takes unread is over within a moment of
    // the box, however slow a loaded machine makes the link.
    m_socket = listenOnLoopback(m_port, 16 * 1024);
    // Each connection gets its own thread, so one that is held open does not keep others from
    // being served.
    m_acceptor = std::thread([this] {
        while (!m_stopping) {
            if (!readable(m_socket)) continue;
            const int connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::lock_guard lock(m_mutex);
            m_connections.emplace_back([this, connection] { serve(connection); });
        }
    });
}

// The acceptor is joined first. After that no connection can be added, so the list is walked
// without the lock, and the listening socket is closed once nobody polls it.
EarlyAnswerServer::~EarlyAnswerServer() {
    m_stopping = true;
    if (m_acceptor.joinable()) m_acceptor.join();
    for (std::thread& connection : m_connections) connection.join();
    if (m_socket >= 0) ::close(m_socket);
}

SpeedtestServer EarlyAnswerServer::server() const {
    return SpeedtestServer(Uuid::random(), "Early answer", "Loopback", "ZZ", "Test", "Global",
                           "http://127.0.0.1:" + std::to_string(m_port), "/__down", "/__up", "/meta", std::nullopt,
                           "bytes", 1, std::nullopt);
}

// Owns the connection and closes it on every way out of the loop. Several requests can follow each
// other on it until an upload arrives.
void EarlyAnswerServer::serve(int connection) {
    std::string pending;
    char block[64 * 1024];
    bool keep = true;
    while (keep && !m_stopping) {
        // The bytes received may hold part of a request head or more than one, so they are
        // collected until the blank line that ends a head shows up.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            if (!readable(connection)) continue;
            const ssize_t got = ::recv(connection, block, sizeof block, 0);
            if (got <= 0) break;
            pending.append(block, static_cast<std::size_t>(got));
            continue;
        }
        const std::string head = pending.substr(0, end);
        // Drops the head and the four characters of its end mark; whatever follows stays for the
        // next round.
        pending.erase(0, end + 4);
        const std::string method = head.substr(0, head.find(' '));
        const std::size_t pathStart = method.size() + 1;
        // For "GET /__down?bytes=5 HTTP/1.1" the method has 3 characters, the target starts at 4
        // and runs to the next space, giving "/__down?bytes=5".
        const std::string target = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        static const std::string empty = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        if (method == "POST") {
            // The answer goes out before a byte of the body is taken.
            keep = sendAll(connection, empty.data(), empty.size(), m_stopping);
            ++m_uploadsAnswered;
            // In this mode the connection stays open with the body unread until the server is
            // destroyed. Otherwise it is closed at once, and if body bytes are waiting unread,
            // Linux answers with a reset.
            if (m_then == Then::neverRead) {
                while (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            break;
        }
        if (method == "GET" && target.rfind("/__down", 0) == 0) {
            const std::size_t at = target.find("bytes=");
            // std::stoll stops at the first character that is no digit, so "bytes=1000&x=1" gives
            // 1000. Without the parameter the body is empty.
            const std::int64_t size = at == std::string::npos ? 0 : std::stoll(target.substr(at + 6));
            const std::string answer =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
            keep = sendAll(connection, answer.data(), answer.size(), m_stopping);
            // The counter moves by full blocks although the last piece may be shorter. For 300'000
            // bytes the pieces are 262'144 and 37'856, and the counter ends at 524'288, past the
            // size.
            for (std::int64_t sent = 0; keep && sent < size; sent += static_cast<std::int64_t>(filler().size())) {
                const auto chunk = static_cast<std::size_t>(
                    std::min<std::int64_t>(size - sent, static_cast<std::int64_t>(filler().size())));
                keep = sendAll(connection, filler().data(), chunk, m_stopping);
            }
        } else if (method == "HEAD") {
            keep = sendAll(connection, empty.data(), empty.size(), m_stopping);
        } else {
            // Covers all other requests, "/meta" among them. The explicit zero length tells the
            // client where the answer ends, so the connection can be used again.
            static const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            keep = sendAll(connection, missing.data(), missing.size(), m_stopping);
        }
    }
    ::close(connection);
}

// Nothing ever calls accept on this socket. The kernel still completes connections up to the
// backlog, so a client can connect and send but gets no answer.
Tarpit::Tarpit() { m_socket = listenOnLoopback(m_port); }

Tarpit::~Tarpit() {
    if (m_socket >= 0) ::close(m_socket);
}

// Looks like an ordinary api server to the caller, so the code under test takes its normal path
// and has to rely on its own timeouts.
SpeedtestServer Tarpit::server() const {
    return SpeedtestServer(Uuid::random(), "Tarpit", "Loopback", "ZZ", "Test", "Global",
                           "http://127.0.0.1:" + std::to_string(m_port), "/__down", "/__up", "/meta", std::nullopt,
                           "bytes", 1, std::nullopt);
}

}  // namespace NetworkTestKit::Testing
