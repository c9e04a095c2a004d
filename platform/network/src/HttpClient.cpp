#include "Platform/HttpClient.hpp"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace Platform {

/// The sockets libcurl opened through a client and has not closed yet, and what a transfer
/// needs to know of them; outlives the multi handle, whose clean-up closes them.
struct HttpClientSockets {
    std::set<int> open;
    /// Bytes each open socket had acknowledged when the current transfer started, so a
    /// reused connection counts only what this transfer sent.
    std::map<int, std::uint64_t> acknowledgedAtStart;
    /// The transfer being performed (a libcurl easy handle), none between transfers.
    void* transfer = nullptr;
    /// Its socket: -1 not found yet, -2 closed; its count at the close, and the count
    /// the socket had before the transfer.
    int watched = -1;
    std::optional<std::uint64_t> acknowledgedAtClose;
    std::uint64_t baseline = 0;
};

namespace {

using Clock = std::chrono::steady_clock;

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

std::optional<std::string> urlPart(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string part(text);
    curl_free(text);
    return part;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x - 'A' + 'a' : x) == (y >= 'A' && y <= 'Z' ? y - 'A' + 'a' : y);
           });
}

// Everything one request needs inside libcurl's callbacks.
struct Transfer {
    const HttpRequest* request = nullptr;
    const std::function<bool()>* cancelled = nullptr;
    CURL* easy = nullptr;
    HttpClientSockets* sockets = nullptr;
    Clock::time_point start;
    HttpProgress* received = nullptr;
    std::string body;
    std::size_t delivered = 0;
    bool stoppedByReader = false;
    bool cancelledWhileReading = false;
    bool tooLarge = false;
    bool refused = false;

    bool isCancelled() const { return *cancelled && (*cancelled)(); }
};

std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Any short count makes libcurl abort the transfer.
    if (transfer->isCancelled()) {
        transfer->cancelledWhileReading = true;
        return 0;
    }
    const auto& cap = transfer->request->maximumBodyBytes;
    if (cap && transfer->delivered + bytes > *cap) {
        transfer->tooLarge = true;
        return 0;
    }
    transfer->delivered += bytes;
    transfer->received->observe(static_cast<std::int64_t>(transfer->delivered),
                                std::chrono::duration<double>(Clock::now() - transfer->start).count());
    if (transfer->request->onBody) {
        if (!transfer->request->onBody(data, bytes)) {
            transfer->stoppedByReader = true;
            return 0;
        }
    } else {
        transfer->body.append(data, bytes);
    }
    return bytes;
}

// Every connection libcurl opens, for the first address and for each redirect, passes
// here; a redirect to an address the rule refuses never gets a socket, so nothing of
// the request reaches it. A reused connection has the scheme, host and port of a
// request that passed before.
curl_socket_t openSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* transfer = static_cast<Transfer*>(user);
    const char* target = nullptr;
    curl_easy_getinfo(transfer->easy, CURLINFO_EFFECTIVE_URL, &target);
    if (target == nullptr || !isAllowedHttpUrl(target)) {
        transfer->refused = true;
        return CURL_SOCKET_BAD;
    }
    const curl_socket_t socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD) transfer->sockets->open.insert(socket);
    return socket;
}

// The bytes the peer has acknowledged on `socket` since it connected. The kernel's own
// counter, unlike the send queue, keeps its value when a reset purges what was still
// queued; none when the socket is not TCP or the kernel predates the counter.
std::optional<std::uint64_t> acknowledgedBy(int socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return std::nullopt;
    if (length < offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) return std::nullopt;
    return info.tcpi_bytes_acked;
}

int localPortOf(int socket) {
    sockaddr_storage own{};
    socklen_t length = sizeof own;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&own), &length) != 0) return -1;
    if (own.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(own).sin_port);
    if (own.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(own).sin6_port);
    return -1;
}

bool isTransferSocket(CURL* easy, int socket) {
    long port = -1;
    return curl_easy_getinfo(easy, CURLINFO_LOCAL_PORT, &port) == CURLE_OK && port > 0 &&
           localPortOf(socket) == port;
}

