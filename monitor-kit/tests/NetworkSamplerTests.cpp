/*
 * Hands hand-built link and route tables, together with fixture sysfs trees, to the sampler and
 * the path monitor and compares the results with literal values, so the host's own network plays
 * no part. The sampler cases check which links count towards traffic, then follow a kept reader
 * through a movable clock. The later cases cover the sums in a snapshot and the status and
 * interface order that a path resolves to. Expected lists are compared in order, so the order of
 * links in the input matters.
 */
#include <gtest/gtest.h>
#include <net/if.h>
#include <net/if_arp.h>

#include <limits>

#include "MachineFixtures.hpp"
#include "MonitorFixtures.hpp"
#include "MonitorKit/NetworkSampler.hpp"
#include "MonitorKit/PathMonitor.hpp"

using namespace MonitorKit;

namespace {

// Packet counts are the byte counts divided by 100, rounded down, so an expected row follows from
// its input: 5000 and 4000 bytes give 50 and 40 packets, while 7 bytes give 0.
Platform::NetworkLinkState counted(int index, const char* name, unsigned flags, const char* kind,
                                   std::uint64_t rx, std::uint64_t tx) {
    Platform::NetworkLinkState link{index, name, flags, ARPHRD_ETHER, kind, {}};
    link.counters = Platform::LinkCounters{rx, tx, rx / 100, tx / 100};
    return link;
}

// The carrier flag. IFF_UP alone describes a link that is switched on but has no carrier, and such
// a link cannot satisfy a path.
constexpr unsigned lowerUp = 0x10000;

// Leaves the counters unset, since these links serve the path cases, which compare only status,
// names and families.
Platform::NetworkLinkState link(int index, const char* name, unsigned flags,
                                unsigned short type = ARPHRD_ETHER, const char* kind = "") {
    return {index, name, flags, type, kind, {}};
}

}  // namespace

TEST(NetworkSamplerTest, WalkOfOneNetlinkView) {
    // Counters are optional in a link state. A link that reports none is left out, just like one
    // whose byte counts are both zero.
    Platform::NetworkLinkState noCounters{9, "enp0s99", IFF_UP, ARPHRD_ETHER, "", {}};
    auto packetsOnly = counted(3, "enp0s31f6", IFF_UP, "", 0, 0);
    packetsOnly.counters->rxPackets = 12;
    // A route entry is family, link index and priority. The IPv4 default route points at tun0
    // (index 7), yet tun0 stays uncounted because hardware links in the same view already carry
    // its packets.
    const Platform::NetworkPathState path{
        {
            counted(1, "lo", IFF_UP | IFF_LOOPBACK, "", 5, 5),
            counted(2, "wlp0s20f3", IFF_UP, "", 9876543210123ull, 123456789012ull),  // beyond 32 bits
            packetsOnly,  // no bytes: dropped despite packets
            counted(4, "docker0", IFF_UP, "bridge", 7, 7),  // its traffic is counted on the way out
            counted(5, "veth1a2b", IFF_UP, "veth", 7, 7),
            counted(6, "wwan0", IFF_UP, "", 5000, 4000),
            counted(7, "tun0", IFF_UP, "tun", 300, 0),  // the VPN's packets are counted on the wire
            counted(8, "", IFF_UP, "", 100, 200),
            noCounters,
        },
        {{AF_INET, 7, 50}, {AF_INET6, 2, 100}},
    };
    // Rows keep the order of the links. The family comes from the name alone here, so the wifi
    // card is "other" while wwan0 is cellular, and an empty name is shown as "<unknown>" with its
    // traffic still counted.
    const std::vector<InterfaceStats> expected = {
        {"wlp0s20f3", InterfaceFamily::other, 9876543210123ull, 123456789012ull, 98765432101ull, 1234567890ull},
        {"wwan0", InterfaceFamily::cellular, 5000, 4000, 50, 40},
        {"<unknown>", InterfaceFamily::other, 100, 200, 1, 2},
    };
    EXPECT_EQ(NetworkSampler::interfaces(path, MonitorFixtures::roots("laptop")), expected);

    EXPECT_EQ(NetworkSampler::familyForName("pdp_ip1"), InterfaceFamily::cellular);
    EXPECT_EQ(NetworkSampler::familyForName("lo0"), InterfaceFamily::loopback);
    EXPECT_EQ(NetworkSampler::familyForName("utun3"), InterfaceFamily::other);
    EXPECT_EQ(NetworkSampler::familyForName("en0"), InterfaceFamily::other);
}

