// Reads /proc/net/dev and /proc/self/exe to run the monitor in a network namespace of its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "BaseKit/ManualExecutor.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/SystemMonitor.hpp"
#include "Platform/NetworkPathWatcher.hpp"
#include "ZelkorTest/HangBound.hpp"

// The path monitor and the network sampler are checked in a network namespace of
// their own: the test binary runs itself again under `unshare -rn`, where only the
// child cases below do work.

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

constexpr const char* childMarker = "ZELKOR_NETNS_CHILD";
constexpr const char* refusedMarker = "NETNS-REFUSED: ";
// The name of a busy interface of the outer namespace, reused inside.
constexpr const char* shadowMarker = "ZELKOR_NETNS_SHADOW";

struct DevCounters {
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
};

// /proc/net/dev belongs to the reader's network namespace (sysfs does not: it shows
// the namespace of whoever mounted it).
std::map<std::string, DevCounters> readProcNetDev() {
    std::map<std::string, DevCounters> result;
    std::ifstream file("/proc/net/dev");
    std::string line;
    while (std::getline(file, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        DevCounters counters;
        std::uint64_t skip = 0;
        fields >> counters.rxBytes;
        for (int i = 0; i < 7; ++i) fields >> skip;
        fields >> counters.txBytes;
        if (fields) result[name] = counters;
    }
    return result;
}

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
std::optional<SystemSnapshot> nextSnapshots(BaseKit::ManualExecutor& owner, SystemMonitor& monitor, int ticks,
                                            Accept accept) {
    auto seen = monitor.current();
    int arrived = 0;
    auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
    while (arrived < ticks && std::chrono::steady_clock::now() < deadline) {
        if (owner.runAll() == 0) std::this_thread::sleep_for(2ms);
        if (monitor.current() != seen) {
            seen = monitor.current();
            ++arrived;
            if (accept(*seen)) break;
        }
    }
    return seen;
}

}  // namespace

TEST(PathMonitorNamespaceTest, OfflineWithoutDefaultRouteOnlineWithOne) {
    auto unshare = firstExisting({"/usr/bin/unshare", "/bin/unshare"});
    if (!unshare) GTEST_SKIP() << "unshare(1) is not installed";
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error);
    // The busiest interface out here lends its name to a veth inside: counters read by
    // name from the wrong namespace would show its traffic there.
    std::string shadow = "eth0";
    std::uint64_t busiest = 0;
    for (const auto& [name, counters] : readProcNetDev()) {
        if (name == "lo" || counters.rxBytes + counters.txBytes <= busiest) continue;
        busiest = counters.rxBytes + counters.txBytes;
        shadow = name;
    }
    CommandKit::Environment environment = {
        {childMarker, "1"}, {shadowMarker, shadow}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
    if (const char* data = std::getenv("ZELKOR_TEST_DATA")) environment["ZELKOR_TEST_DATA"] = data;
    auto result = CommandKit::CommandRunner::run(
        *unshare, {"-rn", self.string(), "--gtest_filter=PathMonitorNamespaceChild.*", "--gtest_color=no"},
        60.0, CommandKit::CommandRunner::defaultOutputLimit, environment);
    if (result.launchError || (result.exitCode != 0 && result.stdoutText.find("[ RUN") == std::string::npos))
        GTEST_SKIP() << "the kernel refused a new network namespace: " << result.combinedOutput()
                     << result.launchError.value_or("");
    auto refused = result.stdoutText.find(refusedMarker);
    if (refused != std::string::npos)
        GTEST_SKIP() << result.stdoutText.substr(refused, result.stdoutText.find('\n', refused) - refused);
    EXPECT_EQ(result.exitCode, 0) << result.combinedOutput();
    EXPECT_NE(result.stdoutText.find("[  PASSED  ] 4 tests"), std::string::npos) << result.combinedOutput();
}

namespace {

// The child half: registered only in the process that runs inside the namespace (see
// the end of this file), so a listing of the tests never shows it.
void routeAppearsAndDisappears() {
    auto ipPath = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    if (!ipPath) {
        std::printf("%sip(8) is not installed\n", refusedMarker);
        GTEST_SKIP();
    }

    BaseKit::ManualExecutor owner;
    SystemMonitor monitor(1s, owner);
    monitor.start();
    // Until the path has been read once it is unknown, not offline: wait for the reading.
    auto offline = nextSnapshots(owner, monitor, 10, [](const SystemSnapshot& snapshot) {
        return snapshot.networkValue() && snapshot.networkValue()->pathStatus != PathStatus::unknown();
    });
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
        ASSERT_TRUE(ip(*ipPath, {"link", "set", "zp1", "up"}).succeeded());
    }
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

    ASSERT_TRUE(ip(*ipPath, {"route", "del", "default"}).succeeded());
    auto offlineAgain =
        nextSnapshots(owner, monitor, 2, [&](const SystemSnapshot& s) { return !isOnline(s); });
    ASSERT_TRUE(offlineAgain);
    EXPECT_FALSE(isOnline(*offlineAgain));
    monitor.stop();
}

