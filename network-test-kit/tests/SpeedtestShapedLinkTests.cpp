#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "LoopbackSpeedServer.hpp"
#include "ShapedLink.hpp"
#include "NetworkTestKit/Speedtest.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace NetworkTestKit;
using NetworkTestKit::Testing::enterShapedNamespace;
using NetworkTestKit::Testing::LoopbackSpeedServer;

namespace {

constexpr std::int64_t mib = 1'048'576;

}  // namespace

// On a slow link the socket's send queue holds far more than the box lets through; when
// the box ends that queue must be dropped, not sent on into whatever runs next.
TEST(SpeedtestShapedLink, NoUploadByteArrivesAfterTheBox) {
    std::string skipped;
    std::int64_t atBoxEnd = 0;
    std::int64_t afterwards = 0;
    bool connectionEnded = false;
    std::string outcome;
    // The namespace belongs to this thread only (and to the server threads it starts), so
    // it is gone once the thread has ended.
    std::thread inside([&] {
        skipped = enterShapedNamespace("100kbit");
        if (!skipped.empty()) return;
        LoopbackSpeedServer server;
        Speedtest test(server.apiServer());
        test.setDownloadSizeBytes(64 * 1024);
        test.setUploadSizeBytes(mib);
        test.setPhaseTimeout(2.0);
        test.run();
        atBoxEnd = server.uploadBytesReceived();
        const SpeedtestState state = test.state();
        if (const auto* failed = state.as<SpeedtestState::Failed>()) outcome = failed->message;
        // The server's read ends when the connection does: at once after a reset, or only
        // once a plainly closed socket has sent its whole queue.
        const auto limit = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (server.uploadReadsEnded() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connectionEnded = server.uploadReadsEnded() > 0;
        afterwards = server.uploadBytesReceived();
    });
    inside.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
    EXPECT_EQ(outcome, "") << "the upload is rated by what moved in its box";
    EXPECT_GT(atBoxEnd, 0);
    EXPECT_LT(atBoxEnd, mib / 4);
    ASSERT_TRUE(connectionEnded) << "the upload connection outlived its box";
    // At most what already sat in the link's own queue (3000 bytes) and on the wire.
    EXPECT_LE(afterwards - atBoxEnd, 6000) << atBoxEnd << " bytes in the box";
}
