/*
 * Checks VPN detection against text and folders the tests make up, so the machine's own interfaces
 * play no part. The parser gets the IPv4 and IPv6 route tables as strings. The detector gets a
 * temporary sysfs and proc tree, plus the set of interfaces that hold an address, which is passed
 * in rather than read from the tree. Its answer has three states: true, false, and absent when the
 * interfaces cannot be listed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "Platform/VpnInterfaces.hpp"
#include "TempDir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Platform;

using Attributes = std::map<std::string, std::string>;

const char* kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Each attribute becomes one file under class/net/<name>, ended by a line break as in sysfs. The
// temporary stream closes within its statement, so the content is on disk before a reader opens
// it.
void writeInterface(const fs::path& sys, const std::string& name, const Attributes& attributes) {
    const fs::path folder = sys / "class/net" / name;
    fs::create_directories(folder);
    for (const auto& [key, value] : attributes) {
        std::ofstream(folder / key) << value << "\n";
    }
}

TEST(PlatformVpn, ParsesDefaultRoutesOfBothFamilies) {
    const std::string v4 = std::string(kRouteHeader) +
                           "eth0\t00000000\t0102000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                           "tun0\t0000080A\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n"
                           "wg0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n";
    // A zero destination with prefix length 00 is a default route, which tun1 (prefix 08) is not.
    // The lo row has both zeros, but its flags 00200200 lack the up bit that ppp0's 00000003 has.
    const std::string v6 =
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "fe800000000000000000000000000001 00000400 00000001 00000000 00000003     ppp0\n"
        "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n"
        "fd000000000000000000000000000000 08 00000000000000000000000000000000 00 "
        "00000000000000000000000000000000 00000100 00000001 00000000 00000001     tun1\n";
    EXPECT_EQ(parseDefaultRouteInterfaces(v4, v6), (std::set<std::string>{"eth0", "ppp0"}));
    EXPECT_TRUE(parseDefaultRouteInterfaces("", "truncated 00").empty());
}

TEST(PlatformVpn, FindsAnUpTunnelWithAddressOrDefaultRoute) {
    const Attributes ethernet{{"type", "1"}, {"flags", "0x1003"}};
    const Attributes tunUp{{"type", "65534"}, {"flags", "0x1091"}, {"tun_flags", "0x1001"}};
    // Differs from tunUp only in the lowest bit of flags, the up bit.
    const Attributes tunDown{{"type", "65534"}, {"flags", "0x1090"}, {"tun_flags", "0x1001"}};
    const Attributes tap{{"type", "1"}, {"flags", "0x1003"}, {"tun_flags", "0x1002"}};
    const Attributes wireguard{
        {"type", "65534"}, {"flags", "0x91"}, {"uevent", "DEVTYPE=wireguard\nINTERFACE=wg0"}};
    const Attributes ppp{{"type", "512"}, {"flags", "0x10d1"}};
    struct Case {
        const char* name;
        std::map<std::string, Attributes> interfaces;
        std::set<std::string> withAddress;
        std::string defaultRouteVia;
        bool expected;
    };
    const Case cases[] = {
        {"plain ethernet", {{"eth0", ethernet}}, {"eth0"}, "eth0", false},
        {"tun up with an address", {{"eth0", ethernet}, {"tun0", tunUp}}, {"eth0", "tun0"}, "eth0", true},
        {"tun up carrying the default route", {{"tun0", tunUp}}, {}, "tun0", true},
        {"tun up, no address, no route", {{"eth0", ethernet}, {"tun0", tunUp}}, {"eth0"}, "eth0", false},
        {"tun down with an address", {{"tun0", tunDown}}, {"tun0"}, "", false},
        {"tap device of a virtual machine", {{"tap0", tap}}, {"tap0"}, "", false},
        {"wireguard with an address", {{"wg0", wireguard}}, {"wg0"}, "", true},
        {"ppp link with an address", {{"ppp0", ppp}}, {"ppp0"}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlatformTest::TempDir dir;
        for (const auto& [name, attributes] : c.interfaces) {
            writeInterface(dir / "sys", name, attributes);
        }
        // An output stream creates no folders, so without this the route file would silently not
        // be written.
        fs::create_directories(dir / "proc/net");
        std::string route = kRouteHeader;
        if (!c.defaultRouteVia.empty()) {
            route += c.defaultRouteVia + "\t00000000\t0102000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n";
        }
        std::ofstream(dir / "proc/net/route") << route;
        // An absent result does not equal false, so the negative cases also require a definite
        // answer.
        EXPECT_EQ(readVpnActive(c.withAddress, {.proc = dir / "proc", .sys = dir / "sys"}), c.expected);
    }
}

TEST(PlatformVpn, MissingInterfaceListIsUnknown) {
    PlatformTest::TempDir dir;
    EXPECT_EQ(readVpnActive({"tun0"}, {.proc = dir / "proc", .sys = dir / "sys"}), std::nullopt);
}

}  // namespace
