// Parses fixture copies of the command output the check-up reads.
#include <gtest/gtest.h>

#include <Platform/AtomicFile.hpp>

#include <string>

#include "HealthKit/HealthInput.hpp"
#include "HealthKit/LinuxHealthParsers.hpp"

namespace {

using namespace HealthKit;
namespace LP = LinuxHealthParsers;

// Loads one fixture by a relative path, so the tests depend on being run from the directory that
// holds "fixtures".
std::string fixture(const std::string& name) {
    const auto text = Platform::readFile("fixtures/checkup/" + name);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. A missing file is reported by name here, and the caller then carries on with an empty
    // string.
    EXPECT_TRUE(text) << name;
    return text.value_or("");
}

// Covers the two steps of reading disks: lsblk gives the device names and models, then smartctl's
// JSON describes one device at a time. Broken lsblk output gives an empty list, while a broken
// smartctl report gives no disk at all, so the two failures are checked differently.
TEST(LinuxHealthParsers, BlockDevicesAndSmart) {
    // The order of the devices is part of the expectation, and a device without a model stays in
    // the list with an empty string instead of being dropped.
    EXPECT_EQ(LP::lsblkDisks(fixture("lsblk.json")),
              (std::vector<LP::BlockDisk>{{"nvme0n1", "Samsung SSD 980 PRO 1TB"},
                                          {"sda", "WDC WD40EFRX-68N32N0"},
                                          {"mmcblk0", ""}}));
    // Input cut off in the middle of an array must not throw or return half a list. The next check
    // has valid JSON whose root is an array rather than an object, and it gets the same empty
    // answer.
    EXPECT_TRUE(LP::lsblkDisks("{\"blockdevices\":[").empty());
    EXPECT_TRUE(LP::lsblkDisks("[]").empty());

    // The last argument is the name to use when the report carries none. It is empty here, so the
    // name expected below can only have come from the report.
    const auto nvme = LP::smartctlDisk(fixture("smartctl-nvme.json"), "nvme0n1", "");
    // Fatal on purpose: the lines below dereference the optional, which would be undefined
    // behaviour if it were empty.
    ASSERT_TRUE(nvme);
    EXPECT_EQ(nvme->name, "Samsung SSD 980 PRO 1TB");
    EXPECT_EQ(nvme->smartStatus, "Verified");
    EXPECT_TRUE(nvme->hasAttributes);
    EXPECT_EQ(nvme->wearPercent, 2);
    EXPECT_EQ(nvme->sparePercent, 100);
    EXPECT_EQ(nvme->mediaErrors, 0);
    EXPECT_EQ(nvme->temperatureCelsius, 41.0);

    // A fallback name is passed, but only the health verdict and the attributes are checked for
    // this disk.
    const auto ata = LP::smartctlDisk(fixture("smartctl-ata-failing.json"), "sda", "fallback");
    ASSERT_TRUE(ata);
    EXPECT_EQ(ata->smartStatus, "Failing");
    EXPECT_TRUE(ata->hasAttributes);
    // Having attributes does not imply having every one of them: this disk sets hasAttributes but
    // leaves the wear figure absent, so a reader has to test each optional field by itself.
    EXPECT_FALSE(ata->wearPercent);

    // A virtual disk without SMART data still yields a disk. Its status says so, hasAttributes is
    // false, and the name falls back to the "QEMU" passed in.
    const auto virtio = LP::smartctlDisk(fixture("smartctl-virtio.json"), "vda", "QEMU");
    ASSERT_TRUE(virtio);
    EXPECT_EQ(virtio->smartStatus, "Not Supported");
    EXPECT_EQ(virtio->name, "QEMU");
    EXPECT_FALSE(virtio->hasAttributes);
    // Unlike the virtio report, which parses but has little to say, JSON that ends early gives no
    // disk even though the device name is known.
    EXPECT_FALSE(LP::smartctlDisk("{\"model_name\":", "sda", ""));

    // The exit status of smartctl is a set of bits, not a plain success or failure. Bits 0 and 1
    // (values 1 and 2) mean it never got to read the device, so there is no report to use. Higher
    // bits describe what it found while reading: 8 is bit 3, a failing disk, and 4 | 64 = 68 sets
    // bits 2 and 6, yet both still count as reported. Treating every nonzero status as an error
    // would hide exactly the disks that matter.
    EXPECT_TRUE(LP::smartctlReported(0));
    EXPECT_TRUE(LP::smartctlReported(8)) << "a failing disk is exactly what must be reported";
    EXPECT_TRUE(LP::smartctlReported(4 | 64));
    EXPECT_FALSE(LP::smartctlReported(2)) << "device could not be opened";
    EXPECT_FALSE(LP::smartctlReported(1));
    // A negative status is no bit set from smartctl, so it must be rejected as well.
    EXPECT_FALSE(LP::smartctlReported(-1));
}

// Checks whether a printed nftables ruleset really filters what arrives from outside. The single
// calls first cover whole fixtures and the empty ruleset, then the table of cases varies one
// detail at a time around a common frame. The end of the test covers the parser for unit states.
TEST(LinuxHealthParsers, FirewallAndUnits) {
    EXPECT_TRUE(LP::nftFiltersInput(fixture("nft-ruleset.txt")));
    EXPECT_FALSE(LP::nftFiltersInput(fixture("nft-accept-all.txt"))) << "an empty accepting input chain filters nothing";
    EXPECT_FALSE(LP::nftFiltersInput(""));
    // One inet chain with a drop policy and no rules is enough, since inet carries both IPv4 and
    // IPv6. The text also uses one-space indents and a numeric priority, where the helper below
    // writes tabs and a named one.
    EXPECT_TRUE(LP::nftFiltersInput("table inet f {\n chain in {\n  type filter hook input priority 0; policy drop;\n }\n}\n"));

    // An input chain between a table's other objects, as `nft list ruleset` prints it.
    auto table = [](const std::string& family, const std::string& inputChain, const std::string& more = "") {
        // The input chain accepts by policy, so a true result can only come from the rules a case
        // passes in or from text it adds. The set ahead of the chain has braces of its own, which
        // must not be taken for the start or end of a chain. Extra chains go inside the same
        // table, because a jump finds its target only there: the case that puts input_zones in
        // another table expects false.
        return "table " + family + " t {\n\tset blocked {\n\t\ttype ipv4_addr\n\t\telements = { 10.0.0.1 }\n\t}\n"
               "\tchain input {\n\t\ttype filter hook input priority filter; policy accept;\n" + inputChain +
               "\t}\n" + more + "}\n";
    };
    // This chain has no hook line, so packets reach it only through a jump or goto from the input
    // chain. By itself it filters nothing.
    const std::string rejecting = "\tchain input_zones {\n\t\treject with icmpx admin-prohibited\n\t}\n";
    // It shares its name with the rejecting chain, so a case can keep the same kind of rule in the
    // input chain and change only what the target does.
    const std::string accepting = "\tchain input_zones {\n\t\tct state established accept\n\t}\n";
    struct Case {
        const char* what;
        std::string ruleset;
        // True needs a reachable drop or reject for IPv4 and for IPv6. One family alone is not
        // enough, since the other would stay open: "meta nfproto ipv6 drop" in an inet table
        // expects false, while an ip and an ip6 table that each drop expect true. The drop need
        // not cover all traffic, as a rule for tcp port 23 already counts. A drop of invalid
        // packets does not, because new connections are never in that state.
        bool filters;
    };
    // Rules are followed in order, and an accept that takes everything from outside for a family
    // ends the chain for it. With "meta nfproto ipv4 accept" before "drop", only IPv6 reaches the
    // drop, so the answer is false. An unconditional jump to an accepting chain ends things
    // likewise, but one limited to tcp port 22 lets the rest go on to the drop. An accept ends
    // only its own chain: a drop policy in another table on the same hook still counts. Chains
    // that jump to each other must also come to an end.
    const std::vector<Case> cases{
        {"accept-only rules",
         table("inet", "\t\tct state established,related accept\n\t\ttcp dport 22 accept\n"), false},
        {"counters and logs only", table("ip", "\t\tcounter packets 12 bytes 3400\n\t\tlog prefix \"in \"\n"),
         false},
        {"drop only in a comment", table("inet", "\t\ttcp dport 22 accept comment \"drop the rest later\"\n"),
         false},
        {"a rule rejects", table("inet", "\t\ttcp dport 23 reject\n"), true},
        {"a verdict map drops", table("inet", "\t\ttcp dport vmap { 22 : accept, 23 : drop }\n"), true},
        {"a multi-line verdict map drops",
         table("inet", "\t\ttcp dport vmap {\n\t\t\t22 : accept,\n\t\t\t23 : drop\n\t\t}\n"), true},
        // Both families or nothing: the other one is wide open.
        {"an ip6 table rejects, IPv4 has no rule", table("ip6", "\t\ttcp dport 23 reject\n"), false},
        {"an IPv4 verdict map drops, IPv6 has none",
         table("inet", "\t\tip saddr vmap { 10.0.0.1 : drop, 10.0.0.2 : accept }\n"), false},
        {"only IPv6 is dropped in an inet table", table("inet", "\t\tmeta nfproto ipv6 drop\n"), false},
        {"ip and ip6 tables each drop",
         table("ip", "\t\ttcp dport 23 drop\n") + table("ip6", "\t\ticmpv6 type echo-request drop\n"), true},
        {"IPv4 and IPv6 sources dropped in one table",
         table("inet", "\t\tip saddr 10.0.0.0/8 drop\n\t\tip6 saddr fd00::/8 drop\n"), true},
        {"a reject's own icmp type is no match",
         table("inet", "\t\treject with icmp type host-unreachable\n"), true},
        {"an IPv6-only jump to a rejecting chain",
         table("inet", "\t\tmeta nfproto ipv6 jump input_zones\n", rejecting), false},
        // A rule for an interface this machine does not have matches nothing (the list
        // below: lo, eth0, wlp2s0).
        {"a drop on a missing interface", table("inet", "\t\tiifname \"wg9\" drop\n"), false},
        {"a drop on a missing device index", table("inet", "\t\tiif \"tun3\" drop\n"), false},
        {"a drop on an interface that exists", table("inet", "\t\tiifname \"eth0\" drop\n"), true},
        {"a drop on a set with one interface that exists",
         table("inet", "\t\tiifname { \"wg9\", \"eth0\" } drop\n"), true},
        {"a drop on a prefix no interface has", table("inet", "\t\tiifname \"enp*\" drop\n"), false},
        {"a drop on a prefix an interface has", table("inet", "\t\tiifname \"wl*\" drop\n"), true},
        {"a drop on every interface but a missing one", table("inet", "\t\tiifname != \"wg9\" drop\n"), true},
        {"a drop keyed by interface in a verdict map", table("inet", "\t\tiifname vmap { \"wg9\" : drop }\n"),
         true},
        {"a missing device's ingress chain drops",
         "table netdev edge {\n\tchain ingress {\n\t\ttype filter hook ingress device \"wg9\" priority "
         "filter; policy drop;\n"
         "\t}\n}\n",
         false},
        {"a jump to a rejecting chain (firewalld)", table("inet", "\t\tjump input_zones\n", rejecting), true},
        {"a goto to an accepting chain", table("inet", "\t\tgoto input_zones\n", accepting), false},
        {"a jump into another table's chain",
         table("inet", "\t\tjump input_zones\n") + "table ip other {\n" + rejecting + "}\n", false},
        {"chains that jump to each other",
         table("inet", "\t\tjump a\n", "\tchain a {\n\t\tjump b\n\t}\n\tchain b {\n\t\tjump a\n\t}\n"),
         false},
        {"a bridge table's input chain", table("bridge", "\t\tdrop\n"), false},
        {"a device's ingress chain drops by policy",
         "table netdev edge {\n\tchain ingress {\n\t\ttype filter hook ingress device \"eth0\" priority "
         "filter; policy drop;\n"
         "\t\tip saddr 10.0.0.0/8 accept\n\t}\n}\n",
         true},
        {"a device's ingress chain drops in a rule",
         "table netdev edge {\n\tchain ingress {\n\t\ttype filter hook ingress devices = { eth0, eth1 } "
         "priority -500; policy accept;\n"
         "\t\ttcp dport 23 drop\n\t}\n}\n",
         true},
        {"an inet table's ingress chain drops by policy",
         "table inet f {\n\tchain ing {\n\t\ttype filter hook ingress device \"eth0\" priority filter; "
         "policy drop;\n\t}\n}\n",
         true},
        {"a device's egress chain drops",
         "table netdev edge {\n\tchain out {\n\t\ttype filter hook egress device \"eth0\" priority 0; policy "
         "drop;\n\t}\n}\n",
         false},
        {"a device's ingress chain accepts",
         "table netdev edge {\n\tchain ingress {\n\t\ttype filter hook ingress device \"eth0\" priority 0; "
         "policy accept;\n\t\tcounter\n\t}\n}\n",
         false},
        {"drops only in the forward chain", fixture("nft-accept-all.txt"), false},
        {"a prerouting chain drops every inbound packet",
         "table inet raw {\n\tchain pre {\n\t\ttype filter hook prerouting priority raw; policy "
         "drop;\n\t}\n}\n",
         true},
        {"a prerouting chain rejects in a rule",
         "table inet mangle {\n\tchain pre {\n\t\ttype filter hook prerouting priority mangle; policy "
         "accept;\n"
         "\t\tiifname \"eth0\" tcp dport 22 drop\n\t}\n}\n",
         true},
        {"a nat prerouting chain only rewrites",
         "table ip nat {\n\tchain pre {\n\t\ttype nat hook prerouting priority dstnat; policy accept;\n"
         "\t\ttcp dport 8080 dnat to 10.0.0.2:80\n\t}\n}\n",
         false},
        // Rules are met in order: an accept of everything ends the chain for its families,
        // its drops and its policy unreached.
        {"a drop policy behind an unconditional accept",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\taccept\n\t\ttcp dport 23 drop\n\t}\n}\n",
         false},
        {"a counted and logged accept first", table("inet", "\t\tcounter packets 3 bytes 180 log prefix \"in \" accept\n\t\tdrop\n"),
         false},
        {"an accept first for IPv4 only", table("inet", "\t\tmeta nfproto ipv4 accept\n\t\tdrop\n"), false},
        {"an accept first on a missing interface matches nothing",
         table("inet", "\t\tiifname \"wg9\" accept\n\t\tdrop\n"), true},
        {"established, loopback and ssh accepted, then a drop policy",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\tct state established,related accept\n\t\tiif \"lo\" accept\n\t\ttcp dport 22 accept\n\t}\n}\n",
         true},
        {"a drop for one port", table("inet", "\t\ttcp dport 23 drop\n"), true},
        {"only invalid packets dropped", table("inet", "\t\tct state invalid drop\n"), false},
        {"only invalid packets dropped in a verdict map",
         table("inet", "\t\tct state vmap { invalid : drop, established : accept, related : accept }\n"), false},
        {"an unconditional jump to a chain that accepts everything, then a drop",
         table("inet", "\t\tjump allow\n\t\tdrop\n", "\tchain allow {\n\t\tcounter accept\n\t}\n"), false},
        {"a conditional jump to a chain that accepts everything, then a drop",
         table("inet", "\t\ttcp dport 22 jump allow\n\t\tdrop\n", "\tchain allow {\n\t\taccept\n\t}\n"), true},
        {"an accept in one table, a drop policy in another on the same hook",
         table("inet", "\t\taccept\n") +
             "table inet g {\n\tchain in {\n\t\ttype filter hook input priority 10; policy drop;\n\t}\n}\n",
         true},
        // A table switched off is loaded but not run: its chains filter nothing.
        {"a dormant table's drop policy",
         "table inet f {\n\tflags dormant\n\tchain in {\n\t\ttype filter hook input priority filter; policy "
         "drop;\n\t}\n}\n",
         false},
        {"a dormant table beside one that drops",
         "table inet off {\n\tflags dormant\n\tchain in {\n\t\ttype filter hook input priority 0; policy "
         "accept;\n\t}\n}\n"
         "table inet on {\n\tchain in {\n\t\ttype filter hook input priority 10; policy drop;\n\t}\n}\n",
         true},
        // A prefix of length 0 is a match every packet of its family passes.
        {"every source accepted by a /0 prefix, then a drop policy",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\tip saddr 0.0.0.0/0 accept\n\t\tip6 saddr ::/0 accept\n\t}\n}\n",
         false},
        {"a /0 prefix in a set of destinations accepted, then a drop",
         table("inet", "\t\tip daddr { 10.0.0.1, 0.0.0.0/0 } accept\n\t\tip6 daddr { fd00::1, ::/0 } accept\n"
                       "\t\tdrop\n"),
         false},
        {"a narrower prefix accepted, then a drop",
         table("inet", "\t\tip saddr 10.0.0.0/8 accept\n\t\tip6 saddr fd00::/8 accept\n\t\tdrop\n"), true},
        // The whole address range of a family is every packet of it; negated, no packet.
        {"the whole address range accepted, then a drop policy",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\tip saddr 0.0.0.0-255.255.255.255 accept\n"
         "\t\tip6 saddr ::-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff accept\n\t}\n}\n",
         false},
        {"every source accepted by an explicit == /0, then a drop",
         table("inet", "\t\tip saddr == 0.0.0.0/0 accept\n\t\tip6 daddr == { ::/0 } accept\n\t\tdrop\n"), false},
        {"a range one address short of the family accepted, then a drop",
         table("inet", "\t\tip saddr 0.0.0.0-255.255.255.254 accept\n"
                       "\t\tip6 saddr ::1-ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff accept\n\t\tdrop\n"),
         true},
        {"a drop for every address but none, as a negated /0",
         table("inet", "\t\tip saddr != 0.0.0.0/0 drop\n\t\tip6 saddr != ::/0 drop\n"), false},
        {"a drop for every address outside the whole range or a set holding /0",
         table("inet", "\t\tip daddr != 0.0.0.0-255.255.255.255 tcp dport 22 drop\n"
                       "\t\tip6 daddr != { fd00::1, ::/0 } drop\n"),
         false},
        {"a negated /0 accept matches nothing, so the drop after it is met",
         table("inet", "\t\tip saddr != 0.0.0.0/0 accept\n\t\tip6 saddr != ::/0 accept\n\t\ttcp dport 23 drop\n"),
         true},
        {"a drop for every address outside a narrower prefix",
         table("inet", "\t\tip saddr != 10.0.0.0/8 drop\n\t\tip6 saddr != fd00::/8 drop\n"), true},
        // What arrives on the loopback never came from outside the machine.
        {"a drop on the loopback only", table("inet", "\t\tiifname \"lo\" drop\n"), false},
        {"a drop on the loopback, by index and in a set",
         table("inet", "\t\tiif lo tcp dport 22 drop\n\t\tiifname { \"lo\" } drop\n"), false},
        {"a drop on the loopback and an outside interface",
         table("inet", "\t\tiifname { \"lo\", \"eth0\" } drop\n"), true},
        {"a drop on every interface but the loopback", table("inet", "\t\tiifname != \"lo\" drop\n"), true},
        {"an ingress chain on the loopback alone",
         "table netdev f {\n\tchain in {\n\t\ttype filter hook ingress device \"lo\" priority 0; policy "
         "drop;\n\t}\n}\n",
         false},
        // A new inbound connection is in the state "new": a connection-state match that
        // takes that state lets every one of them past what follows.
        {"new connections accepted by state, then a drop policy",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\tct state established,related accept\n\t\tct state new accept\n\t}\n}\n",
         false},
        {"every state but invalid accepted, then a drop", table("inet", "\t\tct state != invalid accept\n\t\tdrop\n"),
         false},
        {"new connections accepted in a state verdict map, then a drop",
         table("inet", "\t\tct state vmap { invalid : drop, established : accept, new : accept }\n\t\tdrop\n"),
         false},
        {"every state but new accepted, then a drop", table("inet", "\t\tct state != new accept\n\t\tdrop\n"),
         true},
        // An accept of what every outside interface brings takes everything from outside.
        {"everything but the loopback accepted, then a drop policy",
         "table inet f {\n\tchain in {\n\t\ttype filter hook input priority filter; policy drop;\n"
         "\t\tiifname \"lo\" accept\n\t\tiifname != \"lo\" accept\n\t}\n}\n",
         false},
        {"everything but a missing interface accepted by index, then a drop",
         table("inet", "\t\tiif != { \"lo\", \"wg9\" } accept\n\t\tdrop\n"), false},
        {"every outside interface of the machine accepted, then a drop",
         table("inet", "\t\tiifname { \"eth0\", \"wl*\" } accept\n\t\tdrop\n"), false},
        {"one outside interface of two accepted, then a drop", table("inet", "\t\tiifname \"eth0\" accept\n\t\tdrop\n"),
         true},
        {"everything but an outside interface accepted, then a drop",
         table("inet", "\t\tiifname != \"eth0\" accept\n\t\tdrop\n"), true},
        // Setting a mark or a trace flag matches nothing: every packet reaches the verdict.
        {"a mark set on every packet before its accept, then a drop",
         table("inet", "\t\tmeta mark set 0x00000001 accept\n\t\tdrop\n"), false},
        {"a trace flag and a connection mark set before an accept, then a drop",
         table("inet", "\t\tmeta nftrace set 1 ct mark set 0x00000002 counter accept\n\t\tdrop\n"), false},
        {"every connection to a local address accepted, then a drop",
         table("inet", "\t\tfib daddr type local accept\n\t\tdrop\n"), false},
        {"broadcasts accepted, then a drop", table("inet", "\t\tfib daddr type broadcast accept\n\t\tdrop\n"),
         true},
        {"an accept of marked packets only, then a drop", table("inet", "\t\tmeta mark 0x00000001 accept\n\t\tdrop\n"),
         true},
        {"a bridge's prerouting drops bridged frames",
         "table bridge br {\n\tchain pre {\n\t\ttype filter hook prerouting priority 0; policy "
         "drop;\n\t}\n}\n",
         false},
    };
    // Names in the cases are resolved against this list: wg9, tun3 and "enp*" match nothing, and
    // "wl*" matches wlp2s0. Having two outside interfaces matters for the accepts. Accepting eth0
    // alone leaves wlp2s0 to meet the later drop, so the answer is true; accepting eth0 and "wl*"
    // leaves no outside interface, so it is false. Accepting all but eth0 still leaves eth0 for
    // the drop, which is true again. Changing the list can therefore flip expectations without any
    // ruleset being touched.
    const std::vector<std::string> interfaces{"lo", "eth0", "wlp2s0"};
    // The list has to be passed for the cases about missing interfaces to mean anything: without
    // it, a drop on wg9 counts as a real one, as the check after the loop shows. A failure prints
    // the label and the full ruleset, because many of these texts are put together by the helper
    // and cannot be read off the case directly.
    for (const Case& c : cases)
        EXPECT_EQ(LP::nftFiltersInput(c.ruleset, interfaces), c.filters) << c.what << "\n" << c.ruleset;
    // Without the machine's interface list every name is taken to exist.
    EXPECT_TRUE(LP::nftFiltersInput(table("inet", "\t\tiifname \"wg9\" drop\n")));

    // The second argument is the number of units asked about. States carry no unit name, so a
    // caller can match them to units only by position, and "unknown" has to keep its place in the
    // list.
    EXPECT_EQ(LP::unitStates("inactive\nactive\nunknown\n", 3),
              (std::vector<std::string>{"inactive", "active", "unknown"}));
    // Two lines for three units give no result at all, because nothing tells which unit lacks its
    // state and a shorter list could pair a state with the wrong unit.
    EXPECT_FALSE(LP::unitStates("inactive\nactive\n", 3));
    // The line count is right here, one line for one unit, so counting alone would accept it. The
    // text itself must also be recognised as something other than a state.
    EXPECT_FALSE(LP::unitStates("System has not been booted with systemd as init system (PID 1). Can't operate.\n", 1));
}

