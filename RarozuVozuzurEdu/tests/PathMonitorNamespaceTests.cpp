/*
 * Checks that the monitor's path status follows the default route, using two tests that run in
 * separate processes. The parent test starts this binary again inside a fresh namespace and
 * filters it down to the child test, which builds a link, adds a default route and takes it away.
 * They share only an environment marker going in and printed text coming out, so the parent judges
 * the child by its exit code and its stdout. A machine that can't provide the namespace or the
 * link leads to a skip, not a failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "Platform/ManualExecutor.hpp"
#include "RarozuVozuzurEdu/SystemMonitor.hpp"

// The path monitor is checked in a network namespace of its own: the test binary
// runs itself again under `unshare -rn`, where only the child case below does work.

using namespace RarozuVozuzurEdu;
using namespace std::chrono_literals;

namespace {

constexpr const char* childMarker = "ZELKOR_NETNS_CHILD";
constexpr const char* refusedMarker = "NETNS-REFUSED: ";

// Tries the paths in the order given and takes the first one this process may execute, so callers
// list the preferred location first.
std::optional<std::string> firstExisting(std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
        if (::access(path, X_OK) == 0) return std::string(path);
    }
    return std::nullopt;
}

CommandKit::CommandResult ip(const std::string& ipPath, std::vector<std::string> arguments) {
    return CommandKit::CommandRunner::run(ipPath, arguments, 10.0);
}

/// Publishes ticks into `owner` until `accept` holds for a new snapshot or `ticks`
/// snapshots have arrived; returns the last snapshot seen.
template <typename Accept>
std::optional<SystemSnapshot> nextSnapshots(Platform::ManualExecutor& owner, SystemMonitor& monitor,
                                            int ticks, Accept accept) {
    // The baseline is whatever the monitor holds at the call, so a snapshot published earlier is
    // not counted as an arrival.
    auto seen = monitor.current();
    int arrived = 0;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (arrived < ticks && std::chrono::steady_clock::now() < deadline) {
        // Work the monitor has queued runs only here, on the test's own thread; the short sleep
        // keeps an idle wait from spinning.
        if (owner.runAll() == 0) std::this_thread::sleep_for(2ms);
        if (monitor.current() != seen) {
            seen = monitor.current();
            ++arrived;
            if (accept(*seen)) break;
        }
    }
    // Running out of ticks or of the ten seconds also ends here, so the result may be empty or
    // fail `accept`; callers have to check it again.
    return seen;
}

}  // namespace

TEST(PathMonitorNamespaceTest, OfflineWithoutDefaultRouteOnlineWithOne) {
    auto unshare = firstExisting({"/usr/bin/unshare", "/bin/unshare"});
    if (!unshare) GTEST_SKIP() << "unshare(1) is not installed";
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    CommandKit::Environment environment = {{childMarker, "1"}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    if (const char* data = std::getenv("ZELKOR_TEST_DATA")) environment["ZELKOR_TEST_DATA"] = data;
    auto result = CommandKit::CommandRunner::run(
        *unshare, {"-rn", self.string(), "--gtest_filter=PathMonitorNamespaceChild.*", "--gtest_color=no"},
        60.0, CommandKit::CommandRunner::defaultOutputLimit, environment);
    // If the child printed no "[ RUN" line, gtest never got as far as a test, so a non-zero exit
    // is put down to `unshare`. Once that line is there, a non-zero exit counts as a real failure
    // below.
    if (result.launchError || (result.exitCode != 0 && result.stdoutText.find("[ RUN") == std::string::npos))
        GTEST_SKIP() << "the kernel refused a new network namespace: " << result.combinedOutput()
                     << result.launchError.value_or("");
    auto refused = result.stdoutText.find(refusedMarker);
    if (refused != std::string::npos)
        GTEST_SKIP() << result.stdoutText.substr(refused, result.stdoutText.find('\n', refused) - refused);
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput();
    // Exit code 0 is not enough, since gtest also exits with 0 when the test was skipped or the
    // filter matched nothing.
    EXPECT_NE(result.stdoutText.find("[  PASSED  ] 1 test"), std::string::npos) << result.combinedOutput();
}

TEST(PathMonitorNamespaceChild, RouteAppearsAndDisappears) {
    if (std::getenv(childMarker) == nullptr)
        GTEST_SKIP() << "runs only inside the namespace that PathMonitorNamespaceTest creates";
    auto ipPath = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    if (!ipPath) {
        // The parent searches stdout for this marker and shows the text up to the line end as its
        // own skip reason, so the newline matters.
        std::printf("%sip(8) is not installed\n", refusedMarker);
        GTEST_SKIP();
    }

    Platform::ManualExecutor owner;
    SystemMonitor monitor(1s, owner);
    monitor.start();
    // Accepts nothing, so it simply waits for one new snapshot, taken before any link has been set
    // up.
    auto offline = nextSnapshots(owner, monitor, 1, [](const SystemSnapshot&) { return false; });
    ASSERT_TRUE(offline && offline->networkValue());
    EXPECT_EQ(offline->networkValue()->pathStatus, PathStatus::unsatisfied());

    // A dummy link is the plain choice; kernels without the dummy driver still have veth.
    bool created = ip(*ipPath, {"link", "add", "zp0", "type", "dummy"}).succeeded();
    if (!created) {
        auto veth = ip(*ipPath, {"link", "add", "zp0", "type", "veth", "peer", "name", "zp1"});
        if (!veth.succeeded()) {
            std::printf("%sno dummy or veth link: %s\n", refusedMarker, veth.combinedOutput().c_str());
            monitor.stop();
            GTEST_SKIP();
        }
        // A veth end has carrier only while its peer is up as well.
        ASSERT_TRUE(ip(*ipPath, {"link", "set", "zp1", "up"}).succeeded());
    }
    // The order matters: the address brings the subnet route through which the gateway is
    // reachable, and the kernel refuses a default route whose gateway it can't reach.
    ASSERT_TRUE(ip(*ipPath, {"link", "set", "zp0", "up"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"addr", "add", "10.77.0.1/24", "dev", "zp0"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"route", "add", "default", "via", "10.77.0.2", "dev", "zp0"}).succeeded());

    // Online by the first tick after the route exists (the second, should the route
    // land while a tick is being sampled).
    auto isOnline = [](const SystemSnapshot& snapshot) {
        return snapshot.networkValue() &&
               snapshot.networkValue()->pathStatus.kind() == PathStatus::Kind::satisfied;
    };
    auto online = nextSnapshots(owner, monitor, 2, isOnline);
    ASSERT_TRUE(online);
    EXPECT_EQ(online->networkValue()->pathStatus, PathStatus::satisfied(InterfaceFamily::other));

    // Link and address stay in place, so the missing default route alone has to turn the status.
    ASSERT_TRUE(ip(*ipPath, {"route", "del", "default"}).succeeded());
    auto offlineAgain =
        nextSnapshots(owner, monitor, 2, [&](const SystemSnapshot& s) { return !isOnline(s); });
    ASSERT_TRUE(offlineAgain);
    EXPECT_FALSE(isOnline(*offlineAgain));
    monitor.stop();
}