void onlyAVethCarriesTheDefaultRoute() {
    auto ipPath = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    if (!ipPath) {
        std::printf("%sip(8) is not installed\n", refusedMarker);
        GTEST_SKIP();
    }
    const std::string name = std::getenv(shadowMarker) != nullptr ? std::getenv(shadowMarker) : "eth0";
    auto veth = ip(*ipPath, {"link", "add", name, "type", "veth", "peer", "name", "zpv1"});
    if (!veth.succeeded()) {
        std::printf("%sno veth link: %s\n", refusedMarker, veth.combinedOutput().c_str());
        GTEST_SKIP();
    }
    ASSERT_TRUE(ip(*ipPath, {"link", "set", "zpv1", "up"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"link", "set", name, "up"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"addr", "add", "10.78.0.1/24", "dev", name}).succeeded());
    // A fixed neighbour, so datagrams leave at once instead of waiting for ARP.
    ASSERT_TRUE(ip(*ipPath, {"neigh", "add", "10.78.0.2", "lladdr", "02:00:00:00:00:02", "dev", name}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"route", "add", "default", "via", "10.78.0.2", "dev", name}).succeeded());

    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "198.51.100.7", &target.sin_addr);
    const std::string payload(1000, 'z');
    for (int i = 0; i < 200; ++i)
        ::sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    ::close(sender);

    auto sampled = NetworkSampler::sample();
    const auto own = readProcNetDev();
    ASSERT_TRUE(sampled);
    auto find = [&](const std::string& wanted) {
        return std::find_if(sampled->begin(), sampled->end(), [&](const InterfaceStats& s) { return s.name == wanted; });
    };
    auto routed = find(name);
    ASSERT_NE(routed, sampled->end()) << "the veth with the default route is missing";
    EXPECT_GE(routed->bytesOut, 200u * 1000u);
    // This namespace's own counters, read a moment later: never less, and only a
    // stray neighbour or router message more.
    ASSERT_EQ(own.count(name), 1u);
    EXPECT_GE(own.at(name).txBytes, routed->bytesOut);
    EXPECT_LT(own.at(name).txBytes - routed->bytesOut, 16u * 1024u);
    EXPECT_GE(own.at(name).rxBytes, routed->bytesIn);
    EXPECT_LT(own.at(name).rxBytes - routed->bytesIn, 16u * 1024u);
    // The peer received all of it, but without the route it is a software link like
    // any other: its traffic would be counted twice.
    EXPECT_EQ(find("zpv1"), sampled->end());
}

// A bridge with a veth port, the bridge carrying the default route: the port carries
// every packet the bridge sends, and the machine's traffic counts them once.
void aBridgeCountsItsPortOnce() {
    auto ipPath = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    if (!ipPath) {
        std::printf("%sip(8) is not installed\n", refusedMarker);
        GTEST_SKIP();
    }
    auto bridge = ip(*ipPath, {"link", "add", "zpbr0", "type", "bridge"});
    auto veth = ip(*ipPath, {"link", "add", "zpb0", "type", "veth", "peer", "name", "zpb1"});
    if (!bridge.succeeded() || !veth.succeeded()) {
        std::printf("%sno bridge or veth link: %s%s\n", refusedMarker, bridge.combinedOutput().c_str(),
                    veth.combinedOutput().c_str());
        GTEST_SKIP();
    }
    ASSERT_TRUE(ip(*ipPath, {"link", "set", "zpb0", "master", "zpbr0"}).succeeded());
    for (const char* name : {"zpb1", "zpb0", "zpbr0"}) ASSERT_TRUE(ip(*ipPath, {"link", "set", name, "up"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"addr", "add", "10.79.0.1/24", "dev", "zpbr0"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"neigh", "add", "10.79.0.2", "lladdr", "02:00:00:00:00:03", "dev", "zpbr0"}).succeeded());
    // The cases share the namespace: an earlier one's default route moves to the bridge.
    ip(*ipPath, {"route", "del", "default"});
    ASSERT_TRUE(ip(*ipPath, {"route", "add", "default", "via", "10.79.0.2", "dev", "zpbr0"}).succeeded());

    const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sender, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "198.51.100.8", &target.sin_addr);
    const std::string payload(1000, 'b');
    for (int i = 0; i < 200; ++i)
        ::sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    ::close(sender);

    const auto sampled = NetworkSampler::sample();
    const auto own = readProcNetDev();
    ASSERT_TRUE(sampled);
    std::vector<std::string> names;
    for (const auto& stats : *sampled) names.push_back(stats.name);
    EXPECT_EQ(names, std::vector<std::string>{"zpbr0"}) << "the bridge is the way out; its port and the peer are not";
    // The port really carried the same packets: counting it too would double them.
    ASSERT_EQ(own.count("zpb0"), 1u);
    EXPECT_GE(own.at("zpb0").txBytes, 200u * 1000u);
    NetworkSnapshot snapshot;
    snapshot.interfaces = *sampled;
    EXPECT_GE(snapshot.totals().bytesOut, 200u * 1000u);
    EXPECT_LT(snapshot.totals().bytesOut, own.at("zpbr0").txBytes + 16u * 1024u);
}