// Temperatures and trip points are in thousandths of a degree Celsius, as Linux thermal zones give
// them, so 85000 is 85 degrees. The level follows from the trip points that have been reached.
TEST(LinuxHealthParsers, ThermalZoneLevel) {
    using T = LP::TripPoint;
    // The list holds a second critical trip at 0. If it were honoured, every reading below would
    // come out as critical, so each of the four checks on this list also depends on it being
    // skipped.
    const std::vector<T> trips{{"active", 60000}, {"passive", 85000}, {"hot", 95000}, {"critical", 105000},
                               {"critical", 0}};
    // This reading is well past the active trip at 60000 and still nominal, so an active trip does
    // not raise the level. It is also one unit short of the passive trip.
    EXPECT_EQ(LP::zoneLevel(84999, trips), ThermalLevel::nominal);
    // Reaching a trip exactly is enough: one unit more than the reading above moves the level from
    // nominal to fair.
    EXPECT_EQ(LP::zoneLevel(85000, trips), ThermalLevel::fair);
    // 96000 lies between the hot trip at 95000 and the critical one at 105000. It is past the
    // passive trip too, so the more severe of the trips reached decides.
    EXPECT_EQ(LP::zoneLevel(96000, trips), ThermalLevel::serious);
    EXPECT_EQ(LP::zoneLevel(105000, trips), ThermalLevel::critical);
    // With the disabled trip as the sole entry, no usable trip point remains, and the level falls
    // back to nominal.
    EXPECT_EQ(LP::zoneLevel(20000, {{"critical", 0}}), ThermalLevel::nominal) << "disabled trips are ignored";
}

// Pins down values at the edges of the model: raw numbers just past the last category and level,
// the exact spelling of an action, and an input built from nothing.
TEST(HealthModel, RawValuesAndCoreFloor) {
    EXPECT_FALSE(healthCategoryFromRawValue(6));
    // The last valid category is 5, so together with the check above this marks the upper end of
    // the range. Adding a category would break the check on 6.
    EXPECT_EQ(healthCategoryFromRawValue(5), HealthCategory::security);
    EXPECT_FALSE(thermalLevelFromRawValue(4));
    EXPECT_EQ(healthActionFromRawValue("openBattery"), HealthAction::openBattery);
    // Only the first letter differs from the accepted spelling, so the lookup must compare case
    // exactly.
    EXPECT_FALSE(healthActionFromRawValue("OpenBattery"));
    // Every argument is empty or absent except the 0, which stands for a machine whose core count
    // could not be read.
    const HealthInput input({}, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, 0, std::nullopt, {}, std::nullopt);
    // The count is raised to at least one, which keeps the field usable as a divisor even when the
    // input has nothing in it.
    EXPECT_EQ(input.logicalCores, 1);
}

}  // namespace
