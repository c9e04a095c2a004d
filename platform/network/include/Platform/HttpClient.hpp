#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform {

/// Whether `host` names this machine's loopback interface: "localhost" (any case), an
/// IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 (bracketed or not). The whole host
/// is compared, never a part of it: "127.0.0.1.example.com" is not loopback.
bool isLoopbackHost(std::string_view host);

/// The host of `url` as the HTTP client reads it (IPv4 forms normalised, IPv6 in
/// brackets); nullopt when `url` does not parse or has no host.
std::optional<std::string> urlHost(const std::string& url);

/// Whether the client may speak to `url`: https with a host, or plain http whose host is
/// loopback (local servers and tests). Every other scheme is refused.
bool isAllowedHttpUrl(const std::string& url);

/// The origin of `url` ("https://host" with ":port" when it names one) and its path ("/"
/// at least); nullopt when `url` does not parse or has no host.
std::optional<std::pair<std::string, std::string>> urlOriginAndPath(const std::string& url);

/// `url` with `path` appended to its own path, exactly one slash between the two whatever
/// slashes either side brings; nullopt when `url` does not parse.
std::optional<std::string> urlWithPath(const std::string& url, const std::string& path);

/// `url` with the item `name=value` appended to its query, both percent-encoded; nullopt
/// when `url` does not parse.
std::optional<std::string> urlWithQueryItem(const std::string& url, const std::string& name,
                                            const std::string& value);

/// Whether `url` parses and carries neither a query, a fragment nor user credentials: the
/// form of a base address that paths and query items are added to.
bool isBareBaseUrl(const std::string& url);

/// Readies the HTTP library (and the TLS library under it) once per process. Done by the
/// first client anyway; a program that sends requests from an exit hook calls it before
/// registering the hook, so that exit() tears the libraries down only after the hook ran.
void initialiseHttp();

/// One HTTP exchange.
struct HttpRequest {
    /// "GET", "HEAD", "POST", or any other verb, sent as given.
    std::string method = "GET";
    std::string url;
    /// Name and value pairs, sent as given. Nothing is added but the user agent below:
    /// no "Expect: 100-continue", and no form content type a POST does not name.
    std::vector<std::pair<std::string, std::string>> headers;
    /// Sent when present, also for methods that normally carry none; a POST without one
    /// sends an empty body.
    std::optional<std::string> body;
    /// No "User-Agent" header at all when absent.
    std::optional<std::string> userAgent;
    /// Time without a byte moving before the request fails; zero for none. The connect
    /// limit is the smallest of the three limits given.
    std::chrono::duration<double> idleTimeout{0};
    /// Time for the whole request before it fails; zero for none.
    std::chrono::duration<double> totalTimeout{20};
    /// Time after which the transfer is ended and counted as done with what moved; zero for none.
    /// A connection closed with request bytes still unsent (box, time-out, cancel) is reset,
    /// so nothing of a given-up request goes on using the link afterwards.
    std::chrono::duration<double> timeBox{0};
    /// A longer body ends the request as HttpEnd::tooLarge; none: no cap (a reader below
    /// decides when it has enough).
    std::optional<std::size_t> maximumBodyBytes = std::size_t{1} << 20;
    /// Redirects are followed (at most five) only to addresses `isAllowedHttpUrl` accepts.
    bool followRedirects = false;
    /// Receives the body in blocks as they arrive instead of HttpResponse::body; returning
    /// false stops reading on purpose.
    std::function<bool(const char* data, std::size_t size)> onBody;
};

/// How the body bytes of one direction moved, in seconds from the start of the request.
struct HttpProgress {
    std::int64_t bytes = 0;
    /// When the count last grew; zero when it never did.
    double secondsToLast = 0;
    /// The longest time the count stood still between its first and its last growth.
    double longestPause = 0;

    /// Records the count `total` seen at `seconds`; a count that did not grow changes nothing.
    void observe(std::int64_t total, double seconds);
};

/// How a request ended.
enum class HttpEnd {
    /// An answer arrived in full (any status).
    completed,
    /// `onBody` returned false.
    stoppedByReader,
    /// The time box ran out; what moved until then counts.
    timeBox,
    cancelled,
    /// The address (or a redirect's) is not one `isAllowedHttpUrl` accepts; nothing was sent.
    refused,
    /// The body is longer than the request's cap.
    tooLarge,
    /// The idle or total time-out ran out.
    timedOut,
    /// Any other transport failure: refused connection, reset, bad TLS, ...
    failed,
};

struct HttpResponse {
    HttpEnd end = HttpEnd::failed;
    /// HTTP status of the last answer, -1 when no HTTP answer arrived.
    long status = -1;
    /// The body, when the request had no `onBody` reader.
    std::string body;
    /// Why the request did not complete, in the client's words, with the details it knows
    /// ("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server").
    std::string error;
    /// The kind of transport failure alone, in libcurl's fixed words ("Couldn't connect to
    /// server"); empty when libcurl saw none.
    std::string failureName;
    /// The upload body's bytes the peer acknowledged, read from the connection's TCP
    /// counters while the connection exists (and at its close): bytes libcurl handed to a
    /// socket that the peer reset or never took do not count.
    HttpProgress acknowledged;
    /// The answer body's bytes as they arrived.
    HttpProgress arrived;
    /// Seconds from just before the request was handed to libcurl until it ended.
    double elapsed = 0;

    /// Whether a whole answer arrived; `status` and `body` then hold it.
    bool received() const { return end == HttpEnd::completed; }
};

/// What a client knows of the sockets libcurl opened through it; kept where the client is.
struct HttpClientSockets;

/// The one HTTP client of the system, on libcurl. A client keeps its connections open
/// between its requests and, when asked, limits them per host. Nothing is cached or
/// stored (no cookies, no credentials) and nothing is logged: requests may carry session
/// tokens. One thread at a time per client; separate clients may run in parallel.
class HttpClient {
public:
    /// `maxConnectionsPerHost` 0 means no limit.
    explicit HttpClient(long maxConnectionsPerHost = 0);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// Blocks until the request ends. `cancelled` is asked at least every 50 ms and before
    /// every body block; when it answers true the request ends as HttpEnd::cancelled.
    HttpResponse perform(const HttpRequest& request, const std::function<bool()>& cancelled = {});

  private:
    std::unique_ptr<HttpClientSockets> m_sockets;
    void* m_multi = nullptr;
};

/// One request on a client of its own (no connection kept afterwards).
HttpResponse performHttp(const HttpRequest& request, const std::function<bool()>& cancelled = {});

}  // namespace Platform
