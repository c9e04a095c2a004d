/*
 * Checks which interfaces the network sampler reports and how the path monitor turns links and
 * default routes into a status. Both get hand-built link data together with the "laptop" fixture
 * roots, so the expected values do not depend on the machine's own network. The last test uses a
 * monitor that was never started.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

#include "MonitorFixtures.hpp"
#include "RarozuVozuzurEdu/NetworkSampler.hpp"
#include "RarozuVozuzurEdu/PathMonitor.hpp"

using namespace RarozuVozuzurEdu;
using Platform::LinkEntry;

namespace {

// Packets are derived as bytes / 100, so 300 received bytes become 3 packets; this shows in the
// expected results when the entry's own counters are used. A null name leaves the optional empty.
LinkEntry entry(const char* name, unsigned flags = IFF_UP, std::uint64_t rx = 0, std::uint64_t tx = 0) {
    LinkEntry link;
    if (name != nullptr) link.name = name;
    link.flags = flags;
    link.hasStatistics = true;
    link.rxBytes = rx;
    link.txBytes = tx;
    link.rxPackets = rx / 100;
    link.txPackets = tx / 100;
    return link;
}

// Flag bit for a link with carrier. The path cases combine it with IFF_UP, and the case without
// carrier leaves it out.
constexpr unsigned lowerUp = 0x10000;

// Wired and wifi links in the cases share the same type and an empty kind, so only the name or the
// fixture roots can tell them apart.
Platform::NetworkLinkState link(int index, const char* name, unsigned flags,
                                unsigned short type = ARPHRD_ETHER, const char* kind = "") {
    return {index, name, flags, type, kind};
}

}  // namespace

TEST(NetworkSamplerTest, WalkOfTheLaptop) {
    // The helper marks entries as having statistics, so the flag is cleared by hand to cover the
    // skip.
    LinkEntry noStatistics = entry("enp0s99");
    noStatistics.hasStatistics = false;
    const std::vector<LinkEntry> entries = {
        entry("lo", IFF_UP | IFF_LOOPBACK, 5, 5),
        entry("wlp0s20f3", IFF_UP, 1, 1),  // sysfs counters win over the 32-bit ones
        entry("enp0s31f6", IFF_UP, 9, 9),  // sysfs says no bytes: dropped despite packets
        entry("docker0", IFF_UP, 7, 7),    // software bridge: its traffic is counted elsewhere
        entry("veth1a2b", IFF_UP, 7, 7),
        entry("wwan0", IFF_UP, 1, 1),
        entry("pdp_ip0", IFF_UP, 300, 0),  // unknown to sysfs: keeps the entry's own counters
        entry("utun3", IFF_UP, 0, 0),
        entry(nullptr, IFF_UP, 100, 200),
        noStatistics,
    };
    auto interfaces = NetworkSampler::interfaces(entries, MonitorFixtures::roots("laptop"));
    // The order follows the input list. wlp0s20f3 is other here because the sampler judges by name
    // alone, while the path monitor below calls it wifi.
    const std::vector<InterfaceStats> expected = {
        {"wlp0s20f3", InterfaceFamily::other, 9876543210123ull, 123456789012ull, 9000000, 800000},
        {"wwan0", InterfaceFamily::cellular, 5000, 4000, 50, 40},
        {"pdp_ip0", InterfaceFamily::cellular, 300, 0, 3, 0},
        {"<unknown>", InterfaceFamily::other, 100, 200, 1, 2},
    };
    // Compares whole vectors, so an extra, missing or reordered interface fails the test too.
    EXPECT_EQ(interfaces, expected);

    EXPECT_EQ(NetworkSampler::familyForName("pdp_ip1"), InterfaceFamily::cellular);
    EXPECT_EQ(NetworkSampler::familyForName("lo0"), InterfaceFamily::loopback);
    EXPECT_EQ(NetworkSampler::familyForName("utun3"), InterfaceFamily::other);
    EXPECT_EQ(NetworkSampler::familyForName("en0"), InterfaceFamily::other);
}

TEST(PathMonitorTest, ResolvesStatusAndKinds) {
    auto roots = MonitorFixtures::roots("laptop");
    const unsigned up = IFF_UP | lowerUp;
    struct Case {
        const char* name;
        Platform::NetworkPathState path;
        PathMonitor::State expected;
    };
    // Each path holds the links first and then the default routes, whose second number is a link
    // index and whose third is the priority. In the wifi case, priority 50 puts wlp0s20f3 ahead of
    // enp0s31f6 with 100, although the links are given the other way round. Without carrier, a
    // link vanishes from the list as well as leaving the status unsatisfied.
    const Case cases[] = {
        {"no default route",
         {{link(1, "lo", up, ARPHRD_LOOPBACK), link(2, "enp0s31f6", up)}, {}},
         {PathStatus::unsatisfied(),
          {{"lo", InterfaceFamily::loopback}, {"enp0s31f6", InterfaceFamily::wired}}}},
        {"default route over a link without carrier",
         {{link(2, "enp0s31f6", IFF_UP)}, {{AF_INET, 2, 100}}},
         {PathStatus::unsatisfied(), {}}},
        {"wired default route",
         {{link(2, "enp0s31f6", up), link(3, "wlp0s20f3", up)}, {{AF_INET, 2, 100}}},
         {PathStatus::satisfied(InterfaceFamily::wired),
          {{"enp0s31f6", InterfaceFamily::wired}, {"wlp0s20f3", InterfaceFamily::wifi}}}},
        {"wifi is preferred over wired, default routes listed first by priority",
         {{link(2, "enp0s31f6", up), link(3, "wlp0s20f3", up)}, {{AF_INET, 2, 100}, {AF_INET6, 3, 50}}},
         {PathStatus::satisfied(InterfaceFamily::wifi),
          {{"wlp0s20f3", InterfaceFamily::wifi}, {"enp0s31f6", InterfaceFamily::wired}}}},
        {"cellular modem",
         {{link(4, "wwan0", up, ARPHRD_NONE)}, {{AF_INET, 4, 0}}},
         {PathStatus::satisfied(InterfaceFamily::cellular), {{"wwan0", InterfaceFamily::cellular}}}},
        {"VPN tunnel and a software ethernet are other",
         {{link(5, "tun0", up, ARPHRD_NONE, "tun"), link(6, "veth1a2b", up, ARPHRD_ETHER, "veth")},
          {{AF_INET, 5, 0}}},
         {PathStatus::satisfied(InterfaceFamily::other),
          {{"tun0", InterfaceFamily::other}, {"veth1a2b", InterfaceFamily::other}}}},
    };
    // The case name in the message tells which row failed, and EXPECT lets the remaining rows run.
    for (const auto& c : cases) EXPECT_EQ(PathMonitor::resolve(c.path, roots), c.expected) << c.name;
}

TEST(PathMonitorTest, IdleMonitorReportsUnsatisfied) {
    PathMonitor monitor;
    // Before any start, the status must already be unsatisfied rather than undefined, with no
    // interfaces listed.
    EXPECT_EQ(monitor.currentStatus(), PathStatus::unsatisfied());
    EXPECT_TRUE(monitor.currentInterfaces().empty());
    monitor.stop();  // stopping an idle monitor is harmless
    EXPECT_FALSE(monitor.isObserving());
}