// Stacked links carry the same packets twice; only the bottom of each stack counts. The
// sysfs fixture is a host whose wired port is enslaved to a bridge and which has a
// VirtualBox host-only network (a virtual device whose driver names no kind).
TEST(NetworkSamplerTest, StackedLinksCountEachPacketOnce) {
    const auto roots = MonitorFixtures::roots("bridge-host");
    // The names show which links survived and the totals show that their bytes were added once; a
    // failure prints the label.
    struct Case {
        const char* what;
        Platform::NetworkPathState path;
        std::vector<std::string> counted;
        InterfaceTotals totals;
    };
    // The byte counts are chosen so that counting twice shows. Adding br0 to eno1 would give 19900
    // received instead of 10000, and adding bond0 to its ports would give 20000. In the last case
    // no hardware link is visible, so the bridge holding the default route stands in for it and
    // gives 8000, not 16000.
    const std::vector<Case> cases{
        {"a bridge over its hardware port",
         {{counted(2, "eno1", IFF_UP, "", 10000, 5000), counted(4, "br0", IFF_UP, "bridge", 9900, 4950)}, {{AF_INET, 4, 0}}},
         {"eno1"}, {10000, 5000}},
        {"a bond over two ports",
         {{counted(2, "eno1", IFF_UP, "", 6000, 3000), counted(3, "wlp0s20f3", IFF_UP, "", 4000, 2000),
           counted(6, "bond0", IFF_UP, "bond", 10000, 5000)},
          {{AF_INET, 6, 0}, {AF_INET6, 6, 0}}},
         {"eno1", "wlp0s20f3"}, {10000, 5000}},
        {"a VLAN on its parent",
         {{counted(2, "eno1", IFF_UP, "", 10000, 5000), counted(7, "eno1.100", IFF_UP, "vlan", 8000, 4000)}, {{AF_INET, 7, 0}}},
         {"eno1"}, {10000, 5000}},
        {"a VPN tunnel over wifi",
         {{counted(3, "wlp0s20f3", IFF_UP, "", 10000, 5000), counted(8, "wg0", IFF_UP, "wireguard", 9000, 4000)},
          {{AF_INET, 8, 0}}},
         {"wlp0s20f3"}, {10000, 5000}},
        {"a host-only network known as virtual from sysfs alone",
         {{counted(2, "eno1", IFF_UP, "", 10000, 5000), counted(5, "vboxnet0", IFF_UP, "", 700, 700)}, {{AF_INET, 2, 0}}},
         {"eno1"}, {10000, 5000}},
        {"a namespace's bridge over veths: the bridge is the way out",
         {{counted(4, "br0", IFF_UP, "bridge", 8000, 4000), counted(9, "veth0", IFF_UP, "veth", 8000, 4000)},
          {{AF_INET, 4, 0}}},
         {"br0"}, {8000, 4000}},
    };
    for (const Case& c : cases) {
        NetworkSnapshot snapshot;
        snapshot.interfaces = NetworkSampler::interfaces(c.path, roots);
        std::vector<std::string> names;
        for (const auto& stats : snapshot.interfaces) names.push_back(stats.name);
        EXPECT_EQ(names, c.counted) << c.what;
        EXPECT_EQ(snapshot.totals(), c.totals) << c.what;
    }
}

// A kept reader asks sysfs once per link: the answer holds for the same index and
// name up to the bound, and a renamed link, a link replaced by another of the same
// name, or an answer past the bound is looked up again.
TEST(NetworkSamplerTest, KeptReaderRemembersWhichLinksAreSoftwareWithinItsBounds) {
    using namespace std::chrono_literals;
    TestSupport::FixtureMachine machine;
    // The links in this test name no driver kind, so the target of the sysfs link is what tells
    // hardware from software: a path below devices/virtual means software.
    auto hardware = [&](const std::string& name) {
        machine.link("sys/class/net/" + name, "../../devices/pci0000:00/0000:00:03.0/net/" + name);
    };
    auto software = [&](const std::string& name) {
        machine.link("sys/class/net/" + name, "../../devices/virtual/net/" + name);
    };
    hardware("eth0");
    hardware("wlan0");
    // One reader serves the whole test, because its remembered answers are what is being tested.
    // It shares the machine's clock, so advance() ages them without waiting.
    NetworkSampler::Reader reader(machine.roots(), machine.clock());
    // Each call is one reading. No routes are passed, so a software link cannot be counted as the
    // way out and simply disappears from the names.
    auto countedBy = [&](std::vector<Platform::NetworkLinkState> links) {
        std::vector<std::string> names;
        for (const auto& stats : reader.interfaces({std::move(links), {}})) names.push_back(stats.name);
        return names;
    };
    // Stays hardware throughout and so appears in every result; only the answer for the other link
    // changes.
    const auto wlan = counted(3, "wlan0", IFF_UP, "", 500, 500);
    using Names = std::vector<std::string>;

    EXPECT_EQ(countedBy({counted(2, "eth0", IFF_UP, "", 1000, 10), wlan}), (Names{"eth0", "wlan0"}));
    // Sysfs now says software, but the reader has already remembered hardware for index 2 and
    // eth0.
    software("eth0");
    machine.advance(59s);
    EXPECT_EQ(countedBy({counted(2, "eth0", IFF_UP, "", 1000, 10), wlan}), (Names{"eth0", "wlan0"}))
        << "the same link within the bound keeps its answer";
    // Index 2 is kept and only the name differs, which shows that the index alone does not
    // identify a remembered link.
    software("eth9");
    EXPECT_EQ(countedBy({counted(2, "eth9", IFF_UP, "", 1000, 10), wlan}), Names{"wlan0"}) << "renamed: asked again";
    EXPECT_EQ(countedBy({counted(7, "eth0", IFF_UP, "", 1000, 10), wlan}), Names{"wlan0"})
        << "a new link under an old name: asked again";
    hardware("eth0");
    // The software answer for index 7 was taken just before this step, so it is 59 seconds old at
    // the next reading and still hides eth0. One more second makes it 60, and the lookup then
    // finds hardware.
    machine.advance(59s);
    EXPECT_EQ(countedBy({counted(7, "eth0", IFF_UP, "", 1000, 10), wlan}), Names{"wlan0"});
    machine.advance(1s);
    EXPECT_EQ(countedBy({counted(7, "eth0", IFF_UP, "", 1000, 10), wlan}), (Names{"eth0", "wlan0"}))
        << "past the bound: asked again";
    software("eth0");
    // A reading without eth0 drops its remembered answer. The clock does not move before the next
    // reading, so only that removal explains why index 7 is looked up again and found to be
    // software.
    EXPECT_EQ(countedBy({wlan}), Names{"wlan0"});
    EXPECT_EQ(countedBy({counted(7, "eth0", IFF_UP, "", 1000, 10), wlan}), Names{"wlan0"})
        << "a link that left the namespace took its answer along";
}

