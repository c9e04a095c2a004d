// Rulesets loaded into a network namespace of a thread of the test's own (unshare), and
// read back by the check-up's probe through the real nft: a namespace holds only "lo",
// and the veth pair "zk0"/"zk1" a case asks for.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "CommandKit/CommandRunner.hpp"
#include "HealthKit/HealthProbes.hpp"

using namespace HealthKit;

TEST(FirewallNamespace, OnOnlyWhenBothFamiliesAreDroppedByARuleThatCanMatch) {
    const std::string nft = "/usr/sbin/nft";
    if (::geteuid() != 0 || ::access(nft.c_str(), X_OK) != 0) GTEST_SKIP() << "needs root and nft";
    const std::string ip = "/usr/sbin/ip";
    struct Case {
        const char* what;
        const char* ruleset;
        std::optional<bool> on;
        bool outsideInterface = false;  // the case adds a veth pair, an interface other than lo
    };
    const Case cases[] = {
        {"an inet input chain that drops",
         "table inet f {\nchain in {\ntype filter hook input priority 0; policy drop;\n}\n}", true},
        {"IPv6 dropped, IPv4 open",
         "table ip6 f {\nchain in {\ntype filter hook input priority 0; policy drop;\n}\n}", false},
        {"a drop on an interface this namespace lacks",
         "table inet f {\nchain in {\ntype filter hook input priority 0;\niifname \"eth7\" drop\n}\n}",
         false},
        {"a drop on an interface it has",
         "table inet f {\nchain in {\ntype filter hook input priority 0;\niifname \"zk0\" tcp dport 22 "
         "drop\n}\n}",
         true, true},
        {"a drop on the loopback only",
         "table inet f {\nchain in {\ntype filter hook input priority 0;\niifname \"lo\" tcp dport 22 "
         "drop\n}\n}",
         false, true},
        {"ip and ip6 tables each drop",
         "table ip f {\nchain in {\ntype filter hook input priority 0;\ntcp dport 22 drop\n}\n}\n"
         "table ip6 f {\nchain in {\ntype filter hook input priority 0; policy drop;\n}\n}",
         true},
        {"a drop policy behind an unconditional accept",
         "table inet f {\nchain in {\ntype filter hook input priority 0; policy drop;\naccept\n}\n}", false},
        {"a drop for one port", "table inet f {\nchain in {\ntype filter hook input priority 0;\ntcp dport 23 drop\n}\n}",
         true},
        {"only invalid packets dropped",
         "table inet f {\nchain in {\ntype filter hook input priority 0;\nct state invalid drop\n}\n}", false},
        {"nothing loaded", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = std::filesystem::temp_directory_path() /
                          ("zelkor-firewall-" + std::to_string(::getpid()) + ".nft");
        std::ofstream(file) << c.ruleset << "\n";
        std::optional<bool> on;
        std::string problem;
        // A network namespace is a thread's own; what the thread starts inherits it.
        std::thread([&] {
            if (::unshare(CLONE_NEWNET) != 0) {
                problem = "unshare refused";
                return;
            }
            if (c.outsideInterface &&
                !CommandKit::CommandRunner::run(ip, {"link", "add", "zk0", "type", "veth", "peer", "name", "zk1"}, 10.0)
                     .succeeded()) {
                problem = "no veth pair";
                return;
            }
            if (*c.ruleset) {
                const auto loaded = CommandKit::CommandRunner::run(nft, {"-f", file.string()}, 10.0);
                if (!loaded.succeeded()) {
                    problem = "nft -f failed: " + loaded.stderrText;
                    return;
                }
            }
            HealthProbeOptions options;
            options.privileged = true;
            options.systemctlPath = "/nonexistent/systemctl";  // only the ruleset decides
            on = probeSecurity(options).firewall;
        }).join();
        std::filesystem::remove(file);
        if (problem == "unshare refused") GTEST_SKIP() << "the kernel refused a network namespace";
        if (problem == "no veth pair") {
            // Without veth the namespace has no interface but lo for a drop to name.
            std::cout << "skipped \"" << c.what << "\": the kernel made no veth pair\n";
            continue;
        }
        ASSERT_TRUE(problem.empty()) << problem;
        EXPECT_EQ(on, c.on);
    }
}
