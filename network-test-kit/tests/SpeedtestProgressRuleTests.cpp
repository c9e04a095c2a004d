#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSpeedServer.hpp"
#include "NetworkTestKit/Speedtest.hpp"
#include "ShapedLink.hpp"

using namespace NetworkTestKit;
using namespace NetworkTestKit::Testing;

namespace {

constexpr std::int64_t kib = 1024;

/// One hostile or slow server, and what a run against it must come to: a failure with
/// its text, or a saved rate within 10 % of what the link carried.
struct Case {
    const char* name;
    std::int64_t downloadBytes;
    std::int64_t uploadBytes;
    /// Starts the server; returns the record to run against and, for a rated case, how to
    /// tell the download and upload rates the link carried (bits per second) after the run.
    std::function<SpeedtestServer(std::vector<std::shared_ptr<void>>& keep, std::function<double()>& download,
                                  std::function<double()>& upload)>
        start;
    /// The failure text's beginning; empty for a case that is rated.
    std::string failure;
    /// Other beginnings the same fault may show as, where the timing decides which one.
    std::vector<std::string> alsoAccepted = {};
    /// How far a saved rate may lie below what the link carried. The client's clock runs
    /// from its own start to the last acknowledgement it saw; on a loaded machine the
    /// waits for the scheduler on either side of the transfer stretch it, never shrink it.
    double below = 0.1;
};

/// The table over a link of `linkBps` bits per second (0: bare loopback), every phase boxed
/// to `box` seconds. Trickles run at a tenth of the link.
std::vector<Case> cases(double linkBps, double box) {
    const double trickleBps = linkBps > 0 ? linkBps / 10 : 64.0 * 1024 * 1024;
    const auto trickleBytes = static_cast<std::int64_t>(trickleBps / 8);
    // Read within a tenth of the box at the link's full rate, so that drops and
    // retransmissions on a loaded machine still leave the answer, a quarter of the box
    // after the read, well inside the box.
    const std::int64_t lateBody =
        linkBps > 0 ? static_cast<std::int64_t>(linkBps / 8 * box / 10) : 16 * 1024 * kib;
    const int lateAnswerMs = static_cast<int>(box * 1000 / 4);
    // Bare loopback reads gigabits a second, too fast for a clock read every few
    // milliseconds to time; there the server paces its reading.
    const std::int64_t lateReadRate = linkBps > 0 ? 0 : 32 * 1024 * kib;
    // More than either direction can move in a box, so the box ends the trickles.
    const std::int64_t large =
        std::max<std::int64_t>(64 * 1024 * kib, static_cast<std::int64_t>(box * trickleBps));
    using Keep = std::vector<std::shared_ptr<void>>;
    using Figure = std::function<double()>;
    return {
        {"answered at once, never read", 64 * kib, large,
         [](Keep& keep, Figure&, Figure&) {
             auto server = std::make_shared<EarlyAnswerServer>(EarlyAnswerServer::Then::neverRead);
             keep.push_back(server);
             return server->server();
         },
         "Upload error: the server stopped reading"},
        {"answered and closed unread",
         64 * kib,
         large,
         [](Keep& keep, Figure&, Figure&) {
             auto server = std::make_shared<EarlyAnswerServer>(EarlyAnswerServer::Then::close);
             keep.push_back(server);
             return server->server();
         },
         // libcurl either takes the answer and finds the connection gone (the count stood
         // still), or hits the reset while still sending. A time-out is neither: it would
         // mean the closed connection went unnoticed until the box ended.
         "Upload error: the server stopped reading",
         {"Upload error: Send failure: ", "Upload error: Recv failure: ",
          "Upload error: Failed sending data to the peer",
          "Upload error: Failure when receiving data from the peer"}},
        {"download stall", large, 64 * kib,
         [](Keep& keep, Figure&, Figure&) {
             auto server = std::make_shared<LoopbackSpeedServer>();
             server->updateFaults([](Faults& f) { f.stallDownloadAfter = 96 * kib; });
             keep.push_back(server);
             return server->apiServer();
         },
         "Download error: the server stopped sending"},
        {"late answer", 64 * kib, lateBody,
         [lateAnswerMs, lateReadRate](Keep& keep, Figure&, Figure& upload) {
             // The receive buffer is pinned small so the acknowledgements follow the reading.
             auto server = std::make_shared<LoopbackSpeedServer>(8 * 1024 * kib, 16 * kib);
             server->updateFaults([&](Faults& f) {
                 f.uploadAnswerDelayMs = lateAnswerMs;
                 f.rateLimit = lateReadRate;
             });
             keep.push_back(server);
             upload = [server] {
                 return static_cast<double>(server->uploadBytesReceived()) * 8 /
                        server->lastUploadReadSeconds();
             };
             return server->apiServer();
         },
         // The fault looked for, the wait for the answer counted as upload time, at least halves the
         // rate (the answer comes as long after the read as the read takes, or later); a quarter below
         // leaves the scheduler's waits room and still finds it.
         "",
         {},
         0.25},
        {"never reading", 64 * kib, large,
         [](Keep& keep, Figure&, Figure&) {
             auto server = std::make_shared<LoopbackSpeedServer>(8 * 1024 * kib, 16 * kib);
             server->updateFaults([](Faults& f) { f.neverReadUpload = true; });
             keep.push_back(server);
             return server->apiServer();
         },
         "Upload error: the server stopped reading"},
        {"tarpit", 64 * kib, 64 * kib,
         [](Keep& keep, Figure&, Figure&) {
             auto tarpit = std::make_shared<Tarpit>();
             keep.push_back(tarpit);
             return tarpit->server();
         },
         "Server unreachable: "},
        {"trickle at a tenth", large, large,
         [trickleBytes](Keep& keep, Figure& download, Figure& upload) {
             auto server = std::make_shared<LoopbackSpeedServer>(8 * 1024 * kib, 4 * kib);
             server->updateFaults([&](Faults& f) { f.rateLimit = trickleBytes; });
             keep.push_back(server);
             download = [trickleBytes] { return trickleBytes * 8.0; };
             upload = [server] {
                 return static_cast<double>(server->uploadBytesReceived()) * 8 /
                        server->lastUploadReadSeconds();
             };
             return server->apiServer();
         },
         ""},
    };
}

/// Runs the table; what went wrong, one line per case, or nothing.
std::string runTable(double linkBps, double box) {
    std::ostringstream faults;
    for (const Case& c : cases(linkBps, box)) {
        std::vector<std::shared_ptr<void>> keep;
        std::function<double()> carriedDown;
        std::function<double()> carriedUp;
        const SpeedtestServer server = c.start(keep, carriedDown, carriedUp);
        Speedtest test(server);
        test.setPhaseTimeout(box);
        test.setDownloadSizeBytes(c.downloadBytes);
        test.setUploadSizeBytes(c.uploadBytes);
        test.run();
        const SpeedtestState state = test.state();
        const auto* failed = state.as<SpeedtestState::Failed>();
        const auto result = test.lastResult();
        if (!c.failure.empty()) {
            const auto startsWith = [&](const std::string& beginning) {
                return failed && failed->message.rfind(beginning, 0) == 0;
            };
            if (!(startsWith(c.failure) ||
                  std::any_of(c.alsoAccepted.begin(), c.alsoAccepted.end(), startsWith)) ||
                result)
                faults << c.name << ": wanted \"" << c.failure << "\", got "
                       << (failed ? "\"" + failed->message + "\""
                           : result
                               ? "a saved result, " + std::to_string(result->downloadBps) + " down and " +
                                     std::to_string(result->uploadBps.value_or(-1)) + " up"
                               : std::string("neither"))
                       << "\n";
            continue;
        }
        if (!result) {
            faults << c.name << ": no rate, " << (failed ? failed->message : "no failure either") << "\n";
            continue;
        }
        const auto check = [&](const char* direction, double saved, const std::function<double()>& carried) {
            if (linkBps > 0 && saved > 1.1 * linkBps)
                faults << c.name << ": " << direction << " " << saved << " bit/s above the link's " << linkBps
                       << "\n";
            if (!carried) return;
            const double reference = carried();
            if (saved > 1.1 * reference || saved < (1 - c.below) * reference)
                faults << c.name << ": " << direction << " " << saved << " bit/s, the link carried "
                       << reference << "\n";
        };
        check("download", result->downloadBps, carriedDown);
        check("upload", result->uploadBps.value_or(-1), carriedUp);
    }
    return faults.str();
}

}  // namespace

// Every way a server can answer, hang up, stall or trickle ends in a failure with its
// reason or in rates of what the peer confirmed.
TEST(SpeedtestProgressRule, EveryServerOverLoopback) {
    EXPECT_EQ(runTable(0, 2.0), "");
}

TEST(SpeedtestProgressRule, EveryServerOverAShapedLink) {
    constexpr double link = 1'000'000;
    std::string skipped;
    std::string faults;
    std::thread inside([&] {
        skipped = enterShapedNamespace("1mbit");
        if (skipped.empty()) faults = runTable(link, 10.0);
    });
    inside.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(faults, "");
}