TEST(NetworkSnapshotTest, TotalsLeaveOutLoopbackByFamilyOrName) {
    struct Case {
        const char* what;
        std::vector<InterfaceStats> interfaces;
        InterfaceTotals expected;
    };
    // Unsigned addition wraps around: the largest value plus 2 gives 1, which the last case
    // expects instead of a capped sum.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases{
        {"nothing sampled", {}, {0, 0}},
        {"several interfaces add up",
         {{"eth0", InterfaceFamily::wired, 9876543210123ull, 10, 0, 0}, {"wlan0", InterfaceFamily::wifi, 7, 5, 0, 0}},
         {9876543210130ull, 15}},
        {"loopback family, whatever its name",
         {{"eth0", InterfaceFamily::wired, 100, 50, 0, 0}, {"lb", InterfaceFamily::loopback, 900, 900, 0, 0}},
         {100, 50}},
        {"a loopback name without the family",
         {{"lo", InterfaceFamily::other, 900, 900, 0, 0}, {"lo0", InterfaceFamily::other, 9, 9, 0, 0},
          {"eth0", InterfaceFamily::other, 100, 50, 0, 0}},
         {100, 50}},
        {"sums wrap like the counters", {{"a", InterfaceFamily::other, max, 0, 0, 0}, {"b", InterfaceFamily::other, 2, 0, 0, 0}},
         {1, 0}},
    };
    for (const auto& c : cases) {
        NetworkSnapshot snapshot;
        snapshot.interfaces = c.interfaces;
        EXPECT_EQ(snapshot.totals(), c.expected) << c.what;
    }
}

TEST(PathMonitorTest, ResolvesStatusAndKinds) {
    auto roots = MonitorFixtures::roots("laptop");
    // Both flags are needed for a link to be usable. The case with IFF_UP alone is unsatisfied
    // despite its default route, and the link is not even listed.
    const unsigned up = IFF_UP | lowerUp;
    struct Case {
        const char* name;
        Platform::NetworkPathState path;
        PathMonitor::State expected;
    };
    // Usable links are listed even when the path is unsatisfied. Those with a default route come
    // first, lowest priority number first: 50 on wlp0s20f3 goes ahead of 100 on enp0s31f6,
    // reversing the input order. Type alone does not settle the family: wwan0 and tun0 are both
    // ARPHRD_NONE, but the "tun" kind makes the second one "other", as "veth" does for an Ethernet
    // link.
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
    for (const auto& c : cases) EXPECT_EQ(PathMonitor::resolve(c.path, roots), c.expected) << c.name;
}

// The monitor is never started, so these are the values a caller sees before any reading.
TEST(PathMonitorTest, IdleMonitorKnowsNothingYet) {
    PathMonitor monitor;
    // Offline would be a claim: the path has not been read.
    EXPECT_EQ(monitor.currentStatus(), PathStatus::unknown());
    EXPECT_TRUE(monitor.currentInterfaces().empty());
    monitor.stop();  // stopping an idle monitor is harmless
    EXPECT_FALSE(monitor.isObserving());
}