// Bytes still in the send queue at close belong to a request that was given up (its box
// ran out, it timed out, it was cancelled, the answer came early): a plain close would go
// on sending them, megabytes on a slow link for many seconds, into whatever uses the link
// next. A zero linger time makes the close drop them and reset the connection. (Unread
// received bytes already make the kernel reset it.)
int closeSocket(void* user, curl_socket_t socket) {
    auto& sockets = *static_cast<HttpClientSockets*>(user);
    sockets.open.erase(socket);
    sockets.acknowledgedAtStart.erase(socket);
    // The last moment the transfer's count can be read: libcurl may close its connection
    // before the transfer is over (the peer answered and hung up).
    if (sockets.transfer != nullptr &&
        (socket == sockets.watched ||
         (sockets.watched == -1 && isTransferSocket(sockets.transfer, socket)))) {
        sockets.acknowledgedAtClose = acknowledgedBy(socket);
        sockets.watched = -2;
    }
    int queued = 0;
    if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0) {
        const linger abortive{1, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    return ::close(socket);
}

// The upload body's bytes the peer acknowledged: the connection's count since this
// transfer started, less the request's header bytes, never more than libcurl sent of the
// body. The socket is found among ours by its local port (libcurl names it only once the
// transfer is over); once closed, its count at the close stands.
std::int64_t acknowledgedUpload(CURL* easy, HttpClientSockets& sockets) {
    if (sockets.watched == -1) {
        for (const int socket : sockets.open) {
            if (!isTransferSocket(easy, socket)) continue;
            sockets.watched = socket;
            const auto before = sockets.acknowledgedAtStart.find(socket);
            sockets.baseline = before == sockets.acknowledgedAtStart.end() ? 0 : before->second;
            break;
        }
    }
    const std::optional<std::uint64_t> total =
        sockets.watched >= 0 ? acknowledgedBy(sockets.watched) : sockets.acknowledgedAtClose;
    if (!total || *total <= sockets.baseline) return 0;
    curl_off_t sent = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    long requestBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestBytes);
    // A body small enough to go out with the header lines is counted in the request's size.
    const std::int64_t headerBytes = requestBytes > sent ? requestBytes - sent : requestBytes;
    const auto acknowledged = static_cast<std::int64_t>(*total - sockets.baseline) - headerBytes;
    return std::clamp<std::int64_t>(acknowledged, 0, sent);
}

long wholeSeconds(double seconds) { return std::max(1L, static_cast<long>(std::ceil(seconds))); }

std::string tooLargeText(std::size_t cap) { return "the answer is larger than " + std::to_string(cap) + " bytes"; }

constexpr const char* refusedText = "only https addresses are reached, and plain http on the loopback interface";

// The request's method, body, headers and limits, set on a fresh easy handle.
std::unique_ptr<curl_slist, ListDeleter> configure(CURL* easy, const HttpRequest& request, Transfer& transfer,
                                                   HttpClientSockets& sockets, char* errorText) {
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A name lookup runs on a resolver thread of libcurl's own, which it otherwise joins
    // when the request ends early: a resolver that never answers then holds a timed-out or
    // cancelled request (and a quit waiting for it) for the C library's whole lookup, tens
    // of seconds. The thread is left to finish on its own; it touches only its own data.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.followRedirects) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, &sockets);
    // Large blocks keep the per-block work (counting, clock reads) far below the wire rate.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024L);
    // An announced length over the cap is refused before any of the body is read; the
    // length a HEAD answer announces is of a body that never comes.
    if (request.maximumBodyBytes && request.method != "HEAD")
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.maximumBodyBytes));

    double connectLimit = 0;
    for (const auto limit : {request.idleTimeout, request.totalTimeout, request.timeBox})
        if (limit.count() > 0) connectLimit = connectLimit > 0 ? std::min(connectLimit, limit.count()) : limit.count();
    if (connectLimit > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectLimit * 1000));
    if (request.idleTimeout.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, wholeSeconds(request.idleTimeout.count()));
    }
    if (request.totalTimeout.count() > 0)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count() * 1000));
    if (request.userAgent) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.userAgent->c_str());

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body || request.method == "POST") {
        const char* data = request.body ? request.body->data() : "";
        const std::size_t size = request.body ? request.body->size() : 0;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, data);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        // Above libcurl's default of 64 KiB, larger blocks keep a big upload at wire speed.
        if (size > 64 * 1024) curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto add = [&headers](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& [name, value] : request.headers) add(name + ": " + value);
    // libcurl would add "Expect: 100-continue" to larger bodies and wait for the answer
    // before sending them, and a form content type to every POST; an empty header of
    // that name keeps each out.
    add("Expect:");
    const bool namesContentType = std::any_of(request.headers.begin(), request.headers.end(), [](const auto& header) {
        return equalsIgnoringCase(header.first, "Content-Type");
    });
    if (!namesContentType) add("Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
    return headers;
}

}  // namespace

