/*
 * Checks the framing and parsing on their own, then a real server over a socket in a temporary
 * directory, and last the socket creation and caller checks. The server tests share a fixture that
 * runs the server on a second thread and, unless a test brings its own callbacks, admits everyone
 * and echoes requests. Some use the real client; others write raw bytes where the client would be
 * too well-behaved. Several depend on time-outs, so their limits are chosen to leave the server
 * room to accept connections first.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

#include "Platform/CallerCheck.hpp"
#include "Platform/HelperSocketClient.hpp"
#include "Platform/HelperSocketServer.hpp"
#include "Platform/HelperWire.hpp"
#include "TempDir.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace Platform;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

TEST(HelperWireTest, FramesAreLengthPrefixedAndBounded) {
    // The explicit size is needed because the literal begins with NUL bytes, at which a plain
    // string constructor would stop.
    EXPECT_EQ(HelperWire::encodeFrame("{}"), std::string("\0\0\0\x02{}", 6));
    EXPECT_FALSE(HelperWire::encodeFrame(""));
    // 65536 bytes is the largest payload accepted; one more is refused.
    EXPECT_TRUE(HelperWire::encodeFrame(std::string(65536, 'x')));
    EXPECT_FALSE(HelperWire::encodeFrame(std::string(65537, 'x')));

    HelperWire::FrameDecoder decoder;
    std::string payload;
    const std::string stream = *HelperWire::encodeFrame("one") + *HelperWire::encodeFrame("two");
    // Six bytes are the 4-byte header and "on", one byte short of the first frame. The rest then
    // completes it and brings the whole second frame along.
    for (char c : stream.substr(0, 6)) decoder.append(std::string(1, c));  // a frame arriving byte by byte
    EXPECT_EQ(decoder.next(payload), HelperWire::FrameDecoder::Status::needMore);
    EXPECT_TRUE(decoder.midFrame());
    decoder.append(stream.substr(6));
    ASSERT_EQ(decoder.next(payload), HelperWire::FrameDecoder::Status::frame);
    EXPECT_EQ(payload, "one");
    ASSERT_EQ(decoder.next(payload), HelperWire::FrameDecoder::Status::frame);
    EXPECT_EQ(payload, "two");
    EXPECT_EQ(decoder.next(payload), HelperWire::FrameDecoder::Status::needMore);
    EXPECT_FALSE(decoder.midFrame());

    // The three headers announce 0, 65537 (one above the limit) and 4294967295 bytes.
    for (const std::string& header : {std::string("\0\0\0\0", 4), std::string("\0\x01\0\x01", 4), std::string("\xff\xff\xff\xff", 4)}) {
        HelperWire::FrameDecoder bad;
        bad.append(header + "rest");
        EXPECT_EQ(bad.next(payload), HelperWire::FrameDecoder::Status::malformed);
        // Even a well-formed frame must not revive a decoder that has lost its place in the
        // stream.
        bad.append(*HelperWire::encodeFrame("{}"));
        EXPECT_EQ(bad.next(payload), HelperWire::FrameDecoder::Status::malformed);  // stays malformed
    }
}

TEST(HelperWireTest, Utf8AndMessages) {
    struct Case { std::string text; bool valid; };
    // The first four are valid sequences of one to four bytes. The others are two overlong forms,
    // a surrogate, a value above U+10FFFF, a cut-off sequence, a lone continuation byte, a
    // five-byte form and a sequence cut off after valid text.
    const Case cases[] = {
        {"plain", true},           {"\xC3\xA9", true},          {"\xE2\x80\x94", true},   {"\xF0\x9F\x98\x80", true},
        {"\xC0\xAF", false},       {"\xE0\x80\xAF", false},     {"\xED\xA0\x80", false},  {"\xF4\x90\x80\x80", false},
        {"\xC3", false},           {"\x80", false},             {"\xF8\x88\x80\x80\x80", false}, {"a\xE2\x80", false},
    };
    for (const Case& c : cases) EXPECT_EQ(HelperWire::isValidUtf8(c.text), c.valid) << c.text;
    EXPECT_EQ(HelperWire::parseMessage(R"({"method":"getVersion"})"), (json{{"method", "getVersion"}}));
    // Valid JSON that is not an object is refused just like broken JSON, bad UTF-8 inside a string
    // and empty input.
    for (const char* bad : {R"(["getVersion"])", "42", "{", "{\"method\":\"\xC0\xAF\"}", ""}) {
        EXPECT_FALSE(HelperWire::parseMessage(bad)) << bad;
    }
    // A NUL byte ends the text for the parser; it must not end the check.
    const std::string request = R"({"method":"getVersion"})";
    // The NUL stands at the end, before a second object and inside a string. The sizes are given
    // so that the bytes after it are kept.
    for (const std::string& withNul : {request + std::string(1, '\0'), request + std::string("\0{}", 3),
                                       std::string("{\"method\":\"get\0Version\"}", 24)}) {
        EXPECT_FALSE(HelperWire::parseMessage(withNul)) << withNul.size();
    }
}

TEST(HelperWireTest, NumbersBeyondADoubleReadAsNull) {
    struct Case { std::string payload; json expected; };
    // These cover a nested value, a signed exponent with a capital E, an array element and 400
    // plain digits, which overflow without any exponent. Quoted text such as "1e400" must survive,
    // also after an escaped quote, and 1e-400 must read as zero, not null.
    const Case cases[] = {
        {R"({"method":"perform","command":{"setFan":{"index":1e400,"mode":"cool"}}})",
         json{{"method", "perform"}, {"command", {{"setFan", {{"index", nullptr}, {"mode", "cool"}}}}}}},
        {R"({"a":-1E+400,"b":"1e400","c":1e-400,"d":[2, 1e999]})",
         json{{"a", nullptr}, {"b", "1e400"}, {"c", 0.0}, {"d", {2, nullptr}}}},
        {R"({"a":"\"1e400","b":)" + std::string(400, '9') + "}", json{{"a", "\"1e400"}, {"b", nullptr}}},
    };
    for (const Case& c : cases) EXPECT_EQ(HelperWire::parseMessage(c.payload), c.expected) << c.payload;
}

class HelperServerTest : public ::testing::Test {
protected:
    // Call it at most once per test. A failed assertion in here leaves only this method, not the
    // test, and then no server exists.
    void start(HelperSocketServer::Options options) {
        std::string error;
        int fd = listenOnUnixPath(socketPath, 0600, &error);
        ASSERT_GE(fd, 0) << error;
        // The server turns every connection away when admit is empty, so tests that don't care
        // about it need this default.
        if (!options.admit) options.admit = [](int) { return true; };
        if (!options.handle) {
            // Runs on connection threads, hence the atomic counter. "slow" delays its reply by 300
            // ms and "bye" declines to answer, which makes the server close the connection.
            options.handle = [this](const json& request) -> std::optional<json> {
                ++handled;
                if (request.value("method", "") == "slow") std::this_thread::sleep_for(300ms);
                if (request.value("method", "") == "bye") return std::nullopt;
                return json{{"echo", request}};
            };
        }
        server = std::make_unique<HelperSocketServer>(fd, std::move(options));
        thread = std::thread([this] { server->run(); });
    }
    // The order matters: stop() ends the loop, the join waits until run() has left the object, and
    // only then may the server be destroyed.
    void TearDown() override {
        if (server) server->stop();
        if (thread.joinable()) thread.join();
        server.reset();
    }
    // Connects without the client class, so a test can send partial frames or nothing at all. The
    // caller closes the descriptor.
    int rawConnect() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and its last byte is never written, so the path stays terminated.
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        return fd;
    }
    // True when the peer closes within `wait` (a bound only a hung server reaches).
    static bool closedWithin(int fd, std::chrono::milliseconds wait = ZelkorTest::hangBound) {
        // Seconds and the remainder in microseconds: 2500 ms becomes 2 s and 500000 us.
        timeval tv{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>((wait.count() % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char byte;
        const ssize_t got = ::recv(fd, &byte, 1, 0);
        // A close with unread data can show up as a reset, so that counts too. A time-out or a
        // received byte does not.
        return got == 0 || (got < 0 && errno == ECONNRESET);
    }
    // True when a complete request on `fd` gets no reply, only the close: the
    // connection was turned away, not served (a served one would echo it).
    static bool refusedWithoutReply(int fd) {
        // The result of the send is ignored, since the server may already have closed the
        // connection; what the following read finds decides.
        const std::string frame = *HelperWire::encodeFrame(R"({"method":"x"})");
        ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        return closedWithin(fd);
    }
    // A slot freed by a close is free again once the server has seen the close.
    bool callSucceedsOnceASlotIsFree() {
        HelperSocketClient client(socketPath);
        // 3000 tries with 20 ms between them allow about a minute before giving up, while a
        // working server ends the loop early.
        for (int attempt = 0; attempt < 3000; ++attempt) {
            if (client.call({{"method", "x"}})) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    PlatformTest::TempDir dir;
    // Built from dir, so it has to be declared after it.
    fs::path socketPath = dir / "helper.sock";
    std::unique_ptr<HelperSocketServer> server;
    std::thread thread;
    // Counts calls of the default handler only; a test with its own handler leaves it at zero.
    std::atomic<int> handled{0};
};

TEST_F(HelperServerTest, ClientRoundTripsAndReconnects) {
    start({});
    // Compared for equality over all permission bits, so an extra bit fails the test as much as a
    // missing one.
    EXPECT_EQ(fs::status(socketPath).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    HelperSocketClient client(socketPath);
    // Non-ASCII text shows that UTF-8 passes unchanged through both directions.
    auto reply = client.call({{"method", "x"}, {"text", "\u00e9\u2014"}});
    ASSERT_TRUE(reply) << client.lastError();
    EXPECT_EQ((*reply)["echo"]["text"], "\u00e9\u2014");
    EXPECT_TRUE(client.lastCallReplied());
    EXPECT_FALSE(client.call({{"method", "bye"}}));  // declined: closed without a reply
    EXPECT_EQ(client.lastError(), "the helper closed the connection");
    EXPECT_FALSE(client.lastCallReplied());
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.call({{"method", "again"}}));  // the next call connects anew
    // The server does answer here, but with the echo object, so the client has to tell a wrong
    // reply from no reply.
    EXPECT_FALSE(client.getVersion());                 // echo is not a version reply
    EXPECT_EQ(client.lastError(), "malformed version reply from the helper");
    // A reply of the wrong shape still came from a server that runs.
    EXPECT_TRUE(client.lastCallReplied());

    // No server listens on this path, so the failure comes from connecting and must not count as a
    // reply.
    HelperSocketClient nowhere(dir / "absent.sock");
    EXPECT_FALSE(nowhere.readState());
    EXPECT_NE(nowhere.lastError().english().find("cannot connect"), std::string::npos);
    EXPECT_FALSE(nowhere.lastCallReplied());
}

TEST_F(HelperServerTest, RefusedCallersNeverReachTheHandler) {
    HelperSocketServer::Options options;
    options.admit = [](int) { return false; };
    start(std::move(options));
    HelperSocketClient client(socketPath);
    EXPECT_FALSE(client.call({{"method", "x"}}));
    // The client's failure alone could have other causes; the zero count shows that the request
    // was never handled.
    EXPECT_EQ(handled, 0);
}

TEST_F(HelperServerTest, IncompleteFrameTimesOutAndConnectionsAreBounded) {
    HelperSocketServer::Options options;
    options.maxConnections = 2;
    // Long enough that the first two are still open when the third arrives.
    options.requestTimeout = 2s;
    // Longer than the request time-out and not expected to apply, because neither connection ever
    // completes a first request.
    options.idleTimeout = 5s;
    start(std::move(options));

    // Both fill the two slots. Connections are accepted in the order they were made, so the third
    // is the one over the limit.
    int first = rawConnect();
    int second = rawConnect();
    ASSERT_EQ(::send(first, "\0\0\0\x10{", 5, MSG_NOSIGNAL), 5);  // promises 16 bytes, sends 1
    int third = rawConnect();  // over the limit: turned away
    EXPECT_TRUE(refusedWithoutReply(third));
    EXPECT_TRUE(closedWithin(first));  // the frame did not finish in time
    EXPECT_TRUE(closedWithin(second));  // nor did a request come at all
    for (int fd : {first, second, third}) ::close(fd);
    // Shows that timed-out connections give their slots back.
    EXPECT_TRUE(callSucceedsOnceASlotIsFree());
}

TEST_F(HelperServerTest, SilentConnectionsAndOneUserCannotHoldEverySlot) {
    HelperSocketServer::Options options;
    // Far above the three connections made here, so that only the per-user limit can be what
    // refuses the third.
    options.maxConnections = 8;
    options.maxConnectionsPerUid = 2;
    options.requestTimeout = 2s;
    start(std::move(options));
    // Every connection of this test comes from one uid: the third is refused at once.
    int first = rawConnect();
    int second = rawConnect();
    int third = rawConnect();
    EXPECT_TRUE(refusedWithoutReply(third));
    // Connections that never send a request are closed after the request time-out
    // (the idle time-out of a minute does not come into it).
    EXPECT_TRUE(closedWithin(first));
    EXPECT_TRUE(closedWithin(second));
    for (int fd : {first, second, third}) ::close(fd);
    EXPECT_TRUE(callSucceedsOnceASlotIsFree());
}

TEST_F(HelperServerTest, OversizeReplyBecomesAnErrorThatFits) {
    HelperSocketServer::Options options;
    // The request chooses the size of the reply. 70000 characters plus 11 for the JSON around them
    // make 70011 bytes, above the 65536 a frame can carry.
    options.handle = [](const json& request) -> std::optional<json> {
        return json{{"blob", std::string(request.value("size", 10), 'x')}};
    };
    start(std::move(options));
    HelperSocketClient client(socketPath);
    EXPECT_FALSE(client.call({{"size", 70'000}}));
    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves the byte count open.
    EXPECT_EQ(client.lastError().english().rfind("the helper could not answer: the reply (", 0), 0u)
        << client.lastError();
    EXPECT_TRUE(client.lastCallReplied()) << "an error reply is the server speaking";
    // The server must go on serving after it had to replace a reply.
    EXPECT_TRUE(client.call({{"size", 10}})) << client.lastError();
}

TEST_F(HelperServerTest, CallerIsCheckedAgainOnEveryRequest) {
    // Atomic because the test thread changes it while the connection's thread reads it.
    std::atomic<bool> allowed{true};
    HelperSocketServer::Options options;
    options.recheck = [&allowed](int) { return allowed.load(); };
    start(std::move(options));
    HelperSocketClient client(socketPath);
    ASSERT_TRUE(client.call({{"method", "x"}}));
    allowed = false;
    // The caller was admitted before, so this refusal can only come from the recheck, which runs
    // ahead of the handler.
    EXPECT_FALSE(client.call({{"method", "x"}}));
    // Just the first request was handled; the second was stopped before it got there.
    EXPECT_EQ(handled, 1);
}

TEST_F(HelperServerTest, FirstCallAfterTheServersIdleCloseSucceedsAndIsSentOnce) {
    HelperSocketServer::Options options;
    // Short, so that the server drops the connection soon after the first reply while the client
    // still holds its end.
    options.idleTimeout = 200ms;
    start(std::move(options));
    HelperSocketClient client(socketPath);
    ASSERT_TRUE(client.call({{"method", "x"}})) << client.lastError();
    ASSERT_TRUE(client.isConnected());
    // Once the server has closed the kept connection for idleness.
    const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    // The count reaches zero only after the server has closed its descriptor, so from then on the
    // client's kept connection is certainly dead.
    while (server->activeConnections() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(server->activeConnections(), 0u);
    auto reply = client.call({{"method", "after-idle"}});
    ASSERT_TRUE(reply) << client.lastError();
    EXPECT_EQ((*reply)["echo"]["method"], "after-idle");
    // One call before the idle close and one after. A request sent twice during the reconnect
    // would make it 3.
    EXPECT_EQ(handled, 2);
}

TEST_F(HelperServerTest, RepliesComeInRequestOrder) {
    start({});
    int fd = rawConnect();
    // Both requests go out in one send, the slow one first. If they were served side by side, the
    // fast reply would overtake it by about 300 ms.
    std::string both = *HelperWire::encodeFrame(R"({"method":"slow","n":1})") + *HelperWire::encodeFrame(R"({"method":"fast","n":2})");
    ASSERT_EQ(::send(fd, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
    HelperWire::FrameDecoder decoder;
    std::vector<int> order;
    char buffer[4096];
    std::string payload;
    // Replies can arrive together or in pieces, so the bytes go through a decoder and each read
    // may yield none, one or two of them.
    while (order.size() < 2) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A close before both replies fails the test here instead of looping forever.
        ASSERT_GT(n, 0);
        decoder.append(std::string_view(buffer, static_cast<std::size_t>(n)));
        while (decoder.next(payload) == HelperWire::FrameDecoder::Status::frame) {
            order.push_back(json::parse(payload)["echo"]["n"].get<int>());
        }
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    ::close(fd);
}

TEST(ListenOnUnixPathTest, ReplacesOnlyStaleSockets) {
    PlatformTest::TempDir dir;
    std::string error;
    // An ordinary file at the path must make the call fail rather than be deleted to make room.
    std::ofstream(dir / "file") << "keep";
    EXPECT_EQ(listenOnUnixPath(dir / "file", 0600, &error), -1);
    EXPECT_NE(error.find("not a socket"), std::string::npos);
    int fd = listenOnUnixPath(dir / "s.sock", 0660, &error);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Closing the descriptor leaves the socket file behind, which is what a crash would leave too.
    fd = listenOnUnixPath(dir / "s.sock", 0660, &error);  // stale socket from a crashed run
    EXPECT_GE(fd, 0) << error;
    // The mode must be exact, whatever umask the tests run under.
    EXPECT_EQ(fs::status(dir / "s.sock").permissions() & fs::perms::all, fs::perms(0660));
    ::close(fd);
    // With the slash the path has 201 characters, more than a Unix socket address can hold.
    EXPECT_EQ(listenOnUnixPath(fs::path("/") / std::string(200, 'x'), 0600, &error), -1);
}

TEST(CallerCheckTest, TrustedExecutableRules) {
    PlatformTest::TempDir dir;
    const fs::path file = dir / "app";
    std::ofstream(file) << "#!/bin/true\n";
    ::chmod(file.c_str(), 0755);
    // A file made here belongs to the user running the tests, so the accepting case and the mode
    // checks can be reached only as root.
    if (::geteuid() == 0) {
        EXPECT_FALSE(trustedExecutableProblem(file));
        ::chmod(file.c_str(), 0775);
        // 0775 adds the group's write bit; 0757 below adds that of others instead.
        EXPECT_NE(trustedExecutableProblem(file)->find("writable by group or others"), std::string::npos);
        ::chmod(file.c_str(), 0757);
        EXPECT_TRUE(trustedExecutableProblem(file));
        ::chmod(file.c_str(), 0755);
        // The mode is back at 0755, so the owner is the only thing left to object to. Changing it
        // needs root.
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        EXPECT_NE(trustedExecutableProblem(file)->find("not owned by root"), std::string::npos);
    } else {
        EXPECT_NE(trustedExecutableProblem(file)->find("not owned by root"), std::string::npos);
    }
    // The file type is reported ahead of the owner: without root this directory has the wrong
    // owner too, yet the message names the type.
    EXPECT_NE(trustedExecutableProblem(dir.path())->find("not a regular file"), std::string::npos);
    EXPECT_TRUE(trustedExecutableProblem(dir / "missing"));
}

TEST(CallerCheckTest, ChecksThePeerProcess) {
    int pair[2];
    // Both ends belong to this process, so the credentials read from one end are its own.
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    // The peer is this very process: allowed exactly when its executable is listed and trusted.
    auto verdict = checkCaller(pair[0], {{"/bin/true", self}, ""});
    EXPECT_EQ(verdict.pid, ::getpid());
    // The executable is listed, so the verdict depends on whether it passes the file rules;
    // without root the call is expected to refuse.
    if (::geteuid() == 0 && !trustedExecutableProblem(self)) {
        EXPECT_TRUE(verdict.allowed) << verdict.reason;
    } else {
        EXPECT_FALSE(verdict.allowed);
    }
    // The same peer with its executable left off the list: the refusal must name that as the
    // reason.
    auto other = checkCaller(pair[0], {{"/bin/true"}, "root"});
    EXPECT_FALSE(other.allowed);
    EXPECT_EQ(other.reason, "not an installed application executable");
    ::close(pair[0]);
    ::close(pair[1]);

    // An open descriptor that is not a socket has no peer to identify, so it must be refused even
    // though the executable is listed.
    int notSocket = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(checkCaller(notSocket, {{self}, ""}).allowed);
    ::close(notSocket);
}
