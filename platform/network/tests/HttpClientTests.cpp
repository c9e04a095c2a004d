/*
 * Checks the HTTP client against a real server running in the same process on loopback, along with
 * its URL helpers. A test builds a request with get(), passes it to performHttp or to an
 * HttpClient, and compares how it ended with what the chosen route should cause: a short or
 * oversized body, a redirect, a stall or an echo. The server also logs paths and client ports,
 * which shows what reached it and over which connection. The name lookup test stands apart: it
 * needs its own mount and network namespace and reruns itself there.
 */
#include "Platform/HttpClient.hpp"

#include <algorithm>
#include <gtest/gtest.h>
#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <condition_variable>
#include <thread>
#include <vector>
#include "ZelkorTest/HangBound.hpp"
#include "ZelkorTest/MountNamespace.hpp"
#include "ZelkorTest/TempDir.hpp"

using namespace Platform;

namespace {

// The body limit that get() sets. The server's routes derive their sizes from it, but BodyCap also
// looks for its text "1000" in the error message, so the two change together.
constexpr std::size_t cap = 1000;

// An HTTP server on 127.0.0.1 with a random port that records every request it sees.
class LoopbackServer {
public:
    LoopbackServer() {
        m_server.Get("/small", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "text/plain");
        });
        m_server.Get("/exact", [](const httplib::Request&, httplib::Response& response) {
            // The boundary itself: a body of exactly the limit still has to complete.
            response.set_content(std::string(cap, 'x'), "text/plain");
        });
        m_server.Get("/long", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(2 * cap, 'x'), "text/plain");
        });
        // No announced length: the cap can only be met while the body streams in.
        m_server.Get("/long-chunked", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
                // Eight blocks of 250 bytes make 2000: the fourth reaches the limit exactly and
                // the fifth crosses it.
                const std::string block(cap / 4, 'x');
                for (int i = 0; i < 8; ++i) sink.write(block.data(), block.size());
                sink.done();
                return true;
            });
        });
        // The handlers are registered before the port is known, so this one captures the object
        // and reads m_port only when a request arrives.
        m_server.Get("/redirect-out", [this](const httplib::Request&, httplib::Response& response) {
            // The same server, reached by a host the loopback rule does not name.
            response.set_redirect("http://[::ffff:127.0.0.1]:" + std::to_string(m_port) + "/small");
        });
        m_server.Get("/redirect-in", [this](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("http://localhost:" + std::to_string(m_port) + "/small");
        });
        // Holds its answer back until the server is destroyed, so a request to it can end only
        // through a limit or cancellation on the client's side.
        m_server.Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
            while (!m_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            response.set_content("late", "text/plain");
        });
        // The answer is the method, the body and then one "Name: value" line per header, each part
        // ended by a newline. Tests match its start, such as "PUT\na=1\n", and search the rest for
        // headers.
        const auto echo = [](const httplib::Request& request, httplib::Response& response) {
            std::string headers;
            for (const auto& [name, value] : request.headers) headers += name + ": " + value + "\n";
            response.set_content(request.method + "\n" + request.body + "\n" + headers, "text/plain");
        };
        m_server.Post("/echo", echo);
        m_server.Put("/echo", echo);
        m_server.Get("/echo", echo);
        m_server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            // The logger runs on the server's threads. Both lists grow under one lock, so equal
            // positions in them belong to the same request.
            std::lock_guard lock(m_mutex);
            m_paths.push_back(request.path);
            m_clientPorts.push_back(request.remote_port);
            m_logged.notify_all();
        });
        // The port is bound before the thread starts, so m_port is set before any handler can read
        // it.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = ZelkorTest::serveOnThread(m_server);
    }
    ~LoopbackServer() {
        // The flag has to come first: a handler still waiting in /stall would otherwise never
        // return, and the join would wait for it forever.
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    int port() const { return m_port; }
    // The server logs a request after it has sent the answer, so a client can hold
    // the answer before the log has it: wait (bounded) for the requests expected.
    std::vector<std::string> paths(std::size_t expected = 0) const {
        std::unique_lock lock(m_mutex);
        // With the default of 0 the condition holds at once and nothing is waited for. When the
        // bound runs out, the shorter list is returned, so the caller's comparison fails instead
        // of the test hanging.
        m_logged.wait_for(lock, ZelkorTest::hangBound, [&] { return m_paths.size() >= expected; });
        return m_paths;
    }
    std::vector<int> clientPorts() const {
        std::lock_guard lock(m_mutex);
        return m_clientPorts;
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_logged;
    std::vector<std::string> m_paths;
    std::vector<int> m_clientPorts;
};

// A request with the limit set and everything else at its default. Tests that need a larger body
// raise or reset the limit themselves.
HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.maximumBodyBytes = cap;
    return request;
}

}  // namespace

