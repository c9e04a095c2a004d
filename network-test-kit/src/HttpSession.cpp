/*
 * Runs one blocking HTTP request at a time on a libcurl multi handle that outlives the requests,
 * so later ones can reuse its connections. perform() sets up a fresh easy handle, then drives it
 * in a loop that also watches for cancellation and the time box, while writeBody passes incoming
 * blocks to the caller. The socket callbacks keep a set of the open sockets, which lets
 * acknowledgedUpload ask the kernel how much of an upload is still queued. The figures are read
 * while the transfer is still attached, and only then is the handle removed and the way it ended
 * worked out.
 */
#include "HttpSession.hpp"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>

namespace NetworkTestKit {

namespace {

// The function-local static makes concurrent first sessions wait for a single global set-up, which
// must be finished before other curl calls.
void initialiseCurlOnce() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

// Shared between perform() and writeBody. Both kinds of deliberate stop reach curl as the same
// write error, so the flags are what tells them apart afterwards. The pointers are borrowed and
// need to last only for the one call.
struct BodyContext {
    const HttpRequest* request = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    bool stoppedByReader = false;
    bool cancelledWhileReading = false;
};

// Cancellation is checked first, so a cancelled request never hands another block to the reader.
// Without an onBody the block is dropped but reported as taken, and the transfer goes on.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* context = static_cast<BodyContext*>(user);
    const std::size_t bytes = size * count;
    if ((*context->cancelled)()) {
        context->cancelledWhileReading = true;
        return 0;  // any short count makes the client abort the transfer
    }
    if (context->request->onBody && !context->request->onBody(data, bytes)) {
        context->stoppedByReader = true;
        return 0;
    }
    return bytes;
}

// Curl takes the idle limit in whole seconds and reads 0 as no limit, so fractions round up and
// the least is 1: 0.2 becomes 1 and 2.1 becomes 3.
long wholeSeconds(double seconds) { return std::max(1L, static_cast<long>(std::ceil(seconds))); }

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Close-on-exec keeps child processes from inheriting the connection. A failed socket is not
// recorded, and returning it unchanged tells curl that the connection failed.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) static_cast<std::set<curl_socket_t>*>(user)->insert(socket);
    return socket;
}

// The entry must go along with the descriptor: the kernel reuses numbers, and a stale one could
// make the port search query an unrelated file.
int closeSocket(void* user, curl_socket_t socket) {
    static_cast<std::set<curl_socket_t>*>(user)->erase(socket);
    return ::close(socket);
}

// Gives the port in host byte order, as curl reports it, or -1 on failure or for another address
// family. The caller looks only for ports above 0, so -1 never matches.
int localPortOf(curl_socket_t socket) {
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&own), &length) != 0) return -1;
    if (own.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(own).sin_port);
    if (own.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(own).sin6_port);
    return -1;
}

// What the client handed to the socket minus what still waits in its send queue
// (unsent or unacknowledged). The client names a transfer's socket only once the
// transfer is over, so the socket is found among ours by its local port.
std::int64_t acknowledgedUpload(CURL* easy, const std::set<curl_socket_t>& sockets) {
    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    long port = -1;
    if (curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) == CURLE_OK && port > 0) {
        for (const curl_socket_t socket : sockets) {
            // With 1,000,000 bytes handed over and 200,000 still queued, 800,000 count as
            // acknowledged. If no socket matches or the query fails, the full sent count stands.
            int queued = 0;
            if (localPortOf(socket) == port && ::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0) {
                sent -= queued;
                break;
            }
        }
    }
    // The queue can also hold request header bytes, which the upload count leaves out, so the
    // difference could fall below zero.
    return std::max<std::int64_t>(sent, 0);
}

}  // namespace

// A failed allocation leaves m_multi null; perform() then reports it as an error instead of the
// constructor throwing.
HttpSession::HttpSession(long maxConnectionsPerHost) {
    initialiseCurlOnce();
    m_multi = curl_multi_init();
    if (m_multi != nullptr && maxConnectionsPerHost > 0)
        curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
}

HttpSession::~HttpSession() {
    if (m_multi != nullptr) curl_multi_cleanup(m_multi);
}

