/*
 * Runs the speed-test engine against loopback servers and checks the result, the order of
 * announced states and the requests that reached the server. The usual pattern is to set faults on
 * the server, take a description of it, configure a Speedtest and call run, which blocks until the
 * run ends. Tests that must act during a run start it with std::async and use StateLog to learn
 * when a phase has begun. Small transfer sizes and short phase timeouts keep the real-time waits
 * bounded.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "LoopbackSpeedServer.hpp"
#include "NetworkTestKit/Speedtest.hpp"

using namespace NetworkTestKit;
using NetworkTestKit::Testing::LoopbackSpeedServer;
using NetworkTestKit::Testing::Tarpit;

namespace {

constexpr std::int64_t mib = 1'048'576;

/// Records every state the runner announces and lets a test wait for one.
class StateLog {
public:
    // The observer captures this log by pointer, so the log must outlive any run that may still
    // announce a state. Tests that run in the background declare the future after the log: its
    // destructor waits for the run and comes first, even when an assertion leaves the test early.
    explicit StateLog(Speedtest& test) {
        test.setStateObserver([this](const SpeedtestState& state) {
            std::lock_guard lock(m_mutex);
            m_states.push_back(state);
            m_changed.notify_all();
        });
    }
    std::vector<SpeedtestState> states() const {
        std::lock_guard lock(m_mutex);
        return m_states;
    }
    // Searches the whole history and not just the newest state, so a phase that has already passed
    // still counts. Returns false if the case has not appeared within the limit.
    template <typename Case>
    bool waitFor(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] {
            return std::any_of(m_states.begin(), m_states.end(), [](const auto& s) { return s.template is<Case>(); });
        });
    }
    template <typename Case>
    int count() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(
            std::count_if(m_states.begin(), m_states.end(), [](const auto& s) { return s.template is<Case>(); }));
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SpeedtestState> m_states;
};

// The state is kept in a local variable so that the pointer taken from it stays valid while the
// message is copied. A run that did not fail yields a marker text, which makes a failed comparison
// readable.
std::string failure(const Speedtest& test) {
    const SpeedtestState state = test.state();
    const auto* failed = state.as<SpeedtestState::Failed>();
    return failed != nullptr ? failed->message : std::string("<not failed>");
}

std::vector<LoopbackSpeedServer::Seen> requestsTo(const LoopbackSpeedServer& server, const std::string& method,
                                                  const std::string& path) {
    std::vector<LoopbackSpeedServer::Seen> found;
    for (const auto& seen : server.requests())
        if (seen.method == method && seen.path == path) found.push_back(seen);
    return found;
}

// The lookup is case-sensitive, because the map orders its keys as plain strings. The marker keeps
// a missing header apart from one sent with an empty value.
std::string header(const LoopbackSpeedServer::Seen& seen, const std::string& name) {
    const auto it = seen.headers.find(name);
    return it == seen.headers.end() ? std::string("<absent>") : it->second;
}

}  // namespace

TEST(SpeedtestEngine, FullRunAgainstTheApiKind) {
    LoopbackSpeedServer server;
    Speedtest test(server.apiServer("Loop"));
    test.setDownloadSizeBytes(3 * mib);
    // The five extra bytes make the body 2,097,157 bytes long, so an engine that rounded to whole
    // blocks would miss the exact Content-Length and received count below.
    test.setUploadSizeBytes(2 * mib + 5);
    StateLog log(test);

    ASSERT_TRUE(test.run());
    const SpeedtestState finalState = test.state();
    const auto* completed = finalState.as<SpeedtestState::Completed>();
    ASSERT_NE(completed, nullptr) << failure(test);
    ASSERT_TRUE(test.lastResult());
    EXPECT_EQ(completed->result, *test.lastResult());
    const SpeedtestResult& result = completed->result;
    EXPECT_EQ(result.serverName, "Loop");
    EXPECT_GE(result.latencyMs, 0);
    EXPECT_GT(result.downloadBps, 0);
    ASSERT_TRUE(result.uploadBps);
    EXPECT_GT(*result.uploadBps, 0);
    EXPECT_EQ(result.server, (ServerInfo{"LHR", "London", "GB", "Loopback Ltd"}));

    const auto meta = requestsTo(server, "GET", "/meta");
    ASSERT_EQ(meta.size(), 1u);
    EXPECT_EQ(header(meta[0], "User-Agent"), "ZelkorPro/1.0 Speedtest");
    // The API kind has no ping address of its own, so its latency probes are HEAD requests to the
    // download path and are told apart from the download by method.
    const auto pings = requestsTo(server, "HEAD", "/__down");
    ASSERT_EQ(pings.size(), 10u);
    EXPECT_EQ(pings[0].params.at("bytes"), "1000");
    const auto downloads = requestsTo(server, "GET", "/__down");
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].params.at("bytes"), std::to_string(3 * mib));
    EXPECT_EQ(header(downloads[0], "Cache-Control"), "no-cache, no-store");
    const auto uploads = requestsTo(server, "POST", "/__up");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(header(uploads[0], "Content-Type"), "application/octet-stream");
    EXPECT_EQ(header(uploads[0], "Content-Length"), std::to_string(2 * mib + 5));
    // With an Expect header the client could pause for the server's go-ahead before sending the
    // body, and that pause would count against the upload.
    EXPECT_EQ(header(uploads[0], "Expect"), "<absent>");
    EXPECT_EQ(server.uploadBytesReceived(), 2 * mib + 5);

    const auto states = log.states();
    // Guards the indexing from the end below, which reaches back three entries.
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(states.front(), SpeedtestState::measuringLatency());
    // Counted from the end, the states are the upload's opening zero, its closing figure at
    // progress 1 and the result. No live figure is expected between the first two, as this upload
    // is small and unpaced.
    EXPECT_EQ(states[states.size() - 3], SpeedtestState::uploading(0, 0));
    EXPECT_TRUE(states[states.size() - 2].is<SpeedtestState::Uploading>());
    EXPECT_EQ(states[states.size() - 2].as<SpeedtestState::Uploading>()->progress, 1);
    EXPECT_EQ(states.back(), test.state());
}

TEST(SpeedtestEngine, LibreSpeedAndDownloadOnlyKinds) {
    LoopbackSpeedServer server(64 * mib);
    {
        Speedtest test(server.libreSpeedServer());
        // One byte over 2 MiB needs a third chunk, since ckSize counts whole MiB and rounding down
        // would ask for too little.
        test.setDownloadSizeBytes(2 * mib + 1);
        test.setUploadSizeBytes(mib);
        test.run();
        ASSERT_TRUE(test.state().is<SpeedtestState::Completed>()) << failure(test);
        EXPECT_EQ(requestsTo(server, "GET", "/backend/garbage.php").at(0).params.at("ckSize"), "3");
        EXPECT_EQ(requestsTo(server, "HEAD", "/backend/empty.php").size(), 10u);
        EXPECT_EQ(requestsTo(server, "POST", "/backend/empty.php").size(), 1u);
        EXPECT_FALSE(test.lastResult()->server);
    }
    {
        // A fixed file larger than the phase wants is read only up to the wanted size.
        Speedtest test(server.fileServer("Files"));
        test.setDownloadSizeBytes(mib);
        StateLog log(test);
        test.run();
        ASSERT_TRUE(test.state().is<SpeedtestState::Completed>()) << failure(test);
        const SpeedtestResult result = *test.lastResult();
        EXPECT_FALSE(result.uploadBps);  // no upload, not a measured zero
        EXPECT_FALSE(result.server);
        EXPECT_EQ(result.serverName, "Files");
        EXPECT_EQ(log.count<SpeedtestState::Uploading>(), 0);
        // Staying below the file's 64 MiB shows that the engine dropped the connection early
        // instead of reading the rest and ignoring it.
        EXPECT_LT(server.downloadBytesSent(), 64 * mib);
    }
}

TEST(SpeedtestEngine, ServerInformationAnswers) {
    struct Case {
        int status;
        std::string body;
        std::optional<ServerInfo> expected;
    };
    // A JSON object is read field by field: a missing field, or one of the wrong type such as 7 or
    // null, takes its placeholder while the good ones are kept. An array, text that is not JSON or
    // an error status gives no server information at all. None of these may stop the run.
    const Case cases[] = {
        {200, "{}", ServerInfo{"???", "Unknown", "??", "Cloudflare"}},
        {200, R"({"colo":7,"city":"Oslo","country":null})", ServerInfo{"???", "Oslo", "??", "Cloudflare"}},
        {200, "[1,2]", std::nullopt},
        {200, "not json", std::nullopt},
        {500, R"({"colo":"X"})", std::nullopt},
    };
    LoopbackSpeedServer server;
    for (const auto& c : cases) {
        server.updateFaults([&](auto& f) { f.metaStatus = c.status; });
        server.updateFaults([&](auto& f) { f.metaBody = c.body; });
        // A fresh runner for each case keeps the result of an earlier case from passing for this
        // one.
        Speedtest test(server.apiServer());
        test.setDownloadSizeBytes(64 * 1024);
        test.setUploadSizeBytes(64 * 1024);
        test.run();
        ASSERT_TRUE(test.lastResult()) << failure(test);
        EXPECT_EQ(test.lastResult()->server, c.expected) << c.body;
    }
}

TEST(SpeedtestEngine, FailedLatencySamplesLeaveNoFigureButTheRunGoesOn) {
    LoopbackSpeedServer server;
    // A 404 is still an answer, so it spoils the sample without counting as an unreachable server;
    // only probes that time out do that. With no good sample left, the latency is -1.
    server.updateFaults([&](auto& f) { f.pingStatus = 404; });
    Speedtest test(server.libreSpeedServer());
    test.setDownloadSizeBytes(mib);
    test.setUploadSizeBytes(mib);
    test.run();
    ASSERT_TRUE(test.lastResult()) << failure(test);
    EXPECT_EQ(test.lastResult()->latencyMs, -1);
    EXPECT_GT(test.lastResult()->downloadBps, 0);
    EXPECT_GT(test.lastResult()->uploadBps.value_or(0), 0);
}

TEST(SpeedtestEngine, ThreeProbeTimeoutsInARowEndTheRunAsUnreachable) {
    // A server whose answers come too late, and a tarpit that takes connections and never
    // says a word (not even to the server-information request).
    LoopbackSpeedServer slow;
    // The delay is four times the 0.5 s phase timeout set below, so each probe gives up long
    // before its answer starts.
    slow.updateFaults([](auto& f) { f.pingDelayMs = 2000; });
    Tarpit tarpit;
    const struct {
        const char* name;
        SpeedtestServer server;
    } cases[] = {{"slow answers", slow.libreSpeedServer()}, {"tarpit", tarpit.server()}};
    for (const auto& c : cases) {
        Speedtest test(c.server);
        test.setPhaseTimeout(0.5);  // a probe never outlasts a phase
        StateLog log(test);
        // The return value says that the run took place, not that it succeeded; the outcome is in
        // the state.
        EXPECT_TRUE(test.run()) << c.name;
        EXPECT_EQ(failure(test), "Server unreachable: no answer to three requests in a row") << c.name;
        EXPECT_EQ(log.count<SpeedtestState::Downloading>(), 0) << c.name << ": no transfer waits out its box";
        EXPECT_FALSE(test.lastResult()) << c.name;
    }
    EXPECT_EQ(requestsTo(slow, "HEAD", "/backend/empty.php").size(), 3u) << "the other seven probes are not sent";
    EXPECT_TRUE(requestsTo(slow, "GET", "/backend/garbage.php").empty());
}

TEST(SpeedtestEngine, ALateAnswerLeavesTheUploadRatedByTheRead) {
    // The server reads the body at a paced rate through a small receive buffer (so its
    // acknowledgements follow its reading), then answers ten seconds later.
    LoopbackSpeedServer server(8 * mib, 64 * 1024);
    // At this pace the 4 MiB body takes about one second to read, roughly 33.5 Mbit/s. Counting
    // the ten-second wait as well would give about 3 Mbit/s, far outside the 10% tolerance below.
    constexpr std::int64_t readRate = 4 * mib;  // bytes per second
    server.updateFaults([&](auto& f) {
        f.rateLimit = readRate;
        f.uploadAnswerDelayMs = 10'000;
    });
    Speedtest test(server.apiServer());
    test.setDownloadSizeBytes(mib);
    test.setUploadSizeBytes(4 * mib);
    ASSERT_TRUE(test.run());
    ASSERT_TRUE(test.lastResult()) << failure(test);
    ASSERT_EQ(server.uploadBytesReceived(), 4 * mib);
    const double readBps = 4.0 * mib * 8 / server.lastUploadReadSeconds();
    EXPECT_NEAR(*test.lastResult()->uploadBps, readBps, 0.1 * readBps)
        << "answered " << 10 + server.lastUploadReadSeconds() << " s after the request";
}

TEST(SpeedtestEngine, FaultsEndTheRunWithTheirText) {
    struct Case {
        const char* name;
        std::function<void(Testing::Faults&)> inject;
        std::string expectedPrefix;
    };
    // The expected texts are prefixes, so a case can leave out the part that depends on the system
    // or the transfer library. The short body is compared with the full 2 MiB asked for, which is
    // 2,097,152 bytes.
    const Case cases[] = {
        {"503 download", [](auto& f) { f.downloadStatus = 503; }, "Download failed (HTTP 503)"},
        {"404 download", [](auto& f) { f.downloadStatus = 404; }, "Download failed (HTTP 404)"},
        {"503 upload", [](auto& f) { f.uploadStatus = 503; }, "Upload failed (HTTP 503)"},
        {"truncated body", [](auto& f) { f.truncateDownloadAt = 300'000; }, "Download error: "},
        {"short body", [](auto& f) { f.shortDownloadAt = 300'000; }, "Download incomplete (300000 of 2097152 bytes)"},
        {"reset mid-upload", [](auto& f) { f.resetUploadAfter = 200'000; }, "Upload error: "},
        // Read in full and never answered within the box: no rate can be told.
        {"unanswered upload", [](auto& f) { f.uploadAnswerDelayMs = 5000; },
         "Upload error: the server did not answer the upload"},
        // Only its receive buffer took bytes, at the start of the box: no rate of that.
        {"unread upload", [](auto& f) { f.neverReadUpload = true; }, "Upload error: the server stopped reading"},
        {"stalled download", [](auto& f) { f.downloadDelayMs = 1500; }, "Download error: Timeout was reached"},
    };
    for (const auto& c : cases) {
        // Each case gets its own server, so no fault carries over into the next.
        LoopbackSpeedServer server;
        server.updateFaults(c.inject);
        Speedtest test(server.apiServer());
        test.setDownloadSizeBytes(2 * mib);
        test.setUploadSizeBytes(4 * mib);
        // Both the 5 s answer delay and the 1.5 s download delay must outlast this box, or those
        // cases would complete normally.
        test.setPhaseTimeout(0.5);
        EXPECT_TRUE(test.run()) << c.name;
        EXPECT_EQ(failure(test).rfind(c.expectedPrefix, 0), 0u) << c.name << ": " << failure(test);
        EXPECT_FALSE(test.lastResult()) << c.name;
    }
}

TEST(SpeedtestEngine, SlowLinkFinishesWithinItsTimeBoxRatedByBytesMoved) {
    LoopbackSpeedServer server(8 * mib, 64 * 1024);
    constexpr std::int64_t limit = 256 * 1024;  // bytes per second
    server.updateFaults([&](auto& f) { f.rateLimit = limit; });
    Speedtest test(server.apiServer());
    test.setPhaseTimeout(1.0);  // 25 MiB down and 8 MiB up would need over two minutes
    StateLog log(test);
    test.run();
    ASSERT_TRUE(test.lastResult()) << failure(test);
    // The boxes ended both transfers: a small part of either body moved, whatever
    // the machine's load made of the time.
    EXPECT_LT(server.downloadBytesSent(), Speedtest::defaultDownloadSizeBytes / 4);
    // The expected volume is about 256 KiB in the one-second box, so a quarter of the default 8
    // MiB leaves room for buffering and a slow machine.
    EXPECT_LT(server.uploadBytesReceived(), Speedtest::defaultUploadSizeBytes / 4);
    // 262,144 bytes per second are 2,097,152 bits per second, so the download may be rated between
    // about 1.05 and 3.15 Mbit/s.
    const double wire = limit * 8.0;
    EXPECT_GT(test.lastResult()->downloadBps, 0.5 * wire);
    EXPECT_LT(test.lastResult()->downloadBps, 1.5 * wire);
    // The server's receive buffer holds acknowledged bytes it has not read yet, so
    // the upload figure sits somewhat above the paced rate, but far from the whole
    // body over the box (32 times the rate).
    EXPECT_GT(*test.lastResult()->uploadBps, 0.5 * wire);
    EXPECT_LT(*test.lastResult()->uploadBps, 2 * wire);
    // Live figures at most every 0.1 s over the one-second box.
    EXPECT_GE(log.count<SpeedtestState::Downloading>(), 3);
    // One second at 0.1 s intervals gives about ten figures, and the bound leaves room for the
    // states at the start and end of the phase.
    EXPECT_LE(log.count<SpeedtestState::Downloading>(), 12);
}

TEST(SpeedtestEngine, ASecondRunIsRefusedWhileOneIsGoingOn) {
    LoopbackSpeedServer server;
    server.updateFaults([&](auto& f) { f.rateLimit = 512 * 1024; });
    Speedtest test(server.apiServer());
    test.setPhaseTimeout(1.0);
    StateLog log(test);
    auto first = std::async(std::launch::async, [&test] { return test.run(); });
    // Waiting for the download makes sure the first run is under way; without it, the second call
    // could win the race and be the one accepted.
    ASSERT_TRUE(log.waitFor<SpeedtestState::Downloading>());
    EXPECT_FALSE(test.run());
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(test.state().is<SpeedtestState::Completed>()) << failure(test);
    // A single request for the server information shows that the refused call sent nothing of its
    // own.
    EXPECT_EQ(requestsTo(server, "GET", "/meta").size(), 1u);
}

TEST(SpeedtestEngine, CancelReturnsToIdleAndAFreshRunSupersedesTheOldOne) {
    LoopbackSpeedServer server;
    server.updateFaults([&](auto& f) { f.rateLimit = 256 * 1024; });
    Speedtest test(server.apiServer("Old"));
    test.setPhaseTimeout(5.0);
    StateLog log(test);
    auto first = std::async(std::launch::async, [&test] { return test.run(); });
    ASSERT_TRUE(log.waitFor<SpeedtestState::Downloading>());
    test.cancel();
    EXPECT_EQ(test.state(), SpeedtestState::idle());
    // Taken right after the cancel, this count marks where the old run's states end. The checks
    // below use it to show that idle is the last of them and that the new run's first state
    // follows directly, with nothing from the old run in between.
    const std::size_t statesAtCancel = log.states().size();

    // Started at once, while the old run may still be winding down.
    server.updateFaults([&](auto& f) { f.rateLimit = 0; });
    // The new name tells the runs apart: had the old one still stored its result, it would read
    // Old.
    test.setServer(server.apiServer("New"));
    test.setDownloadSizeBytes(mib);
    test.setUploadSizeBytes(mib);
    ASSERT_TRUE(test.run());
    // The superseded run also returns true, and waiting for it here means that anything it
    // announced late would already be in the log when the counts are checked.
    EXPECT_TRUE(first.get());
    ASSERT_TRUE(test.state().is<SpeedtestState::Completed>()) << failure(test);
    EXPECT_EQ(test.lastResult()->serverName, "New");
    const auto states = log.states();
    EXPECT_EQ(states[statesAtCancel - 1], SpeedtestState::idle());
    EXPECT_EQ(states[statesAtCancel], SpeedtestState::measuringLatency());
    EXPECT_EQ(log.count<SpeedtestState::Completed>(), 1);
    EXPECT_EQ(log.count<SpeedtestState::Failed>(), 0);
}

TEST(SpeedtestEngine, CancelDuringUploadKeepsIdleAndTheEarlierResult) {
    LoopbackSpeedServer server;
    Speedtest test(server.apiServer());
    test.setDownloadSizeBytes(mib);
    test.setUploadSizeBytes(mib);
    ASSERT_TRUE(test.run());
    const auto earlier = test.lastResult();
    ASSERT_TRUE(earlier);

    // At this pace 1 MiB takes eight seconds, longer than the three-second box, so the upload is
    // still going on when the cancel arrives.
    server.updateFaults([&](auto& f) { f.rateLimit = 128 * 1024; });
    test.setPhaseTimeout(3.0);
    // Created only after the first run, because waitFor searches the whole history and that run's
    // upload would satisfy it at once.
    StateLog log(test);
    auto run = std::async(std::launch::async, [&test] { return test.run(); });
    ASSERT_TRUE(log.waitFor<SpeedtestState::Uploading>());
    test.cancel();
    // The run has to end before the state is read, so that a late overwrite of idle or of the
    // earlier result would be caught.
    EXPECT_TRUE(run.get());
    EXPECT_EQ(test.state(), SpeedtestState::idle());
    EXPECT_EQ(test.lastResult(), earlier);

    const std::size_t before = log.states().size();
    test.cancel();  // idle again: nobody is told
    EXPECT_EQ(log.states().size(), before);
}

TEST(SpeedtestEngine, PingProbesWithHeaderOnlyRequestsAndNoUserAgent) {
    LoopbackSpeedServer server;
    // The standalone ping needs no runner and sends three probes, where a full run sends ten. If
    // none of them succeeds it returns -1, as the 503 case below shows.
    const double latency = Speedtest::ping(server.libreSpeedServer());
    EXPECT_GE(latency, 0);
    const auto probes = requestsTo(server, "HEAD", "/backend/empty.php");
    ASSERT_EQ(probes.size(), 3u);
    for (const auto& probe : probes) EXPECT_EQ(header(probe, "User-Agent"), "<absent>");

    server.updateFaults([&](auto& f) { f.pingStatus = 503; });
    EXPECT_EQ(Speedtest::ping(server.libreSpeedServer()), -1);
}

TEST(SpeedtestEngine, ACancelledPingSendsNoFurtherProbeAndGivesNoLatency) {
    // The probe's owner going (the picker's screen at a quit) ends it: before its first
    // request nothing is sent, after one is in no other follows.
    struct Case {
        const char* when;
        std::size_t sentBefore;
    };
    for (const Case& c : {Case{"before the first request", 0}, Case{"once a request is in", 1}}) {
        SCOPED_TRACE(c.when);
        LoopbackSpeedServer server;
        const auto sent = [&server] { return requestsTo(server, "HEAD", "/backend/empty.php").size(); };
        // The cancel check is tied to what the server has seen. With 0 it is true from the outset,
        // so nothing may be sent; with 1 it turns true once the first probe is recorded, so the
        // latency is -1 although a request went out.
        EXPECT_EQ(Speedtest::ping(server.libreSpeedServer(), [&] { return sent() >= c.sentBefore; }), -1);
        EXPECT_EQ(sent(), c.sentBefore);
    }
}