void initialiseHttp() { initialiseCurlOnce(); }

void HttpProgress::observe(std::int64_t total, double seconds) {
    if (total <= bytes) return;
    if (bytes > 0) longestPause = std::max(longestPause, seconds - secondsToLast);
    bytes = total;
    secondsToLast = seconds;
}

bool isLoopbackHost(std::string_view host) {
    if (equalsIgnoringCase(host, "localhost")) return true;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string text(host);
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

std::optional<std::string> urlHost(const std::string& url) {
    initialiseCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!host || host->empty()) return std::nullopt;
    return host;
}

bool isAllowedHttpUrl(const std::string& url) {
    initialiseCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    const auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    const auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return false;
    if (equalsIgnoringCase(*scheme, "https")) return true;
    return equalsIgnoringCase(*scheme, "http") && isLoopbackHost(*host);
}

namespace {

std::unique_ptr<CURLU, UrlDeleter> parsedUrl(const std::string& url) {
    initialiseCurlOnce();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return nullptr;
    return handle;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> urlOriginAndPath(const std::string& url) {
    const auto handle = parsedUrl(url);
    if (!handle) return std::nullopt;
    const auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    const auto host = urlPart(handle.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    std::string origin = *scheme + "://" + *host;
    if (const auto port = urlPart(handle.get(), CURLUPART_PORT)) origin += ":" + *port;
    return std::make_pair(origin, urlPart(handle.get(), CURLUPART_PATH).value_or("/"));
}

std::optional<std::string> urlWithPath(const std::string& url, const std::string& path) {
    const auto handle = parsedUrl(url);
    if (!handle) return std::nullopt;
    std::string joined = urlPart(handle.get(), CURLUPART_PATH).value_or("");
    while (!joined.empty() && joined.back() == '/') joined.pop_back();
    std::size_t skip = 0;
    while (skip < path.size() && path[skip] == '/') ++skip;
    joined += "/";
    joined.append(path, skip);
    if (curl_url_set(handle.get(), CURLUPART_PATH, joined.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return urlPart(handle.get(), CURLUPART_URL);
}

std::optional<std::string> urlWithQueryItem(const std::string& url, const std::string& name,
                                            const std::string& value) {
    const auto handle = parsedUrl(url);
    if (!handle) return std::nullopt;
    const std::string item = name + "=" + value;
    if (curl_url_set(handle.get(), CURLUPART_QUERY, item.c_str(), CURLU_APPENDQUERY | CURLU_URLENCODE) != CURLUE_OK)
        return std::nullopt;
    return urlPart(handle.get(), CURLUPART_URL);
}

bool isBareBaseUrl(const std::string& url) {
    const auto handle = parsedUrl(url);
    return handle && !urlPart(handle.get(), CURLUPART_QUERY) && !urlPart(handle.get(), CURLUPART_FRAGMENT) &&
           !urlPart(handle.get(), CURLUPART_USER);
}

HttpClient::HttpClient(long maxConnectionsPerHost) : m_sockets(std::make_unique<HttpClientSockets>()) {
    initialiseCurlOnce();
    CURLM* multi = curl_multi_init();
    if (multi != nullptr && maxConnectionsPerHost > 0)
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
    m_multi = multi;
}

HttpClient::~HttpClient() {
    if (m_multi != nullptr) curl_multi_cleanup(static_cast<CURLM*>(m_multi));
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::function<bool()>& cancelled) {
    HttpResponse response;
    if (!isAllowedHttpUrl(request.url)) {
        response.end = HttpEnd::refused;
        response.error = refusedText;
        return response;
    }
    auto* multi = static_cast<CURLM*>(m_multi);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (multi == nullptr || !easy) {
        response.error = "libcurl could not start a transfer";
        return response;
    }
    char errorText[CURL_ERROR_SIZE] = {};
    Transfer transfer;
    transfer.request = &request;
    transfer.cancelled = &cancelled;
    transfer.easy = easy.get();
    transfer.sockets = m_sockets.get();
    transfer.received = &response.arrived;
    const auto headers = configure(easy.get(), request, transfer, *m_sockets, errorText);

    m_sockets->transfer = easy.get();
    m_sockets->watched = -1;
    m_sockets->acknowledgedAtClose.reset();
    m_sockets->baseline = 0;
    m_sockets->acknowledgedAtStart.clear();
    for (const int socket : m_sockets->open)
        m_sockets->acknowledgedAtStart[socket] = acknowledgedBy(socket).value_or(0);
    // The book of this transfer is closed on every way out.
    struct EndOfTransfer {
        HttpClientSockets& sockets;
        ~EndOfTransfer() { sockets.transfer = nullptr; }
    } endOfTransfer{*m_sockets};

    const auto start = Clock::now();
    transfer.start = start;
    const auto secondsSinceStart = [&start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    if (curl_multi_add_handle(multi, easy.get()) != CURLM_OK) {
        response.error = "libcurl could not start a transfer";
        return response;
    }
    std::optional<CURLcode> finished;
    bool boxExpired = false;
    bool cancelledInLoop = false;
    const double timeBox = request.timeBox.count();
    for (;;) {
        int running = 0;
        curl_multi_perform(multi, &running);
        if (request.body)
            response.acknowledged.observe(acknowledgedUpload(easy.get(), *m_sockets), secondsSinceStart());
        int pending = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &pending)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy.get()) finished = message->data.result;
        }
        if (finished || transfer.cancelledWhileReading || transfer.stoppedByReader || transfer.tooLarge) break;
        if (transfer.isCancelled()) {
            cancelledInLoop = true;
            break;
        }
        // While sent bytes wait for their acknowledgement nothing wakes the loop when it
        // comes, so it looks more often: the time of the last one is a rate's end.
        int waitMs =
            request.body && response.acknowledged.bytes < static_cast<std::int64_t>(request.body->size())
                ? 5
                : 50;
        if (timeBox > 0) {
            const double left = timeBox - secondsSinceStart();
            if (left <= 0) {
                boxExpired = true;
                break;
            }
            waitMs = std::clamp(static_cast<int>(std::ceil(left * 1000)), 1, waitMs);
        }
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    response.elapsed = secondsSinceStart();

    long status = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
    response.status = status > 0 ? status : -1;
    if (request.body)
        response.acknowledged.observe(acknowledgedUpload(easy.get(), *m_sockets), response.elapsed);
    curl_multi_remove_handle(multi, easy.get());

    const CURLcode code = finished.value_or(CURLE_OK);
    if (transfer.cancelledWhileReading || cancelledInLoop) {
        response.end = HttpEnd::cancelled;
    } else if (transfer.stoppedByReader) {
        response.end = HttpEnd::stoppedByReader;
    } else if (boxExpired) {
        response.end = HttpEnd::timeBox;
    } else if (transfer.refused || code == CURLE_UNSUPPORTED_PROTOCOL) {
        response.end = HttpEnd::refused;
        response.error = refusedText;
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        response.end = HttpEnd::tooLarge;
        response.error = tooLargeText(request.maximumBodyBytes.value_or(0));
    } else if (code == CURLE_OK) {
        response.end = HttpEnd::completed;
    } else {
        response.end = code == CURLE_OPERATION_TIMEDOUT ? HttpEnd::timedOut : HttpEnd::failed;
        response.error = errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code));
    }
    if (code != CURLE_OK) response.failureName = curl_easy_strerror(code);
    if (response.end == HttpEnd::completed) response.body = std::move(transfer.body);
    return response;
}

HttpResponse performHttp(const HttpRequest& request, const std::function<bool()>& cancelled) {
    HttpClient client;
    return client.perform(request, cancelled);
}

}  // namespace Platform