TEST(HttpClient, LoopbackRuleAndAllowedAddresses) {
    struct Case {
        const char* url;
        bool loopbackHost;
        bool allowed;
    };
    const Case cases[] = {
        {"https://bench.example.com/api", false, true},
        {"https://127.0.0.1/", true, true},
        {"http://127.0.0.1:8080/x", true, true},
        {"http://127.255.3.4/", true, true},
        {"http://127.1/", true, true},  // the client reads it as 127.0.0.1
        {"http://[::1]:9/", true, true},
        {"http://localhost:1/", true, true},
        {"http://LocalHost/", true, true},
        {"HTTP://127.0.0.1/", true, true},
        {"http://128.0.0.1/", false, false},
        {"http://126.255.255.255/", false, false},
        {"http://[::2]/", false, false},
        {"http://[::ffff:127.0.0.1]/", false, false},
        {"http://127.0.0.1.example.com/", false, false},
        {"http://localhost.example.com/", false, false},
        {"http://example.com/127.0.0.1", false, false},
        {"http://example.com/?to=localhost", false, false},
        {"http://localhost@example.com/", false, false},
        {"http://example.com#127.0.0.1", false, false},
        {"ftp://127.0.0.1/", true, false},
        {"file:///etc/passwd", false, false},
        {"https://", false, false},
        {"not a url", false, false},
    };
    for (const Case& c : cases) {
        const auto host = urlHost(c.url);
        // A URL without a readable host gives no value, which counts as not loopback here.
        EXPECT_EQ(host && isLoopbackHost(*host), c.loopbackHost) << c.url;
        EXPECT_EQ(isAllowedHttpUrl(c.url), c.allowed) << c.url;
    }
    for (const char* host : {"localhost", "127.0.0.1", "127.9.9.9", "::1", "[::1]"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    // The match is on the whole name: a trailing dot, a trailing space or a longer domain that
    // merely begins with a loopback address must not pass.
    for (const char* host : {"", "[]", "localhost.", "127.0.0.1 ", "::", "10.0.0.1", "127.0.0.1.example.com"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
}

TEST(HttpClient, JoinsPathsAndQueryItemsOntoABaseAddress) {
    // Each row is {base, path} followed by {expected, nullptr}; the second nullptr only fills the
    // pair. The rows cover missing and repeated slashes at the seam, and a query that has to stay
    // behind the joined path.
    const std::pair<const char*, const char*> joins[][2] = {
        {{"https://h.example/", "/api/x"}, {"https://h.example/api/x", nullptr}},
        {{"https://h.example", "api/x"}, {"https://h.example/api/x", nullptr}},
        {{"https://h.example/base///", "//up"}, {"https://h.example/base/up", nullptr}},
        {{"https://h.example/base?k=1", "up"}, {"https://h.example/base/up?k=1", nullptr}},
    };
    // "-" stands in for a missing result, so a failed join shows up as a readable mismatch.
    for (const auto& join : joins)
        EXPECT_EQ(urlWithPath(join[0].first, join[0].second).value_or("-"), join[1].first) << join[0].first;
    EXPECT_FALSE(urlWithPath("not a url", "x"));

    // The value is encoded so that its own & and = cannot start a new item: "2 & 3=4" becomes
    // 2+%26+3%3d4, added with & because the URL already has a query.
    EXPECT_EQ(urlWithQueryItem("https://h.example/d?a=1", "size", "2 & 3=4").value_or("-"),
              "https://h.example/d?a=1&size=2+%26+3%3d4");
    EXPECT_FALSE(urlWithQueryItem("::", "a", "b"));

    // A path is acceptable in a bare base; a query, a fragment or a user name is not.
    EXPECT_TRUE(isBareBaseUrl("https://h.example/base/"));
    for (const char* url : {"https://h.example/?q=1", "https://h.example/#f", "https://u@h.example/", "nonsense"})
        EXPECT_FALSE(isBareBaseUrl(url)) << url;

    using Split = std::optional<std::pair<std::string, std::string>>;
    // The origin keeps its port, the path loses its query, and an address without a path gives
    // "/".
    EXPECT_EQ(urlOriginAndPath("https://mirror.example:8443/pub/100MB.bin?x=1"),
              Split({"https://mirror.example:8443", "/pub/100MB.bin"}));
    EXPECT_EQ(urlOriginAndPath("https://h.example"), Split({"https://h.example", "/"}));
    EXPECT_FALSE(urlOriginAndPath("/just/a/path"));
}

TEST(HttpClient, RefusesOtherProtocolsAndHostsBeforeSendingAnything) {
    LoopbackServer server;
    const std::string port = std::to_string(server.port());
    // The ftp, gopher and mapped-address URLs carry the live server's port, so a listener exists
    // there and the refusal has to come from the client's rules, not from a failed connection.
    for (const std::string& url : std::vector<std::string>{"ftp://127.0.0.1:" + port + "/small", "file:///etc/hostname",
                                   "gopher://127.0.0.1:" + port + "/small", "http://127.0.0.1.example.invalid:" + port,
                                   "http://[::ffff:127.0.0.1]:" + port + "/small"}) {
        const HttpResponse response = performHttp(get(url));
        EXPECT_EQ(response.end, HttpEnd::refused) << url;
        EXPECT_FALSE(response.received()) << url;
        EXPECT_FALSE(response.error.empty()) << url;
    }
    EXPECT_TRUE(server.paths().empty());

    // A redirect is followed only where the first address could have gone.
    HttpRequest out = get(server.url("/redirect-out"));
    out.followRedirects = true;
    EXPECT_EQ(performHttp(out).end, HttpEnd::refused);
    HttpRequest in = get(server.url("/redirect-in"));
    in.followRedirects = true;
    const HttpResponse followed = performHttp(in);
    EXPECT_TRUE(followed.received());
    EXPECT_EQ(followed.body, "hello");
    // Each request is logged by the server thread that answered it, once the answer is
    // out, so the log need not keep the order the requests were made in.
    auto reached = server.paths(3);
    std::sort(reached.begin(), reached.end());
    // /small appears once, from /redirect-in. Following /redirect-out would have requested it a
    // second time.
    EXPECT_EQ(reached, (std::vector<std::string>{"/redirect-in", "/redirect-out", "/small"}));

    // With redirects left at their default, the 302 itself is the answer and counts as received.
    HttpRequest unfollowed = get(server.url("/redirect-in"));
    const HttpResponse answer = performHttp(unfollowed);
    EXPECT_TRUE(answer.received());
    EXPECT_EQ(answer.status, 302);
}

TEST(HttpClient, BodyCap) {
    LoopbackServer server;
    struct Case {
        const char* path;
        HttpEnd end;
        std::size_t bodySize;
    };
    // An oversized body leaves nothing behind: the response is expected to be empty, not cut at
    // the limit.
    const Case cases[] = {
        {"/small", HttpEnd::completed, 5},
        {"/exact", HttpEnd::completed, cap},
        {"/long", HttpEnd::tooLarge, 0},
        {"/long-chunked", HttpEnd::tooLarge, 0},
    };
    for (const Case& c : cases) {
        const HttpResponse response = performHttp(get(server.url(c.path)));
        EXPECT_EQ(response.end, c.end) << c.path;
        EXPECT_EQ(response.body.size(), c.bodySize) << c.path;
        if (c.end == HttpEnd::tooLarge) {
            EXPECT_NE(response.error.find("1000"), std::string::npos) << response.error;
        }
    }

    // The announced length is 2000, twice the limit, yet a HEAD answer brings no body that could
    // exceed it.
    HttpRequest head = get(server.url("/long"));
    head.method = "HEAD";
    const HttpResponse headers = performHttp(head);
    EXPECT_EQ(headers.end, HttpEnd::completed) << "the length a HEAD announces is of no body";
    EXPECT_EQ(headers.status, 200);

    // The cap counts what a streaming reader is given as well; without one, all arrives.
    std::size_t streamed = 0;
    HttpRequest capped = get(server.url("/long-chunked"));
    capped.onBody = [&streamed](const char*, std::size_t size) {
        streamed += size;
        return true;
    };
    EXPECT_EQ(performHttp(capped).end, HttpEnd::tooLarge);
    // The reader may already have been given part of the body when the limit ends the request, but
    // never more than the limit.
    EXPECT_LE(streamed, cap);
    streamed = 0;
    // The same request and reader run again without a limit, so the count has to start from 0 and
    // reach all 2000 bytes.
    capped.maximumBodyBytes.reset();
    const HttpResponse whole = performHttp(capped);
    EXPECT_EQ(whole.end, HttpEnd::completed);
    EXPECT_EQ(streamed, 2 * cap);
    // What goes to the reader is not collected in the response as well.
    EXPECT_TRUE(whole.body.empty());

    HttpRequest stopping = get(server.url("/long-chunked"));
    // Without the limit, the reader's false is the only thing left that can cut this body short.
    stopping.maximumBodyBytes.reset();
    stopping.onBody = [](const char*, std::size_t) { return false; };
    EXPECT_EQ(performHttp(stopping).end, HttpEnd::stoppedByReader);
}

TEST(HttpClient, SendsTheMethodBodyAndOnlyTheHeadersItNames) {
    LoopbackServer server;
    HttpRequest post = get(server.url("/echo"));
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer T"}};
    post.body = std::string(100 * 1024, 'b');  // large enough for libcurl to want "Expect: 100-continue"
    // The echo returns the 102400 bytes sent plus the headers, far over the usual limit; 1 << 20
    // is 1048576.
    post.maximumBodyBytes = 1 << 20;
    const HttpResponse posted = performHttp(post);
    ASSERT_TRUE(posted.received()) << posted.error;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // without scanning the long body.
    EXPECT_EQ(posted.body.rfind("POST\n" + *post.body + "\n", 0), 0u);
    EXPECT_NE(posted.body.find("Content-Type: application/json\n"), std::string::npos);
    EXPECT_NE(posted.body.find("Authorization: Bearer T\n"), std::string::npos);
    // Neither header was named in the request, so libcurl must not add one of its own.
    EXPECT_EQ(posted.body.find("Expect"), std::string::npos);
    EXPECT_EQ(posted.body.find("User-Agent"), std::string::npos);

    HttpRequest put = get(server.url("/echo"));
    put.method = "PUT";
    put.body = "a=1";
    put.userAgent = "ZelkorTest/1";
    const HttpResponse answer = performHttp(put);
    ASSERT_TRUE(answer.received()) << answer.error;
    EXPECT_EQ(answer.body.rfind("PUT\na=1\n", 0), 0u);
    EXPECT_EQ(answer.body.find("Content-Type"), std::string::npos);  // no form type it did not name
    EXPECT_NE(answer.body.find("User-Agent: ZelkorTest/1\n"), std::string::npos);
}

TEST(HttpClient, EndsOnTimeOutCancellationTimeBoxOrAClosedPort) {
    LoopbackServer server;
    HttpRequest slow = get(server.url("/stall"));
    slow.totalTimeout = std::chrono::milliseconds(300);
    const HttpResponse timedOut = performHttp(slow);
    EXPECT_EQ(timedOut.end, HttpEnd::timedOut);
    EXPECT_FALSE(timedOut.error.empty());

    // Zero means no total time-out. It is switched off so that only the callback can end the next
    // request.
    slow.totalTimeout = std::chrono::seconds(0);
    int asked = 0;
    // The client has to ask again and again while it waits: the first three calls say no and the
    // fourth cancels.
    EXPECT_EQ(performHttp(slow, [&asked] { return ++asked > 3; }).end, HttpEnd::cancelled);

    // The total time-out is still off, so this end comes from the time box, which is reported as
    // an end of its own.
    slow.timeBox = std::chrono::milliseconds(200);
    const HttpResponse boxed = performHttp(slow);
    EXPECT_EQ(boxed.end, HttpEnd::timeBox);
    EXPECT_GT(boxed.elapsed, 0);

    // A port bound but never listened on refuses the connection.
    const int unused = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose a free one, and getsockname then reads which. The socket stays
    // open until the request is over, so no other process can take the port and answer.
    ASSERT_EQ(::bind(unused, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(::getsockname(unused, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const HttpResponse closed = performHttp(get("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
    ::close(unused);
    EXPECT_EQ(closed.end, HttpEnd::failed);
    // No answer arrived, so there is no HTTP status to report.
    EXPECT_EQ(closed.status, -1);
    EXPECT_EQ(closed.failureName, "Couldn't connect to server");
    EXPECT_NE(closed.error.find("Couldn't connect to server"), std::string::npos) << closed.error;
}

TEST(HttpClient, EndsWhileItsNameLookupStillWaits) {
    // The test changes an interface and mounts over /etc/resolv.conf, which must not touch the
    // host, so outside a private namespace it only hands over to the rerun.
    if (!ZelkorTest::inPrivateMountNamespace()) return ZelkorTest::rerunInMountNamespace({"--net"});
    // A network of the run's own, with only its loopback interface, brought up here.
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    // The current flags are read first, so setting IFF_UP leaves the others as they were.
    ASSERT_EQ(::ioctl(control, SIOCGIFFLAGS, &loopback), 0) << std::strerror(errno);
    loopback.ifr_flags |= IFF_UP;
    ASSERT_EQ(::ioctl(control, SIOCSIFFLAGS, &loopback), 0) << std::strerror(errno);
    ::close(control);
    // The only name server is one of the test's own that takes every query and never
    // answers, and the C library waits long for it: a request cancelled or timed out
    // during the lookup ends at once, leaving the lookup behind, still waiting.
    const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    // A nameserver line in resolv.conf cannot name a port, so the test has to own port 53. Where
    // that is not permitted, it is skipped.
    at.sin_port = htons(53);
    ASSERT_EQ(::inet_pton(AF_INET, "127.77.0.1", &at.sin_addr), 1);
    if (::bind(dns, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(dns);
        GTEST_SKIP() << "no name server of the test's own: " << std::strerror(errno);
    }
    ZelkorTest::TempDir dir;
    const auto conf = dir.path() / "resolv.conf";
    // The resolver may wait up to 30 s for a reply, so a quick end cannot come from the lookup
    // giving up. The temporary stream closes with this statement, which puts the text in the file
    // before it is mounted.
    std::ofstream(conf) << "nameserver 127.77.0.1\noptions timeout:30 attempts:5\n";
    auto mounted = ZelkorTest::ScopedMount::bind(conf, "/etc/resolv.conf");
    ASSERT_TRUE(mounted.mounted());
    // Polling without waiting leaves the query in the socket for the recvfrom below. As the cancel
    // callback, it ends the request only once the lookup has really begun.
    const auto queried = [dns] {
        pollfd ready{dns, POLLIN, 0};
        return ::poll(&ready, 1, 0) == 1;
    };

    struct Case {
        const char* how;
        double totalTimeout;
        HttpEnd end;
    };
    for (const Case& c : {Case{"cancelled", 0, HttpEnd::cancelled}, Case{"timed out", 0.5, HttpEnd::timedOut}}) {
        SCOPED_TRACE(c.how);
        HttpRequest request = get("https://unanswered.zelkor.test/");
        request.totalTimeout = std::chrono::duration<double>(c.totalTimeout);
        const HttpResponse response = c.end == HttpEnd::cancelled ? performHttp(request, queried) : performHttp(request);
        EXPECT_EQ(response.end, c.end) << response.error;
        // The lookup's socket is still open: a reply sent to it meets no closed port.
        char query[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        ASSERT_GT(::recvfrom(dns, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length), 0);
        // A connected UDP socket is told when the other side's port is closed. The first send
        // would provoke that report and the second would fail with it, so two successful sends
        // show that the lookup's socket is still open.
        ASSERT_EQ(::connect(dns, reinterpret_cast<sockaddr*>(&from), length), 0);
        const char garbage = 0;
        errno = 0;
        const bool reached = ::send(dns, &garbage, 1, 0) == 1 && ::send(dns, &garbage, 1, 0) == 1;
        EXPECT_TRUE(reached) << "the lookup ended with the request: " << std::strerror(errno);
        // Further queries of the same lookup may be waiting, and they are thrown away.
        while (::recv(dns, query, sizeof query, MSG_DONTWAIT) > 0) {
        }
        // Connecting to AF_UNSPEC dissolves the connection. Without it the socket would take
        // packets only from the old lookup's port and the next case's query would not arrive.
        sockaddr unbind{};
        unbind.sa_family = AF_UNSPEC;
        ::connect(dns, &unbind, sizeof unbind);
        // Takes whatever came in since the first drain; a leftover would make queried true before
        // the next lookup starts.
        while (::recv(dns, query, sizeof query, MSG_DONTWAIT) > 0) {
        }
    }
    ::close(dns);
}

TEST(HttpClient, KeepsItsConnectionBetweenRequests) {
    LoopbackServer server;
    // One client makes all three requests, unlike performHttp elsewhere, because the connection
    // has to outlive a single request.
    HttpClient client(1);
    for (int i = 0; i < 3; ++i) {
        const HttpResponse response = client.perform(get(server.url("/small")));
        ASSERT_TRUE(response.received()) << response.error;
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, "hello");
    }
    const auto ports = server.clientPorts();
    ASSERT_EQ(ports.size(), 3u);
    // A new connection would normally come from a new client port, so equal ports show that the
    // first one was reused.
    EXPECT_EQ(ports[1], ports[0]);
    EXPECT_EQ(ports[2], ports[0]);
}