HttpOutcome HttpSession::perform(const HttpRequest& request, const std::function<bool()>& cancelled) {
    using Clock = std::chrono::steady_clock;
    HttpOutcome outcome;
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (m_multi == nullptr || !easy) {
        outcome.error = "Out of memory";
        return outcome;
    }
    // Curl writes here during the transfer. It starts empty so that a missing message can be
    // recognised at the end.
    char errorText[CURL_ERROR_SIZE] = {};
    BodyContext context{&request, &cancelled};
    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    // Keeps curl from using signals for time-outs, which would affect the whole process and its
    // other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the request on to a
    // local file or another protocol.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &context);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    // The set belongs to the session, not to this call, because a kept connection may be closed
    // during a later request or in the destructor.
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, &m_sockets);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &m_sockets);
    // Large blocks keep the per-block work (counting, clock reads) far below the wire rate.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 512L * 1024L);
    // Zero means no limit and is passed over: limits of 60, 0 and 10 seconds give a connect limit
    // of 10,000 ms.
    double connectLimit = 0;
    for (const double limit : {request.idleTimeout, request.totalTimeout, request.timeBox})
        if (limit > 0) connectLimit = connectLimit > 0 ? std::min(connectLimit, limit) : limit;
    if (connectLimit > 0) curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit * 1000));
    // Idle means an average below one byte per second for the whole period.
    if (request.idleTimeout > 0) {
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, wholeSeconds(request.idleTimeout));
    }
    if (request.totalTimeout > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout * 1000));
    if (request.userAgent) curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent->c_str());

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&headers](const std::string& line) {
        // Append returns the head of the list, usually the same pointer, so the old one is
        // released first; reset() alone would free the list it is about to hold. If append fails,
        // the list stays as it was and this header is left out.
        if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    // Every request must reach the origin, never a cache on the way.
    addHeader("Cache-Control: no-cache, no-store");
    addHeader("Pragma: no-cache");
    for (const auto& line : request.headers) addHeader(line);
    switch (request.method) {
        case HttpRequest::Method::get:
            curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
            break;
        case HttpRequest::Method::head:
            curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
            break;
        case HttpRequest::Method::post:
            // An empty Expect keeps the client from waiting for "100 Continue" before the body.
            addHeader("Expect:");
            curl_easy_setopt(handle, CURLOPT_POST, 1L);
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.bodySize));
            // Curl sends straight from the caller's memory without a copy. A null pointer would
            // make it ask a read callback for the body, so an empty string takes its place.
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body != nullptr ? request.body : "");
            curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
            break;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const auto start = Clock::now();
    const auto secondsSinceStart = [&start] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    if (curl_multi_add_handle(m_multi, handle) != CURLM_OK) {
        outcome.error = "Failed to start the request";
        return outcome;
    }

    // Set once curl reports the transfer done, including when writeBody aborted it.
    std::optional<CURLcode> finished;
    bool boxExpired = false;
    bool cancelledInLoop = false;
    for (;;) {
        int running = 0;
        curl_multi_perform(m_multi, &running);
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle) finished = message->data.result;
        }
        // Completion is tested before cancellation and the time box, so a transfer that finishes
        // in this round keeps its own result even if the box has just run out.
        if (finished || context.cancelledWhileReading || context.stoppedByReader) break;
        // writeBody runs only when data arrives; this check covers connecting, uploading and
        // silent servers.
        if (cancelled()) {
            cancelledInLoop = true;
            break;
        }
        int waitMs = 50;
        if (request.timeBox > 0) {
            const double left = request.timeBox - secondsSinceStart();
            if (left <= 0) {
                boxExpired = true;
                break;
            }
            // The wait shrinks near the end of the box so it is not overrun by a full step: 12.3
            // ms left gives 13, while 3 s left gives 50.
            waitMs = std::clamp(static_cast<int>(std::ceil(left * 1000)), 1, 50);
        }
        curl_multi_poll(m_multi, nullptr, 0, waitMs, nullptr);
    }
    // Taken before the queries and clean-up below, so their time does not count.
    outcome.elapsed = secondsSinceStart();

    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    outcome.status = status > 0 ? status : -1;
    // Must come before the handle is removed: removal may close the socket of an unfinished
    // transfer, and its send queue could no longer be read.
    outcome.bytesSentAcknowledged = acknowledgedUpload(handle, m_sockets);
    curl_multi_remove_handle(m_multi, handle);

    // The deliberate endings come first because a stop from writeBody also leaves a curl error in
    // finished, which would otherwise pass for a transport failure.
    if (context.cancelledWhileReading || cancelledInLoop) {
        outcome.end = TransferEnd::cancelled;
    } else if (context.stoppedByReader) {
        outcome.end = TransferEnd::stoppedByReader;
    } else if (boxExpired) {
        outcome.end = TransferEnd::timeBox;
    } else if (finished && *finished == CURLE_OK) {
        outcome.end = TransferEnd::completed;
    } else {
        outcome.end = TransferEnd::transportError;
        const CURLcode code = finished.value_or(CURLE_RECV_ERROR);
        // The buffer usually holds the more specific message; the general text for the code stands
        // in when it is empty.
        outcome.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    }
    return outcome;
}

}  // namespace NetworkTestKit
