#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef void CURLM;

namespace NetworkTestKit {

/// One HTTP request as the speed test sends it.
struct HttpRequest {
    enum class Method { get, head, post };
    Method method = Method::get;
    std::string url;
    /// No "User-Agent" header at all when absent.
    std::optional<std::string> userAgent;
    std::vector<std::string> headers;
    /// POST body; must outlive the call.
    const char* body = nullptr;
    std::size_t bodySize = 0;
    /// Seconds without a byte moving before the request fails; 0 for none. The
    /// connect limit is the smallest of the three limits given.
    double idleTimeout = 60;
    /// Seconds for the whole request before it fails; 0 for none.
    double totalTimeout = 0;
    /// Seconds after which the transfer is ended and counted as done with what moved; 0 for none.
    double timeBox = 0;
    /// Receives the body in blocks as they arrive; returning false stops reading on purpose.
    std::function<bool(const char* data, std::size_t size)> onBody;
};

/// How a request ended.
enum class TransferEnd { completed, stoppedByReader, timeBox, cancelled, transportError };

struct HttpOutcome {
    TransferEnd end = TransferEnd::transportError;
    /// HTTP status, -1 when no HTTP response arrived.
    long status = -1;
    /// The client's description of a transport error.
    std::string error;
    /// Upload bytes the peer has acknowledged (sent minus what still waits in the
    /// socket's send queue), so a transfer ended by its time box counts only bytes
    /// that really left.
    std::int64_t bytesSentAcknowledged = 0;
    /// Seconds from just before the request was handed to the client until it ended.
    double elapsed = 0;
};

/// A private libcurl multi handle: connections are reused between its requests and,
/// when asked, limited per host. Nothing is cached or stored: no cookies, no
/// credentials. One thread at a time.
class HttpSession {
public:
    /// `maxConnectionsPerHost` 0 means no limit.
    explicit HttpSession(long maxConnectionsPerHost);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    /// Blocks until the request ends; `cancelled` is polled at least every 50 ms and
    /// before every body block, and ends the request with TransferEnd::cancelled.
    HttpOutcome perform(const HttpRequest& request, const std::function<bool()>& cancelled);

private:
    // Sockets the client opened through us, still open; outlives the multi handle,
    // whose clean-up closes them.
    std::set<int> m_sockets;
    CURLM* m_multi = nullptr;
};

}  // namespace NetworkTestKit