// The kept link reader answers what a fresh whole dump answers, read after read: with
// counters alone while nothing changes, and with the links dumped again once the
// kernel announced a new link, a renamed one or one replaced under the same name.
void keptLinksFollowRenamesAndReplacements() {
    auto ipPath = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
    if (!ipPath) {
        std::printf("%sip(8) is not installed\n", refusedMarker);
        GTEST_SKIP();
    }
    ASSERT_TRUE(ip(*ipPath, {"link", "set", "lo", "up"}).succeeded());
    auto sendOverLoopback = [] {
        const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(sender, 0);
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(9);
        target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string payload(700, 'k');
        ::sendto(sender, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        ::close(sender);
    };
    auto find = [](const Platform::NetworkPathState& state, const std::string& name) {
        auto it = std::find_if(state.links.begin(), state.links.end(),
                               [&](const Platform::NetworkLinkState& link) { return link.name == name; });
        return it == state.links.end() ? std::optional<Platform::NetworkLinkState>() : *it;
    };

    // The two readings agree on every link and on which carry counters; the counts
    // themselves move between them (IPv6 sends its own solicitations on a new link).
    auto sameLinks = [](const Platform::NetworkPathState& state) {
        auto links = state.links;
        for (auto& link : links)
            if (link.counters) link.counters = Platform::LinkCounters{};
        return links;
    };

    Platform::NetworkLinkReader reader;
    sendOverLoopback();
    auto first = reader.read();
    ASSERT_TRUE(first);
    EXPECT_EQ(sameLinks(*first), sameLinks(*Platform::readNetworkPathState(false)));
    const auto dumped = reader.generation();
    sendOverLoopback();
    auto second = reader.read();
    ASSERT_TRUE(second);
    EXPECT_EQ(reader.generation(), dumped) << "nothing announced: the counters alone were read";
    EXPECT_EQ(sameLinks(*second), sameLinks(*Platform::readNetworkPathState(false)));
    ASSERT_TRUE(find(*first, "lo") && find(*second, "lo"));
    EXPECT_GE(find(*second, "lo")->counters->txBytes, find(*first, "lo")->counters->txBytes + 700);

    bool created = ip(*ipPath, {"link", "add", "zpk0", "type", "dummy"}).succeeded();
    if (!created) created = ip(*ipPath, {"link", "add", "zpk0", "type", "veth", "peer", "name", "zpk1"}).succeeded();
    if (!created) {
        std::printf("%sno dummy or veth link\n", refusedMarker);
        GTEST_SKIP();
    }
    auto added = reader.read();
    ASSERT_TRUE(added && find(*added, "zpk0"));
    EXPECT_GT(reader.generation(), dumped);
    EXPECT_EQ(sameLinks(*added), sameLinks(*Platform::readNetworkPathState(false)));
    const int index = find(*added, "zpk0")->index;

    ASSERT_TRUE(ip(*ipPath, {"link", "set", "zpk0", "name", "zpk9"}).succeeded());
    auto renamed = reader.read();
    ASSERT_TRUE(renamed);
    EXPECT_FALSE(find(*renamed, "zpk0"));
    ASSERT_TRUE(find(*renamed, "zpk9"));
    EXPECT_EQ(find(*renamed, "zpk9")->index, index);

    ASSERT_TRUE(ip(*ipPath, {"link", "del", "zpk9"}).succeeded());
    ASSERT_TRUE(ip(*ipPath, {"link", "add", "zpk9", "type", "dummy"}).succeeded() ||
                ip(*ipPath, {"link", "add", "zpk9", "type", "veth", "peer", "name", "zpk8"}).succeeded());
    auto replaced = reader.read();
    ASSERT_TRUE(replaced && find(*replaced, "zpk9"));
    EXPECT_NE(find(*replaced, "zpk9")->index, index);
    EXPECT_EQ(sameLinks(*replaced), sameLinks(*Platform::readNetworkPathState(false)));
    ip(*ipPath, {"link", "del", "zpk9"});
}

class NamespaceChildCase : public ::testing::Test {
public:
    explicit NamespaceChildCase(void (*body)()) : m_body(body) {}
    void TestBody() override { m_body(); }

private:
    void (*m_body)();
};

[[maybe_unused]] const bool namespaceChildRegistered = [] {
    if (std::getenv(childMarker) == nullptr) return false;
    const std::pair<const char*, void (*)()> cases[] = {
        {"RouteAppearsAndDisappears", routeAppearsAndDisappears},
        {"OnlyAVethCarriesTheDefaultRoute", onlyAVethCarriesTheDefaultRoute},
        {"ABridgeCountsItsPortOnce", aBridgeCountsItsPortOnce},
        {"KeptLinksFollowRenamesAndReplacements", keptLinksFollowRenamesAndReplacements},
    };
    for (const auto& [name, body] : cases) {
        ::testing::RegisterTest("PathMonitorNamespaceChild", name, nullptr, nullptr, __FILE__, __LINE__,
                                [body = body]() -> ::testing::Test* { return new NamespaceChildCase(body); });
    }
    return true;
}();

}  // namespace
