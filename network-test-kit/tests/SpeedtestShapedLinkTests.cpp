#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackSpeedServer.hpp"
#include "NetworkTestKit/Speedtest.hpp"

using namespace NetworkTestKit;
using NetworkTestKit::Testing::LoopbackSpeedServer;

namespace {

constexpr std::int64_t mib = 1'048'576;

std::string lastError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Runs a program by absolute path and waits for it; its exit status, or -1.
int runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Moves the calling thread into a network namespace of its own whose loopback interface
// is a 100 kbit/s link with Ethernet-sized frames; the reason when the kernel refuses.
std::string enterShapedNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) return lastError("unshare(CLONE_NEWNET)");
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0) return lastError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    request.ifr_mtu = 1500;
    const bool configured = ::ioctl(control, SIOCSIFMTU, &request) == 0 &&
                            ::ioctl(control, SIOCGIFFLAGS, &request) == 0 &&
                            (request.ifr_flags |= IFF_UP, ::ioctl(control, SIOCSIFFLAGS, &request) == 0);
    const std::string failure = configured ? std::string() : lastError("bringing up lo");
    ::close(control);
    if (!failure.empty()) return failure;
    if (::access("/usr/sbin/tc", X_OK) != 0) return "no /usr/sbin/tc";
    if (runProgram({"/usr/sbin/tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", "100kbit", "burst", "1600",
                    "limit", "3000"}) != 0)
        return "tc refused to shape lo";
    return {};
}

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
        skipped = enterShapedNamespace();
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
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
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
